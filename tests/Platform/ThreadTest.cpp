/*
 * Checks native threads, and the two kinds of wake-up used to wait between them, by running real
 * threads and comparing what they saw. The bodies are lambdas in the test's frame that write to
 * its local variables, so results are read only after the thread is joined, which also makes those
 * writes visible. Names, ids and scheduling are compared with what pthread reports. The signal
 * tests put a semaphore and an auto-reset signal through the same steps and differ only in how
 * many wake-ups each keeps.
 */
#include "Platform/Signal.h"
#include "Platform/Thread.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>

#include <stdexcept>
#include <string>

using namespace zek::platform;

namespace {

constexpr uint64_t kShortTimeout = 1000000ull;    // 1 ms: a wait that is meant to time out
// Costs no time when the signal arrives, since the wait ends there; it only limits how long a lost
// wake-up can hold up the run.
constexpr uint64_t kLongTimeout = 30000000000ull; // 30 s: a wait that is meant to be woken

// Starts a thread whose body is a callable living in the caller's frame.
template <class F>
EThreadStart startBody(CNativeThread& thread, F& body, const char* name = nullptr,
                       EThreadPriority priority = EThreadPriority::normal)
{
    // The lambda captures nothing, so it converts to a plain function pointer, and the body is
    // passed by address. The body is not copied and must stay alive until the thread has been
    // joined.
    return thread.start([](void* context) { (*static_cast<F*>(context))(); }, &body, name, priority);
}

// The calling thread's name read straight from the OS.
std::string osThreadName()
{
    char name[64] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

} // namespace

TEST(Thread, NameIsVisibleToTheOs)
{
    struct Case
    {
        const char* name;
        const char* given;
        const char* expected;
    };
    // Linux keeps 16 bytes for a thread name including the terminating 0, which leaves 15. A cut
    // never splits a UTF-8 character: after the 14 bytes "abcdefghijklmn" a two-byte character
    // would need bytes 15 and 16, so it is dropped whole and 14 bytes remain. After 13 bytes the
    // same character fits exactly, while a three-byte one does not.
    const Case cases[] = {
        {"short name",                   "worker-thread",             "worker-thread"},
        {"exactly fifteen bytes",        "abcdefghijklmno",           "abcdefghijklmno"},
        {"cut to fifteen bytes",         "abcdefghijklmnopqrst",      "abcdefghijklmno"},
        {"two-byte char ends at 15",     "abcdefghijklm\xC3\xA9z",     "abcdefghijklm\xC3\xA9"},
        {"two-byte char across the cut", "abcdefghijklmn\xC3\xA9z",    "abcdefghijklmn"},
        {"three-byte char across cut",   "abcdefghijklm\xE2\x82\xACz", "abcdefghijklm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string seenByOs;
        std::string seenByUs;
        auto body = [&] {
            seenByOs = osThreadName();
            seenByUs = currentThreadName().text;
        };
        CNativeThread thread;
        ASSERT_EQ(startBody(thread, body, c.given), EThreadStart::started);
        thread.join();
        EXPECT_EQ(seenByOs, c.expected);
        EXPECT_EQ(seenByUs, c.expected);
    }
}

TEST(Thread, SetCurrentNameRenamesOnlyTheCaller)
{
    // Read before and after, to show that the renaming inside the thread left this one alone.
    std::string mainBefore = osThreadName();
    std::string seen;
    auto body = [&] {
        EXPECT_TRUE(setCurrentThreadName("second name"));
        seen = osThreadName();
    };
    CNativeThread thread;
    ASSERT_EQ(startBody(thread, body, "first name"), EThreadStart::started);
    thread.join();
    EXPECT_EQ(seen, "second name");
    EXPECT_EQ(osThreadName(), mainBefore);
}

TEST(Thread, JoinReturnsAfterTheBodyAndAllowsARestart)
{
    // Holds the body back, so the thread is certainly still running when the second start is
    // tried.
    CSemaphore gate;
    int bodiesDone = 0;
    auto body = [&] {
        gate.wait();
        ++bodiesDone;
    };
    CNativeThread thread;
    EXPECT_FALSE(thread.isJoinable());
    ASSERT_EQ(startBody(thread, body), EThreadStart::started);
    EXPECT_TRUE(thread.isJoinable());
    EXPECT_EQ(startBody(thread, body), EThreadStart::alreadyStarted) << "a running thread is not replaced";

    gate.signal();
    thread.join();
    // One run only: the refused start did not run the body a second time.
    EXPECT_EQ(bodiesDone, 1);
    EXPECT_FALSE(thread.isJoinable());
    thread.join(); // a second join does nothing

    // After a join the same object can start a new thread, which brings the total to 2.
    ASSERT_EQ(startBody(thread, body), EThreadStart::started);
    gate.signal();
    thread.join();
    EXPECT_EQ(bodiesDone, 2);
}

// An exception that leaves a thread's entry ends that thread only: the process goes on
// and standard error has one line naming the thread and the exception.
TEST(Thread, AnExceptionLeavingTheEntryEndsTheThreadOnly)
{
    struct Case
    {
        const char* name;
        void (*entry)(void*);
        const char* line;
    };
    const Case cases[] = {
        {"std::exception", [](void*) { throw std::runtime_error("no more work"); },
         "ERROR: exception ending thread \"thrower\": no more work\n"},
        {"anything else", [](void*) { throw 7; },
         "ERROR: exception ending thread \"thrower\": an exception of unknown type\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CNativeThread thread;
        // Capturing begins before the start and ends after the join, so the line falls inside it.
        // The comparison is exact, so any other output on standard error fails the case too.
        testing::internal::CaptureStderr();
        ASSERT_EQ(thread.start(c.entry, nullptr, "thrower"), EThreadStart::started);
        thread.join();
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
    }
}

TEST(Thread, DestructorJoinsARunningThread)
{
    CSemaphore gate;
    bool bodyDone = false;
    auto body = [&] {
        gate.wait();
        bodyDone = true;
    };
    {
        // The inner scope destroys the thread object while the gate and the flag it uses still
        // exist.
        CNativeThread thread;
        ASSERT_EQ(startBody(thread, body), EThreadStart::started);
        // Must come before the scope ends: the destructor joins, and a body still waiting at the
        // gate would block it forever.
        gate.signal();
    }
    EXPECT_TRUE(bodyDone);
}

TEST(Thread, IdentityDiffersAcrossThreads)
{
    CThreadId mainId = CThreadId::current();
    CThreadId seenInBody;
    auto body = [&] { seenInBody = CThreadId::current(); };
    CNativeThread thread;
    ASSERT_EQ(startBody(thread, body), EThreadStart::started);
    thread.join();

    EXPECT_TRUE(mainId.isValid());
    EXPECT_TRUE(seenInBody.isValid());
    EXPECT_FALSE(CThreadId().isValid());
    EXPECT_EQ(mainId, CThreadId::current());
    EXPECT_TRUE(pthread_equal(mainId.native(), pthread_self()));
    // Asked after the join, so the object still knows the id of the thread it ran.
    EXPECT_EQ(seenInBody, thread.id());
    EXPECT_NE(seenInBody, mainId);
    // Exactly one of the two comparisons may be true for different ids.
    EXPECT_NE((seenInBody < mainId), (mainId < seenInBody)) << "distinct ids are strictly ordered";
}

// A thread started again on the same object after a join (glibc then most likely hands
// it the joined thread's id) has a serial of its own; a thread asking twice gets the same.
TEST(Thread, ASerialIsNeverHandedOn)
{
    // One row for each run of the thread object, holding two readings taken by the same thread.
    CThreadSerial seen[2][2];
    CNativeThread thread;
    // A reference to the row, so the body writes straight into seen.
    for (CThreadSerial(&run)[2] : seen) {
        auto body = [&] {
            run[0] = CThreadSerial::current();
            run[1] = CThreadSerial::current();
        };
        ASSERT_EQ(startBody(thread, body), EThreadStart::started);
        thread.join();
        EXPECT_TRUE(run[0].isValid());
        EXPECT_EQ(run[0], run[1]);
        EXPECT_NE(run[0], CThreadSerial::current());
    }
    EXPECT_FALSE(CThreadSerial().isValid());
    // The first thread has ended before the second starts, so its id may be used again, but its
    // serial may not.
    EXPECT_NE(seen[0][0], seen[1][0]);
}

TEST(Thread, SchedulingFollowsThePriorityAskedFor)
{
    // Read from the current thread instead of assumed, because a normal thread takes over whatever
    // policy the test itself runs under.
    int mainPolicy = -1;
    sched_param mainParameters{};
    ASSERT_EQ(pthread_getschedparam(pthread_self(), &mainPolicy, &mainParameters), 0);

    struct Case
    {
        const char* name;
        EThreadPriority asked;
    };
    const Case cases[] = {
        {"normal", EThreadPriority::normal},
        {"high",   EThreadPriority::high},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int policy = -1;
        sched_param parameters{};
        bool ran = false;
        auto body = [&] {
            pthread_getschedparam(pthread_self(), &policy, &parameters);
            ran = true;
        };
        CNativeThread thread;
        ASSERT_EQ(startBody(thread, body, "prio", c.asked), EThreadStart::started)
            << "without the privilege a high-priority thread still starts";
        thread.join();
        EXPECT_TRUE(ran);
        // Branches on the priority applied, not the one asked for, as a high one may be refused
        // for lack of privilege. Such a thread must then look like a normal one, and a normal
        // request must not end up here.
        if (thread.appliedPriority() == EThreadPriority::high) {
            EXPECT_EQ(c.asked, EThreadPriority::high);
            EXPECT_EQ(policy, SCHED_RR);
            EXPECT_EQ(parameters.sched_priority, sched_get_priority_max(SCHED_RR));
        } else {
            EXPECT_EQ(policy, mainPolicy) << "normal threads inherit the creator's scheduling";
            EXPECT_EQ(parameters.sched_priority, mainParameters.sched_priority);
        }
    }
}

namespace {

// One of the two wake-up kinds, chosen per test case.
struct AnySignal
{
    explicit AnySignal(bool isCounting) : counting(isCounting) {}

    // Selects which of the two objects below is used; the other stays idle.
    bool counting;
    CSemaphore semaphore;
    CAutoResetSignal autoReset;

    void signal() { counting ? semaphore.signal() : autoReset.signal(); }
    void wait() { counting ? semaphore.wait() : autoReset.wait(); }
    bool waitFor(uint64_t ns) { return counting ? semaphore.waitFor(ns) : autoReset.waitFor(ns); }
};

} // namespace

TEST(Signal, WakeUpsGivenBeforeTheWaitAreKept)
{
    struct Case
    {
        const char* name;
        bool counting;
        int signals;
        int waitsLetThrough;
    };
    // A semaphore lets one wait through for each signal given, while an auto-reset signal
    // remembers at most one. Two signals to the latter let the first wait through, and the next
    // one times out.
    const Case cases[] = {
        {"semaphore, none",                    true,  0, 0},
        {"semaphore, one",                     true,  1, 1},
        {"semaphore, three count as three",    true,  3, 3},
        {"auto-reset, none",                   false, 0, 0},
        {"auto-reset, one",                    false, 1, 1},
        {"auto-reset, two count as one",       false, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnySignal s(c.counting);
        for (int i = 0; i < c.signals; ++i)
            s.signal();
        // With a timeout of 0 the wait does not block; it succeeds only if a wake-up is already
        // there.
        for (int i = 0; i < c.waitsLetThrough; ++i)
            EXPECT_TRUE(s.waitFor(0)) << "wait " << i;
        EXPECT_FALSE(s.waitFor(kShortTimeout)) << "nothing left: the wait times out";
        s.signal();
        EXPECT_TRUE(s.waitFor(kShortTimeout)) << "a timed-out wait does not spoil the next one";
    }
}

TEST(Signal, SignalFromAnotherThreadEndsTheWait)
{
    struct Case
    {
        const char* name;
        bool counting;
        bool timed;
    };
    const Case cases[] = {
        {"semaphore wait",        true,  false},
        {"semaphore timed wait",  true,  true},
        {"auto-reset wait",       false, false},
        {"auto-reset timed wait", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Ping-pong: each side waits for the other many times, so a lost wake-up hangs
        // (or, timed, fails) instead of passing by luck.
        constexpr int kRounds = 500;
        // Two signals are needed, one per direction; with a single one a side could take the
        // wake-up it had just given.
        AnySignal ping(c.counting);
        AnySignal pong(c.counting);
        int shared = 0;
        bool allWoken = true;
        auto body = [&] {
            for (int i = 0; i < kRounds; ++i) {
                if (c.timed)
                    allWoken &= ping.waitFor(kLongTimeout);
                else
                    ping.wait();
                shared += 1; // ordered by the signals, never concurrent with the main thread
                pong.signal();
            }
        };
        CNativeThread thread;
        ASSERT_EQ(startBody(thread, body), EThreadStart::started);
        bool mainWoken = true;
        for (int i = 0; i < kRounds; ++i) {
            // Done before ping is signalled, so the body adds its own 1 only afterwards, and pong
            // is awaited before the next round.
            shared += 1;
            ping.signal();
            // Timed in every case, so a lost pong shows as a failed check below.
            mainWoken &= pong.waitFor(kLongTimeout);
        }
        thread.join();
        EXPECT_TRUE(allWoken);
        EXPECT_TRUE(mainWoken);
        // Each round adds 1 on both sides, so 500 rounds give 1000; less would mean an overlapping
        // or missing addition.
        EXPECT_EQ(shared, 2 * kRounds);
    }
}
