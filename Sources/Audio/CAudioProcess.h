#pragma once
// CAudioProcess: the composite process made from an "audio:process-def"
// (Audio/CAudioProcessDef.h). It holds named children made from its child definitions,
// wires them by links into a small graph between its own input and its own output, and
// runs the linked children in dependency order every block.
//
// Which links exist is decided at run time:
//  - with "is-auto-links" the usable children that are not "is-outoforder" are chained
//    in definition order, input -> first -> ... -> last -> output;
//  - link definitions (Audio/CAudioProcessLinkDef.h) connect children, "*" standing for
//    the process's input (source) or output (destination). Those of state -1 always
//    apply, the others while some link state (Audio/CAudioProcessLinkStateDef.h) has
//    their state id as its current value;
//  - a bypass state that holds (Audio/CAudioProcessBypassStateDef.h) takes out the
//    children whose "bypass-state-id" names it and the link definitions that name it;
//    auto links chain around the gap;
//  - children of markup type "audio:modNode" are junctions: never made into processes,
//    the links into and out of them are joined into direct links (a node passes on
//    port 0 of its sources).
//
// The rebuild (in update, when a link state changed, a bypass parameter changed or the
// structure was edited) recounts every link from scratch, each list entry keeping its
// count of the previous rebuild, then:
//  1. a child whose port-0 feed chain does not lead back to the process's input is
//     unfed and loses every link into it (a chain that comes back to a child already
//     met is unfed too);
//  2. children caught in a cycle of live links (each waits for another to run first)
//     lose every link into and out of them, and the rebuild prints one line
//     "process seq err // <name>": they are not made and what follows them receives
//     silence; children fed through them on port 0 are unfed in turn (step 1 again);
//  3. an unfed child still feeding a live link (on another port, or the output) loses
//     that link too, with one line "process without input not run // <child's full
//     name>": it would run with no input at all;
//  4. only the differences are applied: vanished links are disconnected, new ones
//     connected; the ends of live links are counted, so a child process is made
//     (CAudioProcessDefBase::instantiate) when its first link appears; when its last
//     goes it is parked (unlinked, kept with its state and its bound parameters) and,
//     when a link appears again, taken back reset, as a new one would start: a bypass
//     or link state that takes children out and brings them back makes and binds
//     nothing on the audio thread after their first time. A child that keeps a link
//     keeps its process and its state;
//  5. the processing order is computed (a cycle left would print the line of step 2
//     and its children would not run).
// A child whose instantiation failed (the error is printed) is counted without a
// process: links to it, its place in the order and its reset are skipped until its last
// link goes.
//
// Threads: init on the thread that initialises the instance; update, process, reset and
// resetLinks on the audio thread inside the host wrapper's block processing (reset and
// resetLinks where it resets the graph). A rebuild that makes a child for the first time
// creates its process and parameters on the audio thread, taking the collector's locks
// for the parameters; parking and taking back take none; no lock of its own. The
// structure must not be changed from another thread while blocks run.
// Allocation: entries and records from the pool allocator; a rebuild allocates (child
// processes the first time, links, map nodes, from the pool allocator). Blocks without
// a rebuild allocate nothing of their own. Parked children die with the process (or
// when removeProcess's child goes).

#include "Audio/CAudioProcessBase.h"
#include "Core/CArray.h"
#include "Core/CMap.h"
#include "Core/CString.h"
#include "Core/CStringMapOrder.h"

#include <algorithm>
#include <cstdint>

namespace zek {

class CAudioParamStorage;
class CAudioProcessBypassStateDef;
class CAudioProcessDef;
class CAudioProcessLinkStateDef;

class CAudioProcess : public CAudioProcessBase
{
public:
    struct CChildEntry;

    // One link into a child (or into the process's output), identified within its list
    // by source, source port and destination port.
    struct CLinkEntry
    {
        CChildEntry* source = nullptr;  // null: the process's own input
        uint32_t sourcePort = 0;        // output port of the source (input port of the process for null)
        uint32_t destinationPort = 0;   // input port of the list's owner
        int32_t count = 0;              // times found in the current collection
        int32_t previousCount = 0;      // ... in the previous one
    };
    using LinkList = CArray<CLinkEntry>;

    // One child definition of the process.
    struct CChildEntry : CZekMemAllocator
    {
        CString fullName;  // the process's full name, ".", the local name; the child keeps a reference
        CString localName;
        bool active = true;
        bool isNode = false;
        CAudioProcessDefBase* definition = nullptr;
        CAudioProcessBase* process = nullptr;  // owned; null until first instantiated (kept while parked)
        LinkList linksIn;
        int32_t sequenceIndex = -1;  // position among the ends of the last rebuild

        // Bookkeeping of the rebuild.
        int32_t serial = 0;     // creation number: the order of the ends
        uint32_t walkMark = 0;  // the feed walk that last passed
        bool onPath = false;    // being joined through (node cycles)
        bool done = false;      // placed in the processing order
        bool unfed = false;     // lost its links as unfed in this rebuild
    };

    // A link state's runtime record: the parameter's current whole value.
    struct CLinkState : CZekMemAllocator
    {
        uint32_t group = 0;
        int32_t currentState = 0;
        const CAudioProcessLinkStateDef* definition = nullptr;
        const CAudioParamStorage* values = nullptr;  // the parameter's process-side values
        uint32_t groupMask = 0;

        // Reads the state again; true when it differs from the current one (stored).
        bool recompute() noexcept;
    };

    // A bypass state's runtime record.
    struct CBypassState : CZekMemAllocator
    {
        uint32_t group = 0;
        const CAudioProcessBypassStateDef* definition = nullptr;
        const CAudioParamStorage* values = nullptr;
        uint32_t groupMask = 0;
        const CAudioParamStorage* andValues = nullptr;  // null without "and-param"
        uint32_t andGroupMask = 0;
        bool heldAtRebuild = false;  // whether the last rebuild held the state

        bool isBypassed(int32_t element) const noexcept;
    };

    // Not a leaf; a rebuild is due.
    CAudioProcess();
    // Frees the states and entries and destroys the child processes (without resetLinks:
    // the owner detaches the process first).
    ~CAudioProcess() override;

    // Creates the child entries (not for "is-prototype" definitions), the link states
    // and the bypass states, binding their parameters for the process's group and
    // element: a link state's "param" as written, a bypass state's "param" and
    // "and-param" resolved below the process's full name. No child process or link yet.
    // Fails, with a frame naming the process, with "Audio process def of invalid class
    // supplied." when the definition is no CAudioProcessDef, or addProcess's error.
    [[nodiscard]] CErrorList* init() override;
    // Adds a child entry under its local name; "Duplicate audio process name '%1'." when
    // the name is taken. The next block rebuilds.
    [[nodiscard]] CErrorList* addProcess(CAudioProcessDefBase* definition, const CString& name);
    // Marks the named child inactive; the next block's rebuild removes it. Unknown
    // names: nothing.
    void removeProcess(const CString& name);

    // Delay lines of this process, then the children in processing order.
    void reset() override;
    void reserveCrossFadeModules() override;
    // Recomputes the link states, notes changed bypass parameters, rebuilds when due.
    // Audio thread.
    void update() override;
    // prepareBlock, releaseBlockBuffers, then the children in processing order. Audio
    // thread; allocates nothing outside a rebuild.
    void process() override;
    // The children in processing order, shared out in equal runs over the parts (part 0
    // starts with prepareBlock and releaseBlockBuffers); at most one part per child.
    void processPart(int32_t part, int32_t parts) override;
    int32_t partCount() const noexcept override { return std::max(mSequence.count(), int32_t(1)); }
    // resetLinks of every instantiated child, then the base's.
    void resetLinks() override;

    // ---- what the process holds (for its parent and for inspection) --------------------

    // The entry of a local name, or null.
    CChildEntry* child(const CString& name) const;
    // In creation order.
    const CArray<CChildEntry*>& children() const noexcept { return mChildren; }
    const LinkList& outputLinks() const noexcept { return mOutputLinks; }
    const CArray<CLinkState*>& linkStates() const noexcept { return mLinkStates; }
    const CArray<CBypassState*>& bypassStates() const noexcept { return mBypassStates; }
    // The processing order of the last rebuild.
    const CArray<CAudioProcessBase*>& sequence() const noexcept { return mSequence; }
    // How many live link ends an end (a child entry, or null for the output) has; 0
    // when it is not instantiated.
    uint32_t instantiatedCount(const CChildEntry* end) const;
    bool isInstantiated(const CChildEntry* end) const { return instantiatedCount(end) > 0; }
    bool isStructureChanged() const noexcept { return mStructureChanged; }

private:
    // The ends of live links ordered by creation (the output, null, first).
    struct CEndOrder
    {
        static int compare(const CChildEntry* a, const CChildEntry* b)
        {
            const int32_t x = a ? a->serial : -1;
            const int32_t y = b ? b->serial : -1;
            return x == y ? 0 : (x > y ? 1 : -1);
        }
    };
    using EndMap = CMap<CChildEntry*, uint32_t, CEndOrder>;

    const CString& ownName() const noexcept;
    LinkList& listOf(CChildEntry* owner) noexcept { return owner ? owner->linksIn : mOutputLinks; }
    // Whether a bypass state of that id exists and holds.
    bool isStateHeld(int32_t bypassId) const noexcept;
    bool isUsable(const CChildEntry* entry) const noexcept;
    bool isActiveState(int32_t stateId) const noexcept;

    void rebuild();
    static void addLink(LinkList& list, CChildEntry* source, uint32_t sourcePort, uint32_t destinationPort);
    void collectAutoLinks();
    void collectDefinedLinks();
    // Joins the links into node to owner (null: the output) at destinationPort.
    void linkThrough(CChildEntry* node, CChildEntry* owner, uint32_t destinationPort);
    void dropUnfedChildren();
    // Step 2 of the rebuild: the children on a cycle of live links lose their links.
    void dropCyclicChildren();
    // Whether from is the source of a live link into to, directly.
    bool feeds(const CChildEntry* from, const CChildEntry* to) const noexcept;
    // Step 3: links out of unfed children go.
    void dropLinksFromUnfedChildren();
    // Prints "<message> // <name>" (the message alone for an empty name).
    static void printRebuildLine(const char* message, const CString& name);
    void applyDifferences(LinkList& list, CChildEntry* owner);
    // Connects (or disconnects) one link into owner (null: the output): forwarding of
    // the process's input, an output child, or a connection between two children.
    void wire(const CLinkEntry& link, CChildEntry* owner, bool connecting);
    void acquire(CChildEntry* end);
    void release(CChildEntry* end);
    void removeInactiveChildren();
    void computeSequence();

    // The definition, once init found it of the right class (a process whose init
    // failed never rebuilds).
    CAudioProcessDef* mCompositeDef = nullptr;
    LinkList mOutputLinks;
    CMap<CString, CChildEntry*> mChildrenByName;  // owns the entries
    CArray<CChildEntry*> mChildren;
    CArray<CLinkState*> mLinkStates;  // owned
    CArray<CBypassState*> mBypassStates;  // owned
    CMap<int32_t, CBypassState*> mBypassById;  // a later id replaces an earlier one
    uint32_t mRemovedCount = 0;
    bool mStructureChanged = true;
    EndMap mInstantiated;
    CArray<CAudioProcessBase*> mSequence;

    int32_t mNextSerial = 0;
    uint32_t mWalkMark = 0;
    CArray<CChildEntry*> mScratch;  // the chain of auto links; the ends while ordering
};

} // namespace zek
