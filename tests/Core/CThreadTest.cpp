#include "Core/CErrorList.h"
#include "Core/CThread.h"

#include "support/RecordingConsole.h"
#include "support/TestText.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

using zek::CErrorList;
using zek::CString;
using zek::CThread;
using zek::platform::CSemaphore;
using zek::platform::CThreadId;
using zek::test::CRecordingConsole;
using zek::test::isFrameOf;
using zek::test::printedLines;

namespace {

constexpr uint64_t kLongTimeout = 30000000000ull; // 30 s: a wait that is meant to be woken

// A body that waits for signals until it is asked to stop, counting the signals.
class CSignalCounter : public CThread
{
public:
    using CThread::CThread;
    ~CSignalCounter() override { stop(); }

    std::atomic<int> signals{0};

protected:
    zek::CErrorList* run() override
    {
        while (waitForSignal())
            ++signals;
        return nullptr;
    }
};

// A body that returns at once, telling the test just before it does.
class CShortBody : public CThread
{
public:
    ~CShortBody() override { stop(); }

    CSemaphore ended;
    zek::CErrorList* result = nullptr;
    int runs = 0;

protected:
    zek::CErrorList* run() override
    {
        ++runs;
        zek::CErrorList* error = result;
        result = nullptr;
        ended.signal();
        return error;
    }
};

} // namespace

TEST(Thread, StartingARunningThreadFails)
{
    CSignalCounter thread;
    ASSERT_EQ(thread.runThread(), nullptr);
    EXPECT_TRUE(thread.isRunning());
    const CThreadId handle = thread.handle();

    CErrorList* error = thread.runThread();
    ASSERT_NE(error, nullptr);
    const std::vector<std::string> lines = printedLines(error);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "Thread is already running.");
    EXPECT_TRUE(isFrameOf(lines[1], "Sources/Core/CThread.cpp"));

    // The running thread was left untouched: same native thread, still serving signals.
    EXPECT_TRUE(thread.isRunning());
    EXPECT_EQ(thread.handle(), handle);
    thread.stop();
    EXPECT_FALSE(thread.isRunning());
}

TEST(Thread, RunningLastsUntilStopAndAllowsARestart)
{
    CShortBody thread;
    thread.stop(); // never started: nothing happens
    EXPECT_FALSE(thread.isRunning());

    ASSERT_EQ(thread.runThread(), nullptr);
    ASSERT_TRUE(thread.ended.waitFor(kLongTimeout));
    // The body has returned, yet the thread counts as running until it is stopped.
    CErrorList* error = thread.runThread();
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(printedLines(error).front(), "Thread is already running.");

    thread.stop();
    EXPECT_FALSE(thread.isRunning());
    ASSERT_EQ(thread.runThread(), nullptr);
    ASSERT_TRUE(thread.ended.waitFor(kLongTimeout));
    thread.stop();
    EXPECT_EQ(thread.runs, 2);
}

TEST(Thread, ErrorOfTheBodyIsPrintedAndReleased)
{
    CRecordingConsole console;
    CShortBody thread;
    const int raisedAt = __LINE__ + 1;
    thread.result = ZEK_ERROR("@zekstr_CShortBody_run_Failed Body failed with %1", "7");
    ASSERT_EQ(thread.runThread(), nullptr);
    thread.stop();
    EXPECT_EQ(console.lines(), (std::vector<std::string>{
                                   "Body failed with 7",
                                   std::string(__FILE__) + "( " + std::to_string(raisedAt) + " )",
                               }));
}

// A body that throws ends as one that returned: one fault line (standard error and the
// console), the thread counts as running until stop, and it can be started again.
TEST(Thread, AnExceptionEndsTheBodyNotTheProcess)
{
    class CThrowingBody : public CThread
    {
    public:
        CThrowingBody() : CThread(CString("thrower")) {}
        ~CThrowingBody() override { stop(); }
        std::atomic<int> runs{0};

    protected:
        zek::CErrorList* run() override
        {
            ++runs;
            throw std::runtime_error("the body failed");
        }
    };
    const std::string line = "ERROR: exception ending the body of thread \"thrower\": the body failed";
    CRecordingConsole console;
    CThrowingBody thread;
    testing::internal::CaptureStderr();
    for (int start = 0; start < 2; ++start) {
        ASSERT_EQ(thread.runThread(), nullptr);
        thread.stop();
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), line + "\n" + line + "\n");
    EXPECT_EQ(thread.runs.load(), 2);
    EXPECT_EQ(console.lines(), (std::vector<std::string>{line, line}));
}

TEST(Thread, SignalBeforeTheWaitIsKept)
{
    // The body waits on a gate first, so both signals arrive before its first wait.
    class CGatedWaiter : public CThread
    {
    public:
        ~CGatedWaiter() override { stop(); }
        CSemaphore gate;
        CSemaphore firstWaitDone;
        bool first = false;
        bool second = true;

    protected:
        zek::CErrorList* run() override
        {
            gate.wait();
            first = waitForSignal();
            firstWaitDone.signal();
            second = waitForSignal(); // only the stop ends this one
            return nullptr;
        }
    };

    CGatedWaiter thread;
    ASSERT_EQ(thread.runThread(), nullptr);
    thread.signal();
    thread.signal();
    thread.gate.signal();
    ASSERT_TRUE(thread.firstWaitDone.waitFor(kLongTimeout));
    thread.stop();
    EXPECT_TRUE(thread.first);   // the early signal was not lost
    EXPECT_FALSE(thread.second); // two early signals counted as one; the stop ended it
}

TEST(Thread, StopEndsAWaitingBody)
{
    CSignalCounter thread;
    ASSERT_EQ(thread.runThread(), nullptr);
    thread.stop();
    EXPECT_TRUE(thread.isStopRequested());
    EXPECT_EQ(thread.signals.load(), 0);
}

TEST(ThreadNames, RegisterLookUpAndRemove)
{
    // Handles no live thread has here, so the process's own threads cannot interfere.
    const CThreadId a(pthread_t(0x7f0000001000));
    const CThreadId b(pthread_t(0x7f0000002000));
    const CThreadId unknown(pthread_t(0x7f0000003000));
    CThread::registerName(a, "alpha");
    CThread::registerName(b, "beta");

    struct Step { const char* name; void (*change)(CThreadId, CThreadId); const char* a; const char* b; };
    const Step steps[] = {
        {"both registered",      [](CThreadId, CThreadId) {},                                     "alpha", "beta"},
        {"a renamed",            [](CThreadId a, CThreadId) { CThread::registerName(a, "gamma"); }, "gamma", "beta"},
        {"a removed",            [](CThreadId a, CThreadId) { CThread::unregisterName(a); },       "",      "beta"},
        {"a removed again",      [](CThreadId a, CThreadId) { CThread::unregisterName(a); },       "",      "beta"},
        {"b removed",            [](CThreadId, CThreadId b) { CThread::unregisterName(b); },       "",      ""},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        s.change(a, b);
        EXPECT_TRUE(CThread::getThreadName(a) == s.a);
        EXPECT_TRUE(CThread::getThreadName(b) == s.b);
        EXPECT_TRUE(CThread::getThreadName(unknown).isEmpty());
    }
}

TEST(ThreadNames, NamedThreadIsRegisteredWhileRunning)
{
    CSignalCounter named(CString("console"));
    CSignalCounter unnamed;
    ASSERT_EQ(named.runThread(), nullptr);
    ASSERT_EQ(unnamed.runThread(), nullptr);
    const CThreadId namedHandle = named.handle();
    const CThreadId unnamedHandle = unnamed.handle();

    EXPECT_EQ(CThread::getThreadName(namedHandle), "console");
    EXPECT_TRUE(CThread::getThreadName(unnamedHandle).isEmpty());

    named.stop();
    unnamed.stop();
    EXPECT_TRUE(CThread::getThreadName(namedHandle).isEmpty());
}
