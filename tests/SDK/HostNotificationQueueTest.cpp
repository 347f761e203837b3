// The host notifications against the fake host's objects: the main thread's drain (at
// once outside a host call; from a timer on a run loop the host offers, registered only
// while something is pending), and, where no loop is known, the process's one notifier
// thread, which sends only what a host re-reads, once the host has been quiet; marks from
// other threads, at most one restart per interval and the last always; a host that
// releases the instance from inside a notification; terminate, which waits for the
// notifier to let go of the handler, and the instance kept for a send it gave up on
// (let go of by the next host call on its thread outside an audio block, never by a
// thread started after its own ended, or by the module's last exit); the module's exit
// and entry; and an editor view that takes its frame's loop back when it goes.

#include "SDK/EditController.h"
#include "SDK/EditorView.h"
#include "SDK/HostNotifications.h"
#include "Platform/Thread.h"

#include "support/Eventually.h"
#include "support/vst3/FakeHost.h"
#include "support/vst3/HostNotificationQueueProbe.h"
#include "support/vst3/LockingComponentHandler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace zek::test;
using zek::vst3host::CHostRunLoop;

namespace {

constexpr std::chrono::milliseconds kDeadline{5000};

// A queue as an edit controller holds it: the host's context (no loop) given on this
// thread, the main thread.
struct Queue : ::testing::Test
{
    void SetUp() override { queue.setHostContext(reinterpret_cast<FUnknown*>(host.context())); }
    void TearDown() override
    {
        queue.setComponentHandler(nullptr);
        queue.setHostContext(nullptr);
        // Nothing waits for a send in flight: the notifier lets go of the handler once its
        // call has returned, which may be just after the host saw the call.
        eventually([&] { return !host.ledger().pluginHoldsReferences(); });
        EXPECT_EQ(host.ledger().checkReferences(), std::vector<std::string>{});
    }
    void give(CLockingComponentHandler& to)
    {
        queue.setComponentHandler(reinterpret_cast<IComponentHandler*>(to.handler()));
    }
    static Linux::IRunLoop* loopOf(CHostRunLoop& loop)
    {
        return reinterpret_cast<Linux::IRunLoop*>(loop.runLoopInterface());
    }
    // Calls made so far, each with the thread it came on.
    static std::vector<std::string> linesOn(const CLockingComponentHandler& handler, bool mainThread)
    {
        std::vector<std::string> out;
        for (const auto& call : handler.callsWithThreads())
            if (call.onMainThread == mainThread)
                out.push_back(call.line);
        return out;
    }
    // A host call that changes the instance's values (a program the host chose).
    void hostChangesValues(CLockingComponentHandler& handler)
    {
        handler.hostCall([&] {
            HostCallScope call(queue);
            queue.restartComponent(kParamValuesChanged);
        });
    }
    static bool hasCalls(const CLockingComponentHandler& handler, size_t count)
    {
        return handler.calls().size() >= count;
    }

    CFakeHost host;
    HostNotificationQueue queue;
};

struct HostNotificationLoop : Queue
{
};
struct HostNotificationThreads : Queue
{
    // A test that stopped the notifier lets the next one have it again.
    void TearDown() override
    {
        HostNotificationQueue::allowNotifier();
        Queue::TearDown();
    }
};

// Tells, when it goes, the thread its last release came on.
class PlainController : public EditController
{
public:
    ~PlainController() override
    {
        if (endedOn)
            endedOn->store(std::this_thread::get_id());
    }
    std::atomic<std::thread::id>* endedOn = nullptr;
};

// A host thread that lives as long as the test: runs what it is given, there, one thing
// at a time; run returns once it ran. (A thread that ended may hand its identity on.)
class HostThread
{
public:
    HostThread() : mThread([this] { serve(); }) {}
    ~HostThread()
    {
        {
            std::lock_guard<std::mutex> guard(mMutex);
            mStop = true;
        }
        mChanged.notify_all();
        mThread.join();
    }
    HostThread(const HostThread&) = delete;
    HostThread& operator=(const HostThread&) = delete;

    void run(std::function<void()> task)
    {
        std::unique_lock<std::mutex> guard(mMutex);
        give(guard, std::move(task));
        mChanged.wait(guard, [&] { return !mHasTask; });
    }
    // As run, waiting at most limit: false when the task has not returned by then (the
    // next run, and the end, wait for it).
    bool runWithin(std::function<void()> task, std::chrono::milliseconds limit)
    {
        std::unique_lock<std::mutex> guard(mMutex);
        give(guard, std::move(task));
        return mChanged.wait_for(guard, limit, [&] { return !mHasTask; });
    }
    std::thread::id id() const { return mThread.get_id(); }
    // The system's: a thread started after this one ended may get it.
    zek::platform::CThreadId threadId() { return zek::platform::CThreadId(mThread.native_handle()); }

private:
    void give(std::unique_lock<std::mutex>& guard, std::function<void()> task)
    {
        mChanged.wait(guard, [&] { return !mHasTask; });
        mTask = std::move(task);
        mHasTask = true;
        mChanged.notify_all();
    }
    void serve()
    {
        std::unique_lock<std::mutex> guard(mMutex);
        for (;;) {
            mChanged.wait(guard, [&] { return mHasTask || mStop; });
            if (!mHasTask)
                return;
            guard.unlock();
            mTask();
            guard.lock();
            mTask = nullptr;
            mHasTask = false;
            mChanged.notify_all();
        }
    }

    std::mutex mMutex;
    std::condition_variable mChanged;
    std::function<void()> mTask;
    bool mHasTask = false;
    bool mStop = false;
    std::thread mThread;
};

} // namespace

// With a loop that watches the wake-up, the timer is there only while something is
// pending; a loop that refuses descriptors keeps it (each tick looks for marks). Either
// way what a host call asked for goes from the loop, once, on the main thread, in order:
// the gestures, then one restart with every flag; a change of the program list asked for
// inside a host call is refused.
TEST_F(HostNotificationLoop, TheTimerIsThereOnlyWhileSomethingIsPending)
{
    struct Case
    {
        const char* name;
        bool takesDescriptors;
        size_t idleTimers;
        size_t eventHandlers;
    };
    const Case cases[] = {
        {"a loop that watches descriptors", true,  0, 1},
        {"a loop that refuses them",        false, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto loop = host.make<CHostRunLoop>(CHostRunLoop::COptions{true, c.takesDescriptors});
        auto handler = host.make<CLockingComponentHandler>();
        handler->offerRunLoop(loop.get());
        give(*handler);
        EXPECT_EQ(queue.runLoop(), loopOf(*loop));
        EXPECT_EQ(loop->timerCount(), c.idleTimers);
        EXPECT_EQ(loop->eventHandlerCount(), c.eventHandlers);

        handler->hostCall([&] {
            HostCallScope call(queue);
            EXPECT_EQ(queue.restartComponent(kParamValuesChanged), kResultOk);
            EXPECT_EQ(queue.beginEdit(3), kResultOk);
            EXPECT_EQ(queue.performEdit(3, 0.25), kResultOk);
            EXPECT_EQ(queue.endEdit(3), kResultOk);
            EXPECT_EQ(queue.notifyProgramListChange(999, 2), kResultFalse) << "the host's change, not the user's";
            EXPECT_EQ(queue.restartComponent(kLatencyChanged), kResultOk);
            std::thread([&] { EXPECT_EQ(queue.restartComponent(kIoChanged), kResultFalse); }).join();
        });
        EXPECT_EQ(loop->timerCount(), 1u);
        EXPECT_EQ(handler->calls(), std::vector<std::string>{});
        loop->fireTimers();
        loop->fireTimers();
        EXPECT_EQ(linesOn(*handler, true),
                  (std::vector<std::string>{"beginEdit(3)", "performEdit(3, 0.25)", "endEdit(3)",
                                            "restartComponent(12)"}));
        EXPECT_EQ(linesOn(*handler, false), std::vector<std::string>{});
        EXPECT_EQ(loop->timerCount(), c.idleTimers);

        queue.setComponentHandler(nullptr);
        EXPECT_EQ(loop->timerCount(), 0u);
        EXPECT_EQ(loop->eventHandlerCount(), 0u);
    }
}

// On the main thread outside every host call (the editor's edits, from the host's loop)
// what is asked for goes at once, behind what was pending; with or without a loop. A
// change of the program list (a program the user chose) goes only so: never from
// another thread.
TEST_F(HostNotificationLoop, OutsideAHostCallItGoesAtOnce)
{
    auto handler = host.make<CLockingComponentHandler>();
    give(*handler);
    handler->hostCall([&] {
        HostCallScope call(queue);
        queue.restartComponent(kLatencyChanged);
    });
    EXPECT_EQ(queue.beginEdit(8), kResultOk);
    EXPECT_EQ(queue.performEdit(8, 0.5), kResultOk);
    std::thread([&] { EXPECT_EQ(queue.notifyProgramListChange(999, -1), kResultFalse); }).join();
    EXPECT_EQ(queue.notifyProgramListChange(999, 4), kResultOk);
    EXPECT_EQ(linesOn(*handler, true), (std::vector<std::string>{"restartComponent(8)", "beginEdit(8)",
                                                                 "performEdit(8, 0.5)",
                                                                 "notifyProgramListChange(999, 4)"}));
    EXPECT_EQ(linesOn(*handler, false), std::vector<std::string>{});
}

// Without a loop the notifier sends one thing, kParamValuesChanged, coalesced, once the
// host has made no call for the quiet interval; gestures and a latency change wait for
// the main thread.
TEST_F(HostNotificationThreads, WithoutALoopTheNotifierSendsWhatAHostReReadsAfterAQuietInterval)
{
    auto handler = host.make<CLockingComponentHandler>();
    give(*handler);
    EXPECT_EQ(queue.runLoop(), nullptr);
    EXPECT_TRUE(HostNotificationQueue::hasNotifierThread());
    const auto start = HostNotificationQueue::Clock::now();
    HostNotificationQueue::Clock::time_point lastCall;
    // A burst of host calls, each asking for something, closer than the quiet interval.
    for (int i = 0; i < 6; ++i) {
        handler->hostCall([&] {
            HostCallScope call(queue);
            queue.restartComponent(i == 2 ? kLatencyChanged : kParamValuesChanged);
            if (i == 1) {
                queue.beginEdit(3);
                queue.endEdit(3);
            }
            EXPECT_EQ(queue.notifyProgramListChange(999, -1), kResultFalse);
            // The quiet interval runs from the scope's end, just after this (a time taken
            // after the call returns can be later than that on a loaded machine).
            lastCall = HostNotificationQueue::Clock::now();
        });
        EXPECT_EQ(handler->calls(), std::vector<std::string>{}) << "nothing while the host is busy";
        std::this_thread::sleep_for(HostNotificationQueue::kQuietInterval / 4);
    }
    ASSERT_TRUE(handler->waitUntil([&] { return hasCalls(*handler, 1); }, kDeadline));
    EXPECT_GE(HostNotificationQueue::Clock::now() - lastCall, HostNotificationQueue::kQuietInterval);
    EXPECT_GE(HostNotificationQueue::Clock::now() - start, 6 * HostNotificationQueue::kQuietInterval / 4);
    EXPECT_EQ(linesOn(*handler, false), std::vector<std::string>{"restartComponent(4)"});
    EXPECT_EQ(linesOn(*handler, true), std::vector<std::string>{});
    handler->clear();
    // The rest goes with the main thread's next drain.
    EXPECT_EQ(queue.endEdit(4), kResultOk);
    EXPECT_EQ(linesOn(*handler, true),
              (std::vector<std::string>{"beginEdit(3)", "endEdit(3)", "restartComponent(8)", "endEdit(4)"}));
}

// Marks from another thread (the audio thread's) reach the host as restarts, from the
// notifier without a loop and from the loop's timer (woken through the descriptor) with
// one: under a steady stream of marks at most one per interval, and the last always.
TEST_F(HostNotificationThreads, MarksFromAnotherThreadReachTheHostAtMostOncePerInterval)
{
    for (const CServedBy& c : kServedBy) {
        SCOPED_TRACE(c.name);
        auto loop = host.make<CHostRunLoop>();
        auto handler = handlerServed(host, c, *loop);
        give(*handler);
        constexpr auto kMarking = 3 * HostNotificationQueue::kMarkInterval;
        std::atomic<bool> marking{true};
        std::thread audio([&] {
            const auto end = HostNotificationQueue::Clock::now() + kMarking;
            while (HostNotificationQueue::Clock::now() < end) {
                queue.markRestart(kParamValuesChanged);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            marking = false;
        });
        // Served meanwhile (with a loop: its descriptors and timers, on this thread).
        handler->waitUntil([&] { return !marking.load(); }, kDeadline, c.loop ? loop.get() : nullptr);
        audio.join();
        // Marked again at once after a restart went: held back for the interval, but it goes.
        const size_t duringMarks = handler->calls().size();
        queue.markRestart(kParamValuesChanged);
        ASSERT_TRUE(handler->waitUntil(
            [&] { return hasCalls(*handler, duringMarks + 1); }, kDeadline, c.loop ? loop.get() : nullptr))
            << "the last mark goes";
        const std::vector<std::string> restarts = linesOn(*handler, c.loop);
        EXPECT_EQ(linesOn(*handler, !c.loop), std::vector<std::string>{});
        EXPECT_GE(restarts.size(), 2u);
        EXPECT_LE(restarts.size(), 6u) << "at most one per interval over three intervals, and the last two";
        for (const std::string& line : restarts)
            EXPECT_EQ(line, "restartComponent(4)");
        if (c.loop) {
            handler->waitUntil([] { return false; }, HostNotificationQueue::kMarkInterval, loop.get());
            EXPECT_EQ(loop->timerCount(), 0u) << "nothing pending any more";
        }
        queue.setComponentHandler(nullptr);
    }
}

// However many instances, one notifier thread; none after the module's exit, and none
// starts until the next entry; meanwhile what is pending goes with the main thread's
// next drain.
TEST_F(HostNotificationThreads, OneNotifierThreadForThirtyTwoQueuesStoppedAtTheExit)
{
    auto handler = host.make<CLockingComponentHandler>();
    std::vector<std::unique_ptr<HostNotificationQueue>> queues;
    for (int i = 0; i < 32; ++i) {
        queues.push_back(std::make_unique<HostNotificationQueue>());
        queues.back()->setHostContext(reinterpret_cast<FUnknown*>(host.context()));
        queues.back()->setComponentHandler(reinterpret_cast<IComponentHandler*>(handler->handler()));
        handler->hostCall([&] {
            HostCallScope call(*queues.back());
            queues.back()->restartComponent(kParamValuesChanged);
        });
    }
    EXPECT_EQ(notifierThreads(), 1);
    ASSERT_TRUE(handler->waitUntil([&] { return hasCalls(*handler, 32); }, kDeadline));
    EXPECT_EQ(linesOn(*handler, false), std::vector<std::string>(32, "restartComponent(4)"));

    give(*handler);
    HostNotificationQueue::stopNotifier();
    EXPECT_EQ(notifierThreads(), 0);
    handler->clear();
    hostChangesValues(*handler);
    EXPECT_FALSE(HostNotificationQueue::hasNotifierThread());
    EXPECT_EQ(queue.beginEdit(1), kResultOk);
    EXPECT_EQ(linesOn(*handler, true), (std::vector<std::string>{"restartComponent(4)", "beginEdit(1)"}));

    HostNotificationQueue::allowNotifier();
    handler->clear();
    hostChangesValues(*handler);
    EXPECT_TRUE(HostNotificationQueue::hasNotifierThread());
    ASSERT_TRUE(handler->waitUntil([&] { return hasCalls(*handler, 1); }, kDeadline));
    EXPECT_EQ(linesOn(*handler, false), std::vector<std::string>{"restartComponent(4)"});
    for (auto& each : queues)
        each->setComponentHandler(nullptr);
}

// A host that takes the instance down (handler dropped, terminate, its last reference)
// from inside restartComponent, on the notifier thread and inside the loop's timer: the
// call returns, nothing of the instance is touched after it, and the module's exit (the
// notifier's end) returns.
TEST_F(HostNotificationThreads, AHostMayReleaseTheInstanceFromInsideANotification)
{
    for (const CServedBy& c : kServedBy) {
        SCOPED_TRACE(c.name);
        auto loop = host.make<CHostRunLoop>();
        auto handler = handlerServed(host, c, *loop);
        auto* controller = new PlainController;
        ASSERT_EQ(controller->initialize(reinterpret_cast<FUnknown*>(host.context())), kResultOk);
        controller->setComponentHandler(reinterpret_cast<IComponentHandler*>(handler->handler()));
        std::atomic<bool> released{false};
        handler->duringRestart([&] {
            if (released.exchange(true))
                return;
            controller->setComponentHandler(nullptr);
            controller->terminate();
            controller->release();
        });
        handler->hostCall([&] {
            HostCallScope call(controller->notifications());
            controller->restartComponent(kParamValuesChanged);
            controller->notifyProgramListChange(999, -1);
        });
        ASSERT_TRUE(handler->waitUntil([&] { return released.load() && !handler->restartUnderWay(); }, kDeadline,
                                       c.loop ? loop.get() : nullptr));
        EXPECT_EQ(handler->calls(), std::vector<std::string>{"restartComponent(4)"});
        EXPECT_EQ(loop->timerCount(), 0u);
        EXPECT_EQ(loop->eventHandlerCount(), 0u);
        HostNotificationQueue::stopNotifier();
        EXPECT_EQ(notifierThreads(), 0);
        HostNotificationQueue::allowNotifier();
        handler->duringRestart(nullptr);
    }
}

// A host may free its handler as soon as terminate returns, whatever its reference count
// (Ardour does): terminate returns once the notifier's call into the handler has returned
// and the notifier has let go of it, and the host's release after it is the last (the
// notifier holds no reference). A host that holds its own lock around terminate, which
// its handler takes on the notifier's thread, does not wait for ever.
TEST_F(HostNotificationThreads, TerminateReturnsOnceTheNotifiersCallHasReturned)
{
    struct Case
    {
        const char* name;
        bool hostLockAroundTerminate;
    };
    const Case cases[] = {
        {"the call held in the host",          false},
        {"the host's lock around terminate",   true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto handler = host.make<CLockingComponentHandler>();
        IPtr<PlainController> controller = IPtr<PlainController>::adopt(new PlainController);
        ASSERT_EQ(controller->initialize(reinterpret_cast<FUnknown*>(host.context())), kResultOk);
        controller->setComponentHandler(reinterpret_cast<IComponentHandler*>(handler->handler()));
        handler->holdRestarts();
        handler->hostCall([&] {
            HostCallScope call(controller->notifications());
            controller->restartComponent(kParamValuesChanged);
        });
        ASSERT_TRUE(handler->waitUntil([&] { return handler->restartHeld(); }, kDeadline));
        if (c.hostLockAroundTerminate) {
            handler->hostCall([&] {
                handler->releaseRestarts();
                controller->terminate();
            });
            // terminate gave up on the send, which keeps the instance until it has ended.
            EXPECT_TRUE(eventually([&] { return controller->getRefCount() == 1; }));
        } else {
            std::atomic<bool> letGo{false};
            std::thread hostThread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
                letGo.store(true);
                handler->releaseRestarts();
            });
            controller->terminate();
            EXPECT_TRUE(letGo.load()) << "terminate returned while the host was still in the call";
            EXPECT_FALSE(handler->restartUnderWay());
            EXPECT_EQ(handler->pluginReferences(), 0);
            hostThread.join();
            // The host's release right after is the last: the instance ends on its thread.
            std::atomic<std::thread::id> endedOn{};
            controller->endedOn = &endedOn;
            controller = nullptr;
            EXPECT_EQ(endedOn.load(), std::this_thread::get_id());
        }
        EXPECT_TRUE(handler->waitUntil(
            [&] { return !handler->restartUnderWay() && handler->pluginReferences() == 0; }, kDeadline));
        EXPECT_EQ(handler->calls(), std::vector<std::string>{"restartComponent(4)"});
    }
}

// A host that holds its own lock around terminate and its last release, which its handler
// takes on the notifier thread, and whose handler then reads the controller: terminate
// gives up waiting, and the send keeps the instance. It ends on the host's main thread at
// the host's next call into the module, not on the notifier thread.
TEST_F(HostNotificationThreads, AnInstanceOutlivesASendThatTerminateGaveUpOn)
{
    auto handler = host.make<CLockingComponentHandler>();
    auto* controller = new PlainController;
    std::atomic<std::thread::id> endedOn{};
    controller->endedOn = &endedOn;
    ASSERT_EQ(controller->initialize(reinterpret_cast<FUnknown*>(host.context())), kResultOk);
    controller->setComponentHandler(reinterpret_cast<IComponentHandler*>(handler->handler()));
    std::atomic<int32> parametersRead{-1};
    handler->duringRestart([&] { parametersRead = controller->getParameterCount(); });
    handler->holdRestarts();
    handler->hostCall([&] {
        HostCallScope call(controller->notifications());
        controller->restartComponent(kParamValuesChanged);
    });
    ASSERT_TRUE(handler->waitUntil([&] { return handler->restartHeld(); }, kDeadline));
    handler->hostCall([&] {
        handler->releaseRestarts();
        controller->terminate();
        controller->release();
    });
    ASSERT_TRUE(handler->waitUntil([&] { return !handler->restartUnderWay(); }, kDeadline));
    EXPECT_EQ(parametersRead.load(), 0) << "read after the host's release, from the instance terminate took down";
    // The host's calls into the module on its main thread: the first after the send ended
    // lets the instance go.
    EXPECT_TRUE(eventually([&] {
        {
            HostCallScope hostsNextCall(queue);
        }
        return endedOn.load() != std::thread::id();
    }));
    EXPECT_EQ(endedOn.load(), std::this_thread::get_id());
    EXPECT_EQ(handler->calls(), std::vector<std::string>{"restartComponent(4)"});
    handler->duringRestart(nullptr);
}

// The module left and entered again while an instance whose host offers no loop lives:
// the notifier starts again by itself, and what another thread marks then reaches the
// host; also when the exit and the entry come inside the notifier's own send (the thread
// that was to end after it goes on).
TEST_F(HostNotificationThreads, AMarkAfterExitAndEntryReachesALoopLessHost)
{
    struct Case
    {
        const char* name;
        bool insideItsSend;
    };
    const Case cases[] = {
        {"exit and entry between two sends",          false},
        {"exit and entry inside the notifier's send", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto handler = host.make<CLockingComponentHandler>();
        give(*handler);
        std::atomic<bool> leftAndEntered{false};
        if (c.insideItsSend) {
            handler->duringRestart([&] {
                if (leftAndEntered.exchange(true))
                    return;
                HostNotificationQueue::stopNotifier();
                HostNotificationQueue::allowNotifier();
            });
            hostChangesValues(*handler);
            ASSERT_TRUE(handler->waitUntil(
                [&] { return leftAndEntered.load() && !handler->restartUnderWay(); }, kDeadline));
        } else {
            HostNotificationQueue::stopNotifier();
            HostNotificationQueue::allowNotifier();
        }
        handler->clear();
        std::thread([&] { queue.markRestart(kParamValuesChanged); }).join();
        EXPECT_TRUE(
            handler->waitUntil([&] { return hasCalls(*handler, 1) && !handler->restartUnderWay(); }, kDeadline));
        EXPECT_EQ(linesOn(*handler, false), std::vector<std::string>{"restartComponent(4)"});
        EXPECT_EQ(notifierThreads(), 1);
        handler->duringRestart(nullptr);
        queue.setComponentHandler(nullptr);
    }
}

// A host that gives no context (no main thread known, as the exit host's) and runs audio
// blocks on its own thread: the blocks are no host calls for the quiet interval, so what
// one marks goes while they run.
TEST_F(HostNotificationThreads, WithoutAContextAMarkGoesWhileAudioBlocksRun)
{
    auto handler = host.make<CLockingComponentHandler>();
    HostNotificationQueue noContext;
    noContext.setComponentHandler(reinterpret_cast<IComponentHandler*>(handler->handler()));
    std::atomic<bool> playing{true};
    std::thread audio([&] {
        for (bool first = true; playing.load(); first = false) {
            {
                HostCallScope block(noContext);
                if (first)
                    noContext.markRestart(kParamValuesChanged, false);
            }
            noContext.wakeForMarks();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    EXPECT_TRUE(handler->waitUntil([&] { return hasCalls(*handler, 1); }, kDeadline));
    playing = false;
    audio.join();
    EXPECT_EQ(linesOn(*handler, false), std::vector<std::string>{"restartComponent(4)"});
    noContext.setComponentHandler(nullptr);
}

// A host's restore (setState) is the host's: it reads every value back itself. What its
// calls asked for before (a program it chose just before, as Ardour's session restore
// does) and what another thread marked are dropped with it, on either road; what comes
// after goes as before.
TEST_F(HostNotificationThreads, NothingPendingSurvivesAHostRestore)
{
    for (const CServedBy& c : kServedBy) {
        SCOPED_TRACE(c.name);
        auto loop = host.make<CHostRunLoop>();
        auto handler = handlerServed(host, c, *loop);
        give(*handler);
        CHostRunLoop* serve = c.loop ? loop.get() : nullptr;
        hostChangesValues(*handler);
        std::thread([&] { queue.markRestart(kParamValuesChanged); }).join();
        handler->hostCall([&] {
            HostCallScope call(queue);
            queue.hostRestored();
        });
        handler->waitUntil([] { return false; }, 3 * HostNotificationQueue::kQuietInterval, serve);
        EXPECT_EQ(handler->calls(), std::vector<std::string>{});
        EXPECT_EQ(loop->timerCount(), 0u) << "nothing pending";

        hostChangesValues(*handler);
        EXPECT_TRUE(handler->waitUntil([&] { return hasCalls(*handler, 1); }, kDeadline, serve));
        EXPECT_EQ(linesOn(*handler, c.loop), std::vector<std::string>{"restartComponent(4)"});
        queue.setComponentHandler(nullptr);
    }
}

// The quiet interval counts the host's calls into any instance of the module, each call
// once, whether or not the main thread moved inside it (a first initialize gives the
// context): while any call is open the notifier waits.
TEST_F(HostNotificationThreads, TheNotifierWaitsWhileAnyInstanceIsInAHostCall)
{
    struct Case
    {
        const char* name;
        bool mainThreadMovesInside;
    };
    const Case cases[] = {
        {"a call into another instance",                       false},
        {"a call that moves the main thread to its own thread", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto handler = host.make<CLockingComponentHandler>();
        HostNotificationQueue other;
        if (c.mainThreadMovesInside) {
            // The context came on another thread first; this one takes it inside the call.
            std::thread([&] { other.setHostContext(reinterpret_cast<FUnknown*>(host.context())); }).join();
            HostCallScope call(other);
            other.setHostContext(reinterpret_cast<FUnknown*>(host.context()));
        } else {
            other.setHostContext(reinterpret_cast<FUnknown*>(host.context()));
        }
        give(*handler);
        hostChangesValues(*handler);
        {
            HostCallScope busy(other);
            handler->waitUntil([] { return false; }, 3 * HostNotificationQueue::kQuietInterval);
            EXPECT_EQ(handler->calls(), std::vector<std::string>{}) << "nothing while the host is in a call";
        }
        EXPECT_TRUE(handler->waitUntil([&] { return hasCalls(*handler, 1); }, kDeadline));
        EXPECT_EQ(linesOn(*handler, false), std::vector<std::string>{"restartComponent(4)"});
        queue.setComponentHandler(nullptr);
    }
}

// The quiet read takes the open count first: a whole host call between its two reads
// shows as the last call's end, not as a quiet time before it.
TEST_F(HostNotificationThreads, AWholeCallBetweenTheQuietReadsIsSeen)
{
    const auto before = HostNotificationQueue::Clock::now();
    HostNotificationQueue::Clock::time_point lastCall;
    const bool quiet = HostNotificationQueueProbe::hostIsQuietSince(
        lastCall, [](void* main) { HostCallScope call(*static_cast<HostNotificationQueue*>(main)); }, &queue);
    EXPECT_TRUE(quiet);
    EXPECT_GE(lastCall, before);
}

// A host that leaves the module from inside a notification on the notifier's thread (its
// exit there): the thread ends once that call returns, and the next entry has one again.
TEST_F(HostNotificationThreads, ANotifierStoppedFromItsOwnThreadStartsAgain)
{
    auto handler = host.make<CLockingComponentHandler>();
    give(*handler);
    handler->duringRestart([] { HostNotificationQueue::stopNotifier(); });
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        handler->clear();
        hostChangesValues(*handler);
        ASSERT_TRUE(handler->waitUntil([&] { return hasCalls(*handler, 1) && !handler->restartUnderWay(); },
                                       kDeadline));
        EXPECT_TRUE(eventually([] { return notifierThreads() == 0; }));
        HostNotificationQueue::allowNotifier();
    }
    handler->duringRestart(nullptr);
}

// An editor view gives its frame's loop to the notifications while attached and takes
// it back when removed, and when the host lets it go without removed(): no timer or
// handler of the notifications stays on a loop the host may free with its frame.
TEST_F(HostNotificationThreads, AViewTakesItsFramesLoopBackWhenItGoes)
{
    struct Case
    {
        const char* name;
        bool removedFirst;
    };
    const Case cases[] = {
        {"removed, then released",     true},
        {"released without removed()", false},
    };
    IPtr<PlainController> controller = IPtr<PlainController>::adopt(new PlainController);
    ASSERT_EQ(controller->initialize(reinterpret_cast<FUnknown*>(host.context())), kResultOk);
    auto handler = host.make<CLockingComponentHandler>();
    controller->setComponentHandler(reinterpret_cast<IComponentHandler*>(handler->handler()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A loop that refuses descriptors: the notifications' timer stays while it is used.
        auto frame = host.make<CHostRunLoop>(CHostRunLoop::COptions{true, false});
        IPtr<EditorView> view = IPtr<EditorView>::adopt(new EditorView(controller.get()));
        view->setFrame(reinterpret_cast<IPlugFrame*>(frame->frame()));
        int parent = 0;
        ASSERT_EQ(view->attached(&parent, "any"), kResultOk);
        EXPECT_EQ(controller->notifications().runLoop(), loopOf(*frame));
        EXPECT_EQ(frame->timerCount(), 1u);
        if (c.removedFirst) {
            EXPECT_EQ(view->removed(), kResultOk);
        }
        view = nullptr;
        EXPECT_EQ(frame->timerCount(), 0u);
        EXPECT_EQ(controller->notifications().runLoop(), nullptr);
    }
    controller->terminate();
    controller = nullptr;
}

// Instances kept past their terminate for the host's next call on the thread that
// terminated: each host call (the end of its outermost scope) lets go of those kept for
// its own thread, whatever is kept for other threads, and leaves the others; the
// module's last exit lets go of every one, whatever thread it was kept for. The last
// release comes on the thread that calls.
TEST(HostNotificationKeptThreads, EachHostCallReleasesWhatWasKeptForItsThread)
{
    enum Thread { a, b, third, threadCount };
    enum class Call { host, hostNested, lastExit };
    struct Case
    {
        const char* name;
        std::vector<Thread> keptFor; // one instance for each, kept in this order
        Thread on;
        Call call;
        std::vector<bool> released; // by that call (its outermost scope), each instance
    };
    const Case cases[] = {
        {"B's call, A's kept first",                  {a, b},    b,     Call::host,       {false, true}},
        {"B's call, B's kept first",                  {b, a},    b,     Call::host,       {true, false}},
        {"B's call, two of B's around A's",           {b, a, b}, b,     Call::host,       {true, false, true}},
        {"a call inside B's call",                    {a, b},    b,     Call::hostNested, {false, true}},
        {"a third thread's call",                     {a, b},    third, Call::host,       {false, false}},
        {"the last exit on a third thread",           {a, b, a}, third, Call::lastExit,   {true, true, true}},
        {"the last exit on B",                        {a, b},    b,     Call::lastExit,   {true, true}},
    };
    HostThread threads[threadCount];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::atomic<std::thread::id>> endedOn(c.keptFor.size());
        for (size_t i = 0; i < c.keptFor.size(); ++i) {
            threads[c.keptFor[i]].run(
                [&] { HostNotificationQueueProbe::keepForCallingThread(new KeptInstance(endedOn[i])); });
        }
        threads[c.on].run([&] {
            switch (c.call) {
            case Call::host: {
                HostCallScope call;
                break;
            }
            case Call::hostNested: {
                HostCallScope outer;
                {
                    HostCallScope inner;
                }
                // Still inside the host's call: nothing goes before it ends.
                for (size_t i = 0; i < endedOn.size(); ++i)
                    EXPECT_EQ(endedOn[i].load(), std::thread::id()) << "instance " << i;
                return;
            }
            case Call::lastExit:
                HostNotificationQueue::releaseEveryKept();
                break;
            }
        });
        const std::thread::id caller = threads[c.on].id();
        std::vector<bool> released;
        for (size_t i = 0; i < endedOn.size(); ++i) {
            const std::thread::id on = endedOn[i].load();
            released.push_back(on != std::thread::id());
            if (released.back()) {
                EXPECT_EQ(on, caller) << "instance " << i << " ended on another thread";
            }
        }
        EXPECT_EQ(released, c.released);
        // What is left goes at the host's next call on each thread it was kept for.
        for (size_t i = 0; i < c.keptFor.size(); ++i) {
            if (endedOn[i].load() != std::thread::id())
                continue;
            threads[c.keptFor[i]].run([] { HostCallScope call; });
            EXPECT_EQ(endedOn[i].load(), threads[c.keptFor[i]].id()) << "instance " << i << " left";
        }
    }
}

// More threads with kept instances than the host calls look at without a lock: each
// thread's host call still lets go of its own (while the lock is free; a host call never
// waits for it on such a thread), and only of its own.
TEST(HostNotificationKeptThreads, MoreThreadsThanTheLockFreeLookHolds)
{
    constexpr int kThreads = 2 * HostNotificationQueueProbe::kKeptThreadSlots + 1;
    std::vector<std::unique_ptr<HostThread>> threads;
    std::vector<std::atomic<std::thread::id>> endedOn(kThreads);
    for (int i = 0; i < kThreads; ++i) {
        threads.push_back(std::make_unique<HostThread>());
        threads.back()->run([&] { HostNotificationQueueProbe::keepForCallingThread(new KeptInstance(endedOn[i])); });
    }
    // The last kept first: those kept while every slot was taken.
    for (int i = kThreads - 1; i >= 0; --i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(eventually([&] {
            threads[i]->run([] { HostCallScope call; });
            return endedOn[i].load() != std::thread::id();
        }));
        EXPECT_EQ(endedOn[i].load(), threads[i]->id());
        for (int other = 0; other < i; ++other)
            EXPECT_EQ(endedOn[other].load(), std::thread::id()) << "instance " << other;
    }
}

// What no host call lets go of: an instance kept for a thread that has ended, at a call
// on a thread started after it that has the ended one's CThreadId (glibc hands a new
// thread the stack of one joined before, and its id with it), and anything at all inside
// an audio block or at its end, on whatever thread the host renders, which waits for no
// lock either (the notifier's lock is held meanwhile). What was kept goes at the next call
// outside a block on the thread it was kept for, or at the module's last exit. A case of
// an ended thread is checked only on a thread that has its id: where none of the threads
// tried gets it, the test says so and is skipped (after the other cases).
TEST(HostNotificationKeptThreads, NoAudioBlockAndNoNewThreadLetsGoOfWhatWasKept)
{
    enum class KeptFor { renderer, anEndedThread };
    struct Case
    {
        const char* name;
        KeptFor keptFor;
        HostCallScope::Kind call;
    };
    const Case cases[] = {
        {"a block on the thread it was kept for",            KeptFor::renderer,      HostCallScope::Kind::audioBlock},
        {"a call on a thread started after its own ended",  KeptFor::anEndedThread, HostCallScope::Kind::call},
        {"a block on a thread started after its own ended", KeptFor::anEndedThread, HostCallScope::Kind::audioBlock},
    };
    constexpr int kTriesForTheEndedId = 16;
    HostNotificationQueue queue;
    std::string unchecked;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<std::thread::id> endedOn{};
        const auto keep = [&] { HostNotificationQueueProbe::keepForCallingThread(new KeptInstance(endedOn)); };
        std::unique_ptr<HostThread> renderer;
        if (c.keptFor == KeptFor::anEndedThread) {
            zek::platform::CThreadId endedId;
            {
                HostThread ended;
                endedId = ended.threadId();
                ended.run(keep);
            }
            // glibc gives a new thread the stack of the thread joined last, or of one joined
            // before it where another thread of the process was joined meanwhile: the threads
            // that miss the ended one's stay until one has it, so that each takes another.
            std::vector<std::unique_ptr<HostThread>> missed;
            for (int tries = 0; tries < kTriesForTheEndedId && !renderer; ++tries) {
                auto started = std::make_unique<HostThread>();
                if (started->threadId() == endedId)
                    renderer = std::move(started);
                else
                    missed.push_back(std::move(started));
            }
            missed.clear();
            if (!renderer) {
                unchecked += std::string(unchecked.empty() ? "" : "; ") + c.name;
                HostNotificationQueue::releaseEveryKept();
                EXPECT_EQ(endedOn.load(), std::this_thread::get_id());
                continue;
            }
        } else {
            renderer = std::make_unique<HostThread>();
            renderer->run(keep);
        }
        {
            std::unique_lock<std::mutex> held = HostNotificationQueueProbe::holdNotifierLock();
            EXPECT_TRUE(renderer->runWithin(
                [&] {
                    HostCallScope outer(queue, c.call);
                    HostCallScope inner(queue);
                },
                kDeadline))
                << "waited for the notifier's lock";
        }
        renderer->run([] {});
        EXPECT_EQ(endedOn.load(), std::thread::id()) << "let go of by that call";
        // The renderer's next call outside a block lets go of what was kept for it only.
        renderer->run([] { HostCallScope call; });
        if (c.keptFor == KeptFor::renderer) {
            EXPECT_EQ(endedOn.load(), renderer->id());
        } else {
            EXPECT_EQ(endedOn.load(), std::thread::id()) << "let go of by the renderer's next call";
            HostNotificationQueue::releaseEveryKept();
            EXPECT_EQ(endedOn.load(), std::this_thread::get_id());
        }
        HostNotificationQueue::releaseEveryKept();
    }
    if (!unchecked.empty()) {
        GTEST_SKIP() << "could not be checked: no thread of " << kTriesForTheEndedId
                     << " started after one ended got its id (" << unchecked << ")";
    }
}
