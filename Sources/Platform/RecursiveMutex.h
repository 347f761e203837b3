#pragma once
// The framework's mutex: a pthread mutex of the recursive type, so a thread that holds
// it may take it again. Blocks; never take it on the audio thread after warm-up
// unless the section is known to be short and uncontended.

#include <pthread.h>

namespace zek::platform {

class CRecursiveMutex
{
public:
    CRecursiveMutex() noexcept;
    ~CRecursiveMutex();
    CRecursiveMutex(const CRecursiveMutex&) = delete;
    CRecursiveMutex& operator=(const CRecursiveMutex&) = delete;

    void lock() noexcept;
    bool tryLock() noexcept;
    void unlock() noexcept;

    pthread_mutex_t* native() noexcept { return &mMutex; }

private:
    pthread_mutex_t mMutex;
};

// Scoped holder for CRecursiveMutex.
class CRecursiveMutexGuard
{
public:
    explicit CRecursiveMutexGuard(CRecursiveMutex& mutex) noexcept : mMutex(mutex) { mMutex.lock(); }
    ~CRecursiveMutexGuard() { mMutex.unlock(); }
    CRecursiveMutexGuard(const CRecursiveMutexGuard&) = delete;
    CRecursiveMutexGuard& operator=(const CRecursiveMutexGuard&) = delete;

private:
    CRecursiveMutex& mMutex;
};

// Initialises a raw pthread mutex as recursive (for mutexes embedded in plain records).
void initRecursiveMutex(pthread_mutex_t* mutex) noexcept;

} // namespace zek::platform
