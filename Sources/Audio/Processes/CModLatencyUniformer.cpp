#include "Audio/Processes/CModLatencyUniformer.h"

#include "Audio/CAudioBufferPool.h"
#include "Audio/CAudioEnv.h"
#include "Audio/CAudioProcessContext.h"
#include "Core/CString.h"
#include "Core/CStringArray.h"
#include "Core/Rounding.h"

#include <cstdio>

namespace zek {

namespace {

// Where the frame of a definition error points.
constexpr const char kInitErrorSource[] = "Sources/Audio/Processes/CModLatencyUniformer";
constexpr int32_t kInitErrorLine = 107;

} // namespace

// ---- the table ---------------------------------------------------------------------------

void CLatencyDef::parseLatencies(const CString& text)
{
    mLatencies.clear();
    CStringArray parts;
    text.split(parts, ';', true, true);
    for (int32_t i = 0; i < parts.count(); ++i) {
        CStringArray pieces;
        parts[i].split(pieces, '=', false, true);
        if (pieces.count() < 2)
            continue;
        const Entry entry{pieces[0].toInt(), pieces[1].toInt()};
        if (entry.sampleRate > 0 && entry.latency >= 0)
            mLatencies.add(entry);
    }
}

const CLatencyDef::Entry* CLatencyDef::entryFor(int32_t sampleRate) const noexcept
{
    for (const Entry& entry : mLatencies) {
        if (entry.sampleRate >= sampleRate)
            return &entry;
    }
    return nullptr;
}

// ---- the module --------------------------------------------------------------------------

void CModLatencyUniformerModule::init() noexcept
{
    mLatencyDef = dynamic_cast<const CLatencyDef*>(owner->definition());
}

void CModLatencyUniformerModule::reset() noexcept
{
    if (mJumpDelay >= 0)
        mLine.jumpToDelay(mJumpDelay);
    mJumpDelay = -1;
    mLine.reset();
}

void CModLatencyUniformerModule::updateParams() noexcept
{
    if (!setupChanged)
        return;
    const CLatencyDef::Entry* entry = mLatencyDef ? mLatencyDef->entryFor(roundToInt32(sampleRate)) : nullptr;
    // A change of the input latency alone (the oversampling changed) keeps the line and
    // cross-fades to the new delay; a new rate or a first set-up starts it afresh, long
    // enough for any delay the table may ask at that rate.
    // Where a signal starts (a start's first slice) the past is silence: a fresh line.
    const CAudioProcessContext* processContext = owner ? owner->context() : nullptr;
    const bool signalStarts = processContext && processContext->env && processContext->env->signalStarts;
    const bool keepLine = mLine.hasRun() && !signalStarts && sampleRate == mLineRate && entry == mLineEntry;
    if (!keepLine) {
        mJumpDelay = -1;
        mLine.init(pool, kDelayBlockSize, roundToInt32(sampleRate * kDelayFadeSeconds), false,
                   entry ? entry->latency : 0);
        mLineRate = sampleRate;
        mLineEntry = entry;
    }
    char text[160];
    if (!entry) {
        std::snprintf(text, sizeof text, "Unsupported sample rate %f in LatencyUniformer", sampleRate);
        printModuleLine(owner, CString(text));
        mLine.setDelay(0, 0.5);
        return;
    }
    const int64_t delay = int64_t(entry->latency) - int64_t(inputLatency);
    if (delay >= 0 && keepLine) {
        scheduleJump(int32_t(delay));
    } else if (delay >= 0) {
        mLine.setDelay(int32_t(delay), 0.5);
    } else {
        std::snprintf(text, sizeof text, "Too high latency %i at sample rate %f in LatencyUniformer",
                      int(inputLatency), sampleRate);
        printModuleLine(owner, CString(text));
        mLine.setDelay(0, 0.5);
    }
    outputs[0].latency = entry->latency;
}

// The chain before wrote its last sample at the old latency just now: the reader reaches
// it after the present delay, and from there on reads at the new delay. Going up the
// content joins there without a gap; going down the samples the old chain still held
// are lost with it, and the new delay repeats that many instead of reading silence.
void CModLatencyUniformerModule::scheduleJump(int32_t delay) noexcept
{
    if (mJumpDelay >= 0)
        mLine.jumpToDelay(mJumpDelay);
    mJumpDelay = delay;
    mJumpIn = mLine.tap().delay;
}

void CModLatencyUniformerModule::process() noexcept
{
    double* out = pool->alloc(size_t(blockLength) * sizeof(double));
    const double* in = (*inputs[0])->buffer;
    const int32_t n = int32_t(blockLength);
    if (mJumpDelay >= 0 && mJumpIn < n) {
        mLine.process(in, out, mJumpIn);
        mLine.jumpToDelay(mJumpDelay);
        mLine.process(in + mJumpIn, out + mJumpIn, n - mJumpIn);
        mJumpDelay = -1;
    } else {
        mLine.process(in, out, n);
        if (mJumpDelay >= 0)
            mJumpIn -= n;
    }
    outputs[0].buffer = out;
}

// ---- the definition ----------------------------------------------------------------------

CObject* CModLatencyUniformerDef::create()
{
    return new CModLatencyUniformerDef();
}

CErrorList* CModLatencyUniformerDef::init()
{
    if (CErrorList* error = CAudioProcessDefBase::init())
        return CErrorList::add(error, kInitErrorSource, kInitErrorLine, getFullName(), CString());
    parseLatencies(getAttrString("latencies"));
    return nullptr;
}

CAudioProcessBase* CModLatencyUniformerDef::createProcess()
{
    return new CModLatencyUniformer();
}

} // namespace zek
