#pragma once
// CLayerDrawRecord and CLayerDrawRecordPool: the draw records of image layers that views
// hand out while painting builds its drawing lists, and the pool they come from (kept by
// the window shared data, UI/Window/CWindowSharedData.h).
//
// A record is the bitmap's layer draw record (Other/CLinearBitmap.h) with a link: it sits
// either on the free list or on the in-use list. take moves the head of the free list
// (after growing the pool by one record when the free list is empty) to the head of the
// in-use list; recycle moves the whole in-use list onto the front of the free list in one
// step. Records keep their contents when recycled: a paint draws its records after
// recycling, and records are taken again only by the next paint.
//
// Storage: chunks of 2048 records; record i lies in chunk i >> 11 at slot i & 2047. The
// pool grows one record at a time and never shrinks, so once it holds as many records as
// the largest paint takes, take allocates nothing.
//
// Threads: the UI thread, while no preparation worker runs.

#include "Core/CArray.h"
#include "Other/CLinearBitmap.h"

#include <cstdint>

namespace zek {

struct CLayerDrawRecord : CLinearBitmap::CLayerDraw
{
    CLayerDrawRecord* link = nullptr; // next on the free or the in-use list
};

class CLayerDrawRecordPool
{
public:
    static constexpr int32_t kChunkShift = 11;
    static constexpr int32_t kChunkRecords = 1 << kChunkShift;

    CLayerDrawRecordPool() noexcept = default;
    // Frees the chunks (every record with them).
    ~CLayerDrawRecordPool();
    CLayerDrawRecordPool(const CLayerDrawRecordPool&) = delete;
    CLayerDrawRecordPool& operator=(const CLayerDrawRecordPool&) = delete;

    // A record for this paint: the head of the free list, the pool first growing by one
    // zeroed record when the list is empty. It goes to the head of the in-use list.
    CLayerDrawRecord* take();
    // Puts every record taken since the last recycling back on the free list, the last
    // one taken first. Nothing when none was taken.
    void recycle();

    // Records made so far, and record i of them.
    int32_t recordCount() const { return mCount; }
    CLayerDrawRecord* recordAt(int32_t index) const
    {
        return mChunks[index >> kChunkShift] + (index & (kChunkRecords - 1));
    }
    CLayerDrawRecord* freeHead() const { return mFreeHead; }
    CLayerDrawRecord* inUseHead() const { return mInUseHead; }
    CLayerDrawRecord* inUseTail() const { return mInUseTail; }

private:
    CArray<CLayerDrawRecord*> mChunks; // pool blocks of kChunkRecords records
    int32_t mCount = 0;
    CLayerDrawRecord* mFreeHead = nullptr;
    CLayerDrawRecord* mInUseHead = nullptr;
    CLayerDrawRecord* mInUseTail = nullptr;
};

} // namespace zek
