// "audio:modFilterIIR": the IIR filter module.

#include "Audio/Processes/CModFilterIIR.h"

#include "Audio/Filters/CAudioFilterGenArray.h"
#include "Audio/Processes/ModuleSupport.h"
#include "Audio/CAudioProcessContext.h"

#include <algorithm>

namespace zek {

namespace {

// Parameter declarations of the definition that are no design values.
bool isDesignValueName(const CString& name)
{
    // A name listed here gets no place in mValueSlots, so its changes do not show up in the
    // snapshot comparison.
    return name != "count" && name != "index" && name != "points";
}

} // namespace

void CModFilterIIRModule::bindParams()
{
    bindParamSlots(&mIndexSlot, kParamSlotCount);
}

void CModFilterIIRModule::init() noexcept
{
    if (mInitPending) {
        mInitPending = false;
        CAudioProcessDefBase* definition = owner->definition();
        mGenArray = findModuleGenArray(owner, *definition);

        bindDesignValueSlots(*this, *definition, isDesignValueName, mNames, mValueSlots, mValuesChanged);
        // checkParams walks the slots and the snapshot with one index, so their counts must agree.
        mSnapshot.setCount(mValueSlots.count());
    }
    mChain.clear();
    mFullRebuild = true;
}

void CModFilterIIRModule::updateParams() noexcept
{
    if (setupChanged) {
        mChain.clear();
        mFullRebuild = true;
    }
    checkParams();
}

void CModFilterIIRModule::checkParams() noexcept
{
    // Both early returns come before mFullRebuild is read, so a pending rebuild waits until the
    // array and the values are there.
    if (!mGenArray)
        return;
    if (!areDesignValuesSetUp(mValueSlots))
        return;
    bool changed = false;
    const int32_t index = readModuleMode(mIndexSlot.storage, 0, group, element);
    if (mFullRebuild) {
        mFullRebuild = false;
        mCurrentIndex = index;
        mGen = mGenArray->getGen(index);
        changed = true;
    } else if (index != mCurrentIndex) {
        mCurrentIndex = index;
        mGen = mGenArray->getGen(index);
        // Another generator starts from an empty chain, whereas a mere value change keeps the
        // chain and hands it to redesign as it stands.
        mChain.clear();
        changed = true;
    }
    // Stored values are finite (the reading rule), so exact comparison is sound.
    for (int32_t i = 0; i < mValueSlots.count(); ++i) {
        const double value = readModuleParam(mValueSlots[i], 0.0, group, element);
        if (value != mSnapshot[i]) {
            mSnapshot[i] = value;
            changed = true;
        }
    }
    // An index without a generator leaves the chain empty. The snapshot is already updated, and
    // the generator is looked up again only after an index change or a full rebuild.
    if (!mGen) {
        mChain.clear();
        return;
    }
    if (changed)
        redesign();
}

void CModFilterIIRModule::redesign() noexcept
{
    CAudioFilterGenParams params;
    params.names = &mNames;
    params.valueCount = mSnapshot.count();
    params.values = mSnapshot.data();
    int32_t unsound = -1;
    if (mChain.redesign(*mGen, params, context, *pool, sampleRate, &unsound) == CIIRStageChain::Outcome::Unsound) {
        printLine(CString("IIR filter section ") + CString::fromInt(unsound) +
                  " has a coefficient that is not finite or a pole on or outside the unit circle: the filter"
                  " passes its input through.");
    }
}

void CModFilterIIRModule::reset() noexcept
{
    mChain.reset(context, *pool, sampleRate);
}

void CModFilterIIRModule::process() noexcept
{
    if (outputCount == 0 || channelCount == 0)
        return;
    setOutput(mChain.process(context, *pool, inputBuffer(), blockLength));
}

void CModFilterIIRModule::setOutput(double* buffer) noexcept
{
    outputs[0].buffer = buffer;
    // A module serving every channel of its terminal filters only the first; the others
    // are passed on, so that every output record holds a buffer the terminal can hand on.
    for (uint32_t c = 1; c < outputCount && c < channelCount; ++c)
        outputs[c].buffer = shareSampleBuffer((*inputs[c])->buffer);
}

// ---- the terminal ----------------------------------------------------------------------------

void CModFilterIIR::reset()
{
    // Drops sections that an earlier stage handed over but that have not run, so none of them
    // reach the first block after the reset.
    CAudioProcessTerminal<CModFilterIIRModule>::reset();
    mLeftCount = 0;
    mLeftToNext = false;
}

CDCDAWContext* CModFilterIIR::dcdawContext() const noexcept
{
    return context() ? context()->dcdawContext : nullptr;
}

// Finds the stage that may run this one's sections, or null. The target must be this stage's only
// listener, because the buffers passed on are not yet filtered and another reader would hear them
// so. For element 2 that means port 0 of a stack copy with the same definition and group, and
// element 3.
CModFilterIIR* CModFilterIIR::nextStage() const noexcept
{
    if (!isStackCopy() || outputConnectionCount() != 1 || outputConnections().count() != 1)
        return nullptr;
    const CAudioProcessConnection& connection = outputConnections()[0];
    auto* next = dynamic_cast<CModFilterIIR*>(connection.target);
    if (!next || connection.targetPort != 0 || connection.sourceOutput != 0 || !next->isStackCopy() ||
        next->definition() != definition() || next->groupIndex() != groupIndex() ||
        next->elementIndex() != elementIndex() + 1)
        return nullptr;
    return next;
}

bool CModFilterIIR::runsLanes() const noexcept
{
    // Lanes pair modules of different stages by channel number. A module with a negative channel
    // has no such number, and pending cross-fades are left to the terminal's ordinary run.
    if (!pendingCrossFades().isEmpty())
        return false;
    for (CAudioModule* const* module = runList(); *module; ++module) {
        if ((*module)->channel < 0)
            return false;
    }
    return true;
}

// Adds the sections of the handed-over stages for one channel, in the order of mLeft, which is the
// signal's order. A stage without a module for that channel adds nothing; false means that a chain
// could not be appended.
bool CModFilterIIR::appendLeft(CIIRLane& lane, int32_t channel) const noexcept
{
    for (int32_t i = 0; i < mLeftCount; ++i) {
        for (CAudioModule* const* module = mLeft[i]->runList(); *module; ++module) {
            if ((*module)->channel != channel)
                continue;
            if (!static_cast<const CModFilterIIRModule*>(*module)->chain().appendTo(lane))
                return false;
            break;
        }
    }
    return true;
}

bool CModFilterIIR::gatherLanes(CIIRLane* lanes, int32_t& laneCount) const noexcept
{
    laneCount = 0;
    for (CAudioModule* const* module = runList(); *module; ++module) {
        const auto* iir = static_cast<const CModFilterIIRModule*>(*module);
        // runModules uses the same test when it hands out the results. The two must stay alike, or
        // lane j would go to the wrong module.
        if (iir->outputCount == 0 || iir->channelCount == 0)
            continue;
        if (laneCount == CAudioProcessPort::kMaxChannels)
            return false;
        CIIRLane& lane = lanes[laneCount++];
        lane = CIIRLane();
        lane.input = iir->inputBuffer();
        // The left sections go in before this stage's own, so the lane filters in the order in
        // which the stages are connected.
        if (!appendLeft(lane, iir->channel) || !iir->chain().appendTo(lane))
            return false;
    }
    return true;
}

// Catches up on the sections left by earlier stages when this stage cannot take them into its
// lanes. The port's buffers still hold unfiltered input then, so each is replaced by its filtered
// version before the modules read it.
void CModFilterIIR::runLeftOnInputs(int32_t length) noexcept
{
    CAudioProcessPort* port = mainPort();
    for (int32_t c = 0; mLeftCount > 0 && port && c < port->channelCount; ++c) {
        CAudioProcessChannel* record = port->channelPointers[c];
        if (!record || !record->buffer)
            continue;
        CIIRLane lane;
        lane.input = record->buffer;
        // The left stages passed their own lanes' room check: they fit.
        appendLeft(lane, record->key);
        runIIRLanes(dcdawContext(), *bufferPool(), &lane, 1, uint32_t(length));
        // Released only after the run, because lane.input points at this buffer until then.
        releaseSampleBuffer(record->buffer);
        record->buffer = lane.output;
    }
    mLeftCount = 0;
}

// Runs a row of connected bands in one pass where possible. For bands A, B and C, A enters itself
// in B's list and passes its input on; B copies [A], adds itself and leaves [A, B] to C, which
// runs all three sets of sections. A stage that cannot use lanes first runs what was left to it
// and then takes the ordinary module path.
void CModFilterIIR::runModules(int32_t length) noexcept
{
    mLeftToNext = false;
    if (!isIIRSteadyPathEnabled() || !runsLanes()) {
        runLeftOnInputs(length);
        CAudioProcessTerminal<CModFilterIIRModule>::runModules(length);
        return;
    }
    CIIRLane lanes[CAudioProcessPort::kMaxChannels];
    int32_t laneCount = 0;
    // Gathered even when the sections are then handed on: this is the room check that
    // runLeftOnInputs relies on in the next stage.
    if (!gatherLanes(lanes, laneCount)) {
        runLeftOnInputs(length);
        CAudioProcessTerminal<CModFilterIIRModule>::runModules(length);
        return;
    }
    // The limit on mLeftCount ends a long row: a stage that has reached it runs the collected
    // sections itself, and the next one starts with an empty list.
    if (CModFilterIIR* next = nextStage(); next && mLeftCount < dcdaw::kMaxSteadySections) {
        // The next band runs these sections with its own: pass the inputs on.
        for (CAudioModule* const* module = runList(); *module; ++module) {
            auto* iir = static_cast<CModFilterIIRModule*>(*module);
            // The terminal's own run is bypassed here, so the block length is set by hand.
            iir->blockLength = uint32_t(length);
            if (iir->outputCount != 0 && iir->channelCount != 0)
                iir->setOutput(shareSampleBuffer(iir->inputBuffer()));
        }
        std::copy(mLeft, mLeft + mLeftCount, next->mLeft);
        next->mLeft[mLeftCount] = this;
        next->mLeftCount = mLeftCount + 1;
        // The list now belongs to the next stage; keeping it here as well would filter the next
        // block with these sections twice.
        mLeftCount = 0;
        mLeftToNext = true;
        return;
    }
    runIIRLanes(dcdawContext(), *bufferPool(), lanes, laneCount, uint32_t(length));
    int32_t j = 0;
    for (CAudioModule* const* module = runList(); *module; ++module) {
        auto* iir = static_cast<CModFilterIIRModule*>(*module);
        iir->blockLength = uint32_t(length);
        // j advances only for modules that got a lane in gatherLanes.
        if (iir->outputCount != 0 && iir->channelCount != 0)
            iir->setOutput(lanes[j++].output);
    }
    mLeftCount = 0;
}

void CModFilterIIRModule::printLine(const CString& text) const
{
    printModuleLine(owner, text);
}

CObject* CModFilterIIRDef::create()
{
    return new CModFilterIIRDef();
}

CAudioProcessBase* CModFilterIIRDef::createProcess()
{
    return new CModFilterIIR();
}

} // namespace zek
