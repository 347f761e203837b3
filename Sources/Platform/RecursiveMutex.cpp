/*
 * Wraps a pthread mutex made recursive at initialisation; the holder must match each successful
 * lock or tryLock with an unlock before another thread can take it.
 */
#include "Platform/RecursiveMutex.h"

namespace zek::platform {

void initRecursiveMutex(pthread_mutex_t* mutex) noexcept
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

CRecursiveMutex::CRecursiveMutex() noexcept { initRecursiveMutex(&mMutex); }

// Nobody may hold the mutex here: destroying a locked one is undefined.
CRecursiveMutex::~CRecursiveMutex() { pthread_mutex_destroy(&mMutex); }

void CRecursiveMutex::lock() noexcept { pthread_mutex_lock(&mMutex); }

bool CRecursiveMutex::tryLock() noexcept { return pthread_mutex_trylock(&mMutex) == 0; }

void CRecursiveMutex::unlock() noexcept { pthread_mutex_unlock(&mMutex); }

} // namespace zek::platform
