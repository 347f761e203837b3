#pragma once
// CWakeEvent: a wake-up that one thread waits for, or that a host's run loop watches as
// a descriptor (an event handler registered with Linux::IRunLoop), and that any thread
// gives. signal() is one write to a descriptor: it takes no lock and allocates nothing,
// so the audio thread may give it; a caller that signals only when a flag of its own goes
// from clear to set keeps such writes rare. A signal given before the wait is kept: the
// descriptor stays readable until clear().
//
// Without a descriptor (the system refused one) signal does nothing and wait returns
// after a short sleep, so a waiter that looks at its own state after each wake-up still
// sees what changed, late.
//
// Threads: signal from any thread; wait and clear from the one thread that takes the
// wake-ups.

namespace zek::platform {

class CWakeEvent
{
public:
    // How long wait sleeps without a descriptor.
    static constexpr int kFallbackSleepMs = 20;

    CWakeEvent() noexcept;
    ~CWakeEvent();
    CWakeEvent(const CWakeEvent&) = delete;
    CWakeEvent& operator=(const CWakeEvent&) = delete;

    bool isValid() const noexcept { return mDescriptor >= 0; }
    // Readable while signalled; -1 without a descriptor.
    int descriptor() const noexcept { return mDescriptor; }

    // Any thread, the audio thread included.
    void signal() noexcept;
    // Back to unsignalled; whether it was signalled.
    bool clear() noexcept;
    // Blocks until signalled (without clearing it); may return early.
    void wait() noexcept;
    // The same for at most milliseconds (negative: no limit).
    void waitFor(int milliseconds) noexcept;

private:
    int mDescriptor = -1;
};

} // namespace zek::platform
