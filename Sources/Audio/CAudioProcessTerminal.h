#pragma once
// CAudioProcessTerminalBase: the leaf of the processing graph that does the signal work
// by hosting modules of one type (Audio/Processes/CAudioModule.h);
// CAudioProcessTerminal<Module> adds only the creation of a module of that type.
//
// Modules. One module per channel of the main input port (an entry per channel key),
// or, with the definition's "is-terminal-whole", one module for every channel (group =
// the process's group, channel -1). A channel that leaves the port takes its module to
// the spares; spares are reused last in first out, re-initialised but not re-bound.
//
// Parameters. One binding per allocation declaration of the definition, kept at its
// "index": highest index + 1 bindings, an index that no declaration has (a gap) bound to
// the shared empty store and never changing (one console line per gap at init). A change
// reaches the modules of the changed group (every module for "use-all-groups"); without
// "is-smooth-update" (definition or declaration) they update in place; with it each
// such module is replaced by a freshly initialised and updated one and the two are
// cross-faded: the old output is held while the new module's own delay runs in, then
// mixed over "xfade-length" seconds (at least 0.0001 s) with the raised-cosine weights
// 0.5 + 0.5 cos(n pi / N) and 0.5 - 0.5 cos(n pi / N). A smooth change during a fade
// restarts once, with the newest values, after it ends. A new module whose output
// count, key or group differs takes over at once.
//
// Output. The modules' output records, in entry order, are the process's output layout;
// their buffers go to the output links by reference (one connection: as they are;
// several: one reference more per extra link; none: released), copied only while
// cross-fading.
//
// Threads: init on the thread that instantiates the graph; update, process, reset and
// everything they call on the audio thread that runs the graph. No lock.
// Allocation: modules, entries, lists and timed-flag records from the pool allocator,
// output and fade buffers from the buffer pool. Once the lists have grown, steady blocks
// and a smooth change that finds a spare allocate nothing; a layout change or a fade
// that needs a new module makes one.

#include "Audio/CAudioProcessBase.h"
#include "Core/CArray.h"

#include <cstdint>
#include <type_traits>

namespace zek {

class CAudioModule;
class CAudioParamStorage;

class CAudioProcessTerminalBase : public CAudioProcessBase
{
public:
    // One parameter binding: the declaration of that id, or a gap (id -1).
    struct CParamBinding
    {
        int32_t id = -1;
        // Bit g: group g changed this block (all bits: every group). Cleared by the
        // process after its update.
        uint32_t groupMask = 0;
        uint8_t isSmoothUpdate = 0;
        uint8_t useAllGroups = 0;
        // The parameter's process values, a definition's defaults or the shared empty
        // store (modules then use their own defaults).
        const CAudioParamStorage* values = nullptr;
    };

    // One per module place; owns its modules.
    struct CModuleEntry : CZekMemAllocator
    {
        // Weight w, previous weight and coefficient of one channel's fade recurrence
        // w' = coefficient x w - previous.
        struct COscillator
        {
            double weight;
            double previousWeight;
            double coefficient;
        };

        ~CModuleEntry();

        CAudioModule* current = nullptr;
        CAudioModule* previous = nullptr;  // only while cross-fading
        uint8_t crossFading = 0;
        uint8_t crossFadeDone = 0;  // raised by a timed flag of the process
        uint8_t restartRequested = 0;
        int32_t holdRemaining = 0;
        int32_t fadeRemaining = 0;
        CArray<COscillator> oscillators;  // one per output channel
    };

    CAudioProcessTerminalBase() = default;
    // Destroys the spare modules, then the entries with their modules, then the base.
    ~CAudioProcessTerminalBase() override;

    // Binds one parameter per declaration (see the file comment) and reads
    // "xfade-length". Always succeeds.
    [[nodiscard]] CErrorList* init() override;
    // Clears delay lines and modules, ends every cross-fade at once.
    void reset() override;
    void reserveCrossFadeModules() override;
    // After a layout change: rebuilds the modules and updates them all; else delivers the
    // parameter changes, starts, restarts and ends cross-fades.
    void update() override;
    void process() override;

    // A new module of the terminal's type, every field zero. Where modules are made.
    virtual CAudioModule* createModule() = 0;

    // The time terminals spend in their modules, for the benchmark's breakdown of a chain
    // into the modules' work and the graph's own.
    struct CModuleTime
    {
        uint64_t nanoseconds = 0; // modules run and cross-fades mixed
        uint64_t blocks = 0;      // terminal blocks timed (two clock readings each)
    };
    // While a sink is set, every terminal's block adds to it. Process-wide; set it only
    // while no block runs. Null (the default): no clock is read.
    static void setModuleTimeSink(CModuleTime* sink) noexcept;

    // For modules reading a second input port: for each of count module inputs, the
    // address of the channel pointer of the port portId whose record has the key and
    // group of the record behind inputs[i], or null. With count 1 a channel of the same
    // group and another key serves when no exact match exists (the last one in port
    // order). All null when no port has the id. Audio thread.
    void getInputBuffers(CAudioProcessChannel* const** out, CAudioProcessChannel* const* const* inputs,
                         int32_t count, uint32_t portId) const noexcept;

    // The binding of that declared id, or null (a gap, or beyond the highest id).
    const CParamBinding* findBinding(int32_t id) const noexcept;
    const CArray<CParamBinding>& bindings() const noexcept { return mBindings; }
    int32_t highestParamId() const noexcept { return mHighestParamId; }

    // What tests and parents may look at.
    const CArray<CModuleEntry*>& entries() const noexcept { return mEntries; }
    const CArray<CAudioModule*>& spareModules() const noexcept { return mSpares; }
    // Null-terminated.
    CAudioModule* const* runList() const noexcept { return mRunList.data(); }
    const CArray<CModuleEntry*>& pendingCrossFades() const noexcept { return mPending; }
    int64_t crossFadeSamples() const noexcept { return mFadeSamples; }
    double crossFadeSeconds() const noexcept { return mFadeSeconds; }
    // Whether a parameter change may cross-fade (the definition's or a binding's smooth
    // update).
    bool crossFadesOnChange() const noexcept;

protected:
    // Runs the block's modules (the run list, previous modules of cross-fades included),
    // each after its block length is written; process then mixes the cross-fades and
    // hands the output records on. A type that runs its modules together overrides it;
    // every module must still leave its output records as process() would.
    virtual void runModules(int32_t length) noexcept;
    // Changed-flag tables hold at least this many entries (a module type's slot count),
    // so that a definition declaring fewer ids leaves every slot an entry. Set by the
    // module template from its type.
    void setModuleSlotCount(int32_t count) noexcept { mModuleSlotCount = count; }
    // Sends the current modules' output records (key, group, latency as they are now),
    // in entry order, as the output layout to every output link. Audio thread.
    void publishOutputLayout() noexcept;

private:
    // Per channel key (or the one whole module): entries kept, dropped to the spares or
    // added, inputs and output records laid out; init on the modules that are new.
    void rebuildModules();
    // The entry's current module becomes a spare or a new one (spares first; a new one
    // is set up and bound). A current module it replaces is destroyed.
    void acquireModule(CModuleEntry* entry);
    // A new module of the terminal's type, bound as acquireModule binds it.
    CAudioModule* makeModule();
    // Replaces the entry's module by a fresh one and starts fading to it; false when the
    // new module's outputs differ in count, key or group (it takes over at once).
    bool startCrossFade(CModuleEntry* entry);
    // Mixes one block of the entry's two modules into new buffers of the current module.
    void mixCrossFade(CModuleEntry* entry, int32_t length) noexcept;
    // Ends an entry's cross-fade: the previous module goes to the spares.
    void endCrossFade(CModuleEntry* entry);
    void flushCrossFades();
    void publishOutputBuffers(int32_t length) noexcept;
    void rebuildOutputRecords() noexcept;
    void rebuildRunList();
    // Sets up the module's inputs-derived fields: sample rate, latency, output records.
    void layOutOutputs(CAudioModule* module) noexcept;
    // Raises the changed flag of every declared id, with setupChanged when force.
    void raiseAllFlags(CAudioModule* module, bool force) noexcept;
    void raiseFlag(CAudioModule* module, int32_t id) noexcept;
    void clearFlags(CAudioModule* module) noexcept;
    // init, every flag raised with the force flag, updateParams, flags cleared.
    void refreshModule(CAudioModule* module, bool init) noexcept;

    CAudioProcessChannel* mOutputRecords[kMaxOutputChannels] = {};
    int32_t mOutputRecordCount = 0;
    bool mOutputLayoutChanged = false;
    bool mOutputPointersChanged = false;
    bool mModuleListChanged = false;
    CArray<CModuleEntry*> mEntries;   // owned
    CArray<CAudioModule*> mRunList;   // null-terminated when not empty
    CArray<CAudioModule*> mSpares;    // owned
    CArray<CModuleEntry*> mPending;
    int64_t mFadeSamples = 0;
    double mFadeSeconds = 0.0;
    int32_t mHighestParamId = -1;
    int32_t mModuleSlotCount = 0;
    // Sized once in init (the binding's fields are registered with their parameters).
    CArray<CParamBinding> mBindings;
};

// The terminal of one module type. A type may declare `static constexpr int32_t
// kParamSlotCount` (its number of parameter slots): changed-flag tables then have at
// least that many entries.
template <class Module>
class CAudioProcessTerminal : public CAudioProcessTerminalBase
{
    static_assert(std::is_base_of_v<CAudioModule, Module>, "a terminal hosts modules");

public:
    CAudioProcessTerminal()
    {
        if constexpr (requires { Module::kParamSlotCount; })
            setModuleSlotCount(int32_t(Module::kParamSlotCount));
    }
    ~CAudioProcessTerminal() override = default;

    CAudioModule* createModule() override { return new Module(); }
};

} // namespace zek
