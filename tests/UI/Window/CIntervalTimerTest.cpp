// The interval timer: ticks driven by the window renderer's "render" on the run loop's
// manual clock, the zero and invalid intervals, and the timers that cannot subscribe.

#include "../../Core/EventTestSupport.h"
#include "WindowTestSupport.h"

#include "UI/Window/CIntervalTimer.h"
#include "support/ManualClockRunLoop.h"
#include "support/RecordingConsole.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

constexpr uint64_t kIntervalTestMs = 1000000;

// root (with a registry) -> "ui" (a bridge on this thread's loop) -> "window" (the
// renderer), "panel" (a view of that window), "other" (a plain object), "listener".
class IntervalTimer : public testing::Test
{
protected:
    void SetUp() override
    {
        registerEventTestClasses();
        registerWindowTestClasses();
        loop.clock().advance(1000 * kIntervalTestMs);
        registry = new CObjectListenerRegistry();
        root = CObject::create();
        root->initAsRoot(registry);
        ui = add(root, "ui", "test:bridge");
        renderer = static_cast<CRecordingRenderer*>(add(ui, "window", "test:renderer"));
        panel = static_cast<CTestView*>(add(ui, "panel", "test:view"));
        panel->renderer = renderer;
        plain = add(ui, "other", "test:plain");
        listener = static_cast<CEventListener*>(add(ui, "listener", "test:listener"));
    }
    void TearDown() override { CObject::destroy(root); }

    CObject* add(CObject* owner, const char* name, const char* tag)
    {
        CObject* child = nullptr;
        EXPECT_EQ(takeMessage(owner->createChild(child, tag, name, false)), "") << name;
        return child;
    }
    CIntervalTimer* timer(CObject* owner, const char* interval)
    {
        CVariantMap early;
        if (interval)
            early.get("interval")->value.setFromCString(interval);
        CIntervalTimer* made = nullptr;
        EXPECT_EQ(takeMessage(owner->createChild(made, "ui:interval-timer", "timer", false, nullptr, &early)), "");
        if (made)
            listener->listenObject(made->getFullName(), "tick", "on-event");
        return made;
    }
    // One render pass of the window at the loop clock's time.
    void render() { EXPECT_EQ(takeMessage(renderer->runEventBridged("render", false)), ""); }

    CManualClockRunLoop loop; // before the tree: the bridge records the current loop
    CSharedObjectScope shared;
    CObjectListenerRegistry* registry = nullptr;
    CObject* root = nullptr;
    CObject* ui = nullptr;
    CRecordingRenderer* renderer = nullptr;
    CTestView* panel = nullptr;
    CObject* plain = nullptr;
    CEventListener* listener = nullptr;
};

} // namespace

TEST_F(IntervalTimer, TicksOncePerIntervalOfRenderPasses)
{
    const uint64_t created = loop.clock().nowNanoseconds();
    CIntervalTimer* t = timer(panel, "0.5");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->interval(), 0.5);
    std::vector<uint64_t> ticks;
    for (int pass = 0; pass < 120; ++pass) {
        loop.clock().advance(25 * kIntervalTestMs);
        const int before = listener->calls;
        render();
        if (listener->calls != before)
            ticks.push_back(loop.clock().nowNanoseconds());
    }
    ASSERT_GE(ticks.size(), 5u);
    EXPECT_GE(ticks[0] - created, 500 * kIntervalTestMs);
    EXPECT_LE(ticks[0] - created, 525 * kIntervalTestMs);
    for (size_t i = 1; i < ticks.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(ticks[i] - ticks[i - 1], 500 * kIntervalTestMs);
        EXPECT_LE(ticks[i] - ticks[i - 1], 525 * kIntervalTestMs);
    }
    // Without render passes no time passes for the timer.
    const int before = listener->calls;
    loop.clock().advance(5000 * kIntervalTestMs);
    EXPECT_EQ(listener->calls, before);
}

TEST_F(IntervalTimer, ZeroOrInvalidIntervalTicksEveryPass)
{
    struct Case
    {
        const char* name;
        const char* interval;
    };
    const Case cases[] = {{"zero", "0"}, {"not a number", "abc"}, {"absent", nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CIntervalTimer* t = timer(panel, c.interval);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->interval(), 0.0);
        listener->calls = 0;
        for (int pass = 0; pass < 4; ++pass)
            render();
        EXPECT_EQ(listener->calls, 4);
        CObject::destroy(t);
    }
}

TEST_F(IntervalTimer, WithoutARendererItComplainsOnceAndStaysSilent)
{
    panel->renderer = nullptr;
    CRecordingConsole console;
    CIntervalTimer* t = timer(panel, "0");
    ASSERT_NE(t, nullptr);
    render();
    EXPECT_EQ(console.lines(), std::vector<std::string>{"No parent CView for the interval timer! // ui.panel.timer"});
    EXPECT_EQ(listener->calls, 0);

    // No view among the owners: nothing to say, nothing to do.
    console.forget();
    ASSERT_NE(timer(plain, "0"), nullptr);
    render();
    EXPECT_TRUE(console.lines().empty());
    EXPECT_EQ(listener->calls, 0);
}

TEST_F(IntervalTimer, TicksOnTheFirstRenderAtLeastAnIntervalAfterTheLastTick)
{
    // 0.3 s in a window rendering every 25 ms: the 12th render after creation is the first
    // at 0.3 s, and so on every 12 renders; renders 10 ms apart then tick on the 30th.
    CIntervalTimer* t = timer(panel, "0.3");
    ASSERT_NE(t, nullptr);
    std::vector<int> ticked;
    for (int pass = 1; pass <= 36; ++pass) {
        loop.clock().advance(25 * kIntervalTestMs);
        const int before = listener->calls;
        render();
        if (listener->calls != before)
            ticked.push_back(pass);
    }
    EXPECT_EQ(ticked, (std::vector<int>{12, 24, 36}));
    ticked.clear();
    for (int pass = 1; pass <= 30; ++pass) {
        loop.clock().advance(10 * kIntervalTestMs);
        const int before = listener->calls;
        render();
        if (listener->calls != before)
            ticked.push_back(pass);
    }
    EXPECT_EQ(ticked, std::vector<int>{30});
}
