// The user interface's event bridge: made by markup tag on its thread, delivering
// through that thread's run loop, discarding on uninit, safe to destroy with posts out.

#include "../Core/EventTestSupport.h"

#include "Core/CObjectEventBridge.h"
#include "UI/CStdEventBridge.h"
#include "UI/CUIEventBridge.h"
#include "support/RecordingConsole.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

// The event tree of the core tests with "ui" made from "ui:ui-event-bridge".
class UIEventBridge : public EventTreeTest
{
protected:
    void SetUp() override
    {
        // The flag lives as long as the process, while gtest makes a new fixture for each test, so
        // the table is handed to the registry once. This has to come before
        // EventTreeTest::SetUp(), which makes the bridge object by the tag from bridgeTag().
        static bool registered = false;
        if (!registered) {
            registered = true;
            EXPECT_EQ(takeMessage(CClassRegistry::registerClassTable(CStdEventBridge::classTable())), "");
        }
        EventTreeTest::SetUp();
        uiBridge = dynamic_cast<CStdEventBridge*>(bridge);
        ASSERT_NE(uiBridge, nullptr);
    }
    const char* bridgeTag() const override { return "ui:ui-event-bridge"; }

    // Counts this bridge's own queue, not the run loop's tasks, and follows uiBridge when a test
    // replaces the bridge.
    int pending() { return uiBridge->bridge()->pendingPostCount(); }

    CStdEventBridge* uiBridge = nullptr;
};

} // namespace

TEST_F(UIEventBridge, TagMakesTheBridgeOfTheCreatingThread)
{
    EXPECT_FALSE(uiBridge->usesOwnersBridge());
    EXPECT_EQ(uiBridge->eventBridge(), uiBridge->bridge());
    EXPECT_EQ(uiBridge->bridgeThread(), platform::CThreadId::current());
    EXPECT_EQ(uiBridge->bridge()->thread(), platform::CThreadId::current());
    EXPECT_EQ(uiBridge->bridge()->handler(), uiBridge);

    // Objects below it use it; objects beside it have none.
    CObject* group = add(bridge, "group", "test:plain");
    CEventListener* l = listener("l", group);
    platform::CThreadId thread;
    CObjectEventBridge* found = nullptr;
    EXPECT_EQ(l->findEventBridge(thread, found), bridge);
    EXPECT_EQ(found, uiBridge->bridge());
    EXPECT_EQ(thread, platform::CThreadId::current());
    // Cleared so that the pointer from the first search can't be mistaken for a result of the
    // second.
    found = nullptr;
    EXPECT_EQ(sender->findEventBridge(thread, found), nullptr);
    EXPECT_EQ(found, nullptr);
}

TEST_F(UIEventBridge, DeliversFromTheLoopOnlyWhenItsThreadPumps)
{
    struct Case { const char* name; bool fromOtherThread; bool byRaise; };
    const Case cases[] = {
        {"post from the bridge thread",   false, false},
        {"post from another thread",      true,  false},
        {"raise from another thread",     true,  true},
        {"always-bridged raise, here",    false, true},
    };
    CEventListener* l = listener("l");
    l->listenObject("src", "changed", "on-event");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        l->calls = 0;
        auto send = [&] {
            if (c.byRaise) {
                // The last argument is true on the bridge's own thread, where a raise without it
                // calls the handler directly, as ReleasedChildGoesAfterItsHandlerReturns shows.
                // From the other thread it is false, and the event must still be queued.
                EXPECT_EQ(takeMessage(raise("changed", "v", !c.fromOtherThread)), "");
            } else {
                // This map is gone when the lambda returns, before the loop is pumped, so delivery
                // can't depend on the sender's map.
                CVariantMap arguments;
                l->postBridgedEvent("src", "on-event", arguments);
            }
        };
        if (c.fromOtherThread) {
            std::thread other(send);
            // Joining first completes the post before the counts are read, so the checks below
            // don't depend on timing.
            other.join();
        } else {
            send();
        }
        // Zero calls with one post pending shows that sending only queued the event. One pump then
        // makes the call, on this thread, whichever thread sent it.
        EXPECT_EQ(l->calls, 0);
        EXPECT_EQ(pending(), 1);
        EXPECT_EQ(loop.pump().posts, 1u);
        EXPECT_EQ(l->calls, 1);
        EXPECT_EQ(l->thread, platform::CThreadId::current());
        EXPECT_EQ(pending(), 0);
    }
}

TEST_F(UIEventBridge, UninitDiscardsUndeliveredPosts)
{
    CEventListener* l = listener("l");
    CVariantMap arguments;
    l->postBridgedEvent("src", "on-event", arguments);
    l->postBridgedEvent("src", "on-event", arguments);
    EXPECT_EQ(pending(), 2);
    // A post puts an entry in the bridge's queue and a task in the run loop. Uninit empties just
    // the queue: pending() falls from 2 to 0 while the loop still counts 2 tasks. A post made
    // after uninit adds to neither.
    uiBridge->uninit();
    EXPECT_EQ(pending(), 0);
    EXPECT_EQ(loop.pumpUntilIdle().posts, 2u); // the loop's tasks run and find nothing
    EXPECT_EQ(l->calls, 0);

    // Posts made afterwards are dropped at once: nothing is queued, nothing delivered.
    l->postBridgedEvent("src", "on-event", arguments);
    EXPECT_EQ(pending(), 0);
    EXPECT_EQ(loop.pumpUntilIdle().posts, 0u);
    EXPECT_EQ(l->calls, 0);
}

TEST_F(UIEventBridge, ListenerRecreatedUnderTheSameNameGetsNothing)
{
    CEventListener* l = listener("l");
    CVariantMap arguments;
    l->postBridgedEvent("src", "on-event", arguments);
    // Taken before the destroy, as l can't be used afterwards. The post is tied to this listener
    // rather than to the name "ui.l", so its task still runs but the new listener isn't called.
    const int32_t postedId = l->listenerId();
    CObject::destroy(l);
    CEventListener* again = listener("l");
    ASSERT_EQ(again->getFullName(), CString("ui.l"));
    EXPECT_NE(again->listenerId(), postedId);
    EXPECT_EQ(loop.pumpUntilIdle().posts, 1u);
    EXPECT_EQ(again->calls, 0);
}

TEST_F(UIEventBridge, TwoBridgesShareNumbersNotQueues)
{
    CObject* second = add(root, "ui2", "ui:ui-event-bridge");
    auto* secondBridge = dynamic_cast<CStdEventBridge*>(second);
    ASSERT_NE(secondBridge, nullptr);
    // Listener a goes under the fixture's bridge and b under the second, so one post to each gives
    // 1 and 1, not 2 in a shared queue.
    CEventListener* a = listener("a");
    CEventListener* b = listener("b", second);
    CVariantMap arguments;
    a->postBridgedEvent("src", "on-event", arguments);
    b->postBridgedEvent("src", "on-event", arguments);
    EXPECT_EQ(pending(), 1);
    EXPECT_EQ(secondBridge->bridge()->pendingPostCount(), 1);
    // Dropping one bridge's queue leaves the other's.
    secondBridge->uninit();
    EXPECT_EQ(pending(), 1);
    loop.pumpUntilIdle();
    EXPECT_EQ(a->calls, 1);
    EXPECT_EQ(b->calls, 0);
}

TEST_F(UIEventBridge, DestroyedWithPostsPendingDeliversNothing)
{
    struct Case { const char* name; bool destroyBridge; };
    const Case cases[] = {
        {"listener destroyed", false},
        {"bridge destroyed",   true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        objectLog().clear();
        CEventListener* l = listener("l");
        l->listenObject("src", "changed", "on-event");
        EXPECT_EQ(takeMessage(raise("changed", "1", true)), "");
        CVariantMap arguments;
        l->postBridgedEvent("src", "on-event", arguments);
        if (c.destroyBridge) {
            // Destroying the bridge takes the listener under it along, hence "uninit l" in both
            // cases. The replacement of the same name is in place before the pump, so the two old
            // tasks run beside a live bridge and must still deliver nothing.
            CObject::destroy(bridge);
            bridge = add(root, "ui", "ui:ui-event-bridge");
            uiBridge = dynamic_cast<CStdEventBridge*>(bridge);
        } else {
            CObject::destroy(l);
        }
        EXPECT_EQ(loop.pumpUntilIdle().posts, 2u);
        EXPECT_EQ(objectLog(), std::vector<std::string>{"uninit l"});
    }
}

TEST_F(UIEventBridge, ReleasedChildGoesAfterItsHandlerReturns)
{
    CEventListener* child = listener("child");
    child->listenObject("src", "changed", "on-event");
    // The raise calls this handler directly. releaseChildBridged() only queues the release, so the
    // child is still found inside its own handler and pending() is 1 afterwards; the pump then
    // uninits it.
    child->action = [this](CEventListener& self, CVariantMap&) {
        self.releaseChildBridged();
        objectLog().push_back(bridge->findChild("child") ? "still there" : "gone");
        return nullptr;
    };
    EXPECT_EQ(takeMessage(raise("changed", "1")), "");
    EXPECT_EQ(pending(), 1);
    loop.pumpUntilIdle();
    EXPECT_EQ(bridge->findChild("child"), nullptr);
    EXPECT_EQ(objectLog(), (std::vector<std::string>{"child changed value=1", "still there", "uninit child"}));
}

TEST_F(UIEventBridge, DeliveryErrorIsPrintedNotReturned)
{
    CEventListener* l = listener("l");
    CRecordingConsole console;
    CVariantMap arguments;
    // An unknown event name isn't refused when posted. The error arises in the pump, after the
    // sender has returned, so it goes to the console, which is still empty before that.
    l->postBridgedEvent("src", "nope", arguments);
    EXPECT_TRUE(console.lines().empty());
    loop.pumpUntilIdle();
    const std::vector<std::string> printed = console.lines();
    ASSERT_FALSE(printed.empty());
    EXPECT_EQ(printed[0], "Unknown event 'nope'.");
    // Frames: the listener's runEvent, the handler object's, the bridge's.
    EXPECT_EQ(printed.size(), 4u);
}
