// The host notifications' two roads against the fake host's objects: the timer on a run
// loop the host offers, registered only while something waits; the queue's own thread
// where no loop is known, sending what a host call kept after the call, in order, one
// sender at a time; marks from other threads; a loop turning up or going; a handler
// taken away during a send; the module's exit; and an editor view that takes its frame's
// loop back when it goes.

#include "SDK/EditController.h"
#include "SDK/EditorView.h"
#include "SDK/HostNotifications.h"

#include "support/vst3/FakeHost.h"
#include "support/vst3/LockingComponentHandler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace zek::test;
using zek::vst3host::CHostRef;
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
};

} // namespace

// With a loop that watches the wake descriptor, the timer is there only while something
// waits; a loop that refuses descriptors keeps it (each tick looks for marks). Either
// way what a host call kept goes from the loop, once, on the main thread.
TEST_F(HostNotificationLoop, TheTimerIsThereOnlyWhileSomethingWaits)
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
        EXPECT_FALSE(queue.hasSenderThread());
        EXPECT_EQ(loop->timerCount(), c.idleTimers);
        EXPECT_EQ(loop->eventHandlerCount(), c.eventHandlers);

        handler->hostCall([&] {
            HostCallScope call;
            EXPECT_EQ(queue.restartComponent(kParamValuesChanged), kResultOk);
            EXPECT_EQ(queue.restartComponent(kLatencyChanged), kResultOk);
        });
        EXPECT_EQ(loop->timerCount(), 1u);
        EXPECT_EQ(handler->calls(), std::vector<std::string>{});
        loop->fireTimers();
        loop->fireTimers();
        EXPECT_EQ(linesOn(*handler, true), std::vector<std::string>{"restartComponent(12)"});
        EXPECT_EQ(linesOn(*handler, false), std::vector<std::string>{});
        EXPECT_EQ(loop->timerCount(), c.idleTimers);

        queue.setComponentHandler(nullptr);
        EXPECT_EQ(loop->timerCount(), 0u);
        EXPECT_EQ(loop->eventHandlerCount(), 0u);
    }
}

// Without a loop the queue's thread sends what a call kept once the call is over: the
// edits in order, one restart, one change of the list; never on the host's thread, so
// a host that locks around its calls waits for nothing.
TEST_F(HostNotificationThreads, WithoutALoopTheQueuesThreadSendsWhatACallKept)
{
    auto handler = host.make<CLockingComponentHandler>();
    give(*handler);
    EXPECT_EQ(queue.runLoop(), nullptr);
    EXPECT_TRUE(queue.hasSenderThread());
    handler->hostCall([&] {
        HostCallScope call;
        queue.restartComponent(kParamValuesChanged);
        queue.beginEdit(3);
        queue.performEdit(3, 0.25);
        queue.notifyProgramListChange(999, 2);
        queue.restartComponent(kLatencyChanged);
        queue.endEdit(3);
        queue.notifyProgramListChange(999, 5);
        std::thread([&] { EXPECT_EQ(queue.restartComponent(kIoChanged), kResultFalse); }).join();
        EXPECT_EQ(handler->calls(), std::vector<std::string>{}) << "nothing while the call runs";
    });
    const std::vector<std::string> inOneGo = {"beginEdit(3)", "performEdit(3, 0.25)", "endEdit(3)",
                                              "restartComponent(12)", "notifyProgramListChange(999, -1)"};
    ASSERT_TRUE(handler->waitUntil([&] { return hasCalls(*handler, inOneGo.size()); }, kDeadline));
    EXPECT_EQ(linesOn(*handler, false), inOneGo);
    EXPECT_EQ(linesOn(*handler, true), std::vector<std::string>{});
}

// One sender at a time: what the main thread tells outside a call goes at once while the
// thread has nothing; while the thread sends, behind it, from the thread.
TEST_F(HostNotificationThreads, TheMainThreadsNotificationsGoBehindWhatTheThreadHas)
{
    auto handler = host.make<CLockingComponentHandler>();
    give(*handler);
    // Nothing waits: the main thread's edit goes at once, on the main thread.
    EXPECT_EQ(queue.beginEdit(8), kResultOk);
    EXPECT_EQ(linesOn(*handler, true), std::vector<std::string>{"beginEdit(8)"});
    handler->clear();

    handler->holdRestarts();
    handler->hostCall([&] {
        HostCallScope call;
        queue.restartComponent(kParamValuesChanged);
    });
    ASSERT_TRUE(handler->waitUntil([&] { return handler->restartHeld(); }, kDeadline));
    EXPECT_EQ(queue.beginEdit(3), kResultOk);
    EXPECT_EQ(queue.performEdit(3, 0.5), kResultOk);
    EXPECT_EQ(queue.endEdit(3), kResultOk);
    EXPECT_EQ(handler->calls(), std::vector<std::string>{"restartComponent(4)"});
    handler->releaseRestarts();
    ASSERT_TRUE(handler->waitUntil([&] { return hasCalls(*handler, 4); }, kDeadline));
    EXPECT_EQ(linesOn(*handler, false),
              (std::vector<std::string>{"restartComponent(4)", "beginEdit(3)", "performEdit(3, 0.5)", "endEdit(3)"}));
    EXPECT_EQ(linesOn(*handler, true), std::vector<std::string>{});
}

// Dropping the handler waits for the send in flight and drops what waits behind it:
// nothing reaches the handler once the host has taken it away.
TEST_F(HostNotificationThreads, ATeardownWaitsForTheSendInFlightAndDropsTheRest)
{
    auto handler = host.make<CLockingComponentHandler>();
    give(*handler);
    std::atomic<bool> restartEnded{false};
    std::atomic<bool> endedBeforeTeardownReturned{false};
    handler->duringRestart([&] { restartEnded = true; });
    handler->holdRestarts();
    handler->hostCall([&] {
        HostCallScope call;
        queue.restartComponent(kParamValuesChanged);
    });
    ASSERT_TRUE(handler->waitUntil([&] { return handler->restartHeld(); }, kDeadline));
    queue.beginEdit(8); // behind the send in flight

    // The host's teardown, on a thread of its own here so that this one can let the send go.
    std::atomic<bool> teardownReturned{false};
    std::thread teardown([&] {
        queue.setComponentHandler(nullptr);
        endedBeforeTeardownReturned = restartEnded.load();
        teardownReturned = true;
    });
    EXPECT_FALSE(handler->waitUntil([&] { return teardownReturned.load(); }, std::chrono::milliseconds(200)))
        << "the teardown waits for the send in flight";
    handler->releaseRestarts();
    teardown.join();
    EXPECT_TRUE(endedBeforeTeardownReturned);
    EXPECT_EQ(handler->calls(), std::vector<std::string>{"restartComponent(4)"});
    EXPECT_EQ(handler->pluginReferences(), 0);
    EXPECT_FALSE(queue.hasSenderThread());
}

// A host that drops its handler from inside a notification on the queue's thread gets
// nothing more, and no wait for itself: the thread stops after that send. A new handler
// gets a thread of its own.
TEST_F(HostNotificationThreads, AHandlerDroppedFromInsideTheThreadsSendStopsIt)
{
    auto first = host.make<CLockingComponentHandler>();
    give(*first);
    std::atomic<bool> dropped{false};
    first->duringRestart([&] {
        queue.setComponentHandler(nullptr);
        dropped = true;
    });
    first->hostCall([&] {
        HostCallScope call;
        queue.beginEdit(1);
        queue.restartComponent(kParamValuesChanged);
        queue.notifyProgramListChange(999, 1);
    });
    ASSERT_TRUE(first->waitUntil([&] { return dropped.load(); }, kDeadline));
    EXPECT_EQ(first->calls(), (std::vector<std::string>{"beginEdit(1)", "restartComponent(4)"}));
    EXPECT_FALSE(queue.hasSenderThread());

    auto second = host.make<CLockingComponentHandler>();
    give(*second);
    EXPECT_TRUE(queue.hasSenderThread());
    second->hostCall([&] {
        HostCallScope call;
        queue.restartComponent(kLatencyChanged);
    });
    ASSERT_TRUE(second->waitUntil([&] { return hasCalls(*second, 1); }, kDeadline));
    EXPECT_EQ(linesOn(*second, false), std::vector<std::string>{"restartComponent(8)"});
    EXPECT_EQ(first->calls(), (std::vector<std::string>{"beginEdit(1)", "restartComponent(4)"}));
}

// A loop that turns up (an editor's frame; a handler that offers one late, as Ardour's
// does once an editor was made) takes over from the thread; when the editor's loop goes,
// the thread comes back and carries what waited.
TEST_F(HostNotificationThreads, ALoopTurningUpStopsTheThreadAndItsGoingBringsItBack)
{
    auto handler = host.make<CLockingComponentHandler>();
    give(*handler);
    ASSERT_TRUE(queue.hasSenderThread());

    auto frame = host.make<CHostRunLoop>();
    auto other = host.make<CHostRunLoop>();
    queue.setEditorRunLoop(loopOf(*frame));
    EXPECT_FALSE(queue.hasSenderThread());
    EXPECT_EQ(queue.runLoop(), loopOf(*frame));
    EXPECT_EQ(frame->eventHandlerCount(), 1u);
    queue.forgetEditorRunLoop(loopOf(*other));
    EXPECT_EQ(queue.runLoop(), loopOf(*frame)) << "another editor's loop is not this one";

    handler->hostCall([&] {
        HostCallScope call;
        queue.restartComponent(kParamValuesChanged);
    });
    frame->fireTimers();
    EXPECT_EQ(linesOn(*handler, true), std::vector<std::string>{"restartComponent(4)"});

    // Kept for the loop, then the loop goes inside the same call: the thread sends it.
    handler->clear();
    handler->hostCall([&] {
        HostCallScope call;
        queue.restartComponent(kLatencyChanged);
        queue.forgetEditorRunLoop(loopOf(*frame));
    });
    EXPECT_EQ(frame->timerCount(), 0u);
    EXPECT_EQ(frame->eventHandlerCount(), 0u);
    EXPECT_TRUE(queue.hasSenderThread());
    ASSERT_TRUE(handler->waitUntil([&] { return hasCalls(*handler, 1); }, kDeadline));
    EXPECT_EQ(linesOn(*handler, false), std::vector<std::string>{"restartComponent(8)"});

    // The handler offers a loop late (Ardour's, once an editor was made), asked again
    // when something is kept, here inside a call whose lock the thread's send in flight
    // waits for: the thread retires without being waited for, and the loop's timer sends
    // what the call kept once that send has returned.
    ASSERT_TRUE(handler->waitUntil([&] { return !handler->restartUnderWay(); }, kDeadline));
    handler->clear();
    handler->holdRestarts();
    handler->hostCall([&] {
        HostCallScope call;
        queue.restartComponent(kParamValuesChanged);
    });
    ASSERT_TRUE(handler->waitUntil([&] { return handler->restartHeld(); }, kDeadline));
    auto late = host.make<CHostRunLoop>();
    handler->offerRunLoop(late.get());
    handler->hostCall([&] {
        handler->releaseRestarts(); // the send goes on to wait for the host's lock
        HostCallScope call;
        queue.restartComponent(kLatencyChanged);
        EXPECT_EQ(queue.runLoop(), loopOf(*late));
        EXPECT_FALSE(queue.hasSenderThread());
    });
    ASSERT_TRUE(handler->waitUntil([&] { return hasCalls(*handler, 2); }, kDeadline, late.get()))
        << ::testing::PrintToString(handler->calls()) << " timers " << late->timerCount() << " sending thread "
        << queue.hasSenderThread();
    EXPECT_EQ(handler->calls(), (std::vector<std::string>{"restartComponent(4)", "restartComponent(8)"}));
    EXPECT_EQ(linesOn(*handler, true), std::vector<std::string>{"restartComponent(8)"});
    queue.setComponentHandler(nullptr);
    EXPECT_EQ(late->timerCount(), 0u);
    EXPECT_EQ(late->eventHandlerCount(), 0u);
}

// A change on another thread (the audio thread's) is marked and reaches the host as a
// restart: from the queue's thread without a loop, from the loop's timer (woken through
// the descriptor) with one.
TEST_F(HostNotificationThreads, AMarkFromAnotherThreadReachesTheHost)
{
    struct Case
    {
        const char* name;
        bool loop;
    };
    const Case cases[] = {
        {"without a loop", false},
        {"with a loop",    true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto loop = host.make<CHostRunLoop>();
        auto handler = host.make<CLockingComponentHandler>();
        if (c.loop)
            handler->offerRunLoop(loop.get());
        give(*handler);
        std::thread audio([&] { queue.markRestart(kParamValuesChanged); });
        audio.join();
        ASSERT_TRUE(handler->waitUntil([&] { return hasCalls(*handler, 1); }, kDeadline,
                                       c.loop ? loop.get() : nullptr));
        EXPECT_EQ(linesOn(*handler, c.loop), std::vector<std::string>{"restartComponent(4)"});
        EXPECT_EQ(linesOn(*handler, !c.loop), std::vector<std::string>{});
        if (c.loop) {
            loop->runOnce(0);
            EXPECT_EQ(loop->timerCount(), 0u) << "nothing waits any more";
        }
        queue.setComponentHandler(nullptr);
    }
}

// The module's exit stops every queue's thread and none starts until the next entry;
// meanwhile what a call keeps waits, and goes (from the main thread) with the next
// notification outside a call.
TEST_F(HostNotificationThreads, StoppedThreadsStartOnlyWhenAllowedAgain)
{
    // Whatever happens here, the tests after may start threads.
    struct CAllowAgain
    {
        ~CAllowAgain() { HostNotificationQueue::allowSenderThreads(); }
    } allowAgain;
    auto handler = host.make<CLockingComponentHandler>();
    give(*handler);
    ASSERT_TRUE(queue.hasSenderThread());
    HostNotificationQueue::stopSenderThreads();
    EXPECT_FALSE(queue.hasSenderThread());
    handler->hostCall([&] {
        HostCallScope call;
        queue.restartComponent(kParamValuesChanged);
    });
    EXPECT_FALSE(queue.hasSenderThread());
    EXPECT_EQ(queue.beginEdit(1), kResultOk);
    EXPECT_EQ(linesOn(*handler, true), (std::vector<std::string>{"restartComponent(4)", "beginEdit(1)"}));

    HostNotificationQueue::allowSenderThreads();
    handler->clear();
    handler->hostCall([&] {
        HostCallScope call;
        queue.endEdit(1);
    });
    EXPECT_TRUE(queue.hasSenderThread());
    ASSERT_TRUE(handler->waitUntil([&] { return hasCalls(*handler, 1); }, kDeadline));
    EXPECT_EQ(linesOn(*handler, false), std::vector<std::string>{"endEdit(1)"});
}

namespace {

class PlainController : public EditController
{
};

} // namespace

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
        EXPECT_TRUE(controller->notifications().hasSenderThread());
    }
    controller->terminate();
    controller = nullptr;
}
