// The block path of CAudioProcessBase: input rebuild, latency alignment, combination,
// forwarding, the per-block update and the release of the block's buffers. Audio
// thread; nothing here allocates once the pool's lists hold what a block needs.

#include "Audio/CAudioBufferPool.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioProcessBase.h"
#include "Audio/CAudioProcessDefBase.h"
#include "Core/Rounding.h"

#include <algorithm>
#include <cassert>

namespace zek {

// Works in an order the later steps depend on. The rebuild comes first because it refills the
// delay list and the job list, the delay lines run next so that sources of one key are aligned
// before they are added, and forwarding comes last because it hands on the buffers that combine
// has just produced.
void CAudioProcessBase::prepareBlock() noexcept
{
    assert(mInputLinks[0] && "a process that runs has an arriving link");
    mBlockLength = mInputLinks[0]->blockLength;

    // When the rebuild reports no change, control still falls to the else branch, so a pending
    // parameter change gets its update in the same block. At most one update runs per block.
    if (mChangeCounter > 0 && rebuildInputs()) {
        mLayoutChanged = true;
        mRefreshAll = true;
        runBlockUpdate();
    } else if (mParamsChanged) {
        runBlockUpdate();
    }

    // The list ends with the null that updateDelayLines appends. A line may replace the buffer of
    // its channel, so this has to finish before combine or the forwarding reads channel buffers.
    for (CAudioProcessDelayBlock* const* block = delayList(); *block; ++block)
        processDelayLine(*block);

    // Jobs run newest first, each taking its own sources from the end of the array.
    const int32_t mode = comboMode();
    // rebuildPort appends the sources of a job at the end of the array but puts the job at the
    // head of the list. If job A brought 2 sources and then job B brought 3, the array holds A A B
    // B B and the list reads B, A. B takes entries 2 to 4, A takes 0 and 1, and end finishes at 0.
    int32_t end = mComboSources.count();
    for (CAudioProcessChannel* job = mComboJobs; job; job = job->next) {
        end -= job->sourceCount;
        job->buffer = combine(mComboSources.data() + end, job->sourceCount, mode);
    }

    // Forwarding shares every port channel, combined or not, by reference.
    for (const CAudioProcessForwardRecord* record = forwardList(); record->link; ++record) {
        // Each receiving channel gets a reference of its own, so either side can release the
        // buffer without taking it from the other. The target is found by key, not by position, in
        // the table of the receiving link.
        for (int32_t i = 0; i < record->channelCount; ++i) {
            const CAudioProcessChannel* channel = record->channelPointers[i];
            CAudioBufferPool::addRef(channel->buffer);
            record->link->keyTable[channel->key]->buffer = channel->buffer;
        }
        // The receiving process reads its block length from its first input link in its own
        // prepareBlock, so the length has to travel with the buffers.
        record->link->blockLength = mBlockLength;
    }
}

// Gives back one reference for each combined buffer and one for each channel of the input links,
// including channels the ports skipped. No buffer is released twice for one reference, since
// combine returns a buffer of its own and never one of its sources.
void CAudioProcessBase::releaseBlockBuffers() noexcept
{
    for (CAudioProcessChannel* job = mComboJobs; job; job = job->next)
        CAudioBufferPool::release(job->buffer);
    for (CAudioProcessLink* const* link = inputLinks(); *link; ++link) {
        for (int32_t i = 0; i < (*link)->channelCount; ++i)
            CAudioBufferPool::release((*link)->channels[i].buffer);
    }
}

// ---- combination ------------------------------------------------------------------------------
//
// Sources gather in up to three pending buffers; a fourth folds all four into a new
// buffer, which becomes the only pending one. At the end one pending buffer of sum or
// maximum is the result itself; otherwise a new buffer takes the pending ones (times
// 1 / count for the average). A folded buffer is released once it has been read.

namespace {

// The average uses the sum here as well. Scaling at each fold would weight early sources less than
// late ones, so it is left to the last step.
void foldFour(double* out, const double* a, const double* b, const double* c, const double* d, int32_t n,
              bool maximum) noexcept
{
    // The maximum compares signed samples, not magnitudes: of -0.9 and 0.2 it keeps 0.2.
    if (maximum) {
        for (int32_t i = 0; i < n; ++i)
            out[i] = std::max(std::max(a[i], b[i]), std::max(c[i], d[i]));
    } else {
        for (int32_t i = 0; i < n; ++i)
            out[i] = a[i] + b[i] + c[i] + d[i];
    }
}

// Takes one to three pending buffers; pending[0] has to exist.
void foldPending(double* out, double* const* pending, int32_t count, int32_t n, int32_t mode,
                 double reciprocal) noexcept
{
    // Absent buffers are replaced by the one before them, so the maximum loop can read three
    // pointers whatever the count. With one pending buffer, a, b and c are all the same.
    const double* a = pending[0];
    const double* b = count > 1 ? pending[1] : a;
    const double* c = count > 2 ? pending[2] : b;
    if (mode == CAudioProcessBase::kComboMaximum) {
        // Repeating a pending buffer leaves the maximum as it is.
        for (int32_t i = 0; i < n; ++i)
            out[i] = std::max(std::max(a[i], b[i]), c[i]);
        return;
    }
    // A sum can't use the repeated pointers, as it would count a buffer twice, so each count has
    // its own loop.
    switch (count) {
    // Reached for an average whose last source completed a fold, for example with 4 or 7 sources.
    // The copy gives the scaling below a buffer to write to.
    case 1:
        for (int32_t i = 0; i < n; ++i)
            out[i] = a[i];
        break;
    case 2:
        for (int32_t i = 0; i < n; ++i)
            out[i] = a[i] + b[i];
        break;
    default:
        for (int32_t i = 0; i < n; ++i)
            out[i] = a[i] + b[i] + c[i];
        break;
    }
    if (mode == CAudioProcessBase::kComboAverage) {
        for (int32_t i = 0; i < n; ++i)
            out[i] *= reciprocal;
    }
}

} // namespace

// Returns a buffer whose reference the caller owns; prepareBlock keeps it in the job until
// releaseBlockBuffers. For a sum of 7 sources, 0 to 2 wait, source 3 folds them into F1, 4 and 5
// wait beside F1, and source 6 folds all into F2, which is returned. With 5 sources, F1 and source
// 4 remain and foldPending adds them. At least one source is needed.
double* CAudioProcessBase::combine(CAudioProcessChannel* const* sources, int32_t count, int32_t mode) noexcept
{
    const int32_t n = mBlockLength;
    const size_t bytes = size_t(n) * sizeof(double);
    double* pending[3] = {};
    int32_t pendingCount = 0;
    // Tells whether pending[0] is a buffer made by this call. Source buffers belong to their links
    // and must not be released here, while a folded one has no other holder.
    bool firstIsOwn = false;
    for (int32_t s = 0; s < count; ++s) {
        double* source = sources[s]->buffer;
        if (pendingCount < 3) {
            pending[pendingCount++] = source;
            continue;
        }
        double* folded = mBufferPool->alloc(bytes);
        foldFour(folded, pending[0], pending[1], pending[2], source, n, mode == kComboMaximum);
        if (firstIsOwn)
            CAudioBufferPool::release(pending[0]);
        // The other two slots keep their old pointers, but a count of 1 hides them until they are
        // overwritten.
        pending[0] = folded;
        pendingCount = 1;
        firstIsOwn = true;
    }
    // An average can't leave here, because the folded buffer still holds the plain sum.
    if (mode != kComboAverage && pendingCount == 1 && firstIsOwn)
        return pending[0];
    double* result = mBufferPool->alloc(bytes);
    // The divisor is the number of sources, not of pending buffers: 5 sources end with 2 pending
    // ones but are scaled by 0.2.
    foldPending(result, pending, pendingCount, n, mode, 1.0 / double(count));
    if (firstIsOwn)
        CAudioBufferPool::release(pending[0]);
    return result;
}

// ---- input rebuild ------------------------------------------------------------------------------

bool CAudioProcessBase::rebuildPort(CAudioProcessPort* port, bool& remove) noexcept
{
    // Two passes group the arriving channels by key. The first counts them and gathers rate and
    // latency, the second fills the port's channels in ascending key and points each at its only
    // source or at a combination job.
    remove = false;
    int32_t groupSize[CAudioProcessPort::kMaxChannels] = {};
    CAudioProcessChannel* first[CAudioProcessPort::kMaxChannels] = {};
    // The main port stays even when nothing is connected to it. The caller deletes the port, so
    // nothing may be written to it after this.
    if (port != mMainPort && port->links.isEmpty() && port->forwards.isEmpty()) {
        remove = true;
        return true;
    }
    for (CAudioProcessLink* link : port->links) {
        // The first link met over all ports decides the rate, as the flag is cleared once per
        // rebuild and not per port. Without links the previous rate stays.
        if (!mInputRateTaken) {
            mInputSampleRate = link->sampleRate;
            mInputRateTaken = true;
        }
        for (int32_t i = 0; i < link->channelCount; ++i) {
            CAudioProcessChannel* channel = &link->channels[i];
            // A link's channels can belong to several outputs of its source; only those of the
            // output this link is attached to take part.
            if (channel->outputIndex != int32_t(link->sourceOutput))
                continue;
            // The slowest path sets the latency for all ports. With paths of 64 and 0 samples the
            // result is 64, and the second path later gets a delay of 64.
            mInputLatency = std::max(mInputLatency, channel->latency);
            // The mask keeps the array index within 0 to 15, whatever the key holds.
            const int32_t key = channel->key & 15;
            if (groupSize[key]++ == 0)
                first[key] = channel;
        }
    }

    bool changed = false;
    int32_t n = 0;
    for (int32_t key = 0; key < CAudioProcessPort::kMaxChannels; ++key) {
        if (groupSize[key] == 0)
            continue;
        CAudioProcessChannel& channel = port->channels[n];
        // Only a new key or group counts as a layout change. A different number of sources for the
        // same key does not, since receivers see the same channel either way.
        if (channel.key != key || channel.group != first[key]->group) {
            ++port->changeCounter;
            changed = true;
        }
        channel.key = key;
        channel.group = first[key]->group;
        channel.sourceCount = groupSize[key];
        if (groupSize[key] == 1) {
            // A lone source is passed on as it is, without a job or a copy.
            port->channelPointers[n] = first[key];
        } else {
            // A combination job, its sources in link order.
            channel.next = mComboJobs;
            mComboJobs = &channel;
            // Applies the same test as the counting pass, so exactly sourceCount entries are
            // added. prepareBlock finds each job's sources by these counts, so a mismatch would
            // shift the sources of other jobs too.
            for (CAudioProcessLink* link : port->links) {
                for (int32_t i = 0; i < link->channelCount; ++i) {
                    CAudioProcessChannel* source = &link->channels[i];
                    if (source->outputIndex == int32_t(link->sourceOutput) && (source->key & 15) == key)
                        mComboSources.add(source);
                }
            }
            port->channelPointers[n] = &channel;
        }
        ++n;
    }
    if (n != port->channelCount) {
        // Slots that fall out of use lose their key, so a channel that later returns to one is
        // seen as a change.
        for (int32_t i = n; i < port->channelCount; ++i)
            port->channels[i].key = -1;
        ++port->changeCounter;
        changed = true;
    }
    port->channelCount = n;
    return changed;
}

// Returns true when keys, groups, latency or rate changed, which makes prepareBlock run a full
// refresh. Delay lines are brought up to date in either case.
bool CAudioProcessBase::rebuildInputs() noexcept
{
    const double oldRate = mInputSampleRate;
    const int32_t oldLatency = mInputLatency;
    mChangeCounter = 0;
    // The latency is gathered as a maximum, so it has to restart at zero or it could never fall.
    // The job list and its sources restart together because each is read by means of the other.
    mInputLatency = 0;
    mComboSources.clear();
    mComboJobs = nullptr;
    mInputRateTaken = false;

    bool layoutChanged = false;
    // The index stays put after a removal, because the next port has moved into that place.
    for (int32_t p = 0; p < mPorts.count();) {
        CAudioProcessPort* port = mPorts[p];
        bool remove;
        if (rebuildPort(port, remove))
            layoutChanged = true;
        if (remove) {
            delete port;
            mPorts.removeAt(p);
        } else {
            ++p;
        }
    }

    // Needs a loop of its own: the maximum is known only after the last port has been read. Past
    // the delay lines, all channels of all ports share this latency.
    for (CAudioProcessPort* port : mPorts) {
        for (int32_t i = 0; i < port->channelCount; ++i)
            port->channels[i].latency = mInputLatency;
    }
    // A change of rate or latency concerns the layout of all ports, so all are sent; otherwise
    // only the ports with a change of their own.
    const bool timingChanged = mInputLatency != oldLatency || mInputSampleRate != oldRate;
    bool sent = false;
    for (CAudioProcessPort* port : mPorts) {
        if (timingChanged || port->changeCounter > 0) {
            port->changeCounter = 0;
            sendPortLayout(port);
            sent = true;
        }
    }
    if (sent)
        rebuildForwardList();

    // A block is built for one sample rate, with its fade length in samples, so a new rate needs
    // new blocks.
    if (mInputSampleRate != oldRate) {
        updateDelayLines(true);
        return true;
    }
    updateDelayLines(false);
    return layoutChanged || mInputLatency != oldLatency;
}

// The channels must already carry the common latency, which is why rebuildInputs writes it before
// sending.
void CAudioProcessBase::sendPortLayout(CAudioProcessPort* port) noexcept
{
    for (const CAudioProcessPortForward& forward : port->forwards)
        forward.link->setChannelLayout(port->channels, port->channelCount, mInputSampleRate);
}

// ---- latency alignment ----------------------------------------------------------------------------

void CAudioProcessBase::updateDelayLines(bool recreate) noexcept
{
    // The list is refilled from scratch, since blocks may be deleted or move to other channels
    // below.
    mDelayList.clear();
    const int32_t fadeLength = roundToInt32(mInputSampleRate * kDelayFadeSeconds);
    const bool fillFromFirst = mDefinition && mDefinition->isCompInput();
    for (CAudioProcessPort* port : mPorts) {
        for (CAudioProcessLink* link : port->links) {
            int32_t n = 0;
            for (int32_t i = 0; i < link->channelCount; ++i) {
                CAudioProcessChannel* channel = &link->channels[i];
                // Channels already at the common latency need no line. Blocks are packed by n, so
                // a block can pass to another channel when an earlier one drops out, which the key
                // and group test further down catches.
                if (channel->outputIndex != int32_t(link->sourceOutput) || channel->latency == mInputLatency)
                    continue;
                if (link->delayBlocks.count() <= n)
                    link->delayBlocks.setCount(n + 1);
                CAudioProcessDelayBlock*& block = link->delayBlocks[n];
                if (!block || recreate) {
                    // History comes from the block in place if it has run, else from a retired
                    // block of the same key and group. A block in place that never ran has nothing
                    // to hand over and is deleted.
                    CAudioProcessDelayBlock* old = block && block->line.hasRun() ? block : takeRetiredBlock(channel);
                    if (old != block)
                        delete block;
                    block = new CAudioProcessDelayBlock;
                    block->sampleRate = mInputSampleRate;
                    block->inputLatency = channel->latency;
                    block->line.init(mBufferPool, kDelayBlockSize, fadeLength, fillFromFirst, fadeLength);
                    if (old) {
                        // The path it aligns goes on at the new rate without a gap: the
                        // line starts with the old one's history, at this rate, ending
                        // where the new path's signal begins (its latency moved as much
                        // as the paths it is aligned with).
                        const int32_t delay = mInputLatency - channel->latency;
                        // Going from 48000 to 96000 gives a ratio of 2. If the path's latency went
                        // from 100 to 220 samples, moved is 220 / 2 - 100 = 10, counted in samples
                        // of the old rate.
                        const double ratio = mInputSampleRate / old->sampleRate;
                        const double moved = double(channel->latency) / ratio - double(old->inputLatency);
                        block->line.setDelay(block->line.tap(), delay, 0.5);
                        block->line.takeHistory(old->line, ratio,
                                                std::min(delay + CDSPModDelay::kRunLength, block->line.ringLength()),
                                                moved);
                        // By now nothing else refers to the old block: the slot holds the new one,
                        // and a retired block has already left its array.
                        delete old;
                    }
                } else if (block->key != channel->key || block->group != channel->group) {
                    // The kept block now serves another channel, whose output must not begin with
                    // samples of the previous one.
                    block->line.reset();
                }
                block->key = channel->key;
                block->group = channel->group;
                block->channel = channel;
                // A line that has not run takes the delay at once, a running one fades.
                block->line.setDelay(block->line.tap(), mInputLatency - channel->latency, 0.5);
                mDelayList.add(block);
                ++n;
            }
            // Surplus blocks are deleted before the array shrinks, as their pointers would be lost
            // with it.
            for (int32_t j = link->delayBlocks.count() - 1; j >= n; --j)
                delete link->delayBlocks[j];
            link->delayBlocks.setCount(n);
        }
    }
    mDelayList.add(nullptr);
    // Retired blocks get this one chance to be claimed; the rest are deleted here.
    for (CAudioProcessDelayBlock* block : mRetiredDelayBlocks)
        delete block;
    mRetiredDelayBlocks.clear();
}

// The caller owns the block it gets. The rate must be above zero because the caller divides by it.
CAudioProcessDelayBlock* CAudioProcessBase::takeRetiredBlock(const CAudioProcessChannel* channel) noexcept
{
    for (int32_t i = 0; i < mRetiredDelayBlocks.count(); ++i) {
        CAudioProcessDelayBlock* block = mRetiredDelayBlocks[i];
        if (block->key == channel->key && block->group == channel->group && block->sampleRate > 0.0) {
            mRetiredDelayBlocks.removeAt(i);
            return block;
        }
    }
    return nullptr;
}

void CAudioProcessBase::processDelayLine(CAudioProcessDelayBlock* block) noexcept
{
    CAudioProcessChannel* channel = block->channel;
    double* input = channel->buffer;
    // A count of 1 means this link is the sole holder, so the delay can overwrite the input. With
    // more holders, writing in place would delay their signal as well.
    if (CAudioBufferPool::header(input).refCount == 1) {
        block->line.process(input, input, mBlockLength);
        return;
    }
    // Shared with another holder: delay into a buffer of this link's own.
    double* output = mBufferPool->alloc(size_t(mBlockLength) * sizeof(double));
    block->line.process(input, output, mBlockLength);
    CAudioBufferPool::release(input);
    channel->buffer = output;
}

// ---- per-block update ------------------------------------------------------------------------------

void CAudioProcessBase::runBlockUpdate() noexcept
{
    // All bits set make each parameter group look changed to update(), so it recomputes everything
    // after a layout change.
    if (mRefreshAll) {
        for (CAudioParamProcessUser* user : mParamUsers)
            *user->groupMask = ~uint32_t(0);
        for (uint32_t* mask : mUnboundMasks)
            *mask = ~uint32_t(0);
    }

    // A flag whose time is up fires; the others count down by this block, so a flag
    // reaches its time in one block and fires in the next.
    const double blockSeconds = double(mBlockLength) / mInputSampleRate;
    // Pointing at the link that leads to a record, not at the record, lets the head be removed in
    // the same way as any other.
    CAudioProcessTimedFlag** link = &mActiveTimedFlags;
    CAudioProcessTimedFlag* last = nullptr;
    while (CAudioProcessTimedFlag* record = *link) {
        // With 0.02 s left and blocks of 512 samples at 48000 (about 0.0107 s), the first block
        // leaves 0.0093, the second -0.0013, and the third fires.
        if (record->secondsRemaining <= 0.0) {
            *record->flag = 1;
            *link = record->next;
            record->next = mFreeTimedFlags;
            mFreeTimedFlags = record;
        } else {
            record->secondsRemaining -= blockSeconds;
            last = record;
            link = &record->next;
        }
    }
    // The tail may have fired, so the last surviving record is stored, or null when none is left.
    mLastTimedFlag = last;

    update();

    if (mRefreshAll) {
        mRefreshAll = false;
        for (uint32_t* mask : mUnboundMasks)
            *mask = 0;
    }
    // The masks of bound parameters are cleared after each update, the unbound ones only after a
    // full refresh.
    for (CAudioParamProcessUser* user : mParamUsers)
        *user->groupMask = 0;
    mLayoutChanged = false;
    // While a flag is counting down this stays set, so prepareBlock comes back next block;
    // otherwise the countdown would stop.
    mParamsChanged = mActiveTimedFlags ? 1 : 0;
}

} // namespace zek
