#pragma once
// Native threads of the framework: a joinable thread started with a name and a
// scheduling class, the identity of the calling thread, and the OS-visible thread name.
// The framework's own thread classes (body, stop request, name registry, worker pool)
// are built on these.

#include <pthread.h>

#include <compare>
#include <cstdint>
#include <type_traits>

namespace zek::platform {

// Identity of a thread: comparable and ordered, so it can key a map. Valid while the
// thread exists; the system may hand the same identity to a thread started after this
// one has been joined (glibc does, as it reuses the stack): what must outlive the thread
// keys by CThreadSerial. A default-constructed identity names no thread.
class CThreadId
{
public:
    static_assert(std::is_integral_v<pthread_t>, "thread handles are compared as integers");

    constexpr CThreadId() noexcept = default;
    constexpr explicit CThreadId(pthread_t handle) noexcept : mHandle(handle) {}

    // The identity of the calling thread. Any thread.
    static CThreadId current() noexcept { return CThreadId(pthread_self()); }

    bool isValid() const noexcept { return mHandle != pthread_t(); }
    pthread_t native() const noexcept { return mHandle; }

    friend constexpr bool operator==(CThreadId a, CThreadId b) noexcept { return a.mHandle == b.mHandle; }
    friend constexpr std::strong_ordering operator<=>(CThreadId a, CThreadId b) noexcept
    {
        return a.mHandle <=> b.mHandle;
    }

private:
    pthread_t mHandle = pthread_t();
};

// A thread's serial number, taken from a process-wide count on the thread's first ask: no
// other thread ever has it, also none started after this one ended. Asking takes no lock
// and allocates nothing (the audio thread may ask). A default-constructed serial names
// no thread.
class CThreadSerial
{
public:
    constexpr CThreadSerial() noexcept = default;

    // The serial of the calling thread. Any thread.
    static CThreadSerial current() noexcept;

    bool isValid() const noexcept { return mNumber != 0; }

    friend constexpr bool operator==(CThreadSerial a, CThreadSerial b) noexcept = default;

private:
    constexpr explicit CThreadSerial(uint64_t number) noexcept : mNumber(number) {}
    uint64_t mNumber = 0;
};

// A thread name as the OS keeps it: at most 15 bytes and a terminating zero. Longer names
// are cut at the last whole UTF-8 character that fits.
struct CThreadName
{
    static constexpr int kMaxLength = 15;
    char text[kMaxLength + 1] = {};

    static CThreadName fromText(const char* name) noexcept;
};

// Names the calling thread for the OS (debuggers, top, crash reports); cut as CThreadName
// does. False when the OS refuses. Any thread, for itself only.
bool setCurrentThreadName(const char* name) noexcept;

// The calling thread's name as the OS reports it (empty when it cannot be read).
CThreadName currentThreadName() noexcept;

// Scheduling class asked for at start.
//  normal: the creating process's default (inherited) policy and priority.
//  high:   round-robin at the highest round-robin priority the system allows, explicit
//          (not inherited), system contention scope. Without the privilege for it the
//          thread is started with normal scheduling instead; appliedPriority() tells.
enum class EThreadPriority : uint8_t { normal, high };

enum class EThreadStart : uint8_t {
    started,
    alreadyStarted,   // the thread was started and has not been joined yet
    attributesFailed, // the thread attributes could not be set up
    createFailed,     // the OS refused to create a thread
};

// One joinable native thread. The controlling thread (the one that starts it) calls
// start, join, isJoinable, id and appliedPriority; the object must outlive the thread's
// body and must not move while the thread runs. Can be started again after join.
class CNativeThread
{
public:
    using EntryFunction = void (*)(void* context);

    CNativeThread() noexcept = default;
    // Joins the thread if it is still joinable (blocks until its body returns).
    ~CNativeThread();
    CNativeThread(const CNativeThread&) = delete;
    CNativeThread& operator=(const CNativeThread&) = delete;

    // Starts a thread that names itself (when name is neither null nor empty) and then
    // calls entry(context). Does not wait for the body. The name is copied. An exception
    // that leaves entry ends the thread, not the process, with one line on standard error.
    EThreadStart start(EntryFunction entry, void* context, const char* name = nullptr,
                       EThreadPriority priority = EThreadPriority::normal) noexcept;

    // Blocks until the body has returned; afterwards the thread is no longer joinable.
    // Does nothing on a thread that is not joinable. Never call it from the body itself.
    void join() noexcept;

    bool isJoinable() const noexcept { return mJoinable; }

    // The started thread's identity (invalid before the first start). Inside the body use
    // CThreadId::current(): the handle is stored only once the create call has returned.
    CThreadId id() const noexcept { return mId; }

    // The scheduling class the running thread got: high only when high was asked for and
    // the system granted it.
    EThreadPriority appliedPriority() const noexcept { return mAppliedPriority; }

private:
    static void* threadMain(void* self) noexcept;

    EntryFunction mEntry = nullptr;
    void* mContext = nullptr;
    CThreadName mName;
    CThreadId mId;
    EThreadPriority mAppliedPriority = EThreadPriority::normal;
    bool mJoinable = false;
};

} // namespace zek::platform
