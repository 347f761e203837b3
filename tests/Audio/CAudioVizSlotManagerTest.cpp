// The export slots: the table's names and change count on their own, then instances
// driven block by block as their wrappers' audio threads and their editors would drive
// them (ownership, retries, reading, expiry, names), and threads doing all of it at once.

#include "Audio/CAudioVizSlotManager.h"

#include "AudioVizCollectorFixture.h"

#include "Core/CMemoryReader.h"
#include "Core/CStreamTestHelpers.h"
#include "Core/CUpdateListener.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

class AudioVizSlots : public AudioVizCollectorTest
{
};

class AudioVizCollectorThreads : public AudioVizCollectorTest
{
};

using Names = std::vector<std::pair<uint32_t, std::string>>;

// An "export-slot-names" body read back: (slot, name) per named slot.
Names readNames(const Bytes& body)
{
    CMemoryReader reader(body.data(), int32_t(body.size()));
    Names out;
    uint32_t count = 0;
    EXPECT_EQ(takeMessage(reader.read(&count, 4)), "");
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t slot = 0;
        CString name;
        EXPECT_EQ(takeMessage(reader.read(&slot, 4)), "");
        EXPECT_EQ(takeMessage(reader.readString(name)), "");
        out.emplace_back(slot, utf8(name));
    }
    return out;
}

Names tableNames(CAudioVizSlotManager& table)
{
    CWriteSeqBuffer out;
    EXPECT_EQ(takeMessage(table.writeNames(out)), "");
    return readNames(written(out));
}

CMap<int32_t, CString>& assign(CMap<int32_t, CString>& names, std::initializer_list<std::pair<int32_t, const char*>> entries)
{
    names.clear();
    for (const auto& [slot, name] : entries)
        names.findOrInsert(slot)->value = name;
    return names;
}

// Counts the collector's notifications of changed slot names.
class CNamesNotified : public CUpdateListener
{
public:
    explicit CNamesNotified(CAudioVizCollector* collector) { setNotifier(collector, 0); }
    ~CNamesNotified() override { setNotifier(nullptr); }
    void update(const CUpdateRecord*) override { ++count; }
    std::atomic<int> count{0};
};

} // namespace

// ---- the table alone ------------------------------------------------------------------------

// The count moves when a slot's shown name (its first entry) changes or its list becomes
// empty or not empty, and never for anything else.
TEST(AudioVizSlotManager, NamesAndTheChangeCount)
{
    CAudioVizSlotManager table;
    CMap<int32_t, CString> names;
    struct Step
    {
        const char* name;
        int32_t instance;
        std::initializer_list<std::pair<int32_t, const char*>> published;
        bool moves;
        Names shown;
    };
    const Step steps[] = {
        {"first name of a slot",        1, {{4, "a"}},            true,  {{4, "a"}}},
        {"second publisher",            2, {{4, "b"}},            false, {{4, "a"}}},
        {"second publisher renames",    2, {{4, "b2"}},           false, {{4, "a"}}},
        {"first publisher renames",     1, {{4, "a2"}},           true,  {{4, "a2"}}},
        {"the same again",              1, {{4, "a2"}},           false, {{4, "a2"}}},
        {"first publisher moves away",  1, {{9, "a"}},            true,  {{4, "b2"}, {9, "a"}}},
        {"slot outside the table",      1, {{9, "a"}, {48, "x"}, {-1, "y"}}, false, {{4, "b2"}, {9, "a"}}},
        {"last publisher leaves",       2, {},                    true,  {{9, "a"}}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const uint32_t before = table.changeCount();
        table.updateNames(assign(names, step.published), step.instance);
        EXPECT_EQ(table.changeCount() != before, step.moves);
        EXPECT_EQ(tableNames(table), step.shown);
    }
}

TEST(AudioVizSlotManager, ReleaseByTheOwnerAlwaysMovesTheCount)
{
    CAudioVizSlotManager table;
    struct Case
    {
        const char* name;
        int32_t index;
        int32_t releasedBy;
        bool moves;
        int32_t ownerAfter;
    };
    const Case cases[] = {
        {"another instance",   3, 2, false, 1},
        {"the owner",          3, 1, true, CAudioVizSlot::kNoOwner},
        {"a free slot",        3, 1, false, CAudioVizSlot::kNoOwner},
        {"an index too large", 48, 1, false, CAudioVizSlot::kNoOwner},
    };
    ASSERT_NE(table.acquireSlot(3, 1), nullptr);
    EXPECT_EQ(table.acquireSlot(3, 1), nullptr) << "an owned slot is owned, also for its owner";
    EXPECT_EQ(table.acquireSlot(48, 1), nullptr);
    EXPECT_EQ(table.acquireSlot(-1, 1), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t before = table.changeCount();
        table.releaseSlot(c.index, c.releasedBy);
        EXPECT_EQ(table.changeCount() != before, c.moves);
        EXPECT_EQ(table.slot(3)->owner(), c.ownerAfter);
    }
    EXPECT_EQ(table.slot(48), nullptr);
}

TEST(AudioVizSlotManager, PendingListenersSumPerName)
{
    CAudioVizSlotManager table;
    table.addPendingListener(5, "scope");
    table.addPendingListener(5, "meter");
    table.removePendingListener(5, "scope");
    table.addPendingListener(5, "meter");
    table.addPendingListener(50, "meter");
    CAudioVizSlot::CListenerCounts* taken = table.slot(5)->takePendingListeners();
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(taken->names.count(), 1);
    ASSERT_NE(taken->names.find("meter"), nullptr);
    EXPECT_EQ(taken->names.find("meter")->value, 2);
    delete taken;
    EXPECT_EQ(table.slot(5)->takePendingListeners(), nullptr);
}

// ---- instances block by block ---------------------------------------------------------------

// The first instance to acquire a slot owns it. When the owner lets go, the name goes
// first (on the thread that changed the parameter) and the slot at the owner's next
// block; the waiting instance tries when the first moves the count, fails, and still
// gets the slot at its first block after the release.
TEST_F(AudioVizSlots, SecondInstanceGetsTheSlotAtItsFirstBlockAfterTheRelease)
{
    CVizInstance a(true);
    CVizInstance b(true);
    const CSlotParams pa = slotParams(a, "A");
    const CSlotParams pb = slotParams(b, "B");
    exportTo(pa, 0, 11);
    exportTo(pb, 0, 11);
    CAudioVizSlotManager& table = *a.viz->slotManager();
    EXPECT_EQ(b.viz->slotManager(), &table);
    EXPECT_NE(a.viz->instanceId(), b.viz->instanceId());

    a.block();
    b.block();
    EXPECT_TRUE(a.viz->holdsGroupSlot(0));
    EXPECT_FALSE(b.viz->holdsGroupSlot(0));
    EXPECT_EQ(b.viz->groupSlotNumber(0), 10) << "the wanted slot is kept";
    EXPECT_EQ(table.slot(10)->owner(), a.viz->instanceId());
    b.block();
    EXPECT_FALSE(b.viz->holdsGroupSlot(0));

    exportTo(pa, 0, 0);  // A's name goes now, its slot at its next block
    EXPECT_EQ(readNames(a.slotNames()), (Names{{10, "11: B (G1)`opt1=0`opt2=0"}}));
    b.block();
    EXPECT_FALSE(b.viz->holdsGroupSlot(0)) << "A still owns the slot";
    b.block();
    EXPECT_FALSE(b.viz->holdsGroupSlot(0));
    a.block();
    EXPECT_FALSE(a.viz->holdsGroupSlot(0));
    EXPECT_EQ(a.viz->groupSlotNumber(0), CAudioVizCollector::kNoSlot);
    b.block();
    EXPECT_TRUE(b.viz->holdsGroupSlot(0));
    EXPECT_EQ(table.slot(10)->owner(), b.viz->instanceId());
}

// Export-slot values address slots 0 to 47 (value n: slot n - 1); anything else is none.
TEST_F(AudioVizSlots, OnlyValuesOneTo48AddressASlot)
{
    CVizInstance a(true);
    const CSlotParams pa = slotParams(a, "A");
    struct Case
    {
        const char* name;
        int32_t group;
        double value;
        int32_t slot;
    };
    const Case cases[] = {
        {"none",        0, 0,    CAudioVizCollector::kNoSlot},
        {"first slot",  1, 1,    0},
        {"last slot",   2, 48,   47},
        {"rounded",     3, 2.5,  2},
        {"beyond",      4, 49,   CAudioVizCollector::kNoSlot},
        {"negative",    5, -3,   CAudioVizCollector::kNoSlot},
    };
    for (const Case& c : cases)
        exportTo(pa, c.group, c.value);
    a.block();
    Names expected;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(a.viz->groupSlotNumber(c.group), c.slot);
        EXPECT_EQ(a.viz->holdsGroupSlot(c.group), c.slot != CAudioVizCollector::kNoSlot);
        if (c.slot != CAudioVizCollector::kNoSlot)
            expected.emplace_back(uint32_t(c.slot), std::to_string(c.slot + 1) + ": A (G" + std::to_string(c.group + 1) +
                                                        ")`opt1=0`opt2=0");
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(readNames(a.slotNames()), expected);

    // A listener on a slot outside the table is ignored: no owner would ever take it.
    a.viz->addSlotListener(48, "meter");
    a.viz->addSlotListener(-2, "meter");
    EXPECT_EQ(a.reply(), CBytes().f64(0.0).u32(0).bytes);
}

TEST_F(AudioVizSlots, NamesCarryTheGroupAndOptions)
{
    struct Case
    {
        const char* name;
        const char* instanceName;
        const char* hostTrackName;
        const char* published;
    };
    const Case cases[] = {
        {"instance name",            "Lead `A`", "Track `1`", "13: Lead `A` (G3)`opt1=4`opt2=-2"},
        {"track name, quotes swapped", "",       "Track `1`", "13: Track '1' (G3)`opt1=4`opt2=-2"},
        {"neither",                  "",         "",          "13:  (G3)`opt1=4`opt2=-2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVizInstance a(true);
        const CSlotParams pa = slotParams(a, c.instanceName, c.hostTrackName);
        exportTo(pa, 2, 13);
        pa.option1->setValue(2, nullptr, nullptr, 4.4);
        pa.option2->setValue(2, nullptr, nullptr, -1.5);
        EXPECT_EQ(readNames(a.slotNames()), (Names{{12, c.published}}));
    }
}

// Several publishers of one slot: the first is shown until it leaves; every instance's
// next reply tells its clients that the names changed.
TEST_F(AudioVizSlots, NamesShowTheFirstPublisherThenTheNext)
{
    auto a = std::make_unique<CVizInstance>(true);
    CVizInstance b(true);
    const CSlotParams pa = slotParams(*a, "A");
    const CSlotParams pb = slotParams(b, "B");
    exportTo(pa, 0, 6);
    exportTo(pb, 1, 6);
    CNamesNotified notified(b.viz);
    b.reply();
    EXPECT_EQ(notified.count.load(), 1) << "the first reply always sends the names";
    b.reply();
    EXPECT_EQ(notified.count.load(), 1);
    EXPECT_EQ(readNames(b.slotNames()), (Names{{5, "6: A (G1)`opt1=0`opt2=0"}}));

    a->block();
    a.reset();
    EXPECT_EQ(readNames(b.slotNames()), (Names{{5, "6: B (G2)`opt1=0`opt2=0"}}));
    b.reply();
    EXPECT_EQ(notified.count.load(), 2);
}

// A failed write of the names comes back through the table and the collector.
TEST_F(AudioVizSlots, FailedNamesReplyNamesBothLevels)
{
    CVizInstance a(true);
    const CSlotParams pa = slotParams(a, "A");
    exportTo(pa, 0, 3);
    for (int failAt : {0, 1, 2}) {
        SCOPED_TRACE(failAt);
        CRecordingOutput out;
        out.failAt = failAt;
        const std::string text = utf8(CErrorList::takeText(a.viz->writeExportSlotNames(out)));
        EXPECT_EQ(text.rfind("Write refused.\n", 0), 0u) << text;
        EXPECT_NE(text.find("CAudioVizSlotManager.cpp"), std::string::npos) << text;
        EXPECT_NE(text.find("CAudioVizCollector.cpp"), std::string::npos) << text;
    }
}

// A name published for a slot the instance never held goes with the instance.
TEST_F(AudioVizSlots, UninitWithdrawsNamesOfSlotsNeverHeld)
{
    CVizInstance a(true);
    const CSlotParams pa = slotParams(a, "A");
    exportTo(pa, 0, 8);
    a.block();
    {
        CVizInstance b(true);
        const CSlotParams pb = slotParams(b, "B");
        exportTo(pb, 0, 8);
        exportTo(pb, 1, 9);
        b.block();
        EXPECT_FALSE(b.viz->holdsGroupSlot(0));
        EXPECT_TRUE(b.viz->holdsGroupSlot(1));
        EXPECT_EQ(readNames(a.slotNames()),
                  (Names{{7, "8: A (G1)`opt1=0`opt2=0"}, {8, "9: B (G2)`opt1=0`opt2=0"}}));
    }
    exportTo(pa, 0, 0);
    EXPECT_EQ(readNames(a.slotNames()), Names{});
    EXPECT_EQ(a.viz->slotManager()->slot(8)->owner(), CAudioVizSlot::kNoOwner);
}

TEST_F(AudioVizSlots, ValueZeroReleasesTheSlotAndItsName)
{
    CVizInstance a(true);
    CVizInstance b(true);
    const CSlotParams pa = exportGroup0(a, 14);
    CAudioVizCollector::CListener* meters = remoteListener(a, b, 14, "meter");
    EXPECT_EQ(meters->groupCounts[0], 1);
    a.viz->submitVizData(meters, new CCountedRecord(0));
    EXPECT_EQ(a.viz->slotManager()->slot(14)->queuedCount("meter"), 1);

    exportTo(pa, 0, 0);
    EXPECT_EQ(readNames(a.slotNames()), Names{});
    a.block();
    EXPECT_EQ(a.viz->slotManager()->slot(14)->owner(), CAudioVizSlot::kNoOwner);
    EXPECT_EQ(gCountedRecords.load(), 0) << "the slot's entries go with it";
    EXPECT_EQ(meters->totalCount, 0) << "the remote listener no longer counts";
}

// One expected reader: the entry goes at its read. Two: the first reader marks it, the
// second takes it. Nobody gets an entry twice.
TEST_F(AudioVizSlots, EntriesLeaveWhenTheirExpectedReadersHaveReadThem)
{
    CVizInstance a(true);
    CVizInstance b(true);
    CVizInstance c(true);
    CAudioParam* enable = enableParam(a, "scope");
    exportGroup0(a, 20);
    CAudioVizSlot& slot = *a.viz->slotManager()->slot(20);

    const Bytes nothing = CBytes().f64(0.0).u32(0).bytes;
    auto oneRecord = [](double value) {
        CBytes expected;
        expected.f64(0.0).u32(1).str("scope").append(meterItem(value, 0.0, 0, 0.0, 20)).u32(0);
        return expected.bytes;
    };

    // One reader.
    CAudioVizCollector::CListener* scope = remoteListener(a, b, 20, "scope");
    EXPECT_EQ(scope->groupCounts[0], 1);
    EXPECT_EQ(valueOf(enable), 1.0);
    CAudioVizDataMeter* first = meter(1.0, 0.0, 0);
    first->setTime(3.0);
    a.viz->submitVizData(scope, first);
    EXPECT_EQ(a.reply(), nothing) << "no local listener";
    EXPECT_EQ(b.reply(), oneRecord(1.0)) << "time 0, slot 20";
    EXPECT_EQ(slot.queuedCount("scope"), 0);

    // Two readers.
    remoteListener(a, c, 20, "scope");
    EXPECT_EQ(scope->groupCounts[0], 2);
    a.viz->submitVizData(scope, meter(2.0, 0.0, 0));
    EXPECT_EQ(b.reply(), oneRecord(2.0));
    EXPECT_EQ(slot.queuedCount("scope"), 1);
    EXPECT_EQ(b.reply(), nothing) << "read once only";
    EXPECT_EQ(c.reply(), oneRecord(2.0));
    EXPECT_EQ(slot.queuedCount("scope"), 0);
    EXPECT_EQ(c.reply(), nothing);

    // Both go: the source is off and nothing waits in the slot.
    b.unlistenSlot(20, "scope");
    c.unlistenSlot(20, "scope");
    a.block();
    EXPECT_EQ(scope->totalCount, 0);
    EXPECT_EQ(valueOf(enable), 0.0);
}

// With a local listener as well, the slot gets a copy and the instance keeps its own.
TEST_F(AudioVizSlots, LocalAndRemoteListenersEachGetTheRecord)
{
    CVizInstance a(true);
    CVizInstance b(true);
    const CSlotParams pa = slotParams(a, "A");
    exportTo(pa, 3, 31);
    a.listen("meter");
    b.listenSlot(30, "meter");
    b.reply();
    a.block();
    CAudioVizCollector::CListener* meters = a.viz->findOrAddLocalListener("meter");
    EXPECT_EQ(meters->totalCount, 2);
    EXPECT_EQ(meters->exportedCount, 1);
    EXPECT_EQ(meters->groupCounts[3], 1);

    CAudioVizDataMeter* record = meter(0.75, 0.5, 3);
    record->setTime(9.0);
    a.viz->submitVizData(meters, record);
    CBytes local;
    local.f64(0.0).u32(1).str("meter").append(meterItem(0.75, 0.5, 3, 9.0, -1)).u32(0);
    CBytes remote;
    remote.f64(0.0).u32(1).str("meter").append(meterItem(0.75, 0.5, 3, 0.0, 30)).u32(0);
    EXPECT_EQ(a.reply(), local.bytes);
    EXPECT_EQ(b.reply(), remote.bytes);

    // A record of another group goes to local listeners only.
    a.viz->submitVizData(meters, meter(0.1, 0.0, 2));
    EXPECT_EQ(a.viz->slotManager()->slot(30)->queuedCount("meter"), 0);
    EXPECT_EQ(b.reply(), CBytes().f64(0.0).u32(0).bytes);
}

TEST_F(AudioVizSlots, UnreadEntriesExpireAfterThreeQuartersOfASecond)
{
    CVizInstance a(true);
    CVizInstance b(true);
    exportGroup0(a, 25, 1.0);
    CAudioVizCollector::CListener* meters = remoteListener(a, b, 25, "meter");
    a.viz->submitVizData(meters, new CCountedRecord(0));
    CAudioVizSlot& slot = *a.viz->slotManager()->slot(25);

    struct Step
    {
        const char* name;
        double time;
        int queued;
    };
    const Step steps[] = {
        {"just pushed",     1.0,  1},
        {"0.75 s later",    1.75, 1},
        {"a little later",  1.76, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        a.block(step.time);
        EXPECT_EQ(slot.queuedCount("meter"), step.queued);
    }
    EXPECT_EQ(gCountedRecords.load(), 0);
    EXPECT_EQ(b.reply(), CBytes().f64(0.0).u32(0).bytes);
}

// Stopping drops what the instance's slots hold; the remote listeners stay.
TEST_F(AudioVizSlots, ResetDropsTheSlotsEntries)
{
    CVizInstance a(true);
    CVizInstance b(true);
    exportGroup0(a, 35);
    CAudioVizCollector::CListener* meters = remoteListener(a, b, 35, "meter");
    a.viz->submitVizData(meters, new CCountedRecord(0));
    a.viz->reset();
    EXPECT_EQ(gCountedRecords.load(), 0);
    EXPECT_EQ(meters->exportedCount, 1);
    a.viz->submitVizData(meters, new CCountedRecord(0));
    EXPECT_EQ(gCountedRecords.load(), 1);
    b.reply();
    EXPECT_EQ(gCountedRecords.load(), 0);
}

// ---- threads ---------------------------------------------------------------------------------

// A's audio thread runs blocks and submits records for a local and a remote listener
// while its editor listens, unlistens and asks for replies, B's editor listens to A's
// slot and reads it, B's audio thread keeps trying for the same slot, and a third thread
// moves A's export slot and renames A. In the end every record is released.
TEST_F(AudioVizCollectorThreads, AudioThreadsAndEditorsAtOnce)
{
    CVizInstance a(true);
    CVizInstance b(true);
    const CSlotParams pa = slotParams(a, "A");
    const CSlotParams pb = slotParams(b, "B");
    enableParam(a, "meter");
    enableParam(a, "scope");
    exportTo(pa, 0, 41);
    exportTo(pb, 0, 41);
    a.block();
    CAudioVizCollector::CListener* meters = a.viz->findOrAddLocalListener("meter");
    CAudioVizCollector::CListener* scopes = a.viz->findOrAddLocalListener("scope");

    constexpr int kBlocks = 3000;
    std::atomic<bool> done{false};
    std::thread audioA([&] {
        for (int i = 0; i < kBlocks; ++i) {
            a.block(i * 0.01);
            a.viz->submitVizData(meters, new CCountedRecord(0));
            a.viz->submitVizData(scopes, new CCountedRecord(0));
            if (i % 500 == 499)
                a.viz->reset();
        }
        done = true;
    });
    std::thread audioB([&] {
        for (int i = 0; !done; ++i)
            b.block(i * 0.01);
    });
    std::thread editorA([&] {
        for (int i = 0; !done; ++i) {
            if (i % 2 == 0)
                a.listen("meter");
            else
                a.unlisten("meter");
            a.reply();
            a.slotNames();
        }
    });
    std::thread editorB([&] {
        for (int i = 0; !done; ++i) {
            if (i % 2 == 0)
                b.listenSlot(40, "scope");
            else
                b.unlistenSlot(40, "scope");
            b.reply();
        }
    });
    std::thread host([&] {
        for (int i = 0; !done; ++i) {
            exportTo(pa, 0, i % 3 == 0 ? 0 : 41);
            setText(pa.instanceName, i % 2 == 0 ? "A" : "A2");
            std::this_thread::yield();
        }
    });
    for (std::thread* t : {&audioA, &audioB, &editorA, &editorB, &host})
        t->join();

    a.viz->reset();
    b.viz->reset();
    a.reply();
    b.reply();
    EXPECT_EQ(gCountedRecords.load(), 0);
}
