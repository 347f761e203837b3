/*
 * Designs one FIR kernel from parameter values and runs a module's channels through it. init
 * resolves the generator array and maps value names to positions once; updateParams then leads to
 * rebuild, which keeps the filters when the recorded inputs match, or goes through design,
 * addPoints and firKernel to build new ones. The design and its pooled taps last for a single
 * rebuild, while the filters stay until a later one replaces them. process runs them block by
 * block and asks the terminal for two things: whether to start at rest, and which output positions
 * a decimator keeps.
 */
#include "Audio/Processes/CModFilterFIR.h"

#include "Audio/CAudioBufferPool.h"
#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioProcessContext.h"
#include "Audio/Filters/CAudioFilterGenArray.h"
#include "Audio/Processes/ModuleSupport.h"

#include <algorithm>

namespace zek {

namespace {

bool isSetUp(const CAudioParamStorage* storage)
{
    return storage && storage->isLayoutValid();
}

// Design values: every declaration but the fixed slots.
bool isDesignValueName(const CString& name)
{
    // These names must stay in step with the fixed slots: a slot name left out here would also be
    // handed to the generators as a design value.
    return name != "count" && name != "index" && name != "latency" && name != "fixsr";
}

// An FIR kernel: no ops and no feedback coefficients.
bool isFIRSection(const CAudioFilterSection& section)
{
    return !section.ops && section.a.isEmpty();
}

} // namespace

// ---- module --------------------------------------------------------------------------

CModFilterFIRModule::~CModFilterFIRModule()
{
    clearDesign();
}

void CModFilterFIRModule::bindParams()
{
    bindParamSlots(mSlots, kParamSlotCount);
}

void CModFilterFIRModule::printLine(const CString& text) const
{
    printModuleLine(owner, text);
}

void CModFilterFIRModule::init() noexcept
{
    if (!mInitPending)
        return;
    mInitPending = 0;
    CAudioProcessDefBase* definition = owner ? owner->definition() : nullptr;
    if (!definition)
        return;
    mZeroLatency = definition->getAttrBool("is-zero-latency") ? 1 : 0;

    mGenArray = findModuleGenArray(owner, *definition);

    // Every declaration beyond the fixed slots is a design value, in index order.
    bindDesignValueSlots(*this, *definition, isDesignValueName, mNames, mDesignValueSlots, mDesignValuesChanged);
    for (int32_t p = 0; p < 3; ++p) {
        // The stored value is the index into mDesignValueSlots; -1 stays for a list that is not
        // declared.
        if (const auto* node = mNames.find(CString(kPointsNames[p])))
            mPointsPositions[p] = node->value;
    }

    // A later point list reports to extra values that only the first one creates.
    if ((mPointsPositions[1] >= 0 && mPointsPositions[0] < 0) ||
        (mPointsPositions[2] >= 0 && mPointsPositions[1] < 0)) {
        printLine(CString("FIR filter point lists are incomplete: 'points2' needs 'points' and 'points3' needs "
                          "'points2'."));
        // Without the array design() returns false, so a rebuild leaves the filters cleared and
        // the latency equal to the input's.
        mGenArray = nullptr;
        return;
    }
    if (mPointsPositions[0] < 0)
        return;
    const int32_t slots = mDesignValueSlots.count();
    // The first two extras go with "points", the third with "points2", the fourth with "points3".
    // They take positions behind the declared values: with 5 slots and two lists, the size is at 5
    // and the counts at 6 and 7. A declared value that already has such a name keeps its position,
    // which addPoints then writes to.
    for (int32_t k = 0; k < 4; ++k) {
        if (k >= 2 && mPointsPositions[k - 1] < 0)
            continue;
        auto* node = mNames.find(CString(kExtraNames[k]));
        if (!node) {
            node = mNames.findOrInsert(CString(kExtraNames[k]));
            node->value = slots + int32_t(mExtraCount);
            ++mExtraCount;
        }
        mExtraPositions[k] = node->value;
    }
}

void CModFilterFIRModule::reset() noexcept
{
    for (CFIRChannelFilter& filter : mFilters)
        filter.setPrimePending();
}

void CModFilterFIRModule::updateParams() noexcept
{
    const bool layoutChanged = setupChanged != 0;
    if (layoutChanged) {
        // Channels beyond the present count give up their filters here, since a rebuild that keeps
        // its filters touches only the channels in use.
        for (uint32_t c = channelCount; c < uint32_t(kMaxInputs); ++c)
            mFilters[c].clear();
        reset();
    }
    const int32_t latencyBefore = outputs[0].latency;
    rebuild();
    // Looking at output 0 is enough, because setLatencies gives the same value to each channel.
    if (!layoutChanged && outputs[0].latency != latencyBefore) {
        if (auto* terminal = dynamic_cast<CModFilterFIR*>(owner))
            terminal->raiseLatencyChanged();
    }
}

void CModFilterFIRModule::setLatencies(uint32_t latency) noexcept
{
    for (uint32_t c = 0; c < channelCount; ++c)
        outputs[c].latency = int32_t(latency);
}

// Flattens what the design depends on into one list of doubles: six module values, the filter
// count, then index, rate flag and design values for each filter. Two filters with three values
// each make 7 + 2 * (2 + 3) = 17 entries. Anything new that design() or the filter build reads
// must be added here, or a change in it would leave stale filters in place.
bool CModFilterFIRModule::readRebuildInputs(int32_t normalBlock) noexcept
{
    mRebuildInputs.clear();
    // The elements of point lists are not recorded, so a definition with "points" always rebuilds.
    if (!mGenArray || mPointsPositions[0] >= 0 || !areDesignValuesSetUp(mDesignValueSlots))
        return false;
    auto add = [this](double value) { mRebuildInputs.add(value); };
    add(sampleRate);
    add(double(channelCount));
    add(double(mZeroLatency));
    add(double(normalBlock));
    add(double(group));
    add(double(element));
    const int32_t count = readModuleMode(mSlots[kSlotCount].storage, 1, group, element);
    add(double(count));
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t at = element + uint32_t(i);
        add(double(readModuleMode(mSlots[kSlotIndex].storage, 0, group, at)));
        add(readModuleFlag(mSlots[kSlotFixedRate].storage, false, group, at) ? 1.0 : 0.0);
        for (const CAudioParamStorage* slot : mDesignValueSlots)
            add(readModuleParam(slot, 0.0, group, at));
    }
    return true;
}

void CModFilterFIRModule::rebuild() noexcept
{
    const int32_t normalBlock =
        CFIRChannelFilter::normalBlockSize(readModuleMode(mSlots[kSlotLatency].storage,
                                                          CFIRChannelFilter::kDefaultBlockExponent, group, element));
    const bool decidable = readRebuildInputs(normalBlock);
    // The comparison is exact: the smallest change of a value causes a redesign, and a NaN, being
    // unequal to itself, does too.
    if (decidable && mBuiltInputsValid && mRebuildInputs.count() == mBuiltInputs.count() &&
        std::equal(mRebuildInputs.begin(), mRebuildInputs.end(), mBuiltInputs.begin())) {
        // The filters in place are what a rebuild would build: they start again as new
        // ones would.
        for (uint32_t c = 0; c < channelCount; ++c)
            mFilters[c].setPrimePending();
        // The input latency is not part of the record, so the total is formed anew. Filters that
        // add 192 samples give 292 behind an input latency of 100, and 232 if that later drops to
        // 40.
        setLatencies(inputLatency + mBuiltAddedLatency);
        return;
    }
    // Invalidated before the filters are cleared, so that an early return below cannot leave a
    // record that matches filters no longer there.
    mBuiltInputsValid = false;
    for (CFIRChannelFilter& filter : mFilters)
        filter.clear();
    setLatencies(inputLatency);
    if (!design()) {
        clearDesign();
        return;
    }

    int32_t kernels = 0;
    const CAudioFilterSection* kernel = firKernel(kernels);
    if (kernels == 0) {
        clearDesign();
        return;
    }
    // One kernel, or a message and no kernel: the latencies count the design either way.
    uint32_t latency = inputLatency + uint32_t(std::max(mDesign.latency, 0));
    // A design latency of 64 with a block of 128 adds 192 samples in normal mode and 64 in
    // zero-latency mode.
    if (!mZeroLatency)
        latency += uint32_t(normalBlock);
    setLatencies(latency);
    if (kernel) {
        // The taps belong to the design, whose pooled copies clearDesign gives back at the end of
        // this method; build must have taken what it needs by then.
        for (uint32_t c = 0; c < channelCount; ++c)
            mFilters[c].build(pool, kernel->moduleCoefficients, uint32_t(kernel->moduleCoefficientCount),
                              mZeroLatency != 0, normalBlock);
        if (decidable) {
            // Recorded only when filters were built. A failed design leaves the record invalid, so
            // the next update tries again even with equal inputs.
            mBuiltInputs.clear();
            for (double value : mRebuildInputs)
                mBuiltInputs.add(value);
            mBuiltInputsValid = true;
            mBuiltAddedLatency = latency - inputLatency;
        }
    }
    clearDesign();
}

bool CModFilterFIRModule::design() noexcept
{
    if (!mGenArray)
        return false;
    if (!areDesignValuesSetUp(mDesignValueSlots))
        return false;
    // No pooled taps can be lost here: once design() has run, each way out of rebuild passes
    // through clearDesign.
    mDesign.clear();
    const int32_t slots = mDesignValueSlots.count();
    // Sized before params takes the data pointer below; a later resize could leave that pointer
    // dangling.
    mDesignValues.setCount(slots + int32_t(mExtraCount));
    std::fill(mDesignValues.begin(), mDesignValues.end(), 0.0);
    mPointData = nullptr;

    int32_t counter = 0, total = 0, totalValues = 0;
    for (int32_t position : mPointsPositions)
        addPoints(position, counter, total, totalValues);

    CAudioFilterGenParams params;
    params.names = &mNames;
    params.valueCount = mDesignValues.count();
    params.values = mDesignValues.data();
    params.points = mPointData;

    const int32_t count = readModuleMode(mSlots[kSlotCount].storage, 1, group, element);
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t at = element + uint32_t(i);
        CAudioFilterGen* gen = mGenArray->getGen(readModuleMode(mSlots[kSlotIndex].storage, 0, group, at));
        if (!gen)
            continue;
        // params.values points at this array, so overwriting the first slots gives each generator
        // the values of its own element, while the extras behind them stay the same for the whole
        // design. With element 2 and a count of 2, the generators see elements 2 and 3.
        for (int32_t p = 0; p < slots; ++p)
            mDesignValues[p] = readModuleParam(mDesignValueSlots[p], 0.0, group, at);
        const double rate =
            readModuleFlag(mSlots[kSlotFixedRate].storage, false, group, at) ? kFixedDesignRate : sampleRate;
        gen->generate(mDesign, params, context, rate);
    }
    return true;
}

// Appends one list and reports its length. counter is the number of lists so far, total their
// elements and totalValues their doubles. Three pairs followed by two pairs give an element size
// of 2, counts of 3 and 2, a total of 5 and 10 merged doubles. A declared list that is not set up
// still counts, with zero elements, which keeps the later counts at their own positions.
void CModFilterFIRModule::addPoints(int32_t position, int32_t& counter, int32_t& total, int32_t& totalValues) noexcept
{
    if (position < 0)
        return;
    const CAudioParamStorage* storage = mDesignValueSlots[position];
    int32_t elements = 0;
    int32_t size = 0;
    const double* values = nullptr;
    if (isSetUp(storage)) {
        size = storage->layout().elementSize;
        values = storage->groupValues(int32_t(group));
        elements = values ? storage->elementCount(int32_t(group)) : 0;
    }
    const int32_t valueCount = elements * size;

    if (counter == 0) {
        mDesignValues[mExtraPositions[0]] = double(size);
        // A single list is used where it lies in the parameter storage, without a copy. The
        // pointer is meant for this design only; design() resets it at the next start.
        mPointData = elements ? values : nullptr;
    } else {
        // Concatenated after the lists so far; counted in values, so that lists of
        // different element sizes never read past one another.
        if (counter == 1) {
            mMergedPoints.setCount(totalValues);
            if (totalValues)
                std::copy(mPointData, mPointData + totalValues, mMergedPoints.data());
        }
        // The earlier lists occupy the first totalValues places and have to survive this growth,
        // since the third list relies on the first two being there.
        mMergedPoints.setCount(totalValues + valueCount);
        if (valueCount)
            std::copy(values, values + valueCount, mMergedPoints.data() + totalValues);
        mPointData = mMergedPoints.data();
    }
    mDesignValues[mExtraPositions[1 + counter]] = double(elements);
    ++counter;
    total += elements;
    totalValues += valueCount;
    if (total == 0)
        mPointData = nullptr;
}

const CAudioFilterSection* CModFilterFIRModule::firKernel(int32_t& kernels) noexcept
{
    const CAudioFilterSection* kernel = nullptr;
    kernels = 0;
    for (CAudioFilterSection* section : mDesign.sections) {
        if (!isFIRSection(*section))
            continue;
        // The taps are copied once per section, and the section holds the pointer. Thus
        // clearDesign also finds the copies made before a second kernel causes a null return.
        if (!section->moduleCoefficients) {
            const int32_t taps = section->b.count();
            section->moduleCoefficients = pool->alloc(size_t(taps) * sizeof(double));
            section->moduleCoefficientCount = taps;
            std::copy(section->b.begin(), section->b.end(), section->moduleCoefficients);
        }
        kernel = section;
        ++kernels;
    }
    if (kernels > 1) {
        printLine(CString("FIR filter combining was not implemented yet!"));
        return nullptr;
    }
    return kernel;
}

void CModFilterFIRModule::clearDesign() noexcept
{
    for (CAudioFilterSection* section : mDesign.sections) {
        // Released before the sections are cleared, as the pointers are held nowhere else.
        if (section->moduleCoefficients)
            CAudioBufferPool::release(section->moduleCoefficients);
        section->moduleCoefficients = nullptr;
        section->moduleCoefficientCount = 0;
    }
    mDesign.clear();
}

void CModFilterFIRModule::process() noexcept
{
    // Where the signal starts (the first slice after a start) the past is silence, not
    // the first sample held for ever.
    const CAudioProcessContext* processContext = owner ? owner->context() : nullptr;
    const bool signalStarts = processContext && processContext->env && processContext->env->signalStarts;
    const auto* terminal = dynamic_cast<const CModFilterFIR*>(owner);
    if (signalStarts || (terminal && terminal->startsAtRest())) {
        // Has to come before the filters run, because a filter with priming pending would
        // otherwise take its past from the block's first sample.
        for (uint32_t c = 0; c < channelCount; ++c)
            mFilters[c].primeAtRest();
    }
    // Without a terminal of this type the phase is -1, which asks for all output samples.
    const int32_t keptPhase = terminal ? terminal->keptOutputPhase(blockLength) : -1;
    for (uint32_t c = 0; c < channelCount; ++c) {
        outputs[c].buffer = mFilters[c].process(pool, (*inputs[c])->buffer, blockLength, keptPhase);
    }
}

// ---- terminal --------------------------------------------------------------------------

void CModFilterFIR::update()
{
    CAudioProcessTerminalBase::update();
    if (!mLatencyChanged)
        return;
    mLatencyChanged = 0;
    publishOutputLayout();
}

void CModFilterFIR::process()
{
    CAudioProcessTerminal<CModFilterFIRModule>::process();
    // Cleared after the modules have run, since each one asks startsAtRest in its own process;
    // clearing it earlier would prime their filters from the input.
    mStartAtRest = 0;
}

// ---- definition ------------------------------------------------------------------------

CObject* CModFilterFIRDef::create()
{
    return new CModFilterFIRDef();
}

CAudioProcessBase* CModFilterFIRDef::createProcess()
{
    return new CModFilterFIR();
}

} // namespace zek
