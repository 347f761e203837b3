#pragma once
// Memory resident in small pages, and a thread that writes one byte of every page, pass
// after pass, as a host's audio thread writes its buffers: what a child's start must not
// disturb. The writer keeps, since the last reset, its longest gap between two steps of
// 64 pages and its page faults; and the page faults of the passes that begin once
// measuring has been asked for.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <sys/mman.h>
#include <sys/resource.h>
#include <thread>

namespace zek::test {

class CWrittenMemory
{
public:
    static constexpr size_t kPageBytes = 4096;

    explicit CWrittenMemory(size_t bytes) : mBytes(bytes)
    {
        void* memory = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (memory == MAP_FAILED)
            return;
        mMemory = static_cast<volatile char*>(memory);
        madvise(memory, bytes, MADV_NOHUGEPAGE);
        if (madvise(memory, bytes, MADV_POPULATE_WRITE) != 0)
            for (size_t at = 0; at < bytes; at += kPageBytes)
                mMemory[at] = 1;
        mWriter = std::thread([this] { write(); });
    }
    ~CWrittenMemory()
    {
        mStop = true;
        if (mWriter.joinable())
            mWriter.join();
        if (mMemory)
            munmap(const_cast<char*>(mMemory), mBytes);
    }
    CWrittenMemory(const CWrittenMemory&) = delete;
    CWrittenMemory& operator=(const CWrittenMemory&) = delete;

    bool isValid() const { return mMemory != nullptr; }
    size_t pages() const { return mBytes / kPageBytes; }
    int passes() const { return mPasses.load(); }
    // Waits until a whole pass has begun after now.
    void awaitPass() const
    {
        const int target = mPasses.load() + 2;
        while (mPasses.load() < target)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }

    // From the writer's next step on: the longest gap and the faults start again.
    void reset() { mReset = true; }
    double longestStallMs() const { return double(mLongestStallNs.load()) / 1e6; }
    long faultsSinceReset() const { return mFaultsSinceReset.load(); }

    // Counts the faults of every pass from the next one on; true once one has been counted.
    void measureFromNextPass() { mMeasureFrom = mPasses.load() + 1; }
    bool measuredAPass() const { return mMeasureFrom >= 0 && mPasses.load() > mMeasureFrom; }
    long measuredFaults() const { return mMeasuredFaults.load(); }

private:
    using Clock = std::chrono::steady_clock;

    static long threadPageFaults()
    {
        rusage usage{};
        getrusage(RUSAGE_THREAD, &usage);
        return usage.ru_minflt + usage.ru_majflt;
    }

    void write()
    {
        long faultsAtReset = threadPageFaults();
        Clock::time_point last = Clock::now();
        while (!mStop) {
            const int pass = mPasses.load();
            const long before = threadPageFaults();
            for (size_t at = 0; at < mBytes && !mStop; at += kPageBytes) {
                mMemory[at] = char(mMemory[at] + 1);
                if ((at / kPageBytes) % 64 != 63)
                    continue;
                const Clock::time_point now = Clock::now();
                if (mReset.exchange(false)) {
                    mLongestStallNs = 0;
                    faultsAtReset = threadPageFaults();
                } else {
                    const long long gap = std::chrono::duration_cast<std::chrono::nanoseconds>(now - last).count();
                    mLongestStallNs = std::max(mLongestStallNs.load(), gap);
                    mFaultsSinceReset = threadPageFaults() - faultsAtReset;
                }
                last = now;
            }
            const int from = mMeasureFrom.load();
            if (from >= 0 && pass >= from)
                mMeasuredFaults += threadPageFaults() - before;
            ++mPasses;
        }
    }

    size_t mBytes;
    volatile char* mMemory = nullptr;
    std::thread mWriter;
    std::atomic<bool> mStop{false};
    std::atomic<int> mPasses{0};
    std::atomic<bool> mReset{false};
    std::atomic<long long> mLongestStallNs{0};
    std::atomic<long> mFaultsSinceReset{0};
    std::atomic<int> mMeasureFrom{-1};
    std::atomic<long> mMeasuredFaults{0};
};

} // namespace zek::test
