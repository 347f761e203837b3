// The parameter collector: records by name, remappings, the environment it needs, and
// the audio change list (merging, posting, the audio thread's side).

#include "Audio/CAudioParamCollector.h"

#include "AudioParamCollectorFixture.h"

#include "Core/CErrorList.h"
#include "support/RecordingConsole.h"
#include "support/SystemAllocations.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <random>
#include <string>
#include <thread>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

using Strings = std::vector<std::string>;

// The three suites share one fixture and add nothing to it; they only group the tests by name.
class AudioParamCollector : public AudioParamCollectorTest
{
};

class AudioParamChangeQueue : public AudioParamCollectorTest
{
};

class AudioParamThreads : public AudioParamCollectorTest
{
};

// The environment's own list, applied on this thread as the graph's thread would.
void applyPending(CAudioParamCollector* collector)
{
    // A list that has been taken belongs to the caller. It is applied while its changes still
    // exist, then freed and finally deleted.
    CAudioParamChangeList* list = collector->takeAudioChanges();
    collector->applyAudioChanges(list);
    CAudioParamCollector::freeChangeList(list);
    delete list;
}

} // namespace

TEST_F(AudioParamCollector, RecordsByName)
{
    // The first getParam() for a name makes the record and later ones return the same pointer.
    // Such a record has no description and no valid layout until it is bound to one.
    CAudioParam* first = collector->getParam("plugin.gain");
    EXPECT_EQ(collector->getParam("plugin.gain"), first);
    EXPECT_NE(collector->getParam("plugin.drive"), first);
    EXPECT_EQ(utf8(*first->name()), "plugin.gain");
    EXPECT_EQ(first->collector(), collector);
    EXPECT_EQ(first->info(), nullptr);
    EXPECT_FALSE(first->values().isLayoutValid());
    // Three lookups with two different names leave two records.
    EXPECT_EQ(collector->recordCount(), 2);
    EXPECT_EQ(collector->env(), instance->env);
    EXPECT_FALSE(collector->isActive());
}

TEST_F(AudioParamCollector, InitNeedsAnEnvironment)
{
    // This test builds object trees of its own below, and createChild() picks the class by its
    // tag, so the classes have to be registered first.
    registerParamClasses();
    struct Case
    {
        const char* name;
        const char* env;  // null: no attribute
        const char* message;
    };
    const Case cases[] = {
        {"no attribute", nullptr, "Object name attribute 'env' cannot be empty"},
        {"nothing there", "nothing", "Name attribute 'env' refers to a non-existent object"},
        {"not an environment", "other", "Name attribute 'env' refers to object"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new tree, so a failed creation leaves nothing for the next one.
        CObject* root = CObject::create();
        root->initAsRoot(nullptr);
        // This object exists in all three cases; the last one needs it, so that 'env' names
        // something real which is not an environment.
        CObject* other = nullptr;
        ASSERT_EQ(takeMessage(root->createChild(other, "test:object", "other", false, nullptr, nullptr)), "");
        // The attribute is passed along with createChild(), because the collector looks for its
        // environment while it is being created. In the first case the map stays empty.
        CVariantMap early;
        if (c.env)
            early.get("env")->value.setFromString(c.env);
        CAudioParamCollector* made = nullptr;
        CErrorList* error = root->createChild(made, "audio:param-collector", "params", false, nullptr, &early);
        // The text is copied out before the error list is released.
        const std::string text = utf8(CErrorList::toString(error));
        CErrorList::release(error);
        // Searching backwards from position 0 can only match at the start, so this tests the
        // beginning of the message and leaves the rest open. The next check looks for the name of
        // the object that failed.
        EXPECT_EQ(text.rfind(c.message, 0), 0u) << text;
        EXPECT_NE(text.find(" // params\n"), std::string::npos) << text;
        CObject::destroy(root);
    }
}

TEST_F(AudioParamCollector, Remappings)
{
    collector->addRemapping("old", "mid");
    collector->addRemapping("mid", "new");
    collector->addRemapping("same", "same");
    // findParam() follows the chain to its end: "old" leads to "mid" and on to "new". getParam()
    // takes a name as it stands, so it gives the record to compare with.
    EXPECT_EQ(collector->findParam("old"), collector->getParam("new"));
    EXPECT_EQ(collector->findParam("mid"), collector->getParam("new"));
    EXPECT_EQ(collector->findParam("same"), collector->getParam("same"));
    EXPECT_TRUE(collector->isRemapped("old"));
    // Mapping a name to itself does not count as a remapping, and neither does being the target of
    // one.
    EXPECT_FALSE(collector->isRemapped("same"));
    EXPECT_FALSE(collector->isRemapped("new"));

    // Each use is released on its own; the last one forgets the name.
    collector->addRemapping("old", "mid");
    // "old" has now been added twice, so the first release leaves it mapped and the second removes
    // it. The third has nothing left to release and must change nothing.
    collector->releaseRemapping("old");
    EXPECT_TRUE(collector->isRemapped("old"));
    collector->releaseRemapping("old");
    EXPECT_FALSE(collector->isRemapped("old"));
    collector->releaseRemapping("old");
    EXPECT_EQ(collector->findParam("old"), collector->getParam("old"));
}

// A chain that comes back to an earlier name stops after as many steps as there are
// remappings, with one console line.
TEST_F(AudioParamCollector, RemappingLoopStops)
{
    collector->addRemapping("a", "b");
    collector->addRemapping("b", "c");
    collector->addRemapping("c", "a");
    // The console is recorded only from here on, so the one line expected below comes from the
    // lookup and not from adding the remappings.
    CRecordingConsole console;
    CAudioParam* found = collector->findParam("a");
    EXPECT_EQ(found, collector->getParam("a"));  // three steps lead back to "a"
    const std::vector<std::string> lines = console.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("'a'"), std::string::npos) << lines[0];
}

// ---- the audio change list ------------------------------------------------------------------

TEST_F(AudioParamChangeQueue, RepeatedChangesOfOneElementMerge)
{
    CAudioParam* param = boundParam("p", floats(), "0,0,0");
    for (int i = 0; i < 10; ++i) {
        // The local change is gone after each pass, so the queue has to hold copies and not
        // pointers to it.
        CTestChange change(0, 0, std::vector<double>{double(i)});
        param->applyChange(change.change, nullptr, CAudioParamChangeContext());
    }
    // The text gives the group, the first element and the count, then the values. Ten changes of
    // element 0 have become one record with the last value, 9.
    EXPECT_EQ(takeQueued(), Strings{"g0 [0+1] 9"});
}

TEST_F(AudioParamChangeQueue, WhatDoesNotMerge)
{
    CAudioParam* param = boundParam("p", floats(), "0,0,0,0,0,0,0,0,0,0");
    CAudioParam* other = boundParam("q", floats(), "0;0");
    auto apply = [](CAudioParam* target, int32_t group, int32_t start, std::vector<double> values) {
        CTestChange change(group, start, std::move(values));
        target->applyChange(change.change, nullptr, CAudioParamChangeContext());
    };
    // Seven calls have to give seven records. The first covers elements 5 to 7 and the second 0
    // and 1, so they do not touch; the third is for another parameter and the fourth for another
    // group; layout records stay apart; and the last may not join the earlier record of group 0,
    // because that would move it ahead of the layout records between them.
    apply(param, 0, 5, {5, 6, 7});
    apply(param, 0, 0, {1, 2});  // a gap before [5, 8)
    apply(other, 1, 0, {1});
    apply(other, 0, 0, {2});  // another group
    apply(other, CAudioParamChange::kLayoutGroup, 0, {3});
    apply(other, CAudioParamChange::kLayoutGroup, 0, {4});  // layout records never merge
    apply(other, 0, 0, {5});                                // nor across one
    EXPECT_EQ(takeQueued(), (Strings{"g0 [5+3] 5,6,7", "g0 [0+2] 1,2", "g1 [0+1] 1", "g0 [0+1] 2", "g9999 [0+1] 3",
                                 "g9999 [0+1] 4", "g0 [0+1] 5"}));

    // While the host processes, copies are only appended.
    apply(param, 0, 0, {8});
    apply(param, 0, 0, {8.5});
    instance->setProcessing(true);
    apply(param, 0, 0, {9});
    apply(param, 0, 0, {10});
    EXPECT_EQ(takeQueued(), (Strings{"g0 [0+1] 8.5", "g0 [0+1] 9", "g0 [0+1] 10"}));
}

// Merged or not, the list applied leaves the process values as the changes applied in
// order leave a store, and every queued copy holds one item per element.
TEST_F(AudioParamChangeQueue, MergedListEqualsChangesInOrder)
{
    struct Case
    {
        const char* name;
        CAudioParamLayout layout;
        const char* defaults;
    };
    const Case cases[] = {
        {"floats", floats(), "1,2,3;4"},
        {"pairs", floats(2), "1 2,3 4"},
        {"strings", strings(), "a,b,c;d"},
    };
    // The seed rises across all cases and rounds, so each round has its own sequence of changes
    // and a failing one can be repeated exactly.
    int seed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int round = 0; round < 20; ++round) {
            SCOPED_TRACE(round);
            std::mt19937 random(uint32_t(++seed));
            // A new name for each round gives a new record, so no values are left from the round
            // before.
            const std::string name = std::string(c.name) + "." + std::to_string(round);
            CAudioParam* param = boundParam(name.c_str(), c.layout, c.defaults);
            // This store takes each change directly and in order, with no queue between, and so
            // gives the result that the merged list has to match.
            CAudioParamStorage reference;
            // The reference starts where the process values start: the bound defaults.
            for (int32_t g = 0; g < param->values().groupCount(); ++g) {
                CAudioParamChange whole;
                // The first group goes in as a layout change, which gives the empty store its
                // layout; the others follow as plain groups. For "1,2,3;4" that is three elements
                // and then one in group 1.
                whole.group = g == 0 ? CAudioParamChange::kLayoutGroup : g;
                whole.elementCount = param->info()->defaultValues().elementCount(g);
                whole.resize = true;
                whole.layout = c.layout;
                whole.values = param->info()->defaultValues().groupValues(g);
                whole.data = &param->info()->defaultValues().data();
                reference.applyChange(whole);
            }
            const int changes = 40;
            int text = 0;
            for (int i = 0; i < changes; ++i) {
                // One change in twelve on average is a layout change, and the others go to groups
                // 0 to 2. Group 2 is in none of the defaults, so changes to a group that does not
                // exist yet are covered as well. The count may be 0, so empty changes are too.
                const int32_t group = random() % 12 == 0 ? CAudioParamChange::kLayoutGroup : int32_t(random() % 3);
                const int32_t start = int32_t(random() % 6);
                const int32_t count = int32_t(random() % 4);
                const bool resize = random() % 3 == 0;
                std::vector<double> values;
                Strings texts;
                // The count is in elements while the vectors hold single values, so three pairs
                // need six. Both vectors are filled, and the layout decides which one is used.
                for (int32_t v = 0; v < count * c.layout.elementSize; ++v) {
                    values.push_back(double(random() % 100));
                    // The number keeps rising through the round, so no text occurs twice and one
                    // left over from a replaced change would show.
                    texts.push_back("t" + std::to_string(text++));
                }
                std::unique_ptr<CTestChange> change = c.layout.holdsItems()
                                                          ? std::make_unique<CTestChange>(group, start, CTexts{texts}, resize)
                                                          : std::make_unique<CTestChange>(group, start, values, c.layout, resize);
                // The same change goes to both sides: applied at once here, queued for later
                // below.
                reference.applyChange(change->change);
                collector->queueAudioChange(param, change->change, false);
            }
            CAudioParamChangeList* list = collector->takeAudioChanges();
            ASSERT_NE(list, nullptr);
            // Fewer records than changes shows that something was merged; without this the test
            // would also pass if the queue only appended.
            EXPECT_LT(list->count(), changes);
            for (const CAudioParamQueuedChange* queuedChange = list->first(); queuedChange; queuedChange = queuedChange->next) {
                if (c.layout.holdsItems()) {
                    // When a record is merged, the texts it replaces have to leave its data as
                    // well, or the items would outnumber the elements.
                    EXPECT_EQ(queuedChange->data().itemCount(), queuedChange->change().elementCount);
                }
            }
            collector->applyAudioChanges(list);
            delete list;
            EXPECT_EQ(shown(param->processValues()), shown(reference));
            // Equal text is not enough: the item counts are compared too, so that strings no
            // longer in use do not pile up in the process values.
            EXPECT_EQ(param->processValues().data().itemCount(), reference.data().itemCount());
        }
    }
}

TEST_F(AudioParamChangeQueue, PostAudioChanges)
{
    CAudioParam* param = boundParam("p", floats(), "0;0");
    auto collect = [&](CAudioParamChangeList& list, int32_t group, double value) {
        CAudioParamChangeContext context;
        // With a list in the context the change is collected there and not in the collector's own
        // queue.
        context.audioChangeList = &list;
        CTestChange change(group, 0, std::vector<double>{value});
        param->applyChange(change.change, nullptr, context);
    };

    // Without a list of its own the collector takes the caller's.
    auto* list = new CAudioParamChangeList();
    collect(*list, 0, 1.0);
    collect(*list, 0, 2.0);  // a context's list appends: no merging there
    // postAudioChanges() sets the caller's pointer to null when it keeps the list, so the address
    // is remembered for the comparison below.
    CAudioParamChangeList* posted = list;
    collector->postAudioChanges(list);
    EXPECT_EQ(list, nullptr);
    CAudioParamChangeList* taken = collector->takeAudioChanges();
    EXPECT_EQ(taken, posted);
    EXPECT_EQ(taken->count(), 2);
    // This is the object made above, and the caller's pointer is already null, so it is deleted
    // only once.
    delete taken;

    struct Case
    {
        const char* name;
        bool processing;
        Strings expected;
    };
    // The collector holds 1 for group 0, and the posted list adds 2 and 3 for group 0 and 4 for
    // group 1. Merging leaves 3 and 4; appending keeps all four in order.
    const Case cases[] = {
        {"not processing: merged", false, {"g0 [0+1] 3", "g1 [0+1] 4"}},
        {"processing: appended", true, {"g0 [0+1] 1", "g0 [0+1] 2", "g0 [0+1] 3", "g1 [0+1] 4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        instance->setProcessing(c.processing);
        param->setValue(0, nullptr, nullptr, 0.0);
        // Whatever is queued so far is thrown away, so the expected records start with the next
        // change.
        delete collector->takeAudioChanges();
        CTestChange held(0, 0, std::vector<double>{1.0});
        // This change gives the collector a list of its own before the post. Without one it would
        // keep the posted list, which here is a local object that nobody may delete.
        param->applyChange(held.change, nullptr, CAudioParamChangeContext());
        CAudioParamChangeList own;
        collect(own, 0, 2.0);
        collect(own, 0, 3.0);
        collect(own, 1, 4.0);
        CAudioParamChangeList* pointer = &own;
        collector->postAudioChanges(pointer);
        EXPECT_EQ(pointer, &own);  // the caller keeps its emptied list
        EXPECT_TRUE(own.isEmpty());
        EXPECT_EQ(takeQueued(), c.expected);
        delete collector->takeAudioChanges();
    }
}

// The graph's side of a block: taking, applying and freeing a list of float changes of
// existing elements asks the system for nothing.
TEST_F(AudioParamChangeQueue, AudioSideAllocatesNothingFromTheSystem)
{
    instance->setProcessing(true);
    CAudioParam* gain = boundParam("gain", floats(), "0;0");
    CAudioParam* pair = boundParam("pair", floats(2), "0 0,0 0,0 0");
    const CAudioParamStorage* view = nullptr;
    uint8_t changed = 0;
    uint32_t mask = 0;
    // The parameter writes to the flag and the mask while the user is registered, so both have to
    // outlive it; it is removed at the end of the test.
    CAudioParamProcessUser* user = gain->addProcessUser(view, &changed, &mask, -1, -1);
    for (int block = 0; block < 3; ++block) {
        // The changes stay within the bound defaults: groups 0 and 1 of the first parameter and
        // elements 0 to 2 of the second. The stores therefore never have to grow.
        for (int i = 0; i < 20; ++i) {
            gain->setValue(i % 2, nullptr, nullptr, double(block * 100 + i));
            CTestChange change(0, i % 3, {double(i), double(-i)}, floats(2));
            pair->applyChange(change.change, nullptr, CAudioParamChangeContext());
        }
        // The counter starts after the changes have been queued, so what the editor's side
        // allocates is left out.
        CSystemAllocationCount allocations;
        CAudioParamChangeList* list = collector->takeAudioChanges();
        collector->applyAudioChanges(list);
        CAudioParamCollector::freeChangeList(list);
        delete list;
        // The number is read before the check, so that memory used by the check itself is not
        // counted.
        const uint64_t count = allocations.count();
        EXPECT_EQ(count, 0u) << "block " << block;
    }
    EXPECT_EQ(shown(gain->processValues()), shown(gain->values()));
    EXPECT_EQ(shown(pair->processValues()), shown(pair->values()));
    EXPECT_EQ(changed, 1);
    gain->removeProcessUser(user);
}

// ---- threads ------------------------------------------------------------------------------------

// The editor's thread changes parameters while the audio thread takes and applies the
// lists; in the end the process values are the current values.
TEST_F(AudioParamThreads, ProcessValuesFollowChangesFromAnotherThread)
{
    instance->setProcessing(true);
    std::vector<CAudioParam*> params = {boundParam("f", floats(), "0;0"), boundParam("pair", floats(2), "0 0,1 1"),
                                        boundParam("s", strings(), "a,b")};
    // Both vectors get their full size here and are never resized, because the users keep pointers
    // to their elements.
    std::vector<uint8_t> changed(params.size(), 0);
    std::vector<uint32_t> masks(params.size(), 0);
    std::vector<CAudioParamProcessUser*> users;
    for (size_t i = 0; i < params.size(); ++i) {
        const CAudioParamStorage* view = nullptr;
        users.push_back(params[i]->addProcessUser(view, &changed[i], &masks[i], -1, -1));
    }

    std::atomic<bool> done{false};
    std::thread audio([&] {
        int blocks = 0;
        // At least ten blocks run even if the editor finishes first, so the audio side takes part
        // in any case.
        while (!done.load() || blocks < 10) {
            applyPending(collector);
            ++blocks;
            std::this_thread::yield();
        }
    });
    std::thread editor([&] {
        // The fixed seed repeats the editor's choices, but how the two threads interleave differs
        // from run to run.
        std::mt19937 random(7);
        for (int i = 0; i < 2000; ++i) {
            // The defaults hold at most two groups, so group 2 makes the stores grow while the
            // audio thread is applying lists.
            const int32_t group = int32_t(random() % 3);
            switch (random() % 3) {
            case 0:
                params[0]->setValue(group, nullptr, nullptr, double(i));
                break;
            case 1: {
                CTestChange change(group, int32_t(random() % 3), {double(i), double(-i)}, floats(2), random() % 2 == 0);
                params[1]->applyChange(change.change, nullptr, CAudioParamChangeContext());
                break;
            }
            default:
                params[2]->setStringValue(group, int32_t(random() % 3), ("v" + std::to_string(i)).c_str(), nullptr,
                                          nullptr, CAudioParamChangeContext());
                break;
            }
            // From step 1000 to 1500 the queue merges while the audio thread goes on taking lists,
            // so a merge must never touch a list already taken.
            if (i == 1000)
                instance->setProcessing(false);  // the host stops for a while: merging
            if (i == 1500)
                instance->setProcessing(true);
        }
        done.store(true);
    });
    // The editor is joined first, as the audio loop ends only after the editor has set the flag.
    editor.join();
    audio.join();
    // The audio loop may see the flag without taking what was queued just before it was set, so
    // the rest is applied here, with both threads gone.
    applyPending(collector);

    for (size_t i = 0; i < params.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(shown(params[i]->processValues()), shown(params[i]->values()));
        EXPECT_EQ(changed[i], 1);
        params[i]->removeProcessUser(users[i]);
    }
}

// Taking and applying a list needs no parameter mutex: it finishes while another thread
// holds them all.
TEST_F(AudioParamThreads, AudioSideNeverWaitsOnAParameterMutex)
{
    CAudioParam* param = boundParam("p", floats(), "0");
    // The change is queued before the mutex is locked, so that only taking and applying run
    // against the lock.
    param->setValue(0, nullptr, nullptr, 5.0);
    param->mutex().lock();
    // The launch policy asks for a thread of its own. A deferred call would not start during
    // wait_for(), and the test would fail without having tried anything.
    auto applied = std::async(std::launch::async, [&] { applyPending(collector); });
    const bool finished = applied.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    // The mutex is released before the result is checked. If the other thread were stuck on it, a
    // failed assertion would leave the test while the future's destructor waits for that thread,
    // and the test would hang.
    param->mutex().unlock();
    ASSERT_TRUE(finished);
    EXPECT_EQ(shown(param->processValues()), "5");
}
