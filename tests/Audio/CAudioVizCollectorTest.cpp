// The visualisation collector of one instance: its initialisation, listeners and their
// "-enable" parameters, queued records and the "viz-data" reply; the audio thread's
// side allocates nothing from the system after warm-up.

#include "Audio/CAudioVizCollector.h"

#include "AudioVizCollectorFixture.h"

#include "Core/CErrorList.h"
#include "Core/CStreamTestHelpers.h"
#include "Core/CUpdateListener.h"
#include "support/SystemAllocations.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

// Each test drives one collector from both sides: it queues listener requests, lets a block apply
// them, submits records and compares the reply byte for byte with one written by hand. The order
// matters, because a listener's total changes only when requests are processed, and a record
// submitted while that total is 0 is not kept. The listener pointer ties the steps together, being
// the key for requests and records alike. Lifetime is checked through the global count of live
// records, which has to be back at 0 once records are sent, dropped or destroyed with their
// instance.
class AudioVizCollector : public AudioVizCollectorTest
{
};

} // namespace

// Each row builds a fresh tree with both collaborators in place and varies only what the new
// collector is told about them, so a failure comes from the collector's own initialisation.
TEST_F(AudioVizCollector, InitNeedsTheDefinitionAndBothCollaborators)
{
    struct Case
    {
        const char* name;
        bool removeDefinition;
        const char* env;             // null: no attribute
        const char* paramCollector;  // null: no attribute
        const char* message;         // how line 0 starts
    };
    const Case cases[] = {
        {"all there",           false, "env", "param-collector", ""},
        {"no definition",       true,  "env", "param-collector", "Unable to find object 'shared::audio.param-enable-viz'"},
        {"no environment",      false, nullptr, "param-collector", "Object name attribute 'env' cannot be empty at viz"},
        {"environment missing", false, "nowhere", "param-collector", "Name attribute 'env' refers to a non-existent object 'nowhere'"},
        {"no collector",        false, "env", nullptr, "Object name attribute 'param-collector' cannot be empty"},
        {"collector of a wrong type", false, "env", "env", "Name attribute 'param-collector' refers to object 'env' ('env') of incompatible type"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Looked up again in each pass, since the "no definition" row destroys this object and
        // puts another in its place.
        CObject* definition = CObject::sharedObject()->findObject("audio.param-enable-viz");
        ASSERT_NE(definition, nullptr);
        if (c.removeDefinition)
            CObject::destroy(definition);

        CObject* root = CObject::create();
        root->initAsRoot(nullptr);
        CAudioEnv* env = nullptr;
        CAudioParamCollector* params = nullptr;
        CVariantMap early;
        early.get("env")->value.setFromString("env");
        // The environment comes first because the parameter collector's own "env" attribute names
        // it.
        ASSERT_EQ(takeMessage(root->createChild(env, "audio:audio-env", "env", false, nullptr, nullptr)), "");
        ASSERT_EQ(takeMessage(root->createChild(params, "audio:param-collector", "param-collector", false, nullptr, &early)),
                  "");
        CVariantMap attributes;
        if (c.env)
            attributes.get("env")->value.setFromString(c.env);
        if (c.paramCollector)
            attributes.get("param-collector")->value.setFromString(c.paramCollector);
        CAudioVizCollector* viz = nullptr;
        CErrorList* error = root->createChild(viz, "audio:viz-collector", "viz", false, nullptr, &attributes);
        // The text is copied into a string before the error is released. A row that succeeds goes
        // through the same calls and gives an empty text.
        const std::string text = utf8(CErrorList::toString(error));
        CErrorList::release(error);
        // An empty message marks the row that has to succeed. It needs its own branch: every text
        // starts with an empty string, so the prefix check below would accept any error.
        if (*c.message == 0) {
            EXPECT_EQ(text, "");
            EXPECT_EQ(viz->env(), env);
            EXPECT_EQ(viz->slotManager(), nullptr);
        } else {
            // Searching backwards from position 0 can match only at the very start, so the message
            // has to open the first line.
            EXPECT_EQ(text.rfind(c.message, 0), 0u) << text;
            EXPECT_NE(text.find("CAudioVizCollector.cpp"), std::string::npos) << text;
        }
        CObject::destroy(root);

        // The shared tree outlives this pass. Without a replacement the lookup at the top of the
        // next row would find nothing and end the test.
        if (c.removeDefinition) {
            CObject* audio = CObject::sharedObject()->findObject("audio");
            ASSERT_EQ(takeMessage(audio->createChild(definition, "test:object", "param-enable-viz", false, nullptr, nullptr)),
                      "");
        }
    }
}

// Two editors of one name: the source is switched on with the first and off only after
// both have gone, each time once, by the collector.
TEST_F(AudioVizCollector, EnableFollowsTheFirstAndTheLastListener)
{
    // The false argument gives an instance without export slots.
    CVizInstance instance(false);
    CAudioParam* enable = enableParam(instance, "meter");
    CChangeRecorder recorder(instance.params, enable);

    struct Step
    {
        const char* name;
        int delta;
        double enabled;
        int total;
    };
    // The total runs 1, 2, 1, 0, 0. The last row shows that it stops at 0: if it went to -1, the
    // next editor to listen would only bring it back to 0 and the source would stay off.
    const Step steps[] = {
        {"first editor listens",  +1, 1.0, 1},
        {"second editor listens", +1, 1.0, 2},
        {"first editor leaves",   -1, 1.0, 1},
        {"second editor leaves",  -1, 0.0, 0},
        {"a leave too many",      -1, 0.0, 0},
    };
    CAudioVizCollector::CListener* listener = instance.viz->findOrAddLocalListener("meter");
    EXPECT_EQ(listener->owner, instance.viz);
    EXPECT_EQ(utf8(*listener->name), "meter");
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.delta > 0)
            instance.viz->queueAddListener(listener);
        else
            instance.viz->queueRemoveListener(listener);
        // Each step gets a block of its own, as requests queued between two blocks are merged into
        // one change per listener.
        instance.block();
        EXPECT_EQ(valueOf(enable), step.enabled);
        EXPECT_EQ(listener->totalCount, step.total);
    }
    // Five steps leave two changes: one as the total goes from 0 to 1, one as it goes from 1 to 0.
    // Steps that keep the source in its state write nothing.
    EXPECT_EQ(recorder.changes(), (std::vector<std::string>{"g0 [0+1] 1", "g0 [0+1] 0"}));
    const std::vector<void*> senders = recorder.senders();
    ASSERT_EQ(senders.size(), 2u);
    EXPECT_EQ(senders[0], instance.viz);
    EXPECT_EQ(senders[1], instance.viz);
    // The listener stays registered after its total has fallen to 0, so the same name gives the
    // same pointer again.
    EXPECT_EQ(instance.viz->findOrAddLocalListener("meter"), listener);
}

TEST_F(AudioVizCollector, ListenAndUnlistenBeforeABlockCancel)
{
    CVizInstance instance(false);
    CAudioParam* enable = enableParam(instance, "meter");
    CChangeRecorder recorder(instance.params, enable);
    instance.listen("meter");
    instance.unlisten("meter");
    instance.listen("scope");

    // Starts as true so that the check for false below proves the call wrote it.
    bool slotsDirty = true;
    // The environment's lock is held only while the pending requests are taken; they are processed
    // after it is released.
    instance.env->lock.lock();
    CAudioVizCollector::CListenerChanges* changes = instance.viz->takeListenerChanges(slotsDirty);
    instance.env->lock.unlock();
    ASSERT_NE(changes, nullptr);
    // One entry for each listener, in the order they were first asked for. The meter's +1 and -1
    // add up to 0, yet its entry stays in the list.
    ASSERT_EQ(changes->entries.count(), 2);
    EXPECT_EQ(utf8(*changes->entries[0].listener->name), "meter");
    EXPECT_EQ(changes->entries[0].delta, 0);
    EXPECT_EQ(changes->entries[1].delta, 1);
    EXPECT_FALSE(slotsDirty) << "without export slots there is no slot work";
    instance.viz->processRequests(changes, slotsDirty);
    // The caller owns the changes it took and deletes them after processing.
    delete changes;

    EXPECT_TRUE(recorder.changes().empty());
    EXPECT_EQ(valueOf(enable), 0.0);
    EXPECT_EQ(instance.viz->findOrAddLocalListener("meter")->totalCount, 0);
    EXPECT_EQ(instance.viz->findOrAddLocalListener("scope")->totalCount, 1);
    // Nothing pending is left behind.
    instance.env->lock.lock();
    // With no requests pending the result is null rather than an empty list.
    EXPECT_EQ(instance.viz->takeListenerChanges(slotsDirty), nullptr);
    instance.env->lock.unlock();
}

// An "-enable" parameter that does not exist yet is made, and a definitionless one
// stays without values: the collector changes only what a definition laid out.
TEST_F(AudioVizCollector, EnableParameterIsFoundByItsFullName)
{
    CVizInstance instance(false);
    // The dot is part of the listener's name, so the parameter looked for is the whole name
    // followed by "-enable".
    instance.listen("spectrum.left");
    instance.block();
    CAudioParam* made = instance.params->getParam("spectrum.left-enable");
    EXPECT_EQ(made->info(), nullptr);
    EXPECT_FALSE(made->values().isLayoutValid());

    // A parameter of several groups and elements is switched everywhere.
    CAudioParam* wide = boundParam("wide-enable", floats(2), "0 0,0 0;0 0", instance.params);
    instance.listen("wide");
    instance.block();
    // Two groups, one of two elements and one of a single element, hold two floats each: all six
    // are switched.
    EXPECT_EQ(shown(wide->values()), "1 1,1 1; 1 1");
    instance.unlisten("wide");
    instance.block();
    EXPECT_EQ(shown(wide->values()), "0 0,0 0; 0 0");
}

TEST_F(AudioVizCollector, ReplyWithNothingQueuedIsTheStampAndTheEnd)
{
    CVizInstance instance(false);
    instance.env->vizStamp = 12.5;
    EXPECT_EQ(instance.reply(24.0), CBytes().f64(12.5).u32(0).bytes);
    // The rate passed with the request is left in the environment, even when the reply carries no
    // records.
    EXPECT_EQ(instance.env->requestedVizRate, 24.0);

    // A listener without records writes no group either.
    instance.listen("meter");
    instance.block();
    EXPECT_EQ(instance.reply(), CBytes().f64(12.5).u32(0).bytes);
}

TEST_F(AudioVizCollector, ReplyCarriesTheRecordsOfEachListenerOnce)
{
    CVizInstance instance(false);
    CAudioVizCollector::CListener* meters = instance.listen("meter");
    instance.block();
    instance.env->vizStamp = 0.5;
    instance.viz->submitVizData(meters, meter(0.25, -6.0, 1));
    CAudioVizDataMeter* late = meter(0.5, -3.0, 1);
    late->setTime(2.0);
    late->setExportSlot(7);  // the collector's own records travel through no slot
    instance.viz->submitVizData(meters, late);

    CBytes expected;
    // After the stamp comes a group for the listener: the number of records, its name, then the
    // records. A count of 0 in place of another group ends the reply.
    expected.f64(0.5).u32(2).str("meter");
    // The second record was given slot 7 but is written with -1, the value of a record that never
    // had a slot.
    expected.append(meterItem(0.25, -6.0, 1, 0.0, -1)).append(meterItem(0.5, -3.0, 1, 2.0, -1));
    expected.u32(0);
    EXPECT_EQ(instance.reply(), expected.bytes);
    EXPECT_EQ(instance.reply(), CBytes().f64(0.5).u32(0).bytes) << "a record goes out once";
}

TEST_F(AudioVizCollector, FullQueueKeepsTheNewest1024OldestFirst)
{
    CVizInstance instance(false);
    CAudioVizCollector::CListener* meters = instance.listen("meter");
    instance.block();
    // One more than the limit, the smallest number that makes the queue drop a record.
    constexpr int kSubmitted = 1025;
    for (int i = 0; i < kSubmitted; ++i)
        instance.viz->submitVizData(meters, meter(double(i)));

    CBytes expected;
    expected.f64(0.0).u32(CAudioVizCollector::kQueueLimit).str("meter");
    // Starts at 1025 - 1024 = 1: record 0 is the one dropped, and records 1 to 1024 follow in the
    // order submitted.
    for (int i = kSubmitted - CAudioVizCollector::kQueueLimit; i < kSubmitted; ++i)
        expected.append(meterItem(double(i), 0.0, 0, 0.0, -1));
    expected.u32(0);
    EXPECT_EQ(instance.reply(), expected.bytes);
}

// The oldest record gives way at once, and a listener falling to 0 loses its records
// at once; a record nobody listens to is released on submission.
TEST_F(AudioVizCollector, RecordsNobodyWillReadAreReleasedAtOnce)
{
    CVizInstance instance(false);
    CAudioVizCollector::CListener* meters = instance.listen("meter");
    instance.block();
    for (int i = 0; i < CAudioVizCollector::kQueueLimit + 3; ++i)
        instance.viz->submitVizData(meters, new CCountedRecord());
    // Of 1027 records 1024 are alive, although no reply has been asked for yet: the three oldest
    // went during submission.
    EXPECT_EQ(gCountedRecords.load(), CAudioVizCollector::kQueueLimit);

    instance.unlisten("meter");
    instance.block();
    // The block that applies the removal releases the whole queue, without waiting for a reply.
    EXPECT_EQ(gCountedRecords.load(), 0);
    EXPECT_EQ(instance.reply(), CBytes().f64(0.0).u32(0).bytes);

    // The pointer is still valid for submitting after the total fell to 0; the record is taken and
    // released within the call.
    instance.viz->submitVizData(meters, new CCountedRecord());
    EXPECT_EQ(gCountedRecords.load(), 0);
    CAudioVizCollector::CListener* nobody = instance.viz->findOrAddLocalListener("never");
    instance.viz->submitVizData(nobody, new CCountedRecord());
    EXPECT_EQ(gCountedRecords.load(), 0);
}

TEST_F(AudioVizCollector, ResetAndDestructionReleaseQueuedRecords)
{
    {
        CVizInstance instance(false);
        CAudioVizCollector::CListener* meters = instance.listen("meter");
        instance.block();
        instance.viz->submitVizData(meters, new CCountedRecord());
        instance.viz->submitVizData(meters, new CCountedRecord());
        instance.viz->reset();
        EXPECT_EQ(gCountedRecords.load(), 0);
        EXPECT_EQ(instance.reply(), CBytes().f64(0.0).u32(0).bytes);
        // Kept without listening again, so the reset emptied the queue but left the listener's
        // total alone.
        instance.viz->submitVizData(meters, new CCountedRecord());
        EXPECT_EQ(gCountedRecords.load(), 1);
    }
    // The instance went out of scope with one record still queued, and its destruction released
    // it.
    EXPECT_EQ(gCountedRecords.load(), 0);
}

// A write that fails ends the reply with the error; the records it took are gone rather
// than sent twice.
TEST_F(AudioVizCollector, FailedReplyStillReleasesWhatItTook)
{
    CVizInstance instance(false);
    CAudioVizCollector::CListener* meters = instance.listen("meter");
    instance.block();
    // The output refuses at different points of the reply, and the outcome has to be the same
    // wherever it stops. The listener is reused, so a record left over from one pass would show up
    // in the next.
    for (int failAt : {0, 1, 3}) {
        SCOPED_TRACE(failAt);
        instance.viz->submitVizData(meters, new CCountedRecord());
        instance.viz->submitVizData(meters, new CCountedRecord());
        CRecordingOutput out;
        out.failAt = failAt;
        CErrorList* error = instance.viz->writeVizData(out, 30.0);
        const std::string text = utf8(CErrorList::toString(error));
        CErrorList::release(error);
        // The stream's own message stays the first line; the collector adds its source location
        // after it.
        EXPECT_EQ(text.rfind("Write refused.\n", 0), 0u) << text;
        EXPECT_NE(text.find("CAudioVizCollector.cpp"), std::string::npos) << text;
        EXPECT_EQ(gCountedRecords.load(), 0);
        EXPECT_EQ(instance.reply(), CBytes().f64(0.0).u32(0).bytes);
    }
}

TEST_F(AudioVizCollector, WithoutExportSlotsTheNamesReplyIsEmpty)
{
    CVizInstance instance(false);
    EXPECT_EQ(instance.slotNames(), CBytes().u32(0).bytes);
    // Slot listeners mean nothing without export slots.
    instance.viz->addSlotListener(3, "meter");
    EXPECT_EQ(instance.reply(), CBytes().f64(0.0).u32(0).bytes);
    // Nothing was registered by the call above, so this removal finds no match; the test only asks
    // that it returns.
    instance.viz->removeSlotListener(3, "meter");
}

// After warm-up a block and the records a source submits ask the system for nothing.
TEST_F(AudioVizCollector, AudioThreadAllocatesNothingAfterWarmUp)
{
    CVizInstance instance(false);
    CAudioVizCollector::CListener* meters = instance.listen("meter");
    instance.block();
    for (int round = 0; round < 4; ++round) {
        // The records are made before counting starts, so only the block and the submissions are
        // measured.
        std::vector<CAudioVizDataMeter*> made;
        for (int i = 0; i < 64; ++i)
            made.push_back(meter(double(i)));
        CSystemAllocationCount allocations;
        instance.block();
        for (CAudioVizDataMeter* record : made)
            instance.viz->submitVizData(meters, record);
        // Read before any check runs, so that memory taken by the test framework is not counted.
        const uint64_t count = allocations.count();
        // Round 0 is the warm-up and may allocate; rounds 1 to 3 may not.
        if (round > 0) {
            EXPECT_EQ(count, 0u) << "round " << round;
        }
        // Sends the 64 records and so empties the queue, which lets each round start from the same
        // state instead of with a longer queue.
        instance.reply();
    }
}
