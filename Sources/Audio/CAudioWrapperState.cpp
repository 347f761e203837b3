// CAudioWrapper's state: the master registry's current values as one compressed block,
// through a stream (the host's state calls) or in memory (CAudioWrapper.h).

#include "Audio/CAudioWrapper.h"

#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioPreset.h"
#include "Core/CDataBuffer.h"
#include "Core/CInputStream.h"
#include "Core/CMemoryReader.h"
#include "Core/COutputStream.h"
#include "Core/CWriteSeqBuffer.h"

#include <algorithm>

namespace zek {

namespace {

// The header before a chunk withHeader: four u32 zeros.
constexpr int32_t kChunkHeaderBytes = 16;

CErrorList* noRegistry()
{
    return ZEK_ERROR("@zekstr_CAudioWrapper_state_NoRegistry No parameter registry bound.");
}

} // namespace

CErrorList* CAudioWrapper::saveState(COutputStream& stream)
{
    if (!mRegistry)
        return noRegistry();
    CWriteSeqBuffer record;
    if (CErrorList* error = mRegistry->acquirePreset(false, -1, -1, record))
        return ZEK_PASS_ON(error);
    CDataBuffer raw;
    record.getData(raw);
    if (CErrorList* error = stream.writeCompressedData(raw, CAudioPreset::kBlockId))
        return ZEK_PASS_ON(error);
    return nullptr;
}

CErrorList* CAudioWrapper::loadState(CInputStream& stream)
{
    if (!mRegistry)
        return noRegistry();
    CDataBuffer raw;
    if (CErrorList* error = stream.readCompressedData(raw, CAudioPreset::kBlockId))
        return ZEK_PASS_ON(error);
    // A host reloading a session hands back the state the instance already has: applying
    // it would change nothing.
    if (!isCurrentState(raw)) {
        // The registry reads and checks the whole record before it changes anything; an
        // entry that then does not load is skipped with its error printed.
        CMemoryReader reader(raw.data(), int32_t(raw.size()));
        if (CErrorList* error = mRegistry->restoreHostState(reader))
            return ZEK_PASS_ON(error);
    } else {
        mRegistry->startUndoHistory(); // a host's restore is where the user's history starts
    }
    // A host that set a stepped parameter between two choices holds that value while the
    // instance plays the choice; a restore that keeps the choice changes nothing the
    // host would hear of. Every host value is taken again from what now plays.
    refreshHostValues();
    return nullptr;
}

void CAudioWrapper::refreshHostValues()
{
    if (!mHostParams)
        return;
    for (int32_t i = 0; i < mHostParams->count(); ++i)
        mHostParams->entry(i)->refreshFromParam();
}

bool CAudioWrapper::isCurrentState(const CDataBuffer& raw)
{
    CWriteSeqBuffer record;
    if (CErrorList* error = mRegistry->acquirePreset(false, -1, -1, record)) {
        CErrorList::release(error);
        return false;
    }
    CDataBuffer current;
    record.getData(current);
    return current.size() == raw.size() && std::equal(current.data(), current.data() + current.size(), raw.data());
}

CErrorList* CAudioWrapper::saveChunk(CDataBuffer& out, bool preset, bool withHeader)
{
    if (!mRegistry)
        return noRegistry();
    CWriteSeqBuffer chunk;
    if (withHeader) {
        const uint8_t zeros[kChunkHeaderBytes] = {};
        chunk.append(zeros, kChunkHeaderBytes);
    }
    if (preset) {
        if (CErrorList* error = saveState(chunk))
            return ZEK_PASS_ON(error);
    } else {
        CWriteSeqBuffer record;
        if (CErrorList* error = mRegistry->acquireBank(false, record))
            return ZEK_PASS_ON(error);
        CDataBuffer raw;
        record.getData(raw);
        if (CErrorList* error = chunk.writeCompressedData(raw, CAudioPresetBank::kBlockId))
            return ZEK_PASS_ON(error);
    }
    chunk.getData(out);
    return nullptr;
}

CErrorList* CAudioWrapper::loadChunk(const void* data, int32_t size, bool preset, bool withHeader)
{
    if (!mRegistry)
        return noRegistry();
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (withHeader) {
        if (size <= kChunkHeaderBytes)
            return nullptr;
        bytes += kChunkHeaderBytes;
        size -= kChunkHeaderBytes;
    }
    if (!bytes || size < 0)
        return ZEK_ERROR("@zekstr_CAudioWrapper_loadChunk_NoData No chunk data given.");
    CMemoryReader reader(bytes, size);
    if (preset) {
        if (CErrorList* error = loadState(reader))
            return ZEK_PASS_ON(error);
        return nullptr;
    }
    CDataBuffer raw;
    if (CErrorList* error = reader.readCompressedData(raw, CAudioPresetBank::kBlockId))
        return ZEK_PASS_ON(error);
    CMemoryReader record(raw.data(), int32_t(raw.size()));
    if (CErrorList* error = mRegistry->activateBank(record, true))
        return ZEK_PASS_ON(error);
    return nullptr;
}

} // namespace zek
