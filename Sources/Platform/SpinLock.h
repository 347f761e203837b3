#pragma once
// Short-section lock of the framework: an atomic try-lock spun on, with a CPU pause
// between attempts. Stands in for the platform's unfair lock. Never sleeps, never
// yields; hold it only for a few instructions. Any thread may take it.

#include <atomic>
#include <cstdint>

namespace zek::platform {

inline void cpuPause() noexcept
{
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

class CSpinLock
{
public:
    CSpinLock() noexcept = default;
    CSpinLock(const CSpinLock&) = delete;
    CSpinLock& operator=(const CSpinLock&) = delete;

    // One attempt; true when the caller now holds the lock.
    bool tryLock() noexcept
    {
        uint32_t expected = 0;
        return mWord.compare_exchange_strong(expected, 1, std::memory_order_acquire,
                                             std::memory_order_relaxed);
    }

    // Repeats tryLock until it succeeds, reading the word between attempts.
    void lock() noexcept
    {
        while (!tryLock()) {
            while (mWord.load(std::memory_order_relaxed) != 0)
                cpuPause();
        }
    }

    void unlock() noexcept { mWord.store(0, std::memory_order_release); }

    bool isLocked() const noexcept { return mWord.load(std::memory_order_relaxed) != 0; }

private:
    std::atomic<uint32_t> mWord{0};
};

// Scoped holder for CSpinLock.
class CSpinLockGuard
{
public:
    explicit CSpinLockGuard(CSpinLock& lock) noexcept : mLock(lock) { mLock.lock(); }
    ~CSpinLockGuard() { mLock.unlock(); }
    CSpinLockGuard(const CSpinLockGuard&) = delete;
    CSpinLockGuard& operator=(const CSpinLockGuard&) = delete;

private:
    CSpinLock& mLock;
};

} // namespace zek::platform
