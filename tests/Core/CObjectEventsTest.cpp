// Events: listening, raising within the raise and through bridges, the drain of the
// pending calls, bridged posts, the listener registry and its table.

#include "EventTestSupport.h"

#include "Core/CObjectEventBridge.h"
#include "Core/CObjectListenerRegistry.h"
#include "support/RecordingConsole.h"

#include "Platform/Signal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

using EventRaise = EventTreeTest;
using EventDrain = EventTreeTest;
using EventBridge = EventTreeTest;
using ListenerRegistry = EventTreeTest;

std::vector<std::string> lines(std::initializer_list<std::string> items)
{
    return std::vector<std::string>(items);
}

std::string name(CObject* object)
{
    return utf8(object->getName());
}

} // namespace

// ---- raising ------------------------------------------------------------------------------

TEST_F(EventRaise, SameThreadListenersRunInsideTheRaiseInAddressOrder)
{
    const std::vector<CEventListener*> ordered = listenersByAddress({"c", "a", "b"});
    for (CEventListener* l : ordered)
        l->listenObject("src", "changed", "on-event");

    CVariantMap arguments;
    arguments.get("value")->value.setFromCString("7");
    EXPECT_EQ(takeMessage(sender->runEventBridged("changed", arguments, false)), "");

    // All three ran before the raise returned, lowest address first.
    EXPECT_EQ(objectLog(), lines({name(ordered[0]) + " changed value=7", name(ordered[1]) + " changed value=7",
                                  name(ordered[2]) + " changed value=7"}));
    // The raise's keys stay in the caller's map; nothing was posted.
    EXPECT_EQ(CEventListener::text(arguments, "sender"), "src");
    EXPECT_EQ(CEventListener::text(arguments, "event-name"), "changed");
    EXPECT_EQ(arguments.findValue("listener"), nullptr);
    EXPECT_EQ(loop.pumpUntilIdle().posts, 0u);
    EXPECT_EQ(registry->pendingCount("src"), 0);
}

TEST_F(EventRaise, RaisesThatReachNobody)
{
    struct Case { const char* name; const char* listenedEvent; int keysAfter; };
    const Case cases[] = {
        {"sender nobody listens to",     nullptr,  1}, // map untouched: only "value"
        {"sender listened for another",  "other",  3}, // "sender" and "event-name" written
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        objectLog().clear();
        CEventListener* l = listener("l");
        if (c.listenedEvent)
            l->listenObject("src", c.listenedEvent, "on-event");
        CVariantMap arguments;
        arguments.get("value")->value.setInt(1);
        EXPECT_EQ(takeMessage(sender->runEventBridged("changed", arguments, false)), "");
        EXPECT_EQ(arguments.count(), c.keysAfter);
        CObject::destroy(l);
        EXPECT_EQ(objectLog(), lines({"uninit l"}));
    }
}

TEST_F(EventRaise, ListenerRegisteredBeforeTheSenderExists)
{
    CEventListener* l = listener("l");
    l->listenObject("later", "changed", "on-event");
    CObject* later = add(root, "later", "test:plain");
    CVariantMap arguments;
    EXPECT_EQ(takeMessage(later->runEventBridged("changed", arguments, false)), "");
    EXPECT_EQ(l->calls, 1);
    EXPECT_EQ(l->lastSenderArgument, "later");
}

TEST_F(EventRaise, FirstRegistrationStaysUntilUnlistened)
{
    CEventListener* l = listener("l");
    l->listenObject("src", "changed", "on-event");
    l->listenObject("src", "changed", "on-plain"); // ignored: the pair is registered
    EXPECT_EQ(takeMessage(raise("changed", "1")), "");
    l->unlistenObject("src", "changed");
    EXPECT_TRUE(l->listenMap().isEmpty());
    EXPECT_EQ(takeMessage(raise("changed", "2")), "");
    l->listenObject("src", "changed", "on-plain");
    EXPECT_EQ(takeMessage(raise("changed", "3")), "");
    EXPECT_EQ(objectLog(), lines({"l changed value=1", "l plain"}));
    // Unlistening a pair that is not registered does nothing.
    l->unlistenObject("src", "nothing");
    l->unlistenObject("nobody", "changed");
    EXPECT_EQ(registry->senderCount(), 1);
}

TEST_F(EventRaise, UnknownHandlerPrintsALineAndRegistersNothing)
{
    struct Case { const char* name; bool useRoot; const char* line; };
    const Case cases[] = {
        {"named listener",  false, "Event handler 'nope' not found in listenObject(). // ui.l"},
        {"root, no name",   true,  "Event handler 'nope' not found in listenObject()."},
    };
    CEventListener* l = listener("l");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRecordingConsole console;
        CObject* object = c.useRoot ? root : l;
        object->listenObject("src", "changed", "nope");
        EXPECT_EQ(console.lines(), lines({c.line}));
        EXPECT_TRUE(object->listenMap().isEmpty());
    }
    EXPECT_EQ(registry->senderCount(), 0);
}

TEST_F(EventRaise, ListenerWithoutBridgeGetsNothing)
{
    CEventListener* bridged = listener("bridged");
    CEventListener* loose = listener("loose", root); // no bridge up its owner chain
    for (CEventListener* l : {bridged, loose})
        l->listenObject("src", "changed", "on-event");
    EXPECT_EQ(takeMessage(raise("changed", "direct")), "");
    EXPECT_EQ(takeMessage(raise("changed", "posted", true)), "");
    loop.pumpUntilIdle();
    EXPECT_EQ(objectLog(), lines({"bridged changed value=direct", "bridged changed value=posted"}));
    EXPECT_EQ(loose->calls, 0);
}

TEST_F(EventRaise, SharedTreeRaisesReachNobody)
{
    // A tree built like the shared one: no registry.
    CObject* shared = CObject::create();
    shared->initAsRoot(nullptr);
    CObject* sharedBridge = add(shared, "ui", "test:bridge");
    CEventListener* l = listener("l", sharedBridge);
    CObject* sharedSender = add(shared, "src", "test:plain");
    EXPECT_EQ(l->listenerId(), -1);

    l->listenObject("src", "changed", "on-event");
    EXPECT_EQ(l->listenMap().count(), 1);
    CVariantMap arguments;
    for (bool always : {false, true})
        EXPECT_EQ(takeMessage(sharedSender->runEventBridged("changed", arguments, always)), "");
    EXPECT_EQ(loop.pumpUntilIdle().posts, 0u);
    EXPECT_EQ(l->calls, 0);
    EXPECT_EQ(arguments.count(), 0);
    // Nor do they reach a listener of the same name in a tree that has a registry.
    CEventListener* other = listener("l");
    other->listenObject("src", "changed", "on-event");
    EXPECT_EQ(takeMessage(sharedSender->runEventBridged("changed", arguments, false)), "");
    EXPECT_EQ(other->calls, 0);
    CObject::destroy(shared);
}

TEST_F(EventRaise, AlwaysBridgedPostsEveryListenerAndRunsOnPump)
{
    const std::vector<CEventListener*> ordered = listenersByAddress({"a", "b"});
    for (CEventListener* l : ordered)
        l->listenObject("src", "tick", "on-event");
    CVariantMap arguments;
    arguments.get("value")->value.setInt(5);
    EXPECT_EQ(takeMessage(sender->runEventBridged("tick", arguments, true)), "");
    EXPECT_TRUE(objectLog().empty());
    // The posting keys of the last listener posted to stay in the caller's map.
    EXPECT_EQ(CEventListener::text(arguments, "listener"), "ui." + name(ordered[1]));
    EXPECT_EQ(CEventListener::text(arguments, "listener-proc"), "on-event");
    EXPECT_EQ(arguments.findValue("listener-id")->intValue(), ordered[1]->listenerId());

    EXPECT_EQ(loop.pump().posts, 2u);
    EXPECT_EQ(objectLog(), lines({name(ordered[0]) + " tick value=5", name(ordered[1]) + " tick value=5"}));
    // Each delivery carried its own copy, taken when it was posted.
    EXPECT_EQ(ordered[0]->lastListenerArgument, "ui." + name(ordered[0]));
    EXPECT_EQ(ordered[1]->lastListenerArgument, "ui." + name(ordered[1]));
}

TEST_F(EventRaise, OtherThreadsRaiseRunsOnlyWhenTheOwningThreadPumps)
{
    CEventListener* l = listener("l");
    l->listenObject("src", "changed", "on-event");
    std::thread raiser([this] { EXPECT_EQ(takeMessage(raise("changed", "far")), ""); });
    raiser.join();
    EXPECT_EQ(l->calls, 0);
    EXPECT_EQ(loop.pump().posts, 1u);
    EXPECT_EQ(objectLog(), lines({"l changed value=far"}));
    EXPECT_EQ(l->thread, platform::CThreadId::current());
}

// ---- the drain ----------------------------------------------------------------------------

TEST_F(EventDrain, CancelledCallDoesNotRunAndEveryOtherRunsOnce)
{
    const std::vector<CEventListener*> l = listenersByAddress({"a", "b", "c"});
    for (CEventListener* each : l)
        each->listenObject("src", "changed", "on-event");
    CEventListener* second = l[1];
    l[0]->action = [second](CEventListener&, CVariantMap&) {
        second->unlistenObject("src", "changed");
        return nullptr;
    };
    // The third call stands behind a cancelled one, after the start of the queue. Should
    // it ever run again, it unlistens itself so the test ends.
    l[2]->action = [](CEventListener& self, CVariantMap&) {
        if (self.calls > 3)
            self.unlistenObject("src", "changed");
        return nullptr;
    };
    EXPECT_EQ(takeMessage(raise("changed", "1")), "");
    EXPECT_EQ(objectLog(), lines({name(l[0]) + " changed value=1", name(l[2]) + " changed value=1"}));
    EXPECT_EQ(l[2]->calls, 1);
    EXPECT_EQ(registry->pendingCount("src"), 0);

    // The queue is usable afterwards: the next raise runs the two left once each.
    EXPECT_EQ(takeMessage(raise("changed", "2")), "");
    EXPECT_EQ(l[0]->calls, 2);
    EXPECT_EQ(l[1]->calls, 0);
    EXPECT_EQ(l[2]->calls, 2);
}

TEST_F(EventDrain, ListenerDestroyedByAnEarlierHandlerIsNotCalled)
{
    const std::vector<CEventListener*> l = listenersByAddress({"a", "b", "c"});
    for (CEventListener* each : l)
        each->listenObject("src", "changed", "on-event");
    CEventListener* victim = l[1];
    const std::string victimName = name(victim);
    l[0]->action = [victim](CEventListener&, CVariantMap&) {
        CObject::destroy(victim);
        return nullptr;
    };
    EXPECT_EQ(takeMessage(raise("changed", "1")), "");
    EXPECT_EQ(objectLog(),
              lines({name(l[0]) + " changed value=1", "uninit " + victimName, name(l[2]) + " changed value=1"}));
}

TEST_F(EventDrain, NestedRaiseRunsEveryCallWithItsOwnArguments)
{
    // first and second hear "outer"; first raises "inner" of the same sender, which
    // third hears. The nested drain runs second's queued call with the outer map.
    const std::vector<CEventListener*> l = listenersByAddress({"a", "b", "c"});
    l[0]->listenObject("src", "outer", "on-event");
    l[1]->listenObject("src", "outer", "on-event");
    l[2]->listenObject("src", "inner", "on-event");
    l[0]->action = [this](CEventListener&, CVariantMap&) { return raise("inner", "in"); };

    EXPECT_EQ(takeMessage(raise("outer", "out")), "");
    EXPECT_EQ(objectLog(), lines({name(l[0]) + " outer value=out", name(l[1]) + " outer value=out",
                                  name(l[2]) + " inner value=in"}));
    EXPECT_EQ(l[1]->calls, 1);
}

TEST_F(EventDrain, HandlerErrorEndsTheRaiseAndDropsItsRemainingCalls)
{
    const std::vector<CEventListener*> l = listenersByAddress({"a", "b"});
    for (CEventListener* each : l)
        each->listenObject("src", "changed", "on-event");
    bool fail = true;
    l[0]->action = [&fail](CEventListener&, CVariantMap&) {
        return fail ? ZEK_ERROR("@zekstr_Test_listener_Fail Listener failed.") : nullptr;
    };
    CErrorList* error = raise("changed", "1");
    ASSERT_NE(error, nullptr);
    // The handler's frame, the registry's raise and the sender's frame follow the message.
    EXPECT_GE(error->lineCount(), 3);
    EXPECT_EQ(takeMessage(error), "Listener failed.");
    EXPECT_EQ(l[1]->calls, 0);
    EXPECT_EQ(registry->pendingCount("src"), 0);

    // The dropped call does not come back with the next raise's arguments.
    fail = false;
    EXPECT_EQ(takeMessage(raise("changed", "2")), "");
    EXPECT_EQ(objectLog(), lines({name(l[0]) + " changed value=1", name(l[0]) + " changed value=2",
                                  name(l[1]) + " changed value=2"}));
}

// Handlers run with no lock of the registry held: every shape below took two sender
// entries' mutexes (or the table's and an entry's) in both orders while handlers ran
// under them, which ThreadSanitizer reports as a lock-order inversion.

TEST_F(EventDrain, HandlersRaisingOnEachOthersSendersRunInOrder)
{
    // The list -> scroller -> list shape: "src" (a list) tells its listener, which moves
    // the scroller "bar"; the scroller's listener sets the list again, one level deep.
    CObject* bar = add(root, "bar", "test:plain");
    CEventListener* onList = listener("on-list");
    CEventListener* onBar = listener("on-bar");
    onList->listenObject("src", "changed", "on-event");
    onBar->listenObject("bar", "moved", "on-event");
    int listDepth = 0;
    int barDepth = 0;
    onList->action = [bar, &listDepth](CEventListener&, CVariantMap& arguments) -> CErrorList* {
        if (listDepth > 0)
            return nullptr;
        ++listDepth;
        CVariantMap moved;
        moved.get("value")->value.setFromCString(("by-" + CEventListener::text(arguments, "value")).c_str());
        CErrorList* error = bar->runEventBridged("moved", moved, false);
        --listDepth;
        return error;
    };
    onBar->action = [this, &barDepth](CEventListener&, CVariantMap&) -> CErrorList* {
        if (barDepth > 0)
            return nullptr;
        ++barDepth;
        CErrorList* error = raise("changed", "back");
        --barDepth;
        return error;
    };

    EXPECT_EQ(takeMessage(raise("changed", "list")), "");
    CVariantMap moved;
    moved.get("value")->value.setFromCString("bar");
    EXPECT_EQ(takeMessage(bar->runEventBridged("moved", moved, false)), "");
    EXPECT_EQ(objectLog(), lines({"on-list changed value=list", "on-bar moved value=by-list",
                                  "on-list changed value=back", "on-bar moved value=bar",
                                  "on-list changed value=back", "on-bar moved value=by-back"}));
    EXPECT_EQ(registry->pendingCount("src"), 0);
    EXPECT_EQ(registry->pendingCount("bar"), 0);
}

TEST_F(EventDrain, AnotherThreadRaisesTheSameSenderWhileAHandlerRuns)
{
    // The handler waits for a raise of its own sender on another thread; with the entry's
    // mutex held through the handler, that raise could not start before it returned.
    CEventListener* l = listener("l");
    l->listenObject("src", "changed", "on-event");
    std::thread other;
    platform::CSemaphore otherDone;
    bool otherFinishedInside = false;
    l->action = [&](CEventListener& self, CVariantMap&) -> CErrorList* {
        if (self.calls > 1)
            return nullptr;
        other = std::thread([&] {
            EXPECT_EQ(takeMessage(raise("changed", "far")), "");
            otherDone.signal();
        });
        otherFinishedInside = otherDone.waitFor(10'000'000'000ull);
        return nullptr;
    };
    EXPECT_EQ(takeMessage(raise("changed", "near")), "");
    other.join();
    EXPECT_TRUE(otherFinishedInside);
    // The other thread's raise posted to the bridge: it runs when this thread pumps.
    EXPECT_EQ(l->calls, 1);
    EXPECT_EQ(loop.pump().posts, 1u);
    EXPECT_EQ(objectLog(), lines({"l changed value=near", "l changed value=far"}));
}

TEST_F(EventDrain, UnlistenOnAnotherThreadWaitsForTheRunningHandler)
{
    // The thread that unlistens may destroy the listener next: it must not do so while
    // the listener's handler still runs here.
    CEventListener* l = listener("l");
    l->listenObject("src", "changed", "on-event");
    platform::CSemaphore started;
    std::atomic<bool> handlerEnded{false};
    std::atomic<bool> endedBeforeUnlistenReturned{false};
    l->action = [&](CEventListener&, CVariantMap&) -> CErrorList* {
        started.signal();
        platform::CSemaphore pause;
        EXPECT_FALSE(pause.waitFor(50'000'000)); // long enough for the unlisten to come in
        handlerEnded = true;
        return nullptr;
    };
    std::thread unlistener([&] {
        started.wait();
        registry->unlisten(l, "src", "changed");
        endedBeforeUnlistenReturned = handlerEnded.load();
    });
    EXPECT_EQ(takeMessage(raise("changed", "1")), "");
    unlistener.join();
    EXPECT_TRUE(endedBeforeUnlistenReturned);
    EXPECT_EQ(takeMessage(raise("changed", "2")), "");
    EXPECT_EQ(l->calls, 1);
}

TEST_F(EventDrain, HandlerOfARaiseByIdBuildsAndDestroysARegistry)
{
    // A handler opening a window builds a tree with its own registry: the table's mutex
    // inside a raise by id, which found the registry under that same mutex.
    CEventListener* l = listener("l");
    l->listenObject("src", "changed", "on-event");
    int32_t builtId = 0;
    l->action = [&builtId](CEventListener&, CVariantMap&) -> CErrorList* {
        CObjectListenerRegistry* built = new CObjectListenerRegistry();
        builtId = built->id();
        delete built;
        return nullptr;
    };
    CVariantMap arguments;
    arguments.get("value")->value.setFromCString("1");
    EXPECT_EQ(takeMessage(CObjectListenerRegistry::runEventById(registry->id(), "src", "changed", arguments, false)),
              "");
    EXPECT_EQ(l->calls, 1);
    EXPECT_GT(builtId, registry->id());
}

// A handler or a bridge that throws ends the raise as an error does, and the exception
// goes on to the raiser: nothing of the raise stays behind. Each case raises once into a
// fresh tree, with the thrower among the listeners:
// - the thrower's call is retired: unlistening it on another thread returns;
// - the calls the raise queued and did not run are dropped: the next raise runs every
//   listener once, with its own map, and leaves no call queued;
// - the uses of the sender entries and of the registry are given back: with the
//   registrations gone no sender entry is left, and the tree and its registry can be
//   destroyed.
// The waits are bounded, so that a registry left waiting fails the test and does not
// hang it; the tree is then left where it is.
namespace {

// A bridge whose every post throws, as one whose thread has gone may.
class CThrowingPostBridge final : public CObjectEventBridge
{
public:
    CErrorList* postEvent(CVariantMap&) override { throw std::runtime_error("the bridge is gone"); }
};

// Runs work on a thread of its own and waits for it at most 10 s. False when it did not
// end: the thread is left waiting, with what it uses.
bool endsOnAnotherThread(std::function<void()> work)
{
    auto ended = std::make_shared<platform::CSemaphore>();
    std::thread thread([work = std::move(work), ended] {
        work();
        ended->signal();
    });
    if (!ended->waitFor(10'000'000'000ull)) {
        thread.detach();
        return false;
    }
    thread.join();
    return true;
}

} // namespace

TEST_F(EventDrain, AnExceptionEndsTheRaiseAndLeavesNothingOfItBehind)
{
    enum class Raise
    {
        sameThread,  // the first listener's handler throws inside the raise
        bridged,     // the post to a listener on another bridge throws after a call was queued
        byId,        // as sameThread, raised through the registry table by id
        nested,      // the first listener raises another sender, whose listener throws
    };
    struct Case
    {
        const char* name;
        Raise raise;
        const char* what;
    };
    const Case cases[] = {
        {"same thread", Raise::sameThread, "the handler failed"},
        {"bridged", Raise::bridged, "the bridge is gone"},
        {"raised by id", Raise::byId, "the handler failed"},
        {"nested raise", Raise::nested, "the handler failed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!root)
            SetUp();
        bool throwing = true;
        auto thrower = [&throwing](CEventListener&, CVariantMap&) -> CErrorList* {
            if (throwing)
                throw std::runtime_error("the handler failed");
            return nullptr;
        };
        // Registrations as (listener, sender, event).
        struct Registration
        {
            CEventListener* listener;
            const char* sender;
            const char* event;
        };
        std::vector<Registration> registrations;
        auto listen = [&registrations](CEventListener* l, const char* sender, const char* event) {
            l->listenObject(sender, event, "on-event");
            registrations.push_back({l, sender, event});
        };
        // Listeners on this thread's bridge, in address order: the first one's call runs
        // first, the second one's is still queued when the raise ends.
        std::vector<CEventListener*> queued = listenersByAddress({"a", "b", "c"});
        CEventListener* posted = nullptr;
        CThrowingPostBridge throwingBridge;
        if (c.raise == Raise::bridged) {
            // The last in address order gets a bridge of its own on another thread, whose
            // post throws at its turn: the calls of the two below it are queued by then.
            posted = queued.back();
            posted->setEventBridge(&throwingBridge, platform::CThreadId(pthread_t(1)));
        }
        queued.pop_back();
        CObject* bar = add(root, "bar", "test:plain");
        for (CEventListener* l : queued)
            listen(l, "src", "changed");
        if (posted)
            listen(posted, "src", "changed");
        CEventListener* inner = nullptr;
        if (c.raise == Raise::nested) {
            inner = listener("x");
            listen(inner, "bar", "moved");
            inner->action = thrower;
            queued[0]->action = [bar](CEventListener&, CVariantMap&) -> CErrorList* {
                CVariantMap moved;
                moved.get("value")->value.setFromCString("in");
                return bar->runEventBridged("moved", moved, false);
            };
        } else if (c.raise != Raise::bridged) {
            queued[0]->action = thrower;
        }

        try {
            if (c.raise == Raise::byId) {
                CVariantMap arguments;
                arguments.get("value")->value.setFromCString("1");
                CErrorList::release(
                    CObjectListenerRegistry::runEventById(registry->id(), "src", "changed", arguments, false));
            } else {
                CErrorList::release(raise("changed", "1"));
            }
            ADD_FAILURE() << "the raise did not throw";
        } catch (const std::runtime_error& error) {
            EXPECT_EQ(std::string(error.what()), c.what);
        }
        EXPECT_EQ(registry->pendingCount("src"), 0);
        EXPECT_EQ(registry->pendingCount("bar"), 0);

        // The next raise runs each listener once, with its own map.
        throwing = false;
        if (posted)
            posted->unlistenObject("src", "changed");
        std::vector<int> callsBefore;
        for (CEventListener* l : queued)
            callsBefore.push_back(l->calls);
        objectLog().clear();
        EXPECT_EQ(takeMessage(raise("changed", "2")), "");
        for (size_t i = 0; i < queued.size(); ++i)
            EXPECT_EQ(queued[i]->calls, callsBefore[i] + 1) << name(queued[i]);
        for (const std::string& line : objectLog())
            EXPECT_EQ(line.find("value=1"), std::string::npos) << line;
        EXPECT_EQ(registry->pendingCount("src"), 0);

        // Every registration goes from another thread, the thrower's included.
        const bool unlistened = endsOnAnotherThread([registrations] {
            for (const Registration& r : registrations)
                r.listener->unlistenObject(r.sender, r.event);
        });
        if (!unlistened) {
            root = nullptr;
            FAIL() << "an unlisten on another thread still waits";
        }
        EXPECT_EQ(registry->senderCount(), 0);
        const bool destroyed = endsOnAnotherThread([tree = root] { CObject::destroy(tree); });
        root = nullptr;
        ASSERT_TRUE(destroyed) << "the registry's destruction still waits";
    }
}

// ---- bridged posts -------------------------------------------------------------------------

TEST_F(EventBridge, PostBridgedEventRunsLaterAlsoOnTheBridgeThread)
{
    CEventListener* l = listener("l");
    CVariantMap arguments;
    arguments.get("value")->value.setInt(3);
    l->postBridgedEvent("somebody", "on-event", arguments);
    EXPECT_EQ(l->calls, 0);
    EXPECT_EQ(CEventListener::text(arguments, "sender"), "somebody");
    EXPECT_EQ(CEventListener::text(arguments, "listener"), "ui.l");
    EXPECT_EQ(CEventListener::text(arguments, "listener-proc"), "on-event");
    EXPECT_EQ(arguments.findValue("listener-id")->intValue(), l->listenerId());

    EXPECT_EQ(loop.pump().posts, 1u);
    EXPECT_EQ(objectLog(), lines({"l  value=3"}));
    EXPECT_EQ(l->lastSenderArgument, "somebody");

    // Without a bridge up the owner chain nothing is posted.
    CEventListener* loose = listener("loose", root);
    loose->postBridgedEvent("somebody", "on-event", arguments);
    EXPECT_EQ(loop.pumpUntilIdle().posts, 0u);
    EXPECT_EQ(loose->calls, 0);
}

TEST_F(EventBridge, ReleasedChildGoesAfterItsHandlerReturns)
{
    CObject* group = add(bridge, "group", "test:plain");
    CEventListener* child = listener("child", group);
    child->listenObject("src", "changed", "on-event");
    child->action = [group](CEventListener& self, CVariantMap&) {
        self.releaseChildBridged();
        objectLog().push_back(group->findChild("child") ? "still there" : "gone");
        return nullptr;
    };
    EXPECT_EQ(takeMessage(raise("changed", "1")), "");
    EXPECT_EQ(group->findChild("child"), child);
    loop.pumpUntilIdle();
    EXPECT_EQ(group->findChild("child"), nullptr);
    EXPECT_EQ(objectLog(), lines({"child changed value=1", "still there", "uninit child"}));
}

TEST_F(EventBridge, DeliveryToAListenerGoneBeforeItArrivesIsDropped)
{
    struct Case { const char* name; bool replaceUnderTheSameName; };
    const Case cases[] = {
        {"listener destroyed",                  false},
        {"another object under the same name",  true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        objectLog().clear();
        CEventListener* l = listener("l");
        l->listenObject("src", "changed", "on-event");
        EXPECT_EQ(takeMessage(raise("changed", "1", true)), "");
        CObject::destroy(l);
        CEventListener* replacement = nullptr;
        if (c.replaceUnderTheSameName) {
            replacement = listener("l");
            EXPECT_EQ(utf8(replacement->getFullName()), "ui.l");
        }
        EXPECT_EQ(loop.pumpUntilIdle().posts, 1u);
        EXPECT_EQ(objectLog(), lines({"uninit l"}));
        if (replacement) {
            EXPECT_EQ(replacement->calls, 0);
            CObject::destroy(replacement);
        }
    }
}

TEST_F(EventBridge, SenderDestroyedWhilePostsArePendingStillDelivers)
{
    CEventListener* l = listener("l");
    l->listenObject("src", "changed", "on-event");
    EXPECT_EQ(takeMessage(raise("changed", "1", true)), "");
    CObject::destroy(sender);
    sender = nullptr;
    loop.pumpUntilIdle();
    EXPECT_EQ(objectLog(), lines({"l changed value=1"}));
    EXPECT_EQ(l->lastSenderArgument, "src");
    // The registration outlives the sender: a new object of that name reaches it.
    CObject* again = add(root, "src", "test:plain");
    EXPECT_EQ(takeMessage(again->runEventBridged("changed", false)), "");
    EXPECT_EQ(l->calls, 2);
}

TEST_F(EventBridge, RunBridgedEventResolvesTheListenerAgain)
{
    CEventListener* l = listener("l");
    struct Case { const char* name; const char* listener; int idOffset; const char* proc; const char* error; int calls; };
    const Case cases[] = {
        {"delivered",             "ui.l",    0, "on-event", "",                         1},
        {"nobody under the name", "ui.gone", 0, "on-event", "",                         0},
        {"other listener id",     "ui.l",    1, "on-event", "",                         0},
        {"unknown handler",       "ui.l",    0, "nope",     "Unknown event 'nope'.",    0},
        {"keys missing",          nullptr,   0, nullptr,    "",                         0},
    };
    auto* handler = static_cast<CObjectEventBridgeHandler*>(bridge);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        l->calls = 0;
        CVariantMap arguments;
        if (c.listener) {
            arguments.get("listener")->value.setFromCString(c.listener);
            arguments.get("listener-id")->value.setInt(l->listenerId() + c.idOffset);
            arguments.get("listener-proc")->value.setFromCString(c.proc);
        }
        // Resolved from the handler object: "ui.l" is absolute, from the root.
        EXPECT_EQ(takeMessage(handler->runBridgedEvent(arguments)), c.error);
        EXPECT_EQ(l->calls, c.calls);
    }
}

// ---- the registry ---------------------------------------------------------------------------

TEST_F(ListenerRegistry, IdsCountUpAndObjectsTakeListenerIdsInCreationOrder)
{
    EXPECT_EQ(root->listenerId(), 0);
    EXPECT_EQ(bridge->listenerId(), 1);
    EXPECT_EQ(sender->listenerId(), 2);
    EXPECT_EQ(listener("l")->listenerId(), 3);

    CObjectListenerRegistry* next = new CObjectListenerRegistry();
    EXPECT_EQ(next->id(), registry->id() + 1);
    EXPECT_EQ(next->takeListenerId(), 0);
    const int32_t goneId = next->id();
    delete next;

    // By id: a live registry raises (always bridged here), a gone one finds nothing.
    CEventListener* l = listener("m");
    l->listenObject("src", "changed", "on-event");
    CVariantMap arguments;
    EXPECT_EQ(takeMessage(CObjectListenerRegistry::runEventById(goneId, "src", "changed", arguments, true)), "");
    EXPECT_EQ(arguments.count(), 0);
    EXPECT_EQ(takeMessage(CObjectListenerRegistry::runEventById(registry->id(), "src", "changed", arguments, true)), "");
    EXPECT_EQ(l->calls, 0);
    EXPECT_EQ(loop.pump().posts, 1u);
    EXPECT_EQ(l->calls, 1);
}

TEST_F(ListenerRegistry, SenderEntriesLiveWhileRegistrationsDo)
{
    CEventListener* a = listener("a");
    CEventListener* b = listener("b");
    a->listenObject("src", "one", "on-event");
    a->listenObject("src", "two", "on-event");
    b->listenObject("other", "one", "on-event");
    EXPECT_EQ(registry->senderCount(), 2);
    a->unlistenObject("src", "one");
    EXPECT_EQ(registry->senderCount(), 2);
    CObject::destroy(a); // uninit removes "two"
    EXPECT_EQ(registry->senderCount(), 1);
    b->unlistenObject("other", "one");
    EXPECT_EQ(registry->senderCount(), 0);
}
