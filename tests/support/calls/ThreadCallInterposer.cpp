// The interposer behind support/ThreadCalls.h: the executable's own pthread_mutex_lock,
// pthread_mutex_trylock, pthread_mutex_unlock, open, openat and fopen (and the 64-bit
// names), which count per thread and pass on to the next definition (the C library's,
// or a sanitizer's interceptor). Each thread keeps the mutexes it holds in a small table
// so that a re-entry of a recursive mutex is told from a lock that may wait.
// Allocations are counted by the executable's own malloc family, which passes on to the
// C library's (__libc_malloc and its siblings); under AddressSanitizer, whose allocator
// must stay in place, by the sanitizer's malloc hook instead.

#include "support/ThreadCalls.h"

#if defined(ZEK_SANITIZE_THREAD)

namespace zek::test {
CThreadCalls threadCalls() noexcept { return {}; }
bool threadCallsAvailable() noexcept { return false; }
} // namespace zek::test

#else

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>

#if defined(ZEK_SANITIZE)
// The sanitizer runtime's hook (declared in its allocator_interface.h, which GCC does not
// ship): the hooks run on every allocation and free of its allocator.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, size_t),
                                                         void (*freeHook)(const volatile void*));
#endif

namespace {

// Constant-initialised thread-local state: usable before and after any constructor.
struct HeldMutex
{
    pthread_mutex_t* mutex;
    int depth;
};
constexpr int kHeldCapacity = 64;
thread_local HeldMutex tHeld[kHeldCapacity];
thread_local int tHeldCount = 0;
thread_local zek::test::CThreadCalls tCalls;
std::atomic<bool> gUsed{false};

template <class Function>
Function next(std::atomic<Function>& slot, const char* name)
{
    Function found = slot.load(std::memory_order_acquire);
    if (!found) {
        found = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
        slot.store(found, std::memory_order_release);
    }
    return found;
}

bool holds(pthread_mutex_t* mutex)
{
    for (int i = 0; i < tHeldCount; ++i) {
        if (tHeld[i].mutex == mutex)
            return true;
    }
    return false;
}

void noteLocked(pthread_mutex_t* mutex)
{
    for (int i = 0; i < tHeldCount; ++i) {
        if (tHeld[i].mutex == mutex) {
            ++tHeld[i].depth;
            return;
        }
    }
    if (tHeldCount < kHeldCapacity)
        tHeld[tHeldCount++] = HeldMutex{mutex, 1};
}

void noteUnlocked(pthread_mutex_t* mutex)
{
    for (int i = 0; i < tHeldCount; ++i) {
        if (tHeld[i].mutex == mutex) {
            if (--tHeld[i].depth == 0)
                tHeld[i] = tHeld[--tHeldCount];
            return;
        }
    }
}

using MutexCall = int (*)(pthread_mutex_t*);
std::atomic<MutexCall> gLock{nullptr};
std::atomic<MutexCall> gTryLock{nullptr};
std::atomic<MutexCall> gUnlock{nullptr};

using OpenCall = int (*)(const char*, int, ...);
using OpenAtCall = int (*)(int, const char*, int, ...);
using FopenCall = FILE* (*)(const char*, const char*);
std::atomic<OpenCall> gOpen{nullptr};
std::atomic<OpenCall> gOpen64{nullptr};
std::atomic<OpenAtCall> gOpenAt{nullptr};
std::atomic<OpenAtCall> gOpenAt64{nullptr};
std::atomic<FopenCall> gFopen{nullptr};
std::atomic<FopenCall> gFopen64{nullptr};

// The mode argument is there only when the flags ask for a new file.
bool takesMode(int flags)
{
    return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
}

} // namespace

extern "C" {

int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    gUsed.store(true, std::memory_order_relaxed);
    if (holds(mutex)) {
        const int result = next(gLock, "pthread_mutex_lock")(mutex);
        if (result == 0)
            noteLocked(mutex);
        return result;
    }
    ++tCalls.lockCalls;
    int result = next(gTryLock, "pthread_mutex_trylock")(mutex);
    if (result == EBUSY) {
        ++tCalls.lockWaits;
        result = next(gLock, "pthread_mutex_lock")(mutex);
    }
    if (result == 0)
        noteLocked(mutex);
    return result;
}

int pthread_mutex_trylock(pthread_mutex_t* mutex)
{
    const int result = next(gTryLock, "pthread_mutex_trylock")(mutex);
    if (result == 0)
        noteLocked(mutex);
    return result;
}

int pthread_mutex_unlock(pthread_mutex_t* mutex)
{
    const int result = next(gUnlock, "pthread_mutex_unlock")(mutex);
    if (result == 0)
        noteUnlocked(mutex);
    return result;
}

// The mode argument of an open call, read from its variable arguments (there only when
// the flags ask for a new file); last is the call's last named parameter.
#define ZEK_OPEN_MODE(last)                                                                   \
    mode_t mode = 0;                                                                         \
    if (takesMode(flags)) {                                                                  \
        va_list args;                                                                        \
        va_start(args, last);                                                                \
        mode = mode_t(va_arg(args, unsigned));                                               \
        va_end(args);                                                                        \
    }                                                                                        \
    ++tCalls.fileOpens

int open(const char* path, int flags, ...)
{
    ZEK_OPEN_MODE(flags);
    return next(gOpen, "open")(path, flags, mode);
}

int open64(const char* path, int flags, ...)
{
    ZEK_OPEN_MODE(flags);
    return next(gOpen64, "open64")(path, flags, mode);
}

int openat(int directory, const char* path, int flags, ...)
{
    ZEK_OPEN_MODE(flags);
    return next(gOpenAt, "openat")(directory, path, flags, mode);
}

int openat64(int directory, const char* path, int flags, ...)
{
    ZEK_OPEN_MODE(flags);
    return next(gOpenAt64, "openat64")(directory, path, flags, mode);
}

FILE* fopen(const char* path, const char* mode)
{
    ++tCalls.fileOpens;
    return next(gFopen, "fopen")(path, mode);
}

FILE* fopen64(const char* path, const char* mode)
{
    ++tCalls.fileOpens;
    return next(gFopen64, "fopen64")(path, mode);
}

#if !defined(ZEK_SANITIZE)

void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void* __libc_valloc(size_t size);
void* __libc_pvalloc(size_t size);

void* malloc(size_t size)
{
    ++tCalls.allocations;
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size)
{
    ++tCalls.allocations;
    return __libc_calloc(count, size);
}

void* realloc(void* block, size_t size)
{
    ++tCalls.allocations;
    return __libc_realloc(block, size);
}

void* memalign(size_t alignment, size_t size)
{
    ++tCalls.allocations;
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size)
{
    ++tCalls.allocations;
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** block, size_t alignment, size_t size)
{
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    ++tCalls.allocations;
    void* memory = __libc_memalign(alignment, size);
    if (!memory)
        return ENOMEM;
    *block = memory;
    return 0;
}

void* valloc(size_t size)
{
    ++tCalls.allocations;
    return __libc_valloc(size);
}

void* pvalloc(size_t size)
{
    ++tCalls.allocations;
    return __libc_pvalloc(size);
}

#endif

} // extern "C"

#if defined(ZEK_SANITIZE)
namespace {

// The leak checker's tracer runs at exit on a thread without thread-local storage and
// allocates through the same hook: counting stops before it starts.
std::atomic<bool> gCountingAllocations{true};

void countAllocation(const volatile void*, size_t)
{
    if (gCountingAllocations.load(std::memory_order_relaxed))
        ++tCalls.allocations;
}

void ignoreFree(const volatile void*) {}

bool installAllocationHook()
{
    // Handlers run in reverse order of registration: this one, registered after the
    // sanitizer's start-up, runs before its leak check.
    std::atexit([] { gCountingAllocations.store(false, std::memory_order_relaxed); });
    return __sanitizer_install_malloc_and_free_hooks(countAllocation, ignoreFree) != 0;
}

const bool kAllocationHookInstalled = installAllocationHook();

} // namespace
#endif

namespace zek::test {

CThreadCalls threadCalls() noexcept
{
    return tCalls;
}

bool threadCallsAvailable() noexcept
{
    // Any lock at all by now (the test framework's start-up takes some) shows the
    // interposer is the one called.
    return gUsed.load(std::memory_order_relaxed);
}

} // namespace zek::test

#endif
