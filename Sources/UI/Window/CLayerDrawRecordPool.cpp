/*
 * Hands out draw records from chunked storage by relinking them between a free list and an in-use
 * list.
 */
#include "UI/Window/CLayerDrawRecordPool.h"

#include "Core/CZekMemAllocator.h"

#include <new>
#include <type_traits>

namespace zek {

static_assert(std::is_trivially_destructible_v<CLayerDrawRecord>, "chunks are freed without destructors");

CLayerDrawRecordPool::~CLayerDrawRecordPool()
{
    for (CLayerDrawRecord* chunk : mChunks)
        CZekMemAllocator::free(chunk);
}

CLayerDrawRecord* CLayerDrawRecordPool::take()
{
    if (!mFreeHead) {
        // True when the existing chunks are full: at mCount 2048 a second chunk is added before
        // recordAt(2048) looks up chunk 1, slot 0.
        if ((mCount & (kChunkRecords - 1)) == 0)
            mChunks.add(static_cast<CLayerDrawRecord*>(CZekMemAllocator::alloc(sizeof(CLayerDrawRecord) * kChunkRecords)));
        CLayerDrawRecord* grown = new (recordAt(mCount)) CLayerDrawRecord();
        ++mCount;
        mFreeHead = grown;
    }
    CLayerDrawRecord* record = mFreeHead;
    mFreeHead = record->link;
    record->link = mInUseHead;
    mInUseHead = record;
    if (!mInUseTail)
        mInUseTail = record;
    return record;
}

void CLayerDrawRecordPool::recycle()
{
    if (!mInUseHead)
        return;
    // The tail is the first record taken; linking it to the free list moves the whole list without
    // a walk.
    mInUseTail->link = mFreeHead;
    mFreeHead = mInUseHead;
    mInUseHead = nullptr;
    mInUseTail = nullptr;
}

} // namespace zek
