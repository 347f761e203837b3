#pragma once
// CResamplingRecordList: the process-wide chain of the image resampling's records and
// its spin lock, empty at first. The image resampling (Other/CImageResampler.h) keeps
// its idle work contexts on the chain, and the same lock guards every layer's scaled
// copies. Built and released in its place in the start-up order (Core/CStaticInit.h,
// item 38, installed by UI/Resources/CGraphicsStaticInit.h); at unload every record of
// the chain is deleted.
//
// Threads: any thread, under the spin lock (held only for a few instructions).

#include "Platform/SpinLock.h"

namespace zek {

// One record of the chain; deleted through its virtual destructor.
class CResamplingRecord
{
public:
    CResamplingRecord() noexcept = default;
    CResamplingRecord(const CResamplingRecord&) = delete;
    CResamplingRecord& operator=(const CResamplingRecord&) = delete;
    virtual ~CResamplingRecord();

    CResamplingRecord* next() const { return mNext; }

private:
    friend class CResamplingRecordList;
    CResamplingRecord* mNext = nullptr;
};

class CResamplingRecordList
{
public:
    CResamplingRecordList() noexcept = default;
    CResamplingRecordList(const CResamplingRecordList&) = delete;
    CResamplingRecordList& operator=(const CResamplingRecordList&) = delete;
    // Deletes every record of the chain.
    ~CResamplingRecordList();

    // Takes the lock and puts a record at the head of the chain; the list owns it from
    // then on.
    void add(CResamplingRecord* record);
    platform::CSpinLock& lock() { return mLock; }
    // The head of the chain, or null. Hold the lock.
    CResamplingRecord* first() const { return mFirst; }
    // Puts a record at the head of the chain. Hold the lock.
    void push(CResamplingRecord* record);
    // Unlinks and returns the head of the chain (the caller owns it), or null. Hold the
    // lock.
    CResamplingRecord* takeFirst();

    // The process-wide list; valid between start-up and unload.
    static CResamplingRecordList& global();
    // Start-up item 38: empty; release deletes the chain.
    static void constructGlobal();
    static void releaseGlobal();

private:
    platform::CSpinLock mLock;
    CResamplingRecord* mFirst = nullptr;
};

} // namespace zek
