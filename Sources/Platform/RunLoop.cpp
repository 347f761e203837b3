/*
 * Keeps one current-loop pointer per thread and supplies the base loop's defaults: raw monotonic
 * time and no descriptor watches. CCurrentRunLoopScope swaps that pointer and later restores the
 * old one, so nested scopes must end in reverse order.
 */
#include "Platform/RunLoop.h"

#include "Platform/Clock.h"

#include <cassert>

namespace zek::platform {

namespace {
thread_local CRunLoop* tCurrentRunLoop = nullptr;
}

CRunLoop::CRunLoop() noexcept : mOwner(CThreadId::current()) {}

CRunLoop::~CRunLoop() = default;

CRunLoop* CRunLoop::current() noexcept { return tCurrentRunLoop; }

uint64_t CRunLoop::nowNanoseconds() const noexcept { return rawMonotonicNanoseconds(); }

RunLoopWatchId CRunLoop::addDescriptorWatch(int, DescriptorCallback, void*) { return kNoWatch; }

void CRunLoop::removeDescriptorWatch(RunLoopWatchId) {}

uint64_t CRunLoop::currentNowNanoseconds() noexcept
{
    const CRunLoop* loop = tCurrentRunLoop;
    // The virtual call lets a back-end with its own clock decide the time here too.
    return loop ? loop->nowNanoseconds() : rawMonotonicNanoseconds();
}

CCurrentRunLoopScope::CCurrentRunLoopScope(CRunLoop& loop) noexcept : mPrevious(tCurrentRunLoop)
{
    assert(loop.isOwnerThread() && "only the owner installs its loop");
    tCurrentRunLoop = &loop;
}

CCurrentRunLoopScope::~CCurrentRunLoopScope() { tCurrentRunLoop = mPrevious; }

} // namespace zek::platform
