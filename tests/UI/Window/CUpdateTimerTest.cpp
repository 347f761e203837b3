// Update timers and their groups: the interval a rate or a period gives, one group per
// interval with its system timer, the tick order, timers that leave or join during a
// pass, groups that end during their own pass, and passes on the run loop's clock.

#include "../../Core/EventTestSupport.h"
#include "UpdateTimerTestSupport.h"
#include "WindowTestSupport.h"

#include "Core/CTimerQueued.h"
#include "UI/Window/CUpdateTimer.h"
#include "UI/Window/CUpdateTimerGroup.h"
#include "support/ManualClockRunLoop.h"
#include "support/RecordingConsole.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

using Names = std::vector<std::string>;
constexpr uint64_t kUpdateTimerTestMs = 1000000;

// root (with a registry) -> "ui" (a bridge on the manual-clock loop) with the group
// template, "window-shared-data", the timers and, under "ears", one listener per timer
// named after it.
class UpdateTimers : public testing::Test
{
public: // the cases' actions use the fixture
    void SetUp() override
    {
        registerEventTestClasses();
        registerWindowTestClasses();
        registry = new CObjectListenerRegistry();
        root = CObject::create();
        root->initAsRoot(registry);
        ui = add(root, "ui", "test:bridge");
        ears = add(ui, "ears", "test:plain");
        shared = addTimerSharedData(ui, documents);
        ASSERT_NE(shared, nullptr);
        objectLog().clear();
    }
    void TearDown() override { CObject::destroy(root); }

    CObject* add(CObject* owner, const char* name, const char* tag)
    {
        CObject* child = nullptr;
        EXPECT_EQ(takeMessage(owner->createChild(child, tag, name, false)), "") << name;
        return child;
    }
    // A timer under ui with "order-asc" and one rate attribute as markup gives them, and
    // its listener.
    CUpdateTimer* timer(const char* name, const char* order, const char* attribute = "fps", const char* value = "40")
    {
        CVariantMap early;
        early.get("order-asc")->value.setFromCString(order);
        if (value)
            early.get(attribute)->value.setFromCString(value);
        CUpdateTimer* made = nullptr;
        EXPECT_EQ(takeMessage(ui->createChild(made, "ui:update-timer", name, false, nullptr, &early)), "") << name;
        if (!made)
            return nullptr;
        CEventListener* ear = static_cast<CEventListener*>(add(ears, name, "test:listener"));
        ear->listenObject(made->getFullName(), "tick", "on-event");
        return made;
    }
    CEventListener* ear(const char* name) { return static_cast<CEventListener*>(ears->findChild(name)); }
    // Destroys the timers of those names that exist, with their listeners.
    void destroyTimers(std::initializer_list<const char*> names)
    {
        for (const char* name : names) {
            CObject::destroy(ui->findChild(name));
            CObject::destroy(ears->findChild(name));
        }
    }
    // What ticked since the last call, by timer name.
    static Names ticks()
    {
        Names out;
        for (const std::string& line : objectLog()) {
            const size_t at = line.find(" tick ");
            if (at != std::string::npos)
                out.push_back(line.substr(0, at));
        }
        objectLog().clear();
        return out;
    }
    // One pass of the group of an interval, as its system timer's tick runs it.
    std::string deliver(int32_t interval)
    {
        CUpdateTimerGroup* group = shared->findUpdateTimerGroup(interval);
        EXPECT_NE(group, nullptr) << interval;
        return group ? takeMessage(group->onSystemTimerTick()) : "no group";
    }
    static double systemInterval(CUpdateTimerGroup* group)
    {
        auto* system = dynamic_cast<CTimerQueued*>(group->systemTimer());
        return system ? system->interval() : -1.0;
    }

    CManualClockRunLoop loop; // before the tree: the bridge records the current loop
    CSharedObjectScope sharedScope;
    CTestDocuments documents;
    CObjectListenerRegistry* registry = nullptr;
    CObject* root = nullptr;
    CObject* ui = nullptr;
    CObject* ears = nullptr;
    CWindowSharedData* shared = nullptr;
};

} // namespace

TEST_F(UpdateTimers, RateAndPeriodGiveWholeMilliseconds)
{
    // Worked by hand: 1000 / rate and seconds * 1000, halves away from zero, then the
    // 0.001 .. 1000 clamp of rates and the 1 ms floor.
    struct Case
    {
        const char* attribute;
        const char* value;
        int32_t milliseconds;
    };
    const Case cases[] = {
        {"fps", "40", 25},          {"fps", "60", 17},       {"fps", "0", 1000000},  {"fps", "frames", 1000000},
        {"fps", "5000", 1},         {"fps", "0.0005", 1000000}, {"fps", "1000", 1},  {"fps", "-3", 1000000},
        {"interval", "0.0004", 1},  {"interval", "0.065", 65}, {"interval", "-2", 1}, {"interval", "0.0125", 13},
        {"interval", "1e30", 2147483647},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.attribute) + " " + c.value);
        CUpdateTimer* t = timer("t", "0", c.attribute, c.value);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->interval(), c.milliseconds);
        CUpdateTimerGroup* group = shared->findUpdateTimerGroup(c.milliseconds);
        ASSERT_NE(group, nullptr);
        EXPECT_EQ(group->timerCount(), 1);
        EXPECT_DOUBLE_EQ(systemInterval(group), double(c.milliseconds) * 0.001);
        destroyTimers({"t"});
        EXPECT_EQ(shared->findUpdateTimerGroup(c.milliseconds), nullptr);
    }
}

TEST_F(UpdateTimers, WithoutARateATimerJoinsNoGroup)
{
    CUpdateTimer* t = timer("idle", "0", "fps", nullptr);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->interval(), -1);
    EXPECT_EQ(shared->childCount(), 0);
}

TEST_F(UpdateTimers, TimersOfOneMillisecondValueShareOneGroupAndSystemTimer)
{
    CUpdateTimer* a = timer("a", "0", "fps", "40");
    CUpdateTimer* b = timer("b", "0", "fps", "41");
    CUpdateTimer* c = timer("c", "0", "fps", "40.5");
    CUpdateTimer* d = timer("d", "0", "interval", "0.025");
    CUpdateTimerGroup* at25 = shared->findUpdateTimerGroup(25);
    CUpdateTimerGroup* at24 = shared->findUpdateTimerGroup(24);
    ASSERT_NE(at25, nullptr);
    ASSERT_NE(at24, nullptr);
    EXPECT_EQ(at25->timerCount(), 3);
    EXPECT_EQ(at24->timerCount(), 1);
    EXPECT_EQ(shared->childCount(), 2) << "one group per interval";
    EXPECT_EQ(at25->childCount(), 1) << "one system timer per group";

    // The rate it already has changes neither the group nor the place in it.
    ASSERT_EQ(takeMessage(a->setAttribute("fps", "40.2", true)), "");
    EXPECT_EQ(at25->timerAt(2), a);
    // A new rate moves it.
    ASSERT_EQ(takeMessage(a->setAttribute("fps", "41", true)), "");
    EXPECT_EQ(at25->timerCount(), 2);
    EXPECT_EQ(at24->timerCount(), 2);

    // The last timer of an interval takes the group and its system timer along.
    CObject::destroy(b);
    CObject::destroy(a);
    EXPECT_EQ(shared->findUpdateTimerGroup(24), nullptr);
    EXPECT_EQ(shared->childCount(), 1);
    CUpdateTimer* e = timer("e", "0", "fps", "41");
    ASSERT_NE(shared->findUpdateTimerGroup(24), nullptr);
    EXPECT_EQ(shared->findUpdateTimerGroup(24)->timerAt(0), e);
    (void)c;
    (void)d;
}

TEST_F(UpdateTimers, APassTicksAscendingOrderValuesThenJoiningOrder)
{
    timer("render", "1000");
    timer("caret", "0");
    timer("viz", "-1000");
    timer("blink", "0");
    EXPECT_EQ(deliver(25), "");
    EXPECT_EQ(ticks(), (Names{"viz", "caret", "blink", "render"}));

    // The group's system timer drives the same pass from the run loop.
    loop.advance(25 * kUpdateTimerTestMs);
    loop.pumpUntilIdle();
    EXPECT_EQ(ticks(), (Names{"viz", "caret", "blink", "render"}));
    loop.advance(24 * kUpdateTimerTestMs);
    loop.pumpUntilIdle();
    EXPECT_EQ(ticks(), Names{}) << "not before the interval";
}

TEST_F(UpdateTimers, TimersLeavingDuringAPassAreSkippedAndJoinersWaitForTheNext)
{
    struct Case
    {
        const char* name;
        // Run by "first"'s tick handler.
        std::function<void(UpdateTimers&)> action;
        Names firstPass;
        Names secondPass;
    };
    const Case cases[] = {
        {"a timer destroyed", [](UpdateTimers& t) { CObject::destroy(t.ui->findChild("second")); },
         {"first", "third"}, {"first", "third"}},
        {"a timer moved to another interval",
         [](UpdateTimers& t) {
             EXPECT_EQ(takeMessage(t.ui->findChild("second")->setAttribute("fps", "50", true)), "");
         },
         {"first", "third"}, {"first", "third"}},
        {"a timer joining in front",
         [](UpdateTimers& t) {
             if (!t.ui->findChild("early"))
                 t.timer("early", "-5000");
         },
         {"first", "second", "third"}, {"early", "first", "second", "third"}},
        {"the ticking timer destroyed", [](UpdateTimers& t) { CObject::destroy(t.ui->findChild("first")); },
         {"first", "second", "third"}, {"second", "third"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        timer("first", "-1");
        timer("second", "0");
        timer("third", "1");
        ear("first")->action = [&](CEventListener&, CVariantMap&) -> CErrorList* {
            c.action(*this);
            return nullptr;
        };
        EXPECT_EQ(deliver(25), "");
        EXPECT_EQ(ticks(), c.firstPass);
        EXPECT_EQ(deliver(25), "");
        EXPECT_EQ(ticks(), c.secondPass);
        destroyTimers({"early", "first", "second", "third"});
        EXPECT_EQ(shared->childCount(), 0);
    }
}

TEST_F(UpdateTimers, AFailingTickEndsThePass)
{
    timer("first", "-1");
    timer("second", "0");
    ear("first")->action = [](CEventListener& self, CVariantMap&) -> CErrorList* {
        return ZEK_ERROR_OBJECT(self.getFullName(), "@test_tick_fails Tick failed.");
    };
    const std::string error = deliver(25);
    EXPECT_EQ(error, "Tick failed.");
    EXPECT_EQ(ticks(), Names{"first"});
    CUpdateTimerGroup* group = shared->findUpdateTimerGroup(25);
    EXPECT_FALSE(group->isDelivering());
    EXPECT_EQ(group->timerCount(), 2);
}

// The group may end inside its own pass. ASan shows any touch of it afterwards.
TEST_F(UpdateTimers, AGroupEndingInItsOwnPassFinishesSafely)
{
    struct Case
    {
        const char* name;
        std::function<void(UpdateTimers&)> action; // run by "first"'s tick handler
        Names ticked;
        int groupsAfter; // of the shared data, when it is left
    };
    const Case cases[] = {
        {"its timers all destroyed",
         [](UpdateTimers& t) {
             for (const char* name : {"first", "second", "third"})
                 CObject::destroy(t.ui->findChild(name));
         },
         {"first"}, 1},
        {"its timers all moved away",
         [](UpdateTimers& t) {
             for (const char* name : {"first", "second", "third"})
                 EXPECT_EQ(takeMessage(t.ui->findChild(name)->setAttribute("fps", "10", true)), "");
         },
         {"first"}, 2},
        // Last: the fixture's shared data is gone afterwards.
        {"its shared data destroyed", [](UpdateTimers& t) { CObject::destroy(t.shared); }, {"first"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        timer("first", "-1");
        timer("second", "0");
        timer("third", "1");
        ear("first")->action = [&](CEventListener&, CVariantMap&) -> CErrorList* {
            c.action(*this);
            // A new timer of the interval gets a group of its own meanwhile.
            if (ui->findChild("window-shared-data"))
                timer("fourth", "0");
            return nullptr;
        };
        EXPECT_EQ(deliver(25), "");
        EXPECT_EQ(ticks(), c.ticked) << "the rest of the pass is skipped";
        if (!ui->findChild("window-shared-data")) {
            shared = nullptr;
        } else {
            CUpdateTimerGroup* group = shared->findUpdateTimerGroup(25);
            ASSERT_NE(group, nullptr);
            EXPECT_EQ(group->timerCount(), 1);
            EXPECT_EQ(shared->childCount(), c.groupsAfter) << "the old group went after its pass";
            EXPECT_EQ(deliver(25), "");
            EXPECT_EQ(ticks(), Names{"fourth"});
        }
        destroyTimers({"first", "second", "third", "fourth"});
    }
}

TEST_F(UpdateTimers, ANestedPassLeavesTheOuterPassConsistent)
{
    timer("first", "-1");
    timer("second", "0");
    timer("third", "1");
    // An event pump run from a tick handler may tick the same group again.
    int depth = 0;
    ear("first")->action = [&](CEventListener&, CVariantMap&) -> CErrorList* {
        if (depth++ > 0)
            return nullptr;
        EXPECT_EQ(deliver(25), "");
        CObject::destroy(ui->findChild("third"));
        return nullptr;
    };
    EXPECT_EQ(deliver(25), "");
    EXPECT_EQ(ticks(), (Names{"first", "first", "second", "third", "second"}));
    EXPECT_FALSE(shared->findUpdateTimerGroup(25)->isDelivering());
}
