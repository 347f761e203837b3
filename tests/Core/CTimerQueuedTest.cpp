// Queued timers ("core:timer"): the interval a rate gives, measured on the manual clock,
// no re-installation at an unchanged rate, "tick" always delivered through the bridge,
// and no tick from a timer that is gone.

#include "EventTestSupport.h"

#include "Core/CTimerQueued.h"
#include "Core/CVariant.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

constexpr uint64_t kMillisecond = 1'000'000;
constexpr uint64_t kSecond = 1'000'000'000;

void registerTimerClass()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    EXPECT_EQ(takeMessage(CClassRegistry::registerClassTable(CTimerQueued::classTable())), "");
}

// The event tree with timers made under "ui", on this thread's manual-clock loop.
class QueuedTimer : public EventTreeTest
{
protected:
    void SetUp() override
    {
        registerTimerClass();
        EventTreeTest::SetUp();
    }

    CTimerQueued* timer(const char* name = "t")
    {
        CObject* made = add(bridge, name, "core:timer");
        CTimerQueued* typed = dynamic_cast<CTimerQueued*>(made);
        EXPECT_NE(typed, nullptr);
        return typed;
    }
    void set(CObject* object, const char* name, const char* value)
    {
        EXPECT_EQ(takeMessage(object->setAttribute(name, value, true)), "") << name << "=" << value;
    }
};

} // namespace

TEST_F(QueuedTimer, RateGivesTheInterval)
{
    struct Case { const char* name; const char* attr; const char* value; double seconds; uint64_t nanoseconds; };
    const Case cases[] = {
        {"fps 0",           "fps",      "0",     1000.0, 1000 * kSecond},
        {"fps negative",    "fps",      "-5",    1000.0, 1000 * kSecond},
        {"fps not a number","fps",      "fast",  1000.0, 1000 * kSecond},
        {"fps 40",          "fps",      "40",    0.025,  25 * kMillisecond},
        {"fps 0.5",         "fps",      "0.5",   2.0,    2 * kSecond},
        {"fps 2000",        "fps",      "2000",  0.001,  1 * kMillisecond},
        {"interval 0.25",   "interval", "0.25",  0.25,   250 * kMillisecond},
        {"interval 3",      "interval", "3",     3.0,    3 * kSecond},
        {"interval 0",      "interval", "0",     0.001,  1 * kMillisecond},
        {"interval -1",     "interval", "-1",    0.001,  1 * kMillisecond},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTimerQueued* t = timer();
        EXPECT_EQ(t->interval(), 0.0);
        set(t, c.attr, c.value);
        EXPECT_DOUBLE_EQ(t->interval(), c.seconds);
        EXPECT_TRUE(t->isInstalled());
        EXPECT_EQ(loop.loop().timerCount(), 1u);
        // First tick one interval after installation, then every interval.
        EXPECT_EQ(loop.advance(c.nanoseconds - 1).timers, 0u);
        EXPECT_EQ(loop.advance(1).timers, 1u);
        EXPECT_EQ(loop.advance(c.nanoseconds - 1).timers, 0u);
        EXPECT_EQ(loop.advance(1).timers, 1u);
        CObject::destroy(t);
        EXPECT_EQ(loop.loop().timerCount(), 0u);
    }
}

TEST_F(QueuedTimer, UnchangedRateKeepsTheRunningTimer)
{
    CTimerQueued* t = timer();
    set(t, "fps", "40");
    EXPECT_EQ(loop.advance(10 * kMillisecond).timers, 0u);

    // The same interval again, however it is written: the schedule stays.
    set(t, "fps", "40");
    set(t, "interval", "0.025");
    set(t, "is-high-precision", "true");
    EXPECT_EQ(loop.loop().timerCount(), 1u);
    EXPECT_EQ(loop.advance(15 * kMillisecond).timers, 1u); // 25 ms after the first install

    // A new rate starts a full new interval from the change.
    EXPECT_EQ(loop.advance(5 * kMillisecond).timers, 0u); // 30 ms
    set(t, "fps", "20");
    EXPECT_DOUBLE_EQ(t->interval(), 0.05);
    EXPECT_EQ(loop.advance(20 * kMillisecond).timers, 0u); // 50 ms: the old schedule's tick is gone
    EXPECT_EQ(loop.advance(29 * kMillisecond).timers, 0u);
    EXPECT_EQ(loop.advance(1 * kMillisecond).timers, 1u);  // 80 ms
    EXPECT_EQ(loop.loop().timerCount(), 1u);

    // The one applied last decides.
    set(t, "interval", "0.01");
    EXPECT_DOUBLE_EQ(t->interval(), 0.01);
    EXPECT_EQ(loop.advance(10 * kMillisecond).timers, 1u);
}

TEST_F(QueuedTimer, WithoutARateItNeverTicks)
{
    CTimerQueued* t = timer();
    EXPECT_FALSE(t->isInstalled());
    EXPECT_EQ(loop.loop().timerCount(), 0u);
    EXPECT_EQ(loop.advance(2000 * kSecond).timers, 0u);
}

TEST_F(QueuedTimer, TickIsAlwaysBridged)
{
    CTimerQueued* t = timer();
    CEventListener* l = listener("l");
    l->listenObject("ui.t", "tick", "on-event");
    set(t, "fps", "40");

    // The listener shares the timer's thread, yet runs only when the loop delivers the post.
    const platform::CRunLoopCounts ticked = loop.advance(25 * kMillisecond);
    EXPECT_EQ(ticked.timers, 1u);
    EXPECT_EQ(ticked.posts, 0u);
    EXPECT_EQ(l->calls, 0);
    EXPECT_EQ(loop.pump().posts, 1u);
    EXPECT_EQ(l->calls, 1);
    EXPECT_EQ(objectLog(), std::vector<std::string>{"l tick value="});
    EXPECT_EQ(l->lastSenderArgument, "ui.t");

    // Missed intervals give one tick, not a burst.
    EXPECT_EQ(loop.advance(100 * kMillisecond).timers, 1u);
    loop.pumpUntilIdle();
    EXPECT_EQ(l->calls, 2);
}

TEST_F(QueuedTimer, GoneTimerNeverTicks)
{
    struct Case { const char* name; bool destroyInTree; };
    const Case cases[] = {
        {"uninitialised and destroyed", true},
        {"deleted without uninit",      false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CEventListener* l = listener("l");
        l->listenObject("ui.t", "tick", "on-event");
        if (c.destroyInTree) {
            CTimerQueued* t = timer();
            set(t, "fps", "40");
            CObject::destroy(t);
        } else {
            CTimerQueued* t = new CTimerQueued();
            CVariant rate;
            rate.setFromCString("40");
            EXPECT_EQ(takeMessage(t->setFps(rate)), "");
            EXPECT_TRUE(t->isInstalled());
            delete t;
        }
        EXPECT_EQ(loop.loop().timerCount(), 0u);
        EXPECT_EQ(loop.advance(100 * kMillisecond).timers, 0u);
        loop.pumpUntilIdle();
        EXPECT_EQ(l->calls, 0);
        CObject::destroy(l);
    }
}

// A thread without a run loop cannot have timers.
using QueuedTimerWithoutLoop = ObjectTreeTest;

TEST_F(QueuedTimerWithoutLoop, InstallFailureIsReturned)
{
    registerTimerClass();
    ASSERT_EQ(platform::CRunLoop::current(), nullptr);
    CTimerQueued* t = dynamic_cast<CTimerQueued*>(add(root, "t", "core:timer"));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(takeMessage(t->setAttribute("fps", "40", true)), "Timer creation error -1.");
    EXPECT_FALSE(t->isInstalled());
    EXPECT_DOUBLE_EQ(t->interval(), 0.025);
}
