// The visualisation exchange on the real audio interface, in process: its timer and
// rate attributes, the request rate on the run loop's manual clock, records released by
// their time stamps, the listeners' filters and inactivity, "stop-viz" and
// "clear-client", the export slot names, the registrations, and the whole path from the
// audio side's collector to a listener.

#include "../Window/UpdateTimerTestSupport.h"
#include "UIParamTestSupport.h"
#include "Audio/AudioVizCollectorFixture.h"

#include "Audio/CAudioEnv.h"
#include "Core/CMemoryReader.h"
#include "UI/Parameters/CVizExchange.h"
#include "UI/Window/CUpdateTimer.h"
#include "UI/Window/CWindowClassTable.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

constexpr uint64_t kMs = 1000000;
constexpr uint32_t kAll = 0xFFFFFFFFu;

// Writes down what it is told: "inactive", "<name> v<first value> g<group> e<element>
// s<slot>" per record (e-1 for all elements).
class CRecordingVizListener : public CVizDataListener
{
public:
    void onVizInactive() override { log.push_back("inactive"); }
    void onVizData(const CString& name, CAudioVizData& record) override
    {
        const auto* meter = dynamic_cast<const CAudioVizDataMeter*>(&record);
        log.push_back(utf8(name) + " v" + (meter ? std::to_string(int(meter->firstValue())) : "?") + " g" +
                      std::to_string(record.group()) + " e" + std::to_string(int32_t(record.element())) + " s" +
                      std::to_string(record.exportSlot()));
        if (action)
            action();
    }
    Strings take()
    {
        Strings out = log;
        log.clear();
        return out;
    }

    Strings log;
    std::function<void()> action;
};

// A meter as a list item of "viz-data" (type 0, body 40 bytes): element, group, spare
// word, time, export slot, the two values.
CBytes meterAt(double value, double time, uint32_t group = 0, uint32_t element = kAll, int32_t slot = -1)
{
    CBytes item;
    item.u32(0).u32(40).u32(element).u32(group).u32(0).f64(time).i32(slot).f64(value).f64(0.0);
    return item;
}

class VizExchange : public AudioInterfaceTest
{
protected:
    void SetUp() override
    {
        AudioInterfaceTest::SetUp();
        registerClassTableOnce(uiParamClassTable());
        registerClassTableOnce(windowClassTable());
        buildInstance();
        editor = addEditor("editor");
        ASSERT_NE(addTimerSharedData(editors->ui, documents), nullptr);
        exchange = makeExchange("viz-exchange", "40");
        ASSERT_NE(exchange, nullptr);
    }

    // The exchange as the markup makes it, beside the client.
    CVizExchange* makeExchange(const char* name, const char* fps, const char* timeout = "1.0")
    {
        return addChild<CVizExchange>(editor.holder, name, "ui:viz-exchange",
                                      {{"timer-tag", "ui:update-timer"}, {"fps", fps},
                                       {"inactive-timeout", timeout}, {"interface-client", "^client"}});
    }
    // One tick of the exchange after ms milliseconds of the UI clock, as its timer runs
    // it; the rate the request carried.
    double tickAfter(uint64_t ms)
    {
        loop.clock().advance(ms * kMs);
        EXPECT_EQ(takeMessage(exchange->onTimer()), "");
        return env->requestedVizRate;
    }
    // Runs a payload of "viz-data" through the exchange: its error's message, "" when none.
    std::string payload(const CBytes& bytes) { return run(bytes, false); }
    std::string slotNames(const CBytes& bytes) { return run(bytes, true); }
    std::string run(const CBytes& bytes, bool names)
    {
        CMemoryReader reader(bytes.bytes.data(), int32_t(bytes.bytes.size()));
        return takeMessage(names ? exchange->processExportSlotNames(reader) : exchange->processVizData(reader));
    }
    int commandCount(const char* name)
    {
        int count = 0;
        for (const std::string& command : baseConnector->names())
            count += command == name;
        return count;
    }

    CTestDocuments documents;
    Editor editor;
    CVizExchange* exchange = nullptr;
};

} // namespace

TEST_F(VizExchange, FpsMakesOneTimerThatTicksFirstAndSetsTheInactiveTicks)
{
    auto* timer = dynamic_cast<CUpdateTimer*>(exchange->timer());
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->order(), -1000);
    EXPECT_EQ(timer->interval(), 25);
    EXPECT_EQ(exchange->inactiveTicks(), 40);
    EXPECT_EQ(exchange->rateEstimate(), 40.0);
    EXPECT_EQ(editor.client->vizProcessor(), exchange);
    EXPECT_EQ(commandCount("request-export-slot-names"), 1);

    struct Case
    {
        const char* fps;
        const char* timeout;
        double expectedFps;
        int32_t inactiveTicks; // ceiling(timeout * fps), timeout below 0.01: 0.5
        int32_t interval;
    };
    const Case cases[] = {
        {"60", "1.0", 60.0, 60, 17}, {"0", "1.0", 1.0, 1, 1000}, {"abc", "1.0", 1.0, 1, 1000},
        {"40", "0", 40.0, 20, 25},   {"30", "0.11", 30.0, 4, 33},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fps) + " " + c.timeout);
        ASSERT_EQ(takeMessage(exchange->setAttribute("inactive-timeout", c.timeout, true)), "");
        ASSERT_EQ(takeMessage(exchange->setAttribute("fps", c.fps, true)), "");
        EXPECT_EQ(exchange->fps(), c.expectedFps);
        EXPECT_EQ(exchange->inactiveTicks(), c.inactiveTicks);
        EXPECT_EQ(exchange->timer(), timer) << "retuned, not made again";
        EXPECT_EQ(timer->interval(), c.interval);
    }
}

TEST_F(VizExchange, RequestsCarryTheRoundedRateTheEditorReallyTicksAt)
{
    // Reference values from the smoothing worked through by hand (in doubles): a steady
    // 25 ms stays at 40; 5 ms ticks settle at the ceiling 144 within 263 ticks; 5 s
    // ticks fall to the floor 1 within 40.
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(tickAfter(25), 40.0) << i;

    struct Case
    {
        const char* name;
        uint64_t ms;
        int ticks;
        double settled;
    };
    const Case cases[] = {{"fast", 5, 300, 144.0}, {"stalled", 5000, 60, 1.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CObject::destroy(exchange);
        exchange = makeExchange("viz-exchange", "40");
        double rate = 0.0;
        for (int i = 0; i < c.ticks; ++i)
            rate = tickAfter(c.ms);
        EXPECT_EQ(rate, c.settled);
        EXPECT_EQ(rate, double(int64_t(rate))) << "whole";
    }
}

TEST_F(VizExchange, RecordsAreReleasedWhenThePayloadTimeReachesTheirStamp)
{
    CRecordingVizListener listener;
    exchange->addVizListener(&listener, "meter", -1, -1, -1);
    EXPECT_EQ(payload(CBytes().f64(10.0).u32(3).str("meter").append(meterAt(1, 9.5)).append(meterAt(2, 10.5))
                          .append(meterAt(3, 10.5)).u32(0)),
              "");
    EXPECT_EQ(listener.take(), Strings{"meter v1 g0 e-1 s-1"});
    EXPECT_EQ(exchange->pendingCount(), 2);
    EXPECT_EQ(payload(CBytes().f64(10.4).u32(1).str("meter").append(meterAt(4, 10.45)).u32(0)), "");
    EXPECT_EQ(listener.take(), Strings{});
    // Due records first, by time stamp, each time in arrival order; then the new ones.
    EXPECT_EQ(payload(CBytes().f64(10.5).u32(1).str("meter").append(meterAt(5, 10.0)).u32(0)), "");
    EXPECT_EQ(listener.take(), (Strings{"meter v4 g0 e-1 s-1", "meter v2 g0 e-1 s-1", "meter v3 g0 e-1 s-1",
                                        "meter v5 g0 e-1 s-1"}));
    EXPECT_EQ(exchange->pendingCount(), 0);

    // A cut payload keeps what it read before the cut.
    const std::string error =
        payload(CBytes().f64(11.0).u32(2).str("meter").append(meterAt(6, 11.0)).append(meterAt(7, 12.0)));
    EXPECT_NE(error, "");
    EXPECT_EQ(listener.take(), Strings{"meter v6 g0 e-1 s-1"});
    exchange->removeVizListener(&listener, "meter");
}

// A record stamped with no number has no time to wait for: it is delivered at once and
// holds back none of the records stamped after their payload.
TEST_F(VizExchange, ARecordStampedNaNIsDueAtOnceAndStallsNothing)
{
    CRecordingVizListener listener;
    exchange->addVizListener(&listener, "meter", -1, -1, -1);
    EXPECT_EQ(payload(CBytes().f64(10.0).u32(2).str("meter").append(meterAt(1, std::nan(""))).append(meterAt(2, 10.5))
                          .u32(0)),
              "");
    EXPECT_EQ(listener.take(), Strings{"meter v1 g0 e-1 s-1"});
    EXPECT_EQ(exchange->pendingCount(), 1);
    EXPECT_EQ(payload(CBytes().f64(10.5).u32(1).str("meter").append(meterAt(3, 11.0)).u32(0)), "");
    EXPECT_EQ(listener.take(), Strings{"meter v2 g0 e-1 s-1"});
    EXPECT_EQ(payload(CBytes().f64(11.0).u32(0)), "");
    EXPECT_EQ(listener.take(), Strings{"meter v3 g0 e-1 s-1"});
    EXPECT_EQ(exchange->pendingCount(), 0);
    exchange->removeVizListener(&listener, "meter");
}

TEST_F(VizExchange, ListenersGetTheRecordsOfTheirSlotAndFilters)
{
    struct Case
    {
        const char* name;
        int32_t slot, filterB, filterA;   // the registration
        int32_t recordSlot;               // the record
        uint32_t group, element;
        bool delivered;
    };
    const Case cases[] = {
        {"own, any",                      -1, -1, -1, -1, 3, 7, true},
        {"own record, slot listener",     2, -1, -1, -1, 0, kAll, false},
        {"slot 2 record, own listener",   -1, -1, -1, 2, 0, kAll, false},
        {"slot 2, filter B ignored",      2, 5, -1, 2, 1, kAll, true},
        {"own, group matches B",          -1, 1, -1, -1, 1, kAll, true},
        {"own, group differs from B",     -1, 1, -1, -1, 2, kAll, false},
        {"element matches A",             -1, -1, 3, -1, 0, 3, true},
        {"element differs from A",        -1, -1, 3, -1, 0, 4, false},
        {"a record for every element",    -1, -1, 3, -1, 0, kAll, true},
        {"slot record, A still applies",  2, -1, 3, 2, 0, 4, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRecordingVizListener listener;
        exchange->addVizListener(&listener, "meter", c.slot, c.filterB, c.filterA);
        EXPECT_EQ(payload(CBytes().f64(1.0).u32(1).str("meter").append(meterAt(1, 0.0, c.group, c.element,
                                                                                    c.recordSlot)).u32(0)),
                  "");
        EXPECT_EQ(listener.take().size(), c.delivered ? 1u : 0u);
        exchange->removeVizListener(&listener, "meter");
    }
}

TEST_F(VizExchange, AListenerWhoseDataStopsIsToldOnce)
{
    CRecordingVizListener quiet;   // never gets data
    CRecordingVizListener fed;
    exchange->addVizListener(&quiet, "meter", -1, 0, -1);
    exchange->addVizListener(&fed, "meter", -1, 1, -1);
    auto feed = [&] {
        EXPECT_EQ(payload(CBytes().f64(1.0).u32(1).str("meter").append(meterAt(1, 0.0, 1)).u32(0)), "");
        EXPECT_EQ(fed.take().size(), 1u);
    };
    // (inactiveTicks + 1) ticks after the last delivery, exactly once.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        feed();
        for (int i = 1; i <= 40; ++i)
            tickAfter(25);
        EXPECT_EQ(fed.take(), Strings{});
        tickAfter(25);
        EXPECT_EQ(fed.take(), Strings{"inactive"});
        for (int i = 0; i < 100; ++i)
            tickAfter(25);
        EXPECT_EQ(fed.take(), Strings{});
    }
    EXPECT_EQ(quiet.take(), Strings{}) << "a new listener counts as told";

    // "stop-viz" pauses the counting, not the requests.
    feed();
    exchange->stopViz();
    const int before = commandCount("request-viz-data");
    for (int i = 0; i < 200; ++i)
        tickAfter(25);
    EXPECT_EQ(commandCount("request-viz-data"), before + 200);
    EXPECT_EQ(fed.take(), Strings{});
    exchange->startViz();
    for (int i = 0; i < 41; ++i)
        tickAfter(25);
    EXPECT_EQ(fed.take(), Strings{"inactive"});
    exchange->removeVizListener(&quiet, "meter");
    exchange->removeVizListener(&fed, "meter");
}

TEST_F(VizExchange, ClearClientDropsWaitingRecordsAndTellsEveryListener)
{
    CRecordingVizListener a;
    CRecordingVizListener b;
    exchange->addVizListener(&a, "meter", -1, -1, -1);
    exchange->addVizListener(&b, "scope", -1, -1, -1);
    EXPECT_EQ(payload(CBytes().f64(1.0).u32(2).str("meter").append(meterAt(1, 0.5)).append(meterAt(2, 5.0)).u32(0)),
              "");
    EXPECT_EQ(a.take().size(), 1u);
    EXPECT_EQ(exchange->pendingCount(), 1);
    exchange->clearClient();
    EXPECT_EQ(exchange->pendingCount(), 0);
    EXPECT_EQ(a.take(), Strings{"inactive"});
    EXPECT_EQ(b.take(), Strings{"inactive"});
    EXPECT_EQ(payload(CBytes().f64(9.0).u32(0)), "");
    EXPECT_EQ(a.take(), Strings{}) << "the dropped record never comes";
    exchange->removeVizListener(&a, "meter");
    exchange->removeVizListener(&b, "scope");
}

TEST_F(VizExchange, ExportSlotNamesReplaceTheOldOnesAndAreAnnounced)
{
    CEventListener* watcher = addChild<CEventListener>(editors->ui, "watcher", "test:listener", {});
    watcher->listenObject(exchange->getFullName(), "export-slot-names-changed", "on-event");
    auto names = [&] {
        std::string out;
        for (auto* node = exchange->slotNames().first(); node; node = exchange->slotNames().next(node))
            out += std::to_string(node->key) + "=" + utf8(node->value) + " ";
        return out;
    };
    EXPECT_EQ(slotNames(CBytes().u32(3).i32(3).str("3: Bass").i32(0).str("1: Keys").i32(3).str("3: Bass (Side)")), "");
    EXPECT_EQ(names(), "0=1: Keys 3=3: Bass (Side) ");
    EXPECT_EQ(watcher->calls, 1);
    EXPECT_EQ(slotNames(CBytes().u32(0)), "");
    EXPECT_EQ(names(), "");
    EXPECT_EQ(watcher->calls, 2);
    // Cut short: what was read stays, and nobody hears of it.
    EXPECT_NE(slotNames(CBytes().u32(2).i32(5).str("6: Pad").i32(6)), "");
    EXPECT_EQ(names(), "5=6: Pad ");
    EXPECT_EQ(watcher->calls, 2);
}

TEST_F(VizExchange, RegistrationsGoThroughTheClientAndAreWithdrawnAtTheEnd)
{
    CRecordingVizListener a;
    CRecordingVizListener b;
    exchange->addVizListener(&a, "meter", -1, -1, -1);
    exchange->addVizListener(&a, "meter", 3, 1, 1);
    exchange->addVizListener(&b, "meter", 2, -1, -1);
    exchange->addVizListener(&a, "scope", -1, -1, -1);
    EXPECT_EQ(commandCount("listen-viz"), 3);
    EXPECT_EQ(editor.client->vizListeners().count(), 3);
    ASSERT_NE(exchange->findListener(&a, "meter"), nullptr);
    EXPECT_EQ(exchange->findListener(&a, "meter")->slot, -1) << "the first registration stays";
    exchange->removeVizListener(&a, "meter");
    exchange->removeVizListener(&a, "meter");
    EXPECT_EQ(commandCount("unlisten-viz"), 1);
    EXPECT_EQ(exchange->findListener(&a, "meter"), nullptr);

    // A listener may leave from inside its callback; one removed meanwhile is not called.
    a.action = [&] { exchange->removeVizListener(&b, "scope"); };
    b.action = [&] { exchange->removeVizListener(&a, "scope"); };
    exchange->addVizListener(&b, "scope", -1, -1, -1);
    EXPECT_EQ(payload(CBytes().f64(1.0).u32(1).str("scope").append(meterAt(1, 0.0)).u32(0)), "");
    EXPECT_EQ(a.take().size() + b.take().size(), 1u);

    CObject::destroy(exchange);
    exchange = nullptr;
    EXPECT_EQ(editor.client->vizListeners().count(), 0);
    EXPECT_EQ(editor.client->vizProcessor(), nullptr);
}

TEST_F(VizExchange, WithoutItsClientTheExchangeFailsItsInit)
{
    std::string error;
    CVizExchange* lost = tryAddChild<CVizExchange>(editor.holder, "lost", "ui:viz-exchange",
                                                   {{"fps", "40"}, {"interface-client", "^nobody"}}, error);
    (void)lost;
    EXPECT_EQ(error, "Interface client '^nobody' not found.");
}

// The path as it runs: the exchange's update timer ticks on the run loop, its request
// reaches the base, the collector's records come back in "viz-data" through the client
// connector's timer, and the listener gets what the audio side submitted.
TEST_F(VizExchange, RecordsTravelFromTheCollectorToTheListener)
{
    CRecordingVizListener listener;
    exchange->addVizListener(&listener, "meter", -1, -1, -1);
    startCollectorBlock(*env, *viz);
    CAudioVizCollector::CListener* meters = viz->findOrAddLocalListener("meter");
    ASSERT_EQ(meters->totalCount, 1);

    env->lock.lock();
    env->vizStamp = 1.0;
    env->lock.unlock();
    auto submit = [&](double value, double time, uint32_t group) {
        auto* record = new CAudioVizDataMeter();
        record->setValues(value, 0.0);
        record->setTime(time);
        record->setGroup(group);
        viz->submitVizData(meters, record);
    };
    submit(1, 0.5, 0);
    submit(2, 2.0, 1);
    submit(3, 1.0, 1);
    for (int i = 0; i < 3; ++i)
        tick();
    EXPECT_EQ(listener.take(), (Strings{"meter v1 g0 e-1 s-1", "meter v3 g1 e-1 s-1"}));
    EXPECT_EQ(exchange->pendingCount(), 1);
    EXPECT_GE(commandCount("request-viz-data"), 2);

    env->lock.lock();
    env->vizStamp = 2.0;
    env->lock.unlock();
    for (int i = 0; i < 3; ++i)
        tick();
    EXPECT_EQ(listener.take(), Strings{"meter v2 g1 e-1 s-1"});
    exchange->removeVizListener(&listener, "meter");
}
