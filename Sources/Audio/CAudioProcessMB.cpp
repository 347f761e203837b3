/*
 * Runs one copy of a definition's process per frequency band and feeds the copies through
 * low-pass, high-pass and pre-process instances that it creates and owns. init binds the two
 * parameters and finds the filter definitions; update derives the band count, brings the wiring of
 * the existing bands in line with the ports, then adds or removes bands and lists the
 * sub-processes in running order. process, reset and resetLinks walk that null-terminated list, so
 * it has to be rebuilt after a change of bands before they run again. A band's port flags record
 * what is wired, and mSettledBandCount under which count it was wired.
 */
#include "Audio/CAudioProcessMB.h"

#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioProcessDefBase.h"
#include "Core/CErrorList.h"
#include "Core/CStringArray.h"
#include "Core/Rounding.h"

#include <algorithm>

namespace zek {

namespace {

// Where the frames of init's errors point.
constexpr const char kSource[] = "Sources/Audio/CAudioProcessMB";
constexpr int32_t kNoFrequencyLine = 14;
constexpr int32_t kNoCountLine = 20;
constexpr int32_t kLowPassLine = 36;

// The entry of a by-port array, or null beyond its end.
CAudioProcessBase* at(const CArray<CAudioProcessBase*>& processes, uint32_t port)
{
    return port < uint32_t(processes.count()) ? processes[int32_t(port)] : nullptr;
}

// The by-port array's entry, the array grown (null-filled) to hold it.
CAudioProcessBase*& slotOf(CArray<CAudioProcessBase*>& processes, uint32_t port)
{
    // Ports in between get null entries, so readers of these arrays must expect null for a port
    // without a filter.
    while (uint32_t(processes.count()) <= port)
        processes.add(nullptr);
    return processes[int32_t(port)];
}

void destroySub(CAudioProcessBase*& process)
{
    if (!process)
        return;
    process->resetLinks();
    delete process;
    process = nullptr;
}

} // namespace

// A band owns its process and its filters; null entries are harmless to delete. No links are taken
// down here, so removeLastBand does that before it deletes a band.
CAudioProcessMB::CBand::~CBand()
{
    delete process;
    for (int32_t p = highPass.count() - 1; p >= 0; --p)
        delete highPass[p];
    for (int32_t p = lowPass.count() - 1; p >= 0; --p)
        delete lowPass[p];
    for (int32_t p = pre.count() - 1; p >= 0; --p)
        delete pre[p];
}

// ---- lifecycle ----------------------------------------------------------------------------------

CAudioProcessMB::CAudioProcessMB()
{
    setLeaf(false);
    // The walkers stop at the null entry, so the list needs it even before init or the first
    // update has run.
    mRunList.add(nullptr);
}

// The bands go in the destructor's body, while the name strings that their sub-processes were
// given are still alive.
CAudioProcessMB::~CAudioProcessMB()
{
    for (int32_t i = mBands.count() - 1; i >= 0; --i)
        delete mBands[i];
}

CErrorList* CAudioProcessMB::init()
{
    CAudioProcessDefBase* def = definition();
    if (def->multibandFreqParam().isEmpty())
        return CErrorList::add(nullptr, kSource, kNoFrequencyLine, *name(),
                               "@zekstr_CAudioProcessMB_init_NoMBFreqParamDefined No 'multiband-freq-param' "
                               "attribute defined.");
    if (def->multibandCountParam().isEmpty())
        return CErrorList::add(nullptr, kSource, kNoCountLine, *name(),
                               "@zekstr_CAudioProcessMB_init_NoMBCountParamDefined No 'multiband-count-param' "
                               "attribute defined.");
    // The two masks tell update whether a parameter has changed; together with layoutChanged they
    // decide if any rewiring is done.
    bindParamByName(CAudioProcessDefBase::resolvePath(def->multibandFreqParam(), *name()), mFrequencies,
                    &mFrequencyMask, 0, true);
    bindParamByName(CAudioProcessDefBase::resolvePath(def->multibandCountParam(), *name()), mBandCount,
                    &mBandCountMask, 0, false);
    mRunList.clear();
    mRunList.add(nullptr);

    // The pre-process and the high-pass are optional: what the attribute names counts
    // only when it is a process definition.
    CErrorList::release(def->findObjectByAttr(mPreDef, "multiband-pre", false));
    if (CErrorList* error = def->findObjectByAttr(mLowPassDef, "multiband-lp", true))
        return CErrorList::add(error, kSource, kLowPassLine, *name(), CString());
    CErrorList::release(def->findObjectByAttr(mHighPassDef, "multiband-hp", false));

    // These are members because instantiate wants a name string that outlives the process. The
    // bands share them: the low-pass of band 0 and that of band 2 differ by element, not by name.
    mLowPassName = *name() + ".lp";
    mHighPassName = *name() + ".hp";
    mPreName = *name() + ".pre";
    mBandName = *name() + ".mod";

    CStringArray parts;
    def->getAttrString("multiband-pt-ports").split(parts, ',', true, true);
    for (int32_t i = 0; i < parts.count(); ++i) {
        bool ok = false;
        const int32_t port = parts[i].toInt(-1, &ok);
        // Parts that are not numbers of 0 or more are skipped without an error.
        if (ok && port >= 0)
            mPassThroughPorts.add(port);
    }
    return nullptr;
}

void CAudioProcessMB::reset()
{
    CAudioProcessBase::reset();
    for (CAudioProcessBase* const* process = runList(); *process; ++process)
        (*process)->reset();
}

void CAudioProcessMB::reserveCrossFadeModules()
{
    for (CAudioProcessBase* const* process = runList(); *process; ++process)
        (*process)->reserveCrossFadeModules();
}

void CAudioProcessMB::resetLinks()
{
    for (CAudioProcessBase* const* process = runList(); *process; ++process)
        (*process)->resetLinks();
    CAudioProcessBase::resetLinks();
}

// ---- update ----------------------------------------------------------------------------------------

int32_t CAudioProcessMB::activeBands() const noexcept
{
    int32_t wanted = 1;
    if (mBandCount && mBandCount->isLayoutValid()) {
        const int32_t g = mBandCount->layout().singleGroup ? 0 : int32_t(groupIndex());
        wanted = roundToInt32(mBandCount->value(g, 0));
    }
    int32_t active = 1;
    if (!mFrequencies || !mFrequencies->isLayoutValid())
        return active;
    const int32_t g = mFrequencies->layout().singleGroup ? 0 : int32_t(groupIndex());
    const int32_t stored = mFrequencies->elementCount(g);
    const int32_t crossovers = stored > 0 ? stored : mFrequencies->defaultElementCount();
    const double nyquist = inputSampleRate() / 2.0;
    double previous = 0.0;
    for (int32_t e = 0; e < crossovers && active < wanted; ++e) {
        const double frequency = mFrequencies->value(g, e);
        // The negated form also stops at a NaN, for which both comparisons are false.
        if (!(frequency < nyquist && frequency >= previous))
            break;
        previous = frequency;
        ++active;
    }
    return active;
}

void CAudioProcessMB::update()
{
    if (!layoutChanged() && mFrequencyMask == 0 && mBandCountMask == 0)
        return;
    const int32_t active = activeBands();

    // The table is indexed by port id, with 1 for a port that exists: ids 0 and 3 give 1, 0, 0, 1.
    // addBand reads it as well, so it must be filled before setBandCount.
    mPortTable.clear();
    for (const CAudioProcessPort* port : ports()) {
        while (uint32_t(mPortTable.count()) <= port->id)
            mPortTable.add(0);
        mPortTable[int32_t(port->id)] = 1;
    }
    // The existing bands are synchronised under the count they were built with; setBandCount
    // changes that count only afterwards.
    for (int32_t b = mBands.count() - 1; b >= 0; --b)
        syncBandPorts(mBands[b], b == mBands.count() - 1, mPortTable);
    setBandCount(active);
    // Until this call the old list may still point at sub-processes that were just deleted.
    rebuildRunList();
}

void CAudioProcessMB::syncBandPorts(CBand* band, bool last, const CArray<uint8_t>& table)
{
    // The span covers ports known to either side, so a port that has vanished from the table is
    // still visited and disconnected.
    const int32_t span = std::max(table.count(), band->portFlags.count());
    for (int32_t p = 0; p < span; ++p) {
        const bool wanted = p < table.count() && table[p];
        const bool built = p < band->portFlags.count() && band->portFlags[p];
        if (wanted && !built) {
            while (band->portFlags.count() <= p)
                band->portFlags.add(0);
            band->portFlags[p] = 1;
            connectBandPort(band, uint32_t(p), last);
        } else if (built && !wanted) {
            band->portFlags[p] = 0;
            disconnectBandPort(band, uint32_t(p));
        }
    }
    // Trailing cleared flags are cut off: 1, 0, 1 against a table holding just port 0 becomes 1,
    // 0, 0 and then a single flag. Filter entries beyond the cut are null by then, because
    // disconnectBandPort destroys them, so shortening the arrays loses no live process.
    int32_t end = band->portFlags.count();
    while (end > 0 && !band->portFlags[end - 1])
        --end;
    band->portFlags.setCount(end);
    band->pre.setCount(std::min(band->pre.count(), end));
    band->lowPass.setCount(std::min(band->lowPass.count(), end));
    band->highPass.setCount(std::min(band->highPass.count(), end));
}

bool CAudioProcessMB::isPassThrough(uint32_t port) const noexcept
{
    for (int32_t id : mPassThroughPorts) {
        if (uint32_t(id) == port)
            return true;
    }
    return false;
}

CAudioProcessBase* CAudioProcessMB::highPassBefore(const CBand* band, uint32_t port) const noexcept
{
    return band->index > 0 ? at(mBands[band->index - 1]->highPass, port) : nullptr;
}

// With a high-pass definition the bands form a cascade. For three bands the input feeds low-pass 0
// and high-pass 0, high-pass 0 feeds low-pass 1 and high-pass 1, and high-pass 1 feeds band 2
// directly. Without one, each band's low-pass takes the input itself and no pre-process is made.
// Filters are linked on their port 0, the band process on the port's own number.
// disconnectBandPort mirrors these cases, so both must change together.
void CAudioProcessMB::connectBandPort(CBand* band, uint32_t port, bool last)
{
    CAudioProcessBase* bandProcess = band->process;
    if (!bandProcess)
        return;
    // A pass-through port reaches the band unfiltered, and a single band has nothing to split.
    if (isPassThrough(port) || (last && band->index == 0)) {
        connectPort(port, bandProcess, port);
        return;
    }
    if (mHighPassDef && last) {
        if (CAudioProcessBase* before = highPassBefore(band, port))
            before->addInput(bandProcess, port, 0);
        return;
    }
    CAudioProcessBase* lowPass = slotOf(band->lowPass, port) = instantiateSub(mLowPassDef, mLowPassName, band->index);
    if (!lowPass)
        return;
    if (!mHighPassDef) {
        connectPort(port, lowPass, 0);
        lowPass->addInput(bandProcess, port, 0);
        return;
    }
    CAudioProcessBase* highPass = slotOf(band->highPass, port) =
        instantiateSub(mHighPassDef, mHighPassName, band->index);
    CAudioProcessBase* before = highPassBefore(band, port);
    for (CAudioProcessBase* split : {lowPass, highPass}) {
        if (!split)
            continue;
        if (band->index > 0) {
            if (before)
                before->addInput(split, 0, 0);
        } else {
            connectPort(port, split, 0);
        }
    }
    CAudioProcessBase* pre = mPreDef ? (slotOf(band->pre, port) = instantiateSub(mPreDef, mPreName, band->index))
                                     : nullptr;
    if (pre) {
        lowPass->addInput(pre, 0, 0);
        pre->addInput(bandProcess, port, 0);
    } else {
        lowPass->addInput(bandProcess, port, 0);
    }
}

void CAudioProcessMB::disconnectBandPort(CBand* band, uint32_t port)
{
    CAudioProcessBase* bandProcess = band->process;
    // The settled count is used because mBands shrinks during a removal while the wiring stays as
    // built. Going from 4 bands to 2, band 2 is at the end of mBands when its turn comes, yet it
    // was wired as an inner band and must be undone as one.
    const bool last = band->index == mSettledBandCount - 1;
    if (bandProcess) {
        if (isPassThrough(port) || (last && band->index == 0)) {
            disconnectPort(port, bandProcess, port);
            return;
        }
        if (mHighPassDef && last) {
            if (CAudioProcessBase* before = highPassBefore(band, port))
                before->removeInput(bandProcess, port, 0);
            return;
        }
    }
    // The three references come from different arrays, so growing one cannot move the entry of
    // another. They must stay references, as destroySub sets the entries to null.
    CAudioProcessBase*& lowPass = slotOf(band->lowPass, port);
    CAudioProcessBase*& highPass = slotOf(band->highPass, port);
    CAudioProcessBase*& pre = slotOf(band->pre, port);
    CAudioProcessBase* before = highPassBefore(band, port);
    for (CAudioProcessBase* split : {lowPass, highPass}) {
        if (!split)
            continue;
        if (mHighPassDef && band->index > 0) {
            if (before)
                before->removeInput(split, 0, 0);
        } else {
            disconnectPort(port, split, 0);
        }
    }
    if (lowPass && pre)
        lowPass->removeInput(pre, 0, 0);
    CAudioProcessBase* feedsBand = pre ? pre : lowPass;
    if (feedsBand && bandProcess)
        feedsBand->removeInput(bandProcess, port, 0);
    destroySub(pre);
    destroySub(highPass);
    destroySub(lowPass);
}

CAudioProcessBase* CAudioProcessMB::instantiateSub(CAudioProcessDefBase* def, const CString& subName,
                                                   int32_t element)
{
    CAudioProcessBase* process = nullptr;
    // Both skip flags are set, so the multiband definition yields its own process here instead of
    // another CAudioProcessMB, which would nest without end, and the steps meant for the outermost
    // process are not repeated. An error is printed and not passed on; the result may be null,
    // which callers have to check.
    CErrorList::printAndRelease(CAudioProcessDefBase::instantiate(def, process, subName, context(), groupIndex(),
                                                                  element, bufferPool(), true, true));
    return process;
}

// ---- bands -----------------------------------------------------------------------------------------

void CAudioProcessMB::addBand(bool last)
{
    auto* band = new CBand;
    band->index = mBands.count();
    mBands.add(band);
    band->process = instantiateSub(definition(), mBandName, band->index);
    // The band is wired before it becomes a child. If its process could not be made, the port
    // flags are set all the same but no filters are created.
    syncBandPorts(band, last, mPortTable);
    if (band->process)
        addChild(band->process);
}

void CAudioProcessMB::removeLastBand()
{
    CBand* band = mBands[mBands.count() - 1];
    const CArray<uint8_t> none;
    // An empty table makes every wired port count as vanished, which disconnects them all. The
    // true passed for last has no effect, since it matters only when connecting.
    syncBandPorts(band, true, none);
    if (band->process) {
        removeChild(band->process);
        band->process->resetLinks();
    }
    delete band;
    mBands.removeAt(mBands.count() - 1);
}

void CAudioProcessMB::setBandCount(int32_t count)
{
    const int32_t current = mBands.count();
    if (count == current)
        return;
    if (count > current) {
        // A single band, and the last band of a high-pass cascade, are wired unlike an
        // inner band: they are built again.
        if (current == 1 || (mHighPassDef && current >= 1))
            removeLastBand();
        while (mBands.count() < count)
            addBand(mBands.count() == count - 1);
    } else {
        // Without high-passes, two or more bands are all wired alike, so 4 to 2 just drops two. In
        // a cascade the new last band needs different wiring: 4 to 2 removes three bands and adds
        // band 1 again as the last.
        const int32_t keep = count < 2 || mHighPassDef ? count - 1 : count;
        while (mBands.count() > keep)
            removeLastBand();
        if (count == 1 || mHighPassDef)
            addBand(true);
    }
    // This is set last because the removals above still need the old count to recognise how a band
    // was wired.
    mSettledBandCount = count;
}

// Sources come before what they feed: within a band low-pass, pre-process, high-pass, then the
// band process, and a band's high-pass before the next band's filters. process relies on this
// order to have inputs computed in the same block.
void CAudioProcessMB::rebuildRunList()
{
    mRunList.clear();
    for (const CBand* band : mBands) {
        for (const CArray<CAudioProcessBase*>* split : {&band->lowPass, &band->pre, &band->highPass}) {
            for (CAudioProcessBase* process : *split) {
                if (process)
                    mRunList.add(process);
            }
        }
        if (band->process)
            mRunList.add(band->process);
    }
    mRunList.add(nullptr);
}

void CAudioProcessMB::process()
{
    prepareBlock();
    releaseBlockBuffers();
    for (CAudioProcessBase* const* process = runList(); *process; ++process)
        (*process)->process();
}

} // namespace zek
