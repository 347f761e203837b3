// CAudioProcess: the composite process: children, their links, the rebuild and the
// processing order.

#include "Audio/CAudioProcess.h"

#include "Audio/CAudioProcessBypassStateDef.h"
#include "Audio/CAudioProcessDef.h"
#include "Audio/CAudioProcessLinkDef.h"
#include "Audio/CAudioProcessLinkStateDef.h"
#include "Core/CConsole.h"
#include "Core/CErrorList.h"

#include <cstdio>
#include <initializer_list>

namespace zek {

namespace {

// The markup type of the junction children.
constexpr const char kNodeTypeTag[] = "audio:modNode";
// The name that stands for the process's own input or output in a link definition.
constexpr const char kOwnEnd[] = "*";
// The cycle message and the size of the buffer it is formatted into.
constexpr const char kSequenceError[] = "process seq err";
constexpr size_t kSequenceErrorBytes = 1280;

} // namespace

// ---- state records ------------------------------------------------------------------------------

bool CAudioProcess::CLinkState::recompute() noexcept
{
    // Stores the new state and reports only a change, so update() asks for a rebuild when the
    // state moves and not each time it is evaluated.
    const int32_t state = CAudioProcessLinkStateDef::stateOf(values, group);
    if (state == currentState)
        return false;
    currentState = state;
    return true;
}

bool CAudioProcess::CBypassState::isBypassed(int32_t element) const noexcept
{
    return definition->holds(values, andValues, group, element);
}

// ---- lifecycle ----------------------------------------------------------------------------------

CAudioProcess::CAudioProcess()
{
    setLeaf(false);
}

CAudioProcess::~CAudioProcess()
{
    // The sequence and the two maps only borrow pointers. The records and children they refer to
    // are deleted below, each child's process before its entry.
    mSequence.clear();
    mInstantiated.clear();
    mBypassById.clear();
    for (int32_t i = mBypassStates.count() - 1; i >= 0; --i)
        delete mBypassStates[i];
    for (int32_t i = mLinkStates.count() - 1; i >= 0; --i)
        delete mLinkStates[i];
    for (int32_t i = mChildren.count() - 1; i >= 0; --i) {
        delete mChildren[i]->process;
        delete mChildren[i];
    }
}

const CString& CAudioProcess::ownName() const noexcept
{
    return name() ? *name() : CString::emptyString();
}

CErrorList* CAudioProcess::init()
{
    if (CErrorList* error = CAudioProcessBase::init())
        return ZEK_PASS_ON_OBJECT(error, ownName());
    // The cast result is kept in mCompositeDef. If it fails, that field is not set here, and
    // rebuild() does nothing while it is null.
    auto* def = dynamic_cast<CAudioProcessDef*>(definition());
    if (!def)
        return ZEK_ERROR_OBJECT(ownName(),
                                "@zekstr_CAudioProcess_init_ProcessDefClassInvalid Audio process def of invalid class supplied.");
    mCompositeDef = def;
    for (CAudioProcessDefBase* childDef : def->childDefs()) {
        if (childDef->isPrototype())
            continue;
        if (CErrorList* error = addProcess(childDef, childDef->getName()))
            return ZEK_PASS_ON_OBJECT(error, ownName());
    }
    for (const CAudioProcessLinkStateDef* stateDef : def->linkStateDefs()) {
        auto* state = new CLinkState;
        state->group = groupIndex();
        // Starting from no state makes the first update() see any real state as a change.
        state->currentState = CAudioProcessLinkStateDef::kNoState;
        state->definition = stateDef;
        bindParamByName(stateDef->paramName(), state->values, &state->groupMask, 0, false);
        mLinkStates.add(state);
        mStructureChanged = true;
    }
    for (const CAudioProcessBypassStateDef* stateDef : def->bypassStateDefs()) {
        auto* state = new CBypassState;
        state->group = groupIndex();
        state->definition = stateDef;
        bindParamByName(CAudioProcessDefBase::resolvePath(stateDef->paramName(), ownName()), state->values,
                        &state->groupMask, 0, false);
        if (!stateDef->andParamName().isEmpty())
            bindParamByName(CAudioProcessDefBase::resolvePath(stateDef->andParamName(), ownName()), state->andValues,
                            &state->andGroupMask, 0, false);
        // isStateHeld() looks states up here by id, while mBypassStates owns the records. If an id
        // came twice, the map would answer with the later record.
        mBypassById.findOrInsert(stateDef->id())->value = state;
        mBypassStates.add(state);
        mStructureChanged = true;
    }
    return nullptr;
}

CErrorList* CAudioProcess::addProcess(CAudioProcessDefBase* definition, const CString& name)
{
    // One lookup serves both cases: a node that already has a value is a duplicate name, and a new
    // one is filled in below.
    CMap<CString, CChildEntry*>::Node* node = mChildrenByName.findOrInsert(name);
    if (node->value)
        return ZEK_ERROR_OBJECT(ownName(), "@zekstr_CAudioProcess_addProcess_DupeName Duplicate audio process name '%1'.",
                                name);
    auto* entry = new CChildEntry;
    entry->fullName = ownName() + "." + name;
    entry->localName = name;
    entry->isNode = definition->typeTag() == kNodeTypeTag;
    entry->definition = definition;
    // The entry has no process yet. acquire() builds it when a rebuild gives the child its first
    // live link, so a child that is never linked is never instantiated.
    entry->serial = mNextSerial++;
    node->value = entry;
    mChildren.add(entry);
    mStructureChanged = true;
    // The per-block update runs in the next block and sees the edit.
    *paramsChangedFlag() = 1;
    return nullptr;
}

// Only marks the child. The next rebuild finds it unusable, takes its links down and then deletes
// it in removeInactiveChildren(). Until then its name stays taken, and adding a child of the same
// name fails as a duplicate.
void CAudioProcess::removeProcess(const CString& name)
{
    CChildEntry* entry = child(name);
    if (!entry || !entry->active)
        return;
    entry->active = false;
    ++mRemovedCount;
    mStructureChanged = true;
    *paramsChangedFlag() = 1;
}

CAudioProcess::CChildEntry* CAudioProcess::child(const CString& name) const
{
    const CMap<CString, CChildEntry*>::Node* node = mChildrenByName.find(name);
    return node ? node->value : nullptr;
}

// The count is the number of live link ends held at this child; a null end stands for the
// process's own output. The cast only fits the map's key type, and nothing is modified.
uint32_t CAudioProcess::instantiatedCount(const CChildEntry* end) const
{
    const EndMap::Node* node = mInstantiated.find(const_cast<CChildEntry*>(end));
    return node ? node->value : 0;
}

// ---- the block ------------------------------------------------------------------------------------

void CAudioProcess::update()
{
    // No early exit: each recompute() also stores the state that the rebuild will read through
    // isActiveState().
    for (CLinkState* state : mLinkStates) {
        if (state->recompute())
            mStructureChanged = true;
    }
    // A bypass state's parameters changed: the structure changes only where the state
    // now holds or releases (a parameter raised again to its value rebuilds nothing).
    for (const CBypassState* state : mBypassStates) {
        if ((state->groupMask != 0 || state->andGroupMask != 0) &&
            state->isBypassed(elementIndex()) != state->heldAtRebuild)
            mStructureChanged = true;
    }
    if (!mStructureChanged)
        return;
    mStructureChanged = false;
    rebuild();
}

void CAudioProcess::process()
{
    // Has to come before the loop, since it may rebuild and so replace the sequence being walked.
    prepareBlock();
    releaseBlockBuffers();
    for (CAudioProcessBase* child : mSequence)
        child->process();
}

// Runs one share of the sequence. Part 0 must run first, and the parts in ascending order, because
// children later in the sequence may read what earlier ones produced.
void CAudioProcess::processPart(int32_t part, int32_t parts)
{
    if (part == 0) {
        prepareBlock();
        releaseBlockBuffers();
    }
    // The sequence of part 0 serves every part: only prepareBlock rebuilds it.
    const int64_t count = mSequence.count();
    // The shares meet without gap or overlap: 10 children in 3 parts give 0 to 2, 3 to 5 and 6 to
    // 9. A part count below 1 is taken as 1, and 64-bit arithmetic keeps the product from
    // overflowing.
    const int64_t shares = std::max(parts, int32_t(1));
    for (int64_t i = count * part / shares; i < count * (part + 1) / shares; ++i)
        mSequence[int32_t(i)]->process();
}

void CAudioProcess::reset()
{
    CAudioProcessBase::reset();
    // Parked children are not in the sequence and are missed here; acquire() resets them when they
    // come back.
    for (CAudioProcessBase* child : mSequence)
        child->reset();
}

void CAudioProcess::reserveCrossFadeModules()
{
    for (CAudioProcessBase* child : mSequence)
        child->reserveCrossFadeModules();
}

void CAudioProcess::resetLinks()
{
    // The null key, which is the process's own output, and children whose build failed have no
    // process to reset.
    for (EndMap::Node* node = mInstantiated.first(); node; node = EndMap::next(node)) {
        if (node->key && node->key->process)
            node->key->process->resetLinks();
    }
    CAudioProcessBase::resetLinks();
}

// ---- the rebuild ----------------------------------------------------------------------------------

bool CAudioProcess::isStateHeld(int32_t bypassId) const noexcept
{
    // An id with no state behind it counts as not held, so a child that names no known bypass
    // state is never bypassed.
    const CMap<int32_t, CBypassState*>::Node* node = mBypassById.find(bypassId);
    return node && node->value->isBypassed(elementIndex());
}

bool CAudioProcess::isUsable(const CChildEntry* entry) const noexcept
{
    return entry && entry->active && !isStateHeld(entry->definition->bypassStateId());
}

bool CAudioProcess::isActiveState(int32_t stateId) const noexcept
{
    if (stateId == CAudioProcessLinkDef::kAlwaysState)
        return true;
    for (const CLinkState* state : mLinkStates) {
        if (state->currentState == stateId)
            return true;
    }
    return false;
}

// Rebuilds by difference. The link counts of the last rebuild are set aside, the wanted links are
// counted afresh, unusable ones are dropped to 0, and only links that appeared or vanished are
// wired or unwired. A link counted 2 before and 1 now is left alone; one that falls from 1 to 0 is
// taken down.
void CAudioProcess::rebuild()
{
    if (!mCompositeDef)
        return;
    // Remembers what this rebuild is based on, so that update() can tell a real change of a bypass
    // state from a parameter that merely moved.
    for (CBypassState* state : mBypassStates)
        state->heldAtRebuild = state->isBypassed(elementIndex());
    auto startCount = [](LinkList& list) {
        for (CLinkEntry& link : list) {
            link.previousCount = link.count;
            link.count = 0;
        }
    };
    using NameMap = CMap<CString, CChildEntry*>;
    for (NameMap::Node* node = mChildrenByName.first(); node; node = NameMap::next(node))
        startCount(node->value->linksIn);
    startCount(mOutputLinks);

    if (mCompositeDef->isAutoLinks())
        collectAutoLinks();
    collectDefinedLinks();
    for (CChildEntry* entry : mChildren)
        entry->unfed = false;
    // The order matters. Cutting a cycle can leave the children behind it without input, so the
    // unfed check runs again after it. Only when the unfed flags are final are the links leaving
    // those children dropped.
    dropUnfedChildren();
    dropCyclicChildren();
    dropUnfedChildren();
    dropLinksFromUnfedChildren();

    for (NameMap::Node* node = mChildrenByName.first(); node; node = NameMap::next(node)) {
        CChildEntry* entry = node->value;
        // Nodes are never wired. Their inputs were already joined to the children behind them as
        // direct links, so only the lists of real children and of the output are applied.
        if (!entry->isNode) {
            applyDifferences(entry->linksIn, entry);
            continue;
        }
        // Node lists are only read while joining; entries no longer found go, so that
        // no list keeps a child that may be removed.
        int32_t kept = 0;
        for (const CLinkEntry& link : entry->linksIn) {
            if (link.count >= 1)
                entry->linksIn[kept++] = link;
        }
        entry->linksIn.setCount(kept);
    }
    applyDifferences(mOutputLinks, nullptr);

    // Comes after the differences, which still need the removed children's processes to unwire
    // them, and before the sequence, which must not pick those children up.
    if (mRemovedCount > 0)
        removeInactiveChildren();
    computeSequence();
}

void CAudioProcess::addLink(LinkList& list, CChildEntry* source, uint32_t sourcePort, uint32_t destinationPort)
{
    // The same link can be reached by several routes, for example through two nodes. It is then
    // counted 2 but stays one list entry and is wired once. A new entry starts with a previous
    // count of 0, which marks it as still to be wired.
    for (CLinkEntry& link : list) {
        if (link.source == source && link.sourcePort == sourcePort && link.destinationPort == destinationPort) {
            ++link.count;
            return;
        }
    }
    list.add(CLinkEntry{source, sourcePort, destinationPort, 1, 0});
}

// Chains the usable children in their list order, from the process's input to its output. With A,
// a node N and B, N is fed by A, B is joined through N and so gets a direct link from A, and the
// output gets B. Children marked out of order are skipped, so their neighbours connect directly.
void CAudioProcess::collectAutoLinks()
{
    mScratch.clear();
    for (CChildEntry* entry : mChildren) {
        if (isUsable(entry) && !entry->definition->isOutOfOrder())
            mScratch.add(entry);
    }
    const int32_t n = mScratch.count();
    if (n == 0)
        return;
    // Nodes first, so that the children after them can be joined through them.
    for (int32_t i = 0; i < n; ++i) {
        if (mScratch[i]->isNode)
            addLink(mScratch[i]->linksIn, i == 0 ? nullptr : mScratch[i - 1], 0, 0);
    }
    for (int32_t i = 0; i < n; ++i) {
        CChildEntry* entry = mScratch[i];
        if (entry->isNode)
            continue;
        if (i == 0)
            addLink(entry->linksIn, nullptr, 0, 0);
        else if (!mScratch[i - 1]->isNode)
            addLink(entry->linksIn, mScratch[i - 1], 0, 0);
        else
            linkThrough(mScratch[i - 1], entry, 0);
    }
    // The end of the chain feeds the output. If it is a node, the children behind it do so
    // instead.
    CChildEntry* last = mScratch[n - 1];
    if (last->isNode)
        linkThrough(last, nullptr, 0);
    else
        addLink(mOutputLinks, last, 0, 0);
}

void CAudioProcess::collectDefinedLinks()
{
    const CAudioProcessDef::LinkDefMap& linkDefs = mCompositeDef->linkDefs();
    for (const CAudioProcessDef::LinkDefMap::Node* node = linkDefs.first(); node;
         node = CAudioProcessDef::LinkDefMap::next(node)) {
        if (!isActiveState(node->key))
            continue;
        // Links into nodes first, so that links out of them see what they pass on.
        for (const bool intoNodes : {true, false}) {
            for (const CAudioProcessLinkDef* linkDef : node->value) {
                // A single held bypass state among the ids is enough to suppress the link.
                bool bypassed = false;
                for (int32_t id : linkDef->bypassIds())
                    bypassed = bypassed || isStateHeld(id);
                if (bypassed)
                    continue;
                const bool fromInput = linkDef->sourceName() == kOwnEnd;
                const bool toOutput = linkDef->destinationName() == kOwnEnd;
                CChildEntry* source = fromInput ? nullptr : child(linkDef->sourceName());
                CChildEntry* destination = toOutput ? nullptr : child(linkDef->destinationName());
                // An unknown name gives a null child and is skipped here like an inactive or
                // bypassed one. A link straight from the process's input to its output is ignored
                // as well.
                if ((!fromInput && !isUsable(source)) || (!toOutput && !isUsable(destination)) ||
                    (fromInput && toOutput))
                    continue;
                const auto sourcePort = uint32_t(linkDef->sourcePort());
                const auto destinationPort = uint32_t(linkDef->destinationPort());
                // False for a link to the process's own output, which has no child entry, so such
                // links are handled in the second pass.
                const bool intoNode = destination && destination->isNode;
                if (intoNodes != intoNode)
                    continue;
                if (intoNode)
                    addLink(destination->linksIn, source, sourcePort, destinationPort);
                else if (source && source->isNode)
                    linkThrough(source, destination, destinationPort);
                else
                    addLink(listOf(destination), source, sourcePort, destinationPort);
            }
        }
    }
}

// Replaces a node by direct links from whatever feeds it, following nodes behind nodes. If A and
// the process's input feed N, an owner reading N gets one link from A and one from the input.
// Joined links start at source port 0 and end at the port given by the caller; the ports of the
// links into the node are not carried over.
void CAudioProcess::linkThrough(CChildEntry* node, CChildEntry* owner, uint32_t destinationPort)
{
    // Nodes that feed each other in a circle would be joined without end: a node already
    // being joined through contributes nothing more.
    if (node->onPath)
        return;
    node->onPath = true;
    for (int32_t i = 0; i < node->linksIn.count(); ++i) {
        const CLinkEntry link = node->linksIn[i];
        if (link.count <= 0)
            continue;
        if (link.source && link.source->isNode)
            linkThrough(link.source, owner, destinationPort);
        else if (link.source)
            addLink(listOf(owner), link.source, 0, destinationPort);
        else if (owner)  // the process's input is not joined to its output
            addLink(owner->linksIn, nullptr, 0, destinationPort);
    }
    // Cleared on the way out, so the node blocks only its own circle and can still be joined again
    // by another route, which raises the link's count.
    node->onPath = false;
}

// A child runs only if its main input, port 0, leads back to the process's input. One fed on port
// 1 alone is therefore unfed and loses its incoming links.
void CAudioProcess::dropUnfedChildren()
{
    for (CChildEntry* entry : mChildren) {
        if (!entry->active)
            continue;
        // Follow the first live port-0 link back; a child met twice ends the walk unfed.
        const uint32_t mark = ++mWalkMark;
        bool fed = false;
        for (CChildEntry* at = entry; at && at->walkMark != mark;) {
            at->walkMark = mark;
            const CLinkEntry* feed = nullptr;
            for (const CLinkEntry& link : at->linksIn) {
                if (link.destinationPort == 0 && link.count >= 1) {
                    feed = &link;
                    break;
                }
            }
            if (!feed)
                break;
            if (!feed->source) {
                fed = true;
                break;
            }
            at = feed->source;
        }
        if (!fed) {
            // The flag survives into the second pass and on to dropLinksFromUnfedChildren(), which
            // needs it after the incoming links are already zeroed.
            entry->unfed = true;
            for (CLinkEntry& link : entry->linksIn)
                link.count = 0;
        }
    }
}

// Ports do not matter here: a live link on any port forces an order between the two children and
// can therefore close a cycle.
bool CAudioProcess::feeds(const CChildEntry* from, const CChildEntry* to) const noexcept
{
    for (const CLinkEntry& link : to->linksIn) {
        if (link.source == from && link.count >= 1)
            return true;
    }
    return false;
}

void CAudioProcess::dropCyclicChildren()
{
    // The order the sequence will follow, over the children with live links: what is
    // left after it are the children on a cycle and those fed by one.
    for (CChildEntry* entry : mChildren)
        entry->done = entry->isNode;
    // Each pass marks the children whose live sources are all done, until a pass marks none. A
    // child without live links is done in the first pass.
    for (bool progress = true; progress;) {
        progress = false;
        for (CChildEntry* entry : mChildren) {
            if (entry->done)
                continue;
            bool ready = true;
            for (const CLinkEntry& link : entry->linksIn)
                ready = ready && (link.count < 1 || !link.source || link.source->done);
            if (ready) {
                entry->done = true;
                progress = true;
            }
        }
    }
    // Of those, a child is on a cycle when a walk along live links from it comes back
    // to it.
    mScratch.clear();
    for (CChildEntry* start : mChildren) {
        if (start->done)
            continue;
        // Searches forward from this child. With A and B feeding each other and B also feeding C,
        // all three are left over, but a walk from C never returns to C, so only A and B count as
        // cyclic.
        const uint32_t mark = ++mWalkMark;
        CArray<CChildEntry*> pending;
        pending.add(start);
        bool cyclic = false;
        while (!cyclic && !pending.isEmpty()) {
            CChildEntry* at = pending[pending.count() - 1];
            pending.setCount(pending.count() - 1);
            for (CChildEntry* next : mChildren) {
                if (next->done || !feeds(at, next))
                    continue;
                // Tested before the marks, so a child that feeds itself is found on the first
                // step.
                if (next == start) {
                    cyclic = true;
                    break;
                }
                if (next->walkMark != mark) {
                    next->walkMark = mark;
                    pending.add(next);
                }
            }
        }
        if (cyclic)
            mScratch.add(start);
    }
    if (mScratch.isEmpty())
        return;
    printRebuildLine(kSequenceError, ownName());
    // Cyclic children lose their links on both sides, into other children and into the output too.
    // Children that depended on them for port 0 are caught by the unfed check that follows in
    // rebuild().
    for (CChildEntry* cyclic : mScratch) {
        for (CLinkEntry& link : cyclic->linksIn)
            link.count = 0;
    }
    for (CChildEntry* entry : mChildren) {
        for (CLinkEntry& link : entry->linksIn) {
            if (link.source && mScratch.find(link.source) >= 0)
                link.count = 0;
        }
    }
    for (CLinkEntry& link : mOutputLinks) {
        if (link.source && mScratch.find(link.source) >= 0)
            link.count = 0;
    }
}

void CAudioProcess::dropLinksFromUnfedChildren()
{
    for (CChildEntry* source : mChildren) {
        if (!source->unfed)
            continue;
        // Limits the message to children whose output was actually wanted. An unfed child that fed
        // nothing stays silent.
        bool fedSomething = false;
        auto drop = [&](LinkList& list) {
            for (CLinkEntry& link : list) {
                if (link.source == source && link.count >= 1) {
                    link.count = 0;
                    fedSomething = true;
                }
            }
        };
        for (CChildEntry* entry : mChildren) {
            if (!entry->isNode)
                drop(entry->linksIn);
        }
        drop(mOutputLinks);
        if (fedSomething)
            printRebuildLine("process without input not run", source->fullName);
    }
}

void CAudioProcess::printRebuildLine(const char* message, const CString& name)
{
    // snprintf cuts a longer text to this size and still terminates it, so a very long name only
    // shortens the line.
    char line[kSequenceErrorBytes];
    if (name.isEmpty())
        std::snprintf(line, sizeof line, "%s", message);
    else
        std::snprintf(line, sizeof line, "%s // %s", message, name.toUTF8().c_str());
    CConsole::printLine(line, true);
}

// Applies one list: links counted before and not now are unwired, and links counted now and not
// before are wired. An entry with both counts 0 was added and dropped within the same rebuild and
// simply goes. A null owner stands for the process's own output.
void CAudioProcess::applyDifferences(LinkList& list, CChildEntry* owner)
{
    int32_t kept = 0;
    for (int32_t i = 0; i < list.count(); ++i) {
        const CLinkEntry link = list[i];
        if (link.count >= 1) {
            list[kept++] = link;
            continue;
        }
        if (link.previousCount > 0) {
            // Unwired while both ends still have their holds; release() may then park either of
            // them.
            wire(link, owner, false);
            if (link.source)
                release(link.source);
            release(owner);
        }
    }
    list.setCount(kept);
    for (int32_t i = 0; i < list.count(); ++i) {
        const CLinkEntry link = list[i];
        if (link.previousCount >= 1)
            continue;
        // Both ends are acquired before wiring because acquire() is what creates a missing
        // process.
        acquire(owner);
        if (link.source)
            acquire(link.source);
        wire(link, owner, true);
    }
}

// A null source is the process's own input and a null owner its own output. Links to the output
// become children of this process and pass no port numbers. Note the argument order: addInput and
// removeInput take the destination port before the source port.
void CAudioProcess::wire(const CLinkEntry& link, CChildEntry* owner, bool connecting)
{
    // An end without a process (its instantiation failed) has nothing to wire.
    if (!link.source) {
        if (!owner || !owner->process)
            return;
        if (connecting)
            connectPort(link.sourcePort, owner->process, link.destinationPort);
        else
            disconnectPort(link.sourcePort, owner->process, link.destinationPort);
    } else if (!link.source->process) {
        return;
    } else if (!owner) {
        if (connecting)
            addChild(link.source->process);
        else
            removeChild(link.source->process);
    } else if (owner->process) {
        if (connecting)
            link.source->process->addInput(owner->process, link.destinationPort, link.sourcePort);
        else
            link.source->process->removeInput(owner->process, link.destinationPort, link.sourcePort);
    }
}

// Takes one hold for one end of a live link. Only the first hold does any work; later ones just
// raise the count. The null end is counted but has nothing to build.
void CAudioProcess::acquire(CChildEntry* end)
{
    EndMap::Node* node = mInstantiated.findOrInsert(end);
    if (node->value++ > 0 || !end)
        return;
    // A child parked when its last link went comes back as a new one would start.
    if (end->process) {
        end->process->reset();
        end->process->forgetInputLayout();
        return;
    }
    // Runs once per return from no links. If the build fails the hold stays, so it is not tried
    // again while the child keeps a link, only after its last link has gone and a new one comes.
    CErrorList* error = CAudioProcessDefBase::instantiate(end->definition, end->process, end->fullName, context(),
                                                          groupIndex(), elementIndex(), bufferPool(), false, false);
    if (!error)
        return;
    // A child that failed to build, also one whose init failed, takes no part.
    CErrorList::print(error);
    CErrorList::release(error);
    delete end->process;
    // A null process is how wire(), resetLinks() and computeSequence() recognise a child that
    // takes no part.
    end->process = nullptr;
}

// Gives back one hold taken by acquire(). An end that is not in the map is ignored.
void CAudioProcess::release(CChildEntry* end)
{
    EndMap::Node* node = mInstantiated.find(end);
    if (!node || --node->value > 0)
        return;
    // Parked, not destroyed: a bypass state or a link state that brings it back makes
    // nothing on the audio thread and binds no parameter. Every link between it and its
    // siblings went before this; the links inside it (a composite's or a sequence's
    // own) stay for its return.
    mInstantiated.remove(end);
}

// Deletes the children marked by removeProcess(). The ones kept close up without changing order,
// which automatic linking depends on.
void CAudioProcess::removeInactiveChildren()
{
    int32_t kept = 0;
    for (int32_t i = 0; i < mChildren.count(); ++i) {
        CChildEntry* entry = mChildren[i];
        if (entry->active) {
            mChildren[kept++] = entry;
            continue;
        }
        // Both maps are cleaned before the entry is deleted, since one needs its name and the
        // other is keyed by its address.
        mChildrenByName.remove(entry->localName);
        mInstantiated.remove(entry);
        if (entry->process) {
            entry->process->resetLinks();
            delete entry->process;
        }
        delete entry;
    }
    mChildren.setCount(kept);
    mRemovedCount = 0;
}

// Orders the children so that each one runs after all of its sources. If B is listed before A but
// is fed by A, the first pass skips B and takes A, and the second takes B, giving A, B. Among
// children that are ready together, the order of the map decides.
void CAudioProcess::computeSequence()
{
    for (CChildEntry* entry : mChildren)
        entry->done = false;
    bool outputDone = false;
    mScratch.clear();
    // Only ends with a live link are in this map, so parked and unlinked children do not run. The
    // null key puts the process's output through the same readiness check.
    for (EndMap::Node* node = mInstantiated.first(); node; node = EndMap::next(node)) {
        if (node->key)
            node->key->sequenceIndex = mScratch.count();
        mScratch.add(node->key);
    }
    mSequence.clear();
    int32_t doneCount = 0;
    for (bool progress = true; progress;) {
        progress = false;
        for (CChildEntry* end : mScratch) {
            // The output has no entry to carry a done flag, so a local one stands in for it.
            if (end ? end->done : outputDone)
                continue;
            bool ready = true;
            for (const CLinkEntry& link : listOf(end))
                ready = ready && (!link.source || link.source->done);
            if (!ready)
                continue;
            if (end)
                end->done = true;
            else
                outputDone = true;
            ++doneCount;
            progress = true;
            // A child whose build failed still counts as done, so that the children it feeds are
            // not held up, but it adds nothing to the sequence.
            if (end && end->process)
                mSequence.add(end->process);
        }
    }
    // Any end still waiting sits on a cycle or behind one. It is left out of the sequence, and the
    // rest still runs.
    if (doneCount == mScratch.count())
        return;
    printRebuildLine(kSequenceError, ownName());
}

} // namespace zek
