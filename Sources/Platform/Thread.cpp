#include "Platform/Thread.h"

#include "Platform/CaughtException.h"

#include <sched.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace zek::platform {

namespace {

// The last serial given, and the calling thread's (0 until it asks). Initial-exec: a
// loaded module's thread-locals in the default model are made by the system allocator on
// a thread's first use, and a host's audio thread may ask first inside a block.
constinit std::atomic<uint64_t> gLastThreadSerial{0};
[[gnu::tls_model("initial-exec")]] constinit thread_local uint64_t tThreadSerial = 0;

} // namespace

CThreadSerial CThreadSerial::current() noexcept
{
    if (tThreadSerial == 0)
        tThreadSerial = gLastThreadSerial.fetch_add(1, std::memory_order_relaxed) + 1;
    return CThreadSerial(tThreadSerial);
}

CThreadName CThreadName::fromText(const char* name) noexcept
{
    CThreadName result;
    if (name == nullptr)
        return result;
    size_t length = strnlen(name, kMaxLength + 1);
    if (length > size_t(kMaxLength)) {
        length = kMaxLength;
        // name[length] is the first byte left out; when it continues a UTF-8 character,
        // leave out that whole character.
        while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80)
            --length;
    }
    memcpy(result.text, name, length);
    result.text[length] = '\0';
    return result;
}

bool setCurrentThreadName(const char* name) noexcept
{
    CThreadName cut = CThreadName::fromText(name);
    return pthread_setname_np(pthread_self(), cut.text) == 0;
}

CThreadName currentThreadName() noexcept
{
    CThreadName result;
    if (pthread_getname_np(pthread_self(), result.text, sizeof result.text) != 0)
        result.text[0] = '\0';
    return result;
}

CNativeThread::~CNativeThread() { join(); }

namespace {

// Round-robin at the top round-robin priority, not inherited, system scope. False when
// the attributes do not take it (the thread then starts with default scheduling).
bool askForHighPriority(pthread_attr_t* attributes) noexcept
{
    int top = sched_get_priority_max(SCHED_RR);
    if (top < 0)
        return false;
    sched_param parameters{};
    parameters.sched_priority = top;
    return pthread_attr_setinheritsched(attributes, PTHREAD_EXPLICIT_SCHED) == 0 &&
           pthread_attr_setschedpolicy(attributes, SCHED_RR) == 0 &&
           pthread_attr_setschedparam(attributes, &parameters) == 0 &&
           pthread_attr_setscope(attributes, PTHREAD_SCOPE_SYSTEM) == 0;
}

// 0 when the thread runs, -1 when the attributes could not be set up, else the error of
// the create call.
int createThread(pthread_t* handle, bool highPriority, void* (*main)(void*), void* self) noexcept
{
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return -1;
    int status = pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_JOINABLE);
    if (status == 0 && highPriority && !askForHighPriority(&attributes))
        status = -1;
    if (status == 0)
        status = pthread_create(handle, &attributes, main, self);
    pthread_attr_destroy(&attributes);
    return status;
}

} // namespace

EThreadStart CNativeThread::start(EntryFunction entry, void* context, const char* name,
                                  EThreadPriority priority) noexcept
{
    if (mJoinable)
        return EThreadStart::alreadyStarted;

    // Everything the new thread reads is written before it is created.
    mEntry = entry;
    mContext = context;
    mName = CThreadName::fromText(name);

    pthread_t handle{};
    EThreadPriority applied = priority;
    int status = createThread(&handle, priority == EThreadPriority::high, &threadMain, this);
    if (status != 0 && priority == EThreadPriority::high) {
        // Real-time scheduling needs privileges a plug-in host rarely has: run normally.
        applied = EThreadPriority::normal;
        status = createThread(&handle, false, &threadMain, this);
    }
    if (status == -1)
        return EThreadStart::attributesFailed;
    if (status != 0)
        return EThreadStart::createFailed;

    mId = CThreadId(handle);
    mAppliedPriority = applied;
    mJoinable = true;
    return EThreadStart::started;
}

void CNativeThread::join() noexcept
{
    if (!mJoinable)
        return;
    pthread_join(mId.native(), nullptr);
    mJoinable = false;
}

void* CNativeThread::threadMain(void* self) noexcept
{
    auto* thread = static_cast<CNativeThread*>(self);
    if (thread->mName.text[0] != '\0')
        pthread_setname_np(pthread_self(), thread->mName.text);
    // An exception leaving a thread would end the process: the thread ends instead, with
    // one line on standard error (unbuffered: nothing is allocated). The framework's own
    // threads catch and report below this (Core/CThread.cpp); this is the last net. No
    // thread of ours is ever cancelled (a cancellation's unwinding would stop here).
    try {
        thread->mEntry(thread->mContext);
    } catch (...) {
        char line[256];
        std::snprintf(line, sizeof line, "ERROR: exception ending thread \"%s\": %s\n", thread->mName.text,
                      caughtExceptionText());
        std::fputs(line, stderr);
    }
    return nullptr;
}

} // namespace zek::platform
