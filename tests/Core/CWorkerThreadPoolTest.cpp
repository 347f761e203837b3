#include "Core/CErrorList.h"
#include "Core/CPersistentThread.h"
#include "Core/CWorkerThreadPool.h"

#include "support/RecordingConsole.h"
#include "support/TestText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using zek::CErrorList;
using zek::CPersistentThread;
using zek::CThread;
using zek::CWorkerThread;
using zek::CWorkerThreadPool;
using zek::platform::CThreadId;
using zek::test::CRecordingConsole;
using zek::test::isFrameOf;

namespace {

// Threads that have ended, counted by a thread-local object every task arms: its
// destructor runs on the worker thread as that thread exits, before a join returns.
std::atomic<int> gThreadExits{0};

struct CExitNote
{
    bool armed = false;
    ~CExitNote()
    {
        if (armed)
            ++gThreadExits;
    }
};
thread_local CExitNote tExitNote;

// What the tasks of one test saw, shared with the test (tasks die with their pool).
struct CTaskLog
{
    std::mutex mutex;
    std::vector<CThreadId> threads;   // the OS thread of each run
    std::vector<std::string> osNames; // the name the OS gives that thread
    std::atomic<int> runs{0};
};

// Records its run; returns the error it was given (once).
class CRecordingTask : public CWorkerThread
{
public:
    explicit CRecordingTask(CTaskLog& log, CErrorList* error = nullptr) : mLog(log), mError(error) {}
    ~CRecordingTask() override { CErrorList::release(mError); }

    CErrorList* run() override
    {
        tExitNote.armed = true;
        {
            std::lock_guard<std::mutex> lock(mLog.mutex);
            mLog.threads.push_back(CThreadId::current());
            mLog.osNames.push_back(zek::platform::currentThreadName().text);
        }
        ++mLog.runs;
        CErrorList* error = mError;
        mError = nullptr;
        return error;
    }

private:
    CTaskLog& mLog;
    CErrorList* mError;
};

std::string frameHere(int line) { return std::string(__FILE__) + "( " + std::to_string(line) + " )"; }

void startAll(CWorkerThreadPool& pool)
{
    for (int i = 0; i < pool.threadCount(); ++i)
        pool.thread(i)->start();
}

// Every test starts without idle workers, so worker counts are its own. The workers a
// test leaves idle are stopped by the idle list's unload handler when the run ends.
class WorkerPool : public ::testing::Test
{
protected:
    void SetUp() override { CWorkerThreadPool::deleteIdleList(); }
};

} // namespace

TEST_F(WorkerPool, EmptyPoolReturnsAtOnce)
{
    CWorkerThreadPool pool;
    EXPECT_EQ(pool.runAll(true), nullptr);
    EXPECT_EQ(pool.runAll(false), nullptr);
    EXPECT_EQ(CWorkerThreadPool::idleWorkerCount(), 0);
}

TEST_F(WorkerPool, SecondBatchReusesTheWorkers)
{
    constexpr int kTasks = 3;
    std::set<CPersistentThread*> workers[2];
    CTaskLog logs[2];
    for (int batch = 0; batch < 2; ++batch) {
        SCOPED_TRACE(batch);
        CWorkerThreadPool pool;
        for (int i = 0; i < kTasks; ++i)
            ASSERT_EQ(pool.addTask(new CRecordingTask(logs[batch])), nullptr);
        ASSERT_EQ(pool.threadCount(), kTasks);
        for (int i = 0; i < kTasks; ++i)
            workers[batch].insert(pool.thread(i));
        // The second batch borrows every idle worker; none is left over.
        EXPECT_EQ(CWorkerThreadPool::idleWorkerCount(), 0);
        startAll(pool);
        EXPECT_EQ(pool.runAll(true), nullptr);
        EXPECT_EQ(logs[batch].runs.load(), kTasks);
    }
    EXPECT_EQ(CWorkerThreadPool::idleWorkerCount(), kTasks);
    EXPECT_EQ(workers[0].size(), size_t(kTasks));
    EXPECT_EQ(workers[1], workers[0]);
    // The same OS threads ran the second batch: nothing was created again.
    const std::set<CThreadId> first(logs[0].threads.begin(), logs[0].threads.end());
    const std::set<CThreadId> second(logs[1].threads.begin(), logs[1].threads.end());
    EXPECT_EQ(first.size(), size_t(kTasks));
    EXPECT_EQ(second, first);
    for (const std::string& name : logs[1].osNames)
        EXPECT_EQ(name, "worker-thread");
}

TEST_F(WorkerPool, RunAllReturnsTheFirstErrorOnce)
{
    constexpr int kTasks = 4;
    CTaskLog log;
    CRecordingConsole console;
    {
        CWorkerThreadPool pool;
        int raisedAt = 0;
        for (int i = 0; i < kTasks; ++i) {
            CErrorList* error = nullptr;
            if (i == 2) {
                raisedAt = __LINE__ + 1;
                error = ZEK_ERROR("@zekstr_CRecordingTask_run_Failed Task %1 failed", "2");
            }
            ASSERT_EQ(pool.addTask(new CRecordingTask(log, error)), nullptr);
        }
        startAll(pool);

        CErrorList* first = pool.runAll(true);
        ASSERT_NE(first, nullptr);
        ASSERT_EQ(first->lineCount(), 3);
        CErrorList::print(first);
        CErrorList::release(first);
        const std::vector<std::string> lines = console.lines();
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_EQ(lines[0], "Task 2 failed");
        EXPECT_EQ(lines[1], frameHere(raisedAt));
        EXPECT_TRUE(isFrameOf(lines[2], "Sources/Core/CWorkerThreadPool.cpp"));
        console.forget();

        // The list was taken out of its task: a second wait finds no error.
        EXPECT_EQ(pool.runAll(true), nullptr);
    }
    // Releasing the pool printed nothing more, and every task ran.
    EXPECT_TRUE(console.lines().empty());
    EXPECT_EQ(log.runs.load(), kTasks);
}

// A task that throws ends alone: its line is printed once (standard error and the
// console), the others of its pool run, runAll hears no error, and the same workers serve
// the next batch.
TEST_F(WorkerPool, ATaskThatThrowsEndsAloneAndThePoolWorksOn)
{
    class CThrowingTask : public CWorkerThread
    {
    public:
        CErrorList* run() override { throw std::runtime_error("the band is gone"); }
    };
    const std::string line = "ERROR: exception ending a task of a worker thread: the band is gone";
    CRecordingConsole console;
    CTaskLog log;
    std::set<CPersistentThread*> workers;
    testing::internal::CaptureStderr();
    {
        CWorkerThreadPool pool;
        ASSERT_EQ(pool.addTask(new CThrowingTask()), nullptr);
        ASSERT_EQ(pool.addTask(new CRecordingTask(log)), nullptr);
        workers = {pool.thread(0), pool.thread(1)};
        startAll(pool);
        EXPECT_EQ(pool.runAll(true), nullptr);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), line + "\n");
    EXPECT_EQ(console.lines(), std::vector<std::string>{line});
    EXPECT_EQ(log.runs.load(), 1);
    {
        CWorkerThreadPool pool;
        for (int i = 0; i < 2; ++i)
            ASSERT_EQ(pool.addTask(new CRecordingTask(log)), nullptr);
        EXPECT_EQ((std::set<CPersistentThread*>{pool.thread(0), pool.thread(1)}), workers);
        startAll(pool);
        EXPECT_EQ(pool.runAll(true), nullptr);
    }
    EXPECT_EQ(log.runs.load(), 3);
}

TEST_F(WorkerPool, ReleasePrintsTheErrorsNobodyTook)
{
    CTaskLog log;
    CRecordingConsole console;
    int raisedAt[2] = {};
    {
        CWorkerThreadPool pool;
        raisedAt[0] = __LINE__ + 1;
        ASSERT_EQ(pool.addTask(new CRecordingTask(log, ZEK_ERROR("@zekstr_T_run_A First failure"))), nullptr);
        ASSERT_EQ(pool.addTask(new CRecordingTask(log)), nullptr);
        raisedAt[1] = __LINE__ + 1;
        ASSERT_EQ(pool.addTask(new CRecordingTask(log, ZEK_ERROR("@zekstr_T_run_B Second failure"))), nullptr);
        startAll(pool);
    }
    EXPECT_EQ(log.runs.load(), 3);
    // Each list printed whole and without a frame of the pool; the order of the two lists
    // follows the order in which the tasks ended.
    std::vector<std::string> lines = console.lines();
    ASSERT_EQ(lines.size(), 4u);
    std::vector<std::vector<std::string>> lists = {{lines[0], lines[1]}, {lines[2], lines[3]}};
    std::sort(lists.begin(), lists.end());
    EXPECT_EQ(lists, (std::vector<std::vector<std::string>>{
                         {"First failure", frameHere(raisedAt[0])},
                         {"Second failure", frameHere(raisedAt[1])},
                     }));
}

TEST_F(WorkerPool, OwnerWaitsForEveryTask)
{
    // Many short rounds, so that workers finish on both sides of the owner's wait.
    constexpr int kTasks = 4;
    constexpr int kRounds = 200;
    CTaskLog logs[kTasks];
    for (int round = 1; round <= kRounds; ++round) {
        CWorkerThreadPool pool;
        for (int i = 0; i < kTasks; ++i)
            ASSERT_EQ(pool.addTask(new CRecordingTask(logs[i])), nullptr);
        startAll(pool);
        ASSERT_EQ(pool.runAll(true), nullptr);
        for (int i = 0; i < kTasks; ++i)
            ASSERT_EQ(logs[i].runs.load(), round) << "task " << i;
    }
    EXPECT_EQ(CWorkerThreadPool::idleWorkerCount(), kTasks);
}

TEST_F(WorkerPool, WorkerRunsItsTaskAtEveryStart)
{
    CTaskLog log;
    CWorkerThreadPool pool;
    ASSERT_EQ(pool.addTask(new CRecordingTask(log)), nullptr);
    CPersistentThread* worker = pool.thread(0);
    EXPECT_EQ(worker->task()->thread(), worker);
    for (int run = 1; run <= 3; ++run) {
        worker->start();
        ASSERT_EQ(pool.runAll(true), nullptr);
        EXPECT_EQ(log.runs.load(), run);
    }
    // One thread served every run.
    EXPECT_EQ(std::set<CThreadId>(log.threads.begin(), log.threads.end()).size(), 1u);
    pool.runAndRelease();
    EXPECT_EQ(pool.threadCount(), 0);
    EXPECT_EQ(worker->task(), nullptr);
    EXPECT_EQ(CWorkerThreadPool::idleWorkerCount(), 1);
}

TEST_F(WorkerPool, DeletingTheIdleListJoinsEveryWorker)
{
    constexpr int kTasks = 3;
    CTaskLog log;
    gThreadExits = 0;
    {
        CWorkerThreadPool pool;
        for (int i = 0; i < kTasks; ++i)
            ASSERT_EQ(pool.addTask(new CRecordingTask(log)), nullptr);
        startAll(pool);
    }
    ASSERT_EQ(CWorkerThreadPool::idleWorkerCount(), kTasks);
    // Idle workers wait for their next task: alive and registered under their name.
    EXPECT_EQ(gThreadExits.load(), 0);
    for (CThreadId id : log.threads)
        EXPECT_TRUE(CThread::getThreadName(id) == "worker-thread");

    CWorkerThreadPool::deleteIdleList();
    EXPECT_EQ(gThreadExits.load(), kTasks);
    EXPECT_EQ(CWorkerThreadPool::idleWorkerCount(), 0);
    for (CThreadId id : log.threads)
        EXPECT_TRUE(CThread::getThreadName(id).isEmpty());
}
