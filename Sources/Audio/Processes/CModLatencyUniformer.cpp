#include "Audio/Processes/CModLatencyUniformer.h"

#include "Audio/CAudioBufferPool.h"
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
    mLine.reset();
}

void CModLatencyUniformerModule::updateParams() noexcept
{
    if (!setupChanged)
        return;
    // A fresh line takes its delay at once.
    mLine.setup(pool, kDelayBlockSize, roundToInt32(sampleRate * kDelayFadeSeconds));
    const CLatencyDef::Entry* entry = mLatencyDef ? mLatencyDef->entryFor(roundToInt32(sampleRate)) : nullptr;
    char text[160];
    if (!entry) {
        std::snprintf(text, sizeof text, "Unsupported sample rate %f in LatencyUniformer", sampleRate);
        printModuleLine(owner, CString(text));
        mLine.setDelay(0, 0.5);
        return;
    }
    const int64_t delay = int64_t(entry->latency) - int64_t(inputLatency);
    if (delay >= 0) {
        mLine.setDelay(int32_t(delay), 0.5);
    } else {
        std::snprintf(text, sizeof text, "Too high latency %i at sample rate %f in LatencyUniformer",
                      int(inputLatency), sampleRate);
        printModuleLine(owner, CString(text));
        mLine.setDelay(0, 0.5);
    }
    outputs[0].latency = entry->latency;
}

void CModLatencyUniformerModule::process() noexcept
{
    double* out = pool->alloc(size_t(blockLength) * sizeof(double));
    mLine.process((*inputs[0])->buffer, out, int32_t(blockLength));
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
