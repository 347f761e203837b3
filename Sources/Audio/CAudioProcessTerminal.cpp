/*
 * Hosts the modules of one process and carries each block from the input port through them to the
 * output links. The update step turns layout and parameter changes into module work, then
 * refreshes three derived tables in turn: the output layout, the output record pointers and the
 * run list. The block step depends on those tables: it runs the listed modules, mixes running
 * cross-fades and hands the buffers on. Entries, spares and pending fades share the same modules,
 * which move between them by pointer. A module therefore has one owner at a time, an entry or the
 * spare list, and the run list and output records only borrow.
 */
#include "Audio/CAudioProcessTerminal.h"

#include "Audio/CAudioBufferPool.h"
#include "Audio/CAudioParamAllocDef.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioProcessContext.h"
#include "Audio/CAudioProcessDefBase.h"
#include "Audio/Processes/CAudioModule.h"
#include "Core/CConsole.h"
#include "Core/CString.h"
#include "Core/Rounding.h"
#include "Platform/Clock.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zek {

namespace {

// The benchmark's sink (setModuleTimeSink); null in the product.
CAudioProcessTerminalBase::CModuleTime* gModuleTimeSink = nullptr;

// Keeps the fade from rounding to zero samples at usual rates, as the fade step is pi divided by
// that count. At 48000 Hz, 0.0001 s is 4.8 samples, rounded to 5.
constexpr double kMinFadeSeconds = 0.0001;

// Prints one line for the ids from first to last that no declaration has.
void printIdGap(const CString* name, int32_t first, int32_t last)
{
    // A gap of one id gets the singular wording; the range form includes both ends.
    CString line = first == last ? CString("Terminal parameter id ") + CString::fromInt(first) + " is not declared"
                                 : CString("Terminal parameter ids ") + CString::fromInt(first) + " to " +
                                       CString::fromInt(last) + " are not declared";
    if (name && !name->isEmpty())
        line = line + " // " + *name;
    CConsole::printLine(line.toNarrow().c_str(), true);
}

} // namespace

// Deletes whatever the entry still points to, so code that hands a module to the spares must null
// the pointer here first or the module would be freed twice.
CAudioProcessTerminalBase::CModuleEntry::~CModuleEntry()
{
    delete previous;
    delete current;
}

CAudioProcessTerminalBase::~CAudioProcessTerminalBase()
{
    for (int32_t i = mSpares.count() - 1; i >= 0; --i)
        delete mSpares[i];
    for (int32_t i = mEntries.count() - 1; i >= 0; --i)
        delete mEntries[i];
}

// ---- parameters -------------------------------------------------------------------------------

CErrorList* CAudioProcessTerminalBase::init()
{
    // With no declarations the highest id stays -1, the bindings are sized to zero and the gap
    // scan below does not run.
    mHighestParamId = -1;
    const CAudioProcessDefBaseInit::AllocDefMap& declarations = definition()->allocDefs();
    for (const auto* node = declarations.first(); node; node = CAudioProcessDefBaseInit::AllocDefMap::next(node))
        mHighestParamId = std::max(mHighestParamId, node->key);

    // Bindings stay at their ids, so that every read by id stays inside; sized once, as
    // the parameters keep the addresses of their fields.
    mBindings.setCount(mHighestParamId + 1);
    // Every binding first becomes a gap with id -1 and a valid store, so reading values through an
    // undeclared id never meets a null pointer. The second pass then overwrites the declared ids.
    for (CParamBinding& binding : mBindings) {
        binding = CParamBinding{};
        binding.values = &CAudioParamStorage::sharedEmpty();
    }
    for (const auto* node = declarations.first(); node; node = CAudioProcessDefBaseInit::AllocDefMap::next(node)) {
        const CAudioParamAllocDef* declaration = node->value;
        CParamBinding& binding = mBindings[node->key];
        binding.id = node->key;
        binding.isSmoothUpdate = declaration->isSmoothUpdate() ? 1 : 0;
        binding.useAllGroups = declaration->useAllGroups() ? 1 : 0;
        bindParam(declaration, binding.values, &binding.groupMask);
    }
    // Joins neighbouring gaps into one line. With ids 0, 1 and 4 declared there are five bindings,
    // and the scan prints the single range 2 to 3. The last binding is always declared, so a gap
    // cannot reach the end.
    for (int32_t id = 0; id <= mHighestParamId;) {
        if (mBindings[id].id >= 0) {
            ++id;
            continue;
        }
        const int32_t first = id;
        while (id <= mHighestParamId && mBindings[id].id < 0)
            ++id;
        printIdGap(name(), first, id - 1);
    }

    mRunList.clear();
    mModuleListChanged = false;
    mFadeSeconds = std::max(definition()->getAttrDouble("xfade-length"), kMinFadeSeconds);
    return nullptr;
}

const CAudioProcessTerminalBase::CParamBinding* CAudioProcessTerminalBase::findBinding(int32_t id) const noexcept
{
    // A gap holds id -1 and so fails the last comparison, which gives the same null as an id out
    // of range.
    if (id < 0 || id >= mBindings.count() || mBindings[id].id != id)
        return nullptr;
    return &mBindings[id];
}

// ---- module flags ------------------------------------------------------------------------------

void CAudioProcessTerminalBase::raiseFlag(CAudioModule* module, int32_t id) noexcept
{
    // The cast turns a negative id into a huge number, so one comparison rejects both ends. A slot
    // without a flag address is skipped, yet paramsChanged is still raised below, so the module is
    // updated even when it has no flag for that id.
    if (uint32_t(id) < module->slotCount && module->changedFlags[id])
        *module->changedFlags[id] = 1;
    module->paramsChanged = 1;
}

void CAudioProcessTerminalBase::raiseAllFlags(CAudioModule* module, bool force) noexcept
{
    for (const CParamBinding& binding : mBindings) {
        if (binding.id >= 0)
            raiseFlag(module, binding.id);
    }
    // Set here too, because with no declared ids the loop raises nothing.
    module->paramsChanged = 1;
    if (force)
        module->setupChanged = 1;
}

void CAudioProcessTerminalBase::clearFlags(CAudioModule* module) noexcept
{
    module->setupChanged = 0;
    module->paramsChanged = 0;
    // Walks the module's own slots rather than the declared ids, as the table can be longer than
    // the declarations.
    for (uint32_t i = 0; i < module->slotCount; ++i) {
        if (module->changedFlags[i])
            *module->changedFlags[i] = 0;
    }
}

// The order matters: init comes before the flags, so that updateParams sees every parameter as
// changed, and the flags are cleared last so that the next update does not deliver the same change
// again.
void CAudioProcessTerminalBase::refreshModule(CAudioModule* module, bool init) noexcept
{
    if (init)
        module->init();
    raiseAllFlags(module, true);
    module->updateParams();
    clearFlags(module);
}

// ---- update --------------------------------------------------------------------------------------

void CAudioProcessTerminalBase::update()
{
    if (layoutChanged()) {
        // Must come before the rebuild, which deletes entries: the pending list would otherwise
        // keep pointers to them, and their previous modules would not return to the spares.
        flushCrossFades();
        // The first cross-fade's timed flag comes from here, not from a block that switches.
        if (crossFadesOnChange())
            reserveTimedFlags();
        rebuildModules();
        mOutputLayoutChanged = true;
        // A timed flag holds the address of an entry's crossFadeDone. One left from before the
        // change could write to a deleted entry or end a later fade too early.
        cancelTimedFlags();
        // Recomputed here because the sample rate may have changed with the layout; 0.01 s at
        // 48000 Hz gives 480 samples.
        mFadeSamples = roundToInt64(inputSampleRate() * mFadeSeconds);
        // No init is asked for: modules that are new to their entry had theirs in the rebuild, and
        // kept modules hold on to their state.
        for (CModuleEntry* entry : mEntries)
            refreshModule(entry->current, false);
    } else {
        bool smooth = definition()->isSmoothUpdate();
        bool changed = false;
        for (CParamBinding& binding : mBindings) {
            if (binding.groupMask == 0)
                continue;
            changed = true;
            // One changed smooth binding makes the whole change smooth, so modules touched only by
            // other parameters in the same update cross-fade as well.
            smooth = smooth || binding.isSmoothUpdate;
            const CAudioParamStorage* values = binding.values;
            const bool byGroup = values->isLayoutValid() && !values->layout().singleGroup;
            for (CModuleEntry* entry : mEntries) {
                CAudioModule* module = entry->current;
                // The mask has 32 bits, so groups 32 apart share one: groups 3 and 35 both test
                // bit 3, and a change in one also updates modules of the other. A store without a
                // valid layout, or with a single group, uses bit 0 for every module.
                const uint32_t bit = byGroup ? module->group % 32 : 0;
                if (binding.useAllGroups || (binding.groupMask & (uint32_t(1) << bit)))
                    raiseFlag(module, binding.id);
            }
        }
        if (changed) {
            for (CModuleEntry* entry : mEntries) {
                CAudioModule* module = entry->current;
                if (!module->paramsChanged)
                    continue;
                if (!smooth) {
                    module->updateParams();
                } else if (entry->crossFading) {
                    // A fade already running is not disturbed. The request waits for
                    // crossFadeDone, and the restart then reads the values current at that time,
                    // so several changes during one fade cost one restart.
                    entry->restartRequested = 1;
                } else if (startCrossFade(entry)) {
                    mPending.add(entry);
                }
            }
            // Also drops the flags of modules that wait for a restart. Nothing is lost, since the
            // replacement module gets all flags raised.
            for (CModuleEntry* entry : mEntries)
                clearFlags(entry->current);
        }
        // The index advances only when the entry stays, because removal moves the next one into
        // its place. Fades started just above have crossFadeDone at 0 and pass through untouched.
        for (int32_t i = 0; i < mPending.count();) {
            CModuleEntry* entry = mPending[i];
            if (!entry->crossFadeDone) {
                ++i;
            } else if (!entry->restartRequested) {
                endCrossFade(entry);
                mPending.removeAt(i);
            } else if (startCrossFade(entry)) {
                ++i;
            } else {
                mPending.removeAt(i);
            }
        }
    }

    // Layout comes before pointers because publishing the layout rebuilds the records too, which
    // makes the separate pointer rebuild unnecessary.
    if (mOutputLayoutChanged) {
        mOutputLayoutChanged = false;
        mOutputPointersChanged = false;
        publishOutputLayout();
    }
    if (mOutputPointersChanged) {
        mOutputPointersChanged = false;
        rebuildOutputRecords();
    }
    // Comes last, after all swaps, since the list would otherwise still run modules that have gone
    // to the spares and miss their replacements.
    if (mModuleListChanged) {
        mModuleListChanged = false;
        rebuildRunList();
    }
}

bool CAudioProcessTerminalBase::crossFadesOnChange() const noexcept
{
    if (definition()->isSmoothUpdate())
        return true;
    for (const CParamBinding& binding : mBindings) {
        if (binding.isSmoothUpdate)
            return true;
    }
    return false;
}

// ---- modules --------------------------------------------------------------------------------------

CAudioModule* CAudioProcessTerminalBase::makeModule()
{
    CAudioModule* module = createModule();
    module->owner = this;
    module->context = context() ? context()->dcdawContext : nullptr;
    module->pool = bufferPool();
    module->element = uint32_t(elementIndex());
    // Sized for the larger of the two needs: with highest id 2 and a slot count of 8 the table
    // gets 8 entries.
    module->allocFlagTable(std::max(mHighestParamId + 1, mModuleSlotCount));
    module->bindParams();
    return module;
}

void CAudioProcessTerminalBase::acquireModule(CModuleEntry* entry)
{
    CAudioModule* module;
    if (!mSpares.isEmpty()) {
        module = mSpares[mSpares.count() - 1];
        mSpares.removeAt(mSpares.count() - 1);
    } else {
        module = makeModule();
    }
    // Frees a module still in the entry. A caller that wants to keep it must store it elsewhere
    // and null current before the call.
    delete entry->current;
    entry->current = module;
}

// Depends on the entries already being there, as the target is twice their number: two channels
// give four spares. Spares on hand count towards it, so a repeated call adds only what is missing.
void CAudioProcessTerminalBase::reserveCrossFadeModules()
{
    if (!crossFadesOnChange())
        return;
    // One for each module's cross-fade, and one for a cross-fade restarted before it ends.
    while (mSpares.count() < 2 * mEntries.count())
        mSpares.add(makeModule());
}

void CAudioProcessTerminalBase::layOutOutputs(CAudioModule* module) noexcept
{
    module->sampleRate = inputSampleRate();
    module->inputLatency = uint32_t(inputLatency());
    module->outputCount = module->channelCount;
    for (uint32_t i = 0; i < module->channelCount; ++i) {
        // An input is the address of a port's channel pointer, not the channel itself, hence the
        // double step to reach the record.
        const CAudioProcessChannel* input = *module->inputs[i];
        CAudioProcessChannel& output = module->outputs[i];
        output.key = input->key;
        output.group = input->group;
        // Starting value only. What the module adds to it during init or updateParams is later
        // read by startCrossFade as the module's own delay.
        output.latency = inputLatency();
        output.buffer = nullptr;
    }
}

void CAudioProcessTerminalBase::rebuildModules()
{
    CAudioProcessPort* port = mainPort();
    CAudioModule* fresh[CAudioModule::kMaxInputs + 1] = {};
    int32_t freshCount = 0;

    if (!definition()->isTerminalWhole()) {
        int32_t groupOfKey[CAudioProcessPort::kMaxChannels];
        int32_t positionOfKey[CAudioProcessPort::kMaxChannels];
        bool served[CAudioProcessPort::kMaxChannels] = {};
        std::fill(std::begin(groupOfKey), std::end(groupOfKey), -1);
        std::fill(std::begin(positionOfKey), std::end(positionOfKey), -1);
        for (int32_t i = 0; i < port->channelCount; ++i) {
            // Keys index the tables directly, so they must lie from 0 to kMaxChannels - 1. If a
            // key occurs twice, the later position is used.
            const int32_t key = port->channels[i].key;
            groupOfKey[key] = port->channels[i].group;
            positionOfKey[key] = i;
        }
        for (int32_t i = 0; i < mEntries.count();) {
            CModuleEntry* entry = mEntries[i];
            const int32_t key = entry->current->channel;
            // The cast rejects channel -1 of a whole-terminal module. The served check lets only
            // the first entry of a key stay; a second one goes to the spares.
            if (uint32_t(key) < uint32_t(CAudioProcessPort::kMaxChannels) && positionOfKey[key] >= 0 &&
                !served[key]) {
                entry->current->group = uint32_t(groupOfKey[key]);
                served[key] = true;
                ++i;
                continue;
            }
            mSpares.add(entry->current);
            // Nulled before the delete, as the entry's destructor would otherwise free the module
            // just added to the spares.
            entry->current = nullptr;
            delete entry;
            mEntries.removeAt(i);
            mModuleListChanged = true;
        }
        // New entries go behind the kept ones, in ascending key order, so entry order can differ
        // from port order. If the port goes from keys 1, 2 to 0, 1, 2, the entries and the output
        // layout run 1, 2, 0. A module freed in the loop above can be taken again here.
        for (int32_t key = 0; key < CAudioProcessPort::kMaxChannels; ++key) {
            if (positionOfKey[key] < 0 || served[key])
                continue;
            auto* entry = new CModuleEntry;
            mEntries.add(entry);
            acquireModule(entry);
            entry->current->group = uint32_t(groupOfKey[key]);
            entry->current->channel = key;
            mModuleListChanged = true;
            fresh[freshCount++] = entry->current;
        }
        for (CModuleEntry* entry : mEntries) {
            CAudioModule* module = entry->current;
            // Set for kept modules too, because a channel with the same key may now sit at another
            // position in the port.
            module->inputs[0] = &port->channelPointers[positionOfKey[module->channel]];
            module->channelCount = 1;
        }
    } else {
        // The single entry survives layout changes; only its inputs and channel count are
        // rewritten below.
        if (mEntries.isEmpty()) {
            auto* entry = new CModuleEntry;
            mEntries.add(entry);
            acquireModule(entry);
            entry->current->group = groupIndex();
            entry->current->channel = -1;
            mModuleListChanged = true;
            fresh[freshCount++] = entry->current;
        }
        CAudioModule* module = mEntries[0]->current;
        for (int32_t i = 0; i < port->channelCount; ++i)
            module->inputs[i] = &port->channelPointers[i];
        module->channelCount = uint32_t(port->channelCount);
    }

    for (CModuleEntry* entry : mEntries)
        layOutOutputs(entry->current);
    // Left until inputs, sample rate and output records are laid out, so that init can rely on
    // them.
    for (int32_t i = 0; i < freshCount; ++i)
        fresh[i]->init();
}

// ---- cross-fades ----------------------------------------------------------------------------------

bool CAudioProcessTerminalBase::startCrossFade(CModuleEntry* entry)
{
    // Only a restart gets here with a previous module. Its fade has ended, so it can be reused,
    // and the module now playing becomes the one to fade from.
    if (entry->previous)
        mSpares.add(entry->previous);
    CAudioModule* previous = entry->current;
    entry->previous = previous;
    // Without this acquireModule would delete the module that is about to be faded out.
    entry->current = nullptr;
    clearFlags(previous);
    acquireModule(entry);
    mOutputPointersChanged = true;
    mModuleListChanged = true;

    CAudioModule* module = entry->current;
    module->group = previous->group;
    module->channel = previous->channel;
    module->channelCount = previous->channelCount;
    for (uint32_t i = 0; i < previous->channelCount; ++i)
        module->inputs[i] = previous->inputs[i];
    layOutOutputs(module);
    // A spare can still hold state from its last use, so init runs before the update. The outputs
    // are compared only afterwards, since the refresh may change them.
    refreshModule(module, true);

    bool sameOutputs = module->outputCount == previous->outputCount;
    bool sameLatency = true;
    for (uint32_t i = 0; i < module->outputCount && sameOutputs; ++i) {
        const CAudioProcessChannel& a = module->outputs[i];
        const CAudioProcessChannel& b = previous->outputs[i];
        sameOutputs = a.key == b.key && a.group == b.group;
        sameLatency = sameLatency && a.latency == b.latency;
    }
    if (!sameOutputs) {
        // The new layout must reach the links at once: without it they would keep
        // channels the module no longer sends.
        mSpares.add(previous);
        entry->previous = nullptr;
        entry->crossFading = 0;
        entry->crossFadeDone = 0;
        entry->restartRequested = 0;
        entry->oscillators.clear();
        mOutputLayoutChanged = true;
        return false;
    }
    // The fade still goes ahead, but the links have to learn the new latency.
    if (!sameLatency)
        mOutputLayoutChanged = true;

    entry->oscillators.clear();
    entry->crossFading = 1;
    entry->crossFadeDone = 0;
    entry->restartRequested = 0;
    // Sets up w(n) = 0.5 cos(n x) with x = pi / N, so that each later weight needs one
    // multiplication and one subtraction. The start values are w(0) = 0.5 and w(-1) = 0.5 cos(x),
    // written as a sine. With N = 4 the old module's gain w + 0.5 runs 1, 0.854, 0.5, 0.146.
    const double x = std::numbers::pi / double(mFadeSamples);
    for (uint32_t i = 0; i < module->outputCount; ++i)
        entry->oscillators.add(CModuleEntry::COscillator{0.5, 0.5 * std::sin(std::numbers::pi / 2.0 - x), 2.0 * std::cos(x)});
    // The longest delay of any output beyond the input latency, so that no channel starts fading
    // before the new module's signal has arrived.
    int32_t ownDelay = 0;
    for (uint32_t i = 0; i < module->outputCount; ++i)
        ownDelay = std::max(ownDelay, module->outputs[i].latency - inputLatency());
    entry->holdRemaining = ownDelay;
    entry->fadeRemaining = int32_t(mFadeSamples);
    // The flag is due when hold and fade have both run out: 64 samples of delay and 480 of fade at
    // 48000 Hz give 544 samples, about 11.3 ms.
    scheduleTimedFlag(double(entry->holdRemaining + entry->fadeRemaining) / inputSampleRate(), &entry->crossFadeDone);
    return true;
}

// Leaves the entry in mPending; the caller removes it. The run list must be rebuilt before the
// next block, since it still names the module given back here.
void CAudioProcessTerminalBase::endCrossFade(CModuleEntry* entry)
{
    entry->crossFading = 0;
    entry->oscillators.clear();
    if (entry->previous) {
        mSpares.add(entry->previous);
        entry->previous = nullptr;
    }
    mModuleListChanged = true;
}

void CAudioProcessTerminalBase::flushCrossFades()
{
    for (CModuleEntry* entry : mPending)
        endCrossFade(entry);
    mPending.clear();
}

// Needs both modules to have run for this block. The mixed buffer replaces the new module's own,
// so the output records need no change for a fade.
void CAudioProcessTerminalBase::mixCrossFade(CModuleEntry* entry, int32_t length) noexcept
{
    CAudioModule* fresh = entry->current;
    CAudioModule* old = entry->previous;
    const size_t bytes = size_t(length) * sizeof(double);
    int32_t hold = entry->holdRemaining;
    int32_t fade = entry->fadeRemaining;
    for (uint32_t c = 0; c < fresh->outputCount; ++c) {
        CModuleEntry::COscillator& osc = entry->oscillators[int32_t(c)];
        const double* newSamples = fresh->outputs[c].buffer;
        const double* oldSamples = old->outputs[c].buffer;
        double* out = bufferPool()->alloc(bytes);
        // Every channel covers the same stretch of time, so each starts again from the entry's
        // counters, which are written back once after the loop.
        hold = entry->holdRemaining;
        fade = entry->fadeRemaining;
        int32_t at = 0;
        if (hold > 0) {
            // With a hold of 100 and blocks of 64, the first block is all old signal and leaves
            // 36; the second copies 36 old samples and fades over the other 28.
            at = std::min(length, hold);
            std::copy(oldSamples, oldSamples + at, out);
            hold -= at;
        }
        if (at < length && fade > 0) {
            const int32_t n = std::min(length - at, fade);
            double w = osc.weight;
            double previousWeight = osc.previousWeight;
            for (int32_t i = at; i < at + n; ++i) {
                // The two gains add up to 1 at every sample, so equal signals pass at unchanged
                // level.
                out[i] = (w + 0.5) * oldSamples[i] + (0.5 - w) * newSamples[i];
                const double next = osc.coefficient * w - previousWeight;
                previousWeight = w;
                w = next;
            }
            // Both weights are kept so that the next block continues the curve where this one
            // stops.
            osc.weight = w;
            osc.previousWeight = previousWeight;
            fade -= n;
            at += n;
        }
        // Fills what is left after the fade. Once both counters are zero this copies the whole
        // block from the new module, until update ends the fade.
        std::copy(newSamples + at, newSamples + length, out + at);
        CAudioBufferPool::release(old->outputs[c].buffer);
        CAudioBufferPool::release(fresh->outputs[c].buffer);
        old->outputs[c].buffer = nullptr;
        fresh->outputs[c].buffer = out;
    }
    entry->holdRemaining = hold;
    entry->fadeRemaining = fade;
}

// ---- output ----------------------------------------------------------------------------------------

void CAudioProcessTerminalBase::rebuildOutputRecords() noexcept
{
    // The records live inside the modules, so these pointers go stale whenever an entry changes
    // its current module.
    mOutputRecordCount = 0;
    for (CModuleEntry* entry : mEntries) {
        CAudioModule* module = entry->current;
        for (uint32_t i = 0; i < module->outputCount && mOutputRecordCount < kMaxOutputChannels; ++i)
            mOutputRecords[mOutputRecordCount++] = &module->outputs[i];
    }
}

void CAudioProcessTerminalBase::publishOutputLayout() noexcept
{
    rebuildOutputRecords();
    CAudioProcessChannel layout[kMaxOutputChannels];
    for (int32_t i = 0; i < mOutputRecordCount; ++i) {
        layout[i].key = mOutputRecords[i]->key;
        layout[i].group = mOutputRecords[i]->group;
        layout[i].latency = mOutputRecords[i]->latency;
    }
    setOutputLayout(layout, mOutputRecordCount, inputSampleRate());
    for (int32_t i = 0; i < outputConnectionCount(); ++i)
        outputLink(i)->setChannelLayout(layout, mOutputRecordCount, inputSampleRate());
}

void CAudioProcessTerminalBase::publishOutputBuffers(int32_t length) noexcept
{
    const int32_t links = outputConnectionCount();
    for (int32_t r = 0; r < mOutputRecordCount; ++r) {
        CAudioProcessChannel* record = mOutputRecords[r];
        double* buffer = record->buffer;
        // The reference passes from the module to the links, so the record must not keep the
        // buffer.
        record->buffer = nullptr;
        if (links == 0) {
            CAudioBufferPool::release(buffer);
            continue;
        }
        // The module's buffer brings one reference and each link needs its own: three links add
        // two. The count is raised before any link gets the buffer.
        CAudioBufferPool::header(buffer).refCount += uint32_t(links - 1);
        // Looks the channel up by key, so the link must already have received a layout that
        // contains it.
        for (int32_t i = 0; i < links; ++i)
            outputLink(i)->keyTable[record->key]->buffer = buffer;
    }
    for (int32_t i = 0; i < links; ++i)
        outputLink(i)->blockLength = length;
}

// For entries A and B with B fading, the list is A, new B, old B, null. An empty list gets no
// terminator, so callers must test for empty before walking it.
void CAudioProcessTerminalBase::rebuildRunList()
{
    mRunList.clear();
    for (CModuleEntry* entry : mEntries) {
        mRunList.add(entry->current);
        if (entry->crossFading)
            mRunList.add(entry->previous);
    }
    if (!mRunList.isEmpty())
        mRunList.add(nullptr);
}

// ---- block -----------------------------------------------------------------------------------------

void CAudioProcessTerminalBase::runModules(int32_t length) noexcept
{
    for (CAudioModule* const* module = mRunList.data(); *module; ++module) {
        (*module)->blockLength = uint32_t(length);
        (*module)->process();
    }
}

void CAudioProcessTerminalBase::setModuleTimeSink(CModuleTime* sink) noexcept
{
    gModuleTimeSink = sink;
}

// The order is fixed: modules fill their buffers, pending fades mix them, and only then do they go
// to the links. The block buffers are released even when there is no module to run.
void CAudioProcessTerminalBase::process()
{
    prepareBlock();
    if (!mRunList.isEmpty()) {
        const int32_t length = blockLength();
        // Read once, so that the start time and the sum at the end belong to the same sink.
        CModuleTime* sink = gModuleTimeSink;
        const uint64_t start = sink ? platform::rawMonotonicNanoseconds() : 0;
        runModules(length);
        for (CModuleEntry* entry : mPending)
            mixCrossFade(entry, length);
        if (sink) {
            sink->nanoseconds += platform::rawMonotonicNanoseconds() - start;
            ++sink->blocks;
        }
        publishOutputBuffers(length);
    }
    releaseBlockBuffers();
}

// Only current modules are reset; the previous ones go to the spares and get an init before they
// are used again. Timed flags are cancelled so that none can mark a later fade as done.
void CAudioProcessTerminalBase::reset()
{
    CAudioProcessBase::reset();
    cancelTimedFlags();
    for (CModuleEntry* entry : mEntries)
        entry->current->reset();
    flushCrossFades();
    // Done at once rather than left to the next update, so that the next block does not run
    // modules now among the spares.
    if (mModuleListChanged) {
        mModuleListChanged = false;
        rebuildRunList();
    }
}

void CAudioProcessTerminalBase::getInputBuffers(CAudioProcessChannel* const** out,
                                                CAudioProcessChannel* const* const* inputs, int32_t count,
                                                uint32_t portId) const noexcept
{
    const CAudioProcessPort* port = findPort(portId);
    for (int32_t i = 0; i < count; ++i) {
        out[i] = nullptr;
        if (!port)
            continue;
        const CAudioProcessChannel* wanted = *inputs[i];
        CAudioProcessChannel* const* sameGroup = nullptr;
        for (int32_t c = 0; c < port->channelCount; ++c) {
            const CAudioProcessChannel* candidate = port->channelPointers[c];
            if (candidate->group != wanted->group)
                continue;
            if (candidate->key == wanted->key) {
                // The result is the address of the port's pointer, not of the channel, so it
                // follows whatever channel the port puts there later.
                out[i] = &port->channelPointers[c];
                break;
            }
            // Each further match of the group overwrites the last. If key 1 is wanted and the
            // group has keys 0 and 2 in that order, a single input gets key 2.
            sameGroup = &port->channelPointers[c];
        }
        if (!out[i] && count == 1)
            out[i] = sameGroup;
    }
}

} // namespace zek
