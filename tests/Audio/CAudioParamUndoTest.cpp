// The undo history: steps recorded through real parameter changes, the bounded list and
// its position, merging, and undo and redo restoring whole groups.

#include "Audio/CAudioParamUndo.h"

#include "AudioParamCollectorFixture.h"

#include "Core/CClassRegistry.h"
#include "Core/CStringArray.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

using Strings = std::vector<std::string>;

// The history as the parameter interface uses it: it gives the collector and counts
// the history-changed calls.
class CHistoryUnderTest : public CAudioParamUndo
{
public:
    static CObject* create() { return new CHistoryUnderTest(); }

    void onHistoryChanged() override { ++hookCalls; }
    void useCollector(CAudioParamCollector* collector) { setCollector(collector); }

    int hookCalls = 0;
};

void registerHistoryClass()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    static const CClassTableEntry table[] = {
        {"test:param-undo", CHistoryUnderTest::create, CObject::registerClass},
        {nullptr, nullptr, nullptr},
    };
    EXPECT_EQ(takeMessage(CClassRegistry::registerClassTable(table)), "");
}

class AudioParamUndo : public AudioParamCollectorTest
{
protected:
    void SetUp() override
    {
        AudioParamCollectorTest::SetUp();
        registerHistoryClass();
        mRoot = CObject::create();
        mRoot->initAsRoot(nullptr);
    }
    void TearDown() override
    {
        CObject::destroy(mRoot);
        AudioParamCollectorTest::TearDown();
    }

    // A history under the test root with "undo-count-max" (absent when null), moving
    // parameters through the fixture's collector.
    CHistoryUnderTest* makeHistory(const char* countMax = "32")
    {
        CVariantMap early;
        if (countMax)
            early.get("undo-count-max")->value.setFromString(countMax);
        CHistoryUnderTest* history = nullptr;
        const std::string name = "undo" + std::to_string(++mHistories);
        EXPECT_EQ(takeMessage(mRoot->createChild(history, "test:param-undo", name.c_str(), false, nullptr, &early)), "");
        if (history)
            history->useCollector(collector);
        return history;
    }

    // A bound parameter that undo records: storable, or persistent.
    CAudioParam* recordedParam(const char* name, CAudioParamLayout layout, const char* defaults,
                               bool persistent = false)
    {
        CAudioParamInfo* info = makeInfo(name, layout, defaults);
        info->setStorageFlags(true, !persistent, persistent);
        CAudioParam* param = collector->getParam(name);
        param->bindDef(info, nullptr, directContext());
        return param;
    }

    // Changes made into a step, as its builder makes them: values, or texts.
    static void write(CAudioParamUndoData& step, CAudioParam* param, int32_t group, int32_t start,
                      std::vector<double> values, bool resize = true, CAudioParamLayout layout = floats())
    {
        applyInStep(step, param, CTestChange(group, start, std::move(values), layout, resize));
    }
    static void writeTexts(CAudioParamUndoData& step, CAudioParam* param, int32_t group, int32_t start,
                           Strings texts, bool resize = true)
    {
        applyInStep(step, param, CTestChange(group, start, CTexts{std::move(texts)}, resize));
    }
    static void applyInStep(CAudioParamUndoData& step, CAudioParam* param, const CTestChange& change)
    {
        CAudioParamChangeContext context;
        context.undoStep = &step;
        param->applyChange(change.change, nullptr, context);
    }

    // One submitted step that sets one value into a group of a float parameter.
    static void submitValue(CAudioParamUndo* history, CAudioParam* param, const char* label, double value,
                            bool mergeable = false, int32_t mergeId = -1, int32_t group = 0)
    {
        auto step = std::make_unique<CAudioParamUndoData>(label, mergeable, mergeId);
        write(*step, param, group, 0, {value});
        history->submit(std::move(step));
    }

    // getHistory as text lines, and its position.
    static Strings lines(CAudioParamUndo* history, int32_t* position = nullptr)
    {
        CStringArray out;
        int32_t at = -99;
        history->getHistory(out, at);
        if (position)
            *position = at;
        Strings text;
        for (int32_t i = 0; i < out.count(); ++i)
            text.push_back(utf8(out[i]));
        return text;
    }

    static double valueOf(CAudioParam* param, int32_t group = 0, int32_t element = 0)
    {
        return param->values().value(group, element);
    }

    // Every element of a string store names an item of its own: the items are exactly
    // the elements' and the default elements'.
    static void expectItemsOwnedOnce(const CAudioParamStorage& store)
    {
        int32_t elements = store.defaultElementCount();
        for (int32_t g = 0; g < store.groupCount(); ++g)
            elements += store.elementCount(g);
        EXPECT_EQ(store.data().itemCount(), elements);
    }

private:
    CObject* mRoot = nullptr;
    int mHistories = 0;
};

} // namespace

// "undo-count-max" below 5, or absent, keeps four steps: a fifth submit drops the oldest
// (undoing everything then stops at the first step's value) and the position stays 4.
TEST_F(AudioParamUndo, CountMaxBelowFiveKeepsFour)
{
    struct Case
    {
        const char* name;
        const char* countMax;
        int32_t kept;
        Strings lines;
        double allUndone;
    };
    const Case cases[] = {
        {"absent", nullptr, 4, {"Undo history start", "s2", "s3", "s4", "s5"}, 1.0},
        {"2", "2", 4, {"Undo history start", "s2", "s3", "s4", "s5"}, 1.0},
        {"5", "5", 5, {"Undo history start", "s1", "s2", "s3", "s4", "s5"}, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CHistoryUnderTest* history = makeHistory(c.countMax);
        ASSERT_NE(history, nullptr);
        EXPECT_EQ(history->maximum(), c.kept);
        CAudioParam* param = recordedParam(c.name, floats(), "0");
        for (int i = 1; i <= 5; ++i)
            submitValue(history, param, ("s" + std::to_string(i)).c_str(), i);

        int32_t position = 0;
        EXPECT_EQ(lines(history, &position), c.lines);
        EXPECT_EQ(position, c.kept);
        EXPECT_EQ(history->hookCalls, 5);
        EXPECT_EQ(valueOf(param), 5.0);
        history->setHistoryPos(0, true);
        EXPECT_EQ(valueOf(param), c.allUndone);
    }
}

// A step that recorded nothing leaves no trace: no step list is made, an existing one is
// unchanged, and the history-changed hook is not called.
TEST_F(AudioParamUndo, EmptyStepLeavesNoTrace)
{
    struct Case
    {
        const char* name;
        std::function<void(CAudioParamUndoData&)> fill;
    };
    const Case cases[] = {
        {"no change", [](CAudioParamUndoData&) {}},
        {"a parameter neither storable nor persistent",
         [this](CAudioParamUndoData& step) { write(step, boundParam("plain", floats(), "0"), 0, 0, {5}); }},
        {"an unbound parameter",
         [this](CAudioParamUndoData& step) { write(step, collector->getParam("unbound"), 0, 0, {5}); }},
        {"an entry without records",
         [](CAudioParamUndoData& step) {
             CAudioParamUndo::getParamEntry(step.entries(), "touched").touchedKeys().findOrInsert(1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CHistoryUnderTest* history = makeHistory();
        auto empty = [&] {
            auto step = std::make_unique<CAudioParamUndoData>("empty");
            c.fill(*step);
            EXPECT_EQ(step->recordCount(), 0);
            history->submit(std::move(step));
        };
        empty();
        EXPECT_EQ(history->history(), nullptr);
        EXPECT_EQ(history->hookCalls, 0);

        submitValue(history, recordedParam((std::string(c.name) + ".kept").c_str(), floats(), "0"), "kept", 1);
        empty();
        int32_t position = 0;
        EXPECT_EQ(lines(history, &position), (Strings{"Undo history start", "kept"}));
        EXPECT_EQ(position, 1);
        EXPECT_EQ(history->hookCalls, 1);
    }
}

// Only storable and persistent parameters are recorded, and only bound ones.
TEST_F(AudioParamUndo, RecordsStorableAndPersistentParametersOnly)
{
    struct Case
    {
        const char* name;
        bool storable;
        bool persistent;
        int32_t records;
    };
    const Case cases[] = {
        {"storable", true, false, 1},
        {"persistent", false, true, 1},
        {"neither", false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAudioParamInfo* info = makeInfo(c.name, floats(), "0");
        info->setStorageFlags(c.storable || c.persistent, c.storable, c.persistent);
        CAudioParam* param = collector->getParam(c.name);
        param->bindDef(info, nullptr, directContext());
        CAudioParamUndoData step("s");
        write(step, param, 0, 0, {5});
        EXPECT_EQ(step.recordCount(), c.records);
        EXPECT_EQ(valueOf(param), 5.0);
    }
}

// Submitting after undoing two of five steps drops the two undone steps: four steps,
// position 4, and undoing the new step returns to the third step's value.
TEST_F(AudioParamUndo, SubmitAfterUndoingDropsTheRedoSteps)
{
    CHistoryUnderTest* history = makeHistory("32");
    CAudioParam* param = recordedParam("gain", floats(), "0");
    for (int i = 1; i <= 5; ++i)
        submitValue(history, param, ("s" + std::to_string(i)).c_str(), i);

    history->setHistoryPos(3, true);
    EXPECT_EQ(valueOf(param), 3.0);
    EXPECT_EQ(history->hookCalls, 6);

    submitValue(history, param, "new", 9);
    int32_t position = 0;
    EXPECT_EQ(lines(history, &position), (Strings{"Undo history start", "s1", "s2", "s3", "new"}));
    EXPECT_EQ(position, 4);
    EXPECT_EQ(history->hookCalls, 7);

    history->setHistoryPos(3, true);
    EXPECT_EQ(valueOf(param), 3.0);
    history->setHistoryPos(4, true);
    EXPECT_EQ(valueOf(param), 9.0);
}

// Two consecutive mergeable steps with one merge id that changed the same groups alike
// become one step, which undoes to the state before the first; anything else stays two.
TEST_F(AudioParamUndo, MergesContinuingSteps)
{
    struct Step
    {
        bool mergeable;
        int32_t mergeId;
        const char* param;
        int32_t group;
        std::vector<double> values;
    };
    struct Case
    {
        const char* name;
        Step first;
        Step second;
        int32_t steps;
    };
    const Case cases[] = {
        {"merge id 7", {true, 7, "a", 0, {1}}, {true, 7, "a", 0, {2}}, 1},
        {"another merge id", {true, 7, "a", 0, {1}}, {true, 8, "a", 0, {2}}, 2},
        {"first not mergeable", {false, 7, "a", 0, {1}}, {true, 7, "a", 0, {2}}, 2},
        {"second not mergeable", {true, 7, "a", 0, {1}}, {false, 7, "a", 0, {2}}, 2},
        {"another group", {true, 7, "a", 0, {1}}, {true, 7, "a", 1, {2}}, 2},
        {"another element count", {true, 7, "a", 0, {1}}, {true, 7, "a", 0, {2, 3}}, 2},
        {"another parameter", {true, 7, "a", 0, {1}}, {true, 7, "b", 0, {2}}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CHistoryUnderTest* history = makeHistory();
        const std::string prefix = std::string(c.name) + ".";
        CAudioParam* a = recordedParam((prefix + "a").c_str(), floats(), "0");
        CAudioParam* b = recordedParam((prefix + "b").c_str(), floats(), "0");
        auto submit = [&](const Step& s, const char* label) {
            auto step = std::make_unique<CAudioParamUndoData>(label, s.mergeable, s.mergeId);
            write(*step, std::string(s.param) == "a" ? a : b, s.group, 0, s.values);
            history->submit(std::move(step));
        };
        submit(c.first, "first");
        submit(c.second, "second");
        ASSERT_NE(history->history(), nullptr);
        EXPECT_EQ(history->history()->count(), c.steps);
        EXPECT_EQ(history->history()->position(), c.steps);
        EXPECT_EQ(history->hookCalls, c.steps);
        if (c.steps != 1)
            continue;
        EXPECT_EQ(lines(history), (Strings{"Undo history start", "first"}));
        history->setHistoryPos(0, true);
        EXPECT_EQ(valueOf(a), 0.0);
        history->setHistoryPos(1, true);
        EXPECT_EQ(valueOf(a), 2.0);
    }
}

// A merged string step redoes to the last text and undoes to the first one's before;
// its record keeps only the items of those two states, however often it was rewritten.
TEST_F(AudioParamUndo, MergedStringStepKeepsItsOwnItems)
{
    CHistoryUnderTest* history = makeHistory();
    CAudioParam* name = recordedParam("name", strings(), "start");
    const std::vector<Strings> steps = {{"a", "ab", "b"}, {"c"}, {"cd", "d"}};
    for (const Strings& texts : steps) {
        auto step = std::make_unique<CAudioParamUndoData>("typing", true, 7);
        for (const std::string& text : texts)
            writeTexts(*step, name, 0, 0, {text});
        history->submit(std::move(step));
    }
    ASSERT_EQ(history->history()->count(), 1);
    const CAudioParamUndoRecord& record = *history->history()->step(0).entries().find("name")->value.records()[0];
    EXPECT_EQ(record.data.itemCount(), 2);

    history->setHistoryPos(0, true);
    EXPECT_EQ(shown(name->values()), "start");
    history->setHistoryPos(1, true);
    EXPECT_EQ(shown(name->values()), "d");
    expectItemsOwnedOnce(name->values());
}

// A step that grew a group from 2 to 5 elements (widened from element 4) undoes to
// exactly the 2 elements; a group that did not exist undoes to none.
TEST_F(AudioParamUndo, UndoRestoresElementCounts)
{
    CHistoryUnderTest* history = makeHistory();
    CAudioParam* param = recordedParam("bands", floats(), "7,8");
    auto step = std::make_unique<CAudioParamUndoData>("grow");
    write(*step, param, 0, 4, {50}, false);
    write(*step, param, 2, 0, {5, 6});
    history->submit(std::move(step));
    EXPECT_EQ(shown(param->values()), "7,8,7,7,50; ; 5,6");

    history->setHistoryPos(0, true);
    EXPECT_EQ(param->values().elementCount(0), 2);
    EXPECT_EQ(param->values().elementCount(2), 0);
    EXPECT_EQ(shown(param->values()), "7,8; ; ");

    history->setHistoryPos(1, true);
    EXPECT_EQ(shown(param->values()), "7,8,7,7,50; ; 5,6");
}

// getHistory: "Undo history start", then the labels oldest first, and the position.
TEST_F(AudioParamUndo, HistoryLines)
{
    CHistoryUnderTest* history = makeHistory();
    int32_t position = -1;
    EXPECT_EQ(lines(history, &position), Strings{"Undo history start"});
    EXPECT_EQ(position, 0);

    CAudioParam* param = recordedParam("gain", floats(), "0");
    submitValue(history, param, "Gain", 1);
    submitValue(history, param, "Drive", 2);
    EXPECT_EQ(lines(history, &position), (Strings{"Undo history start", "Gain", "Drive"}));
    EXPECT_EQ(position, 2);
    history->setHistoryPos(1, true);
    EXPECT_EQ(lines(history, &position), (Strings{"Undo history start", "Gain", "Drive"}));
    EXPECT_EQ(position, 1);
}

// A position below 0, past the count or equal to the current one moves nothing and
// calls no hook; without notify a move calls no hook either.
TEST_F(AudioParamUndo, PositionsOutsideTheHistoryAreIgnored)
{
    struct Case
    {
        const char* name;
        int32_t position;
    };
    const Case cases[] = {
        {"past the count", 4},
        {"negative", -1},
        {"the current position", 3},
    };
    CHistoryUnderTest* history = makeHistory();
    CAudioParam* param = recordedParam("gain", floats(), "0");
    for (int i = 1; i <= 3; ++i)
        submitValue(history, param, "s", i);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        history->setHistoryPos(c.position, true);
        EXPECT_EQ(history->history()->position(), 3);
        EXPECT_EQ(valueOf(param), 3.0);
        EXPECT_EQ(history->hookCalls, 3);
    }
    history->setHistoryPos(1, false);
    EXPECT_EQ(valueOf(param), 1.0);
    EXPECT_EQ(history->history()->position(), 1);
    EXPECT_EQ(history->hookCalls, 3);
}

// After undoing one of three steps (position 2), a step that merges into step 1 leaves
// three steps at position 2; the redo step stays and step 1 redoes to the merged value.
TEST_F(AudioParamUndo, MergeIntoTheStepBeforeThePosition)
{
    CHistoryUnderTest* history = makeHistory();
    CAudioParam* param = recordedParam("gain", floats(), "0");
    submitValue(history, param, "s0", 1);
    submitValue(history, param, "s1", 2, true, 7);
    submitValue(history, param, "s2", 3);
    history->setHistoryPos(2, true);
    EXPECT_EQ(history->hookCalls, 4);

    submitValue(history, param, "s1 again", 5, true, 7);
    int32_t position = 0;
    EXPECT_EQ(lines(history, &position), (Strings{"Undo history start", "s0", "s1", "s2"}));
    EXPECT_EQ(position, 2);
    EXPECT_EQ(history->hookCalls, 4);
    EXPECT_EQ(valueOf(param), 5.0);

    history->setHistoryPos(3, true);
    EXPECT_EQ(valueOf(param), 3.0);
    history->setHistoryPos(1, true);
    EXPECT_EQ(valueOf(param), 1.0);
    history->setHistoryPos(2, true);
    EXPECT_EQ(valueOf(param), 5.0);
}

// Undo and redo bring float and string values back exactly, across groups and steps:
// a group changed twice in a step undoes to its state before the first change and
// redoes to the last; every string element owns its item afterwards.
TEST_F(AudioParamUndo, RestoresFloatAndStringValuesExactly)
{
    CHistoryUnderTest* history = makeHistory();
    CAudioParam* pairs = recordedParam("pairs", floats(2), "1 2,3 4;5 6");
    CAudioParam* names = recordedParam("names", strings(), "a,b;c");
    const double third = 1.0 / 3.0;

    auto a = std::make_unique<CAudioParamUndoData>("A");
    write(*a, pairs, 1, 0, {10, 11, 12, third}, true, floats(2));
    write(*a, pairs, 0, 1, {30, 40}, false, floats(2));
    writeTexts(*a, names, 0, 0, {"x"});
    writeTexts(*a, names, 2, 0, {"new1", "new2"});
    writeTexts(*a, names, 0, 0, {"y", "z"});
    history->submit(std::move(a));
    auto b = std::make_unique<CAudioParamUndoData>("B");
    write(*b, pairs, 0, 0, {0.1, 0.2}, true, floats(2));
    writeTexts(*b, names, 1, 0, {"d"});
    history->submit(std::move(b));

    struct State
    {
        int32_t position;
        const char* pairs;
        double third;
        const char* names;
    };
    const State states[] = {
        {1, "1 2,30 40; 10 11,12 0.333333", third, "y,z; c; new1,new2"},
        {0, "1 2,3 4; 5 6", 0.0, "a,b; c; "},
        {2, "0.1 0.2; 10 11,12 0.333333", third, "y,z; d; new1,new2"},
        {0, "1 2,3 4; 5 6", 0.0, "a,b; c; "},
        {1, "1 2,30 40; 10 11,12 0.333333", third, "y,z; c; new1,new2"},
    };
    for (const State& s : states) {
        SCOPED_TRACE(s.position);
        history->setHistoryPos(s.position, true);
        EXPECT_EQ(shown(pairs->values()), s.pairs);
        EXPECT_EQ(shown(names->values()), s.names);
        if (s.third != 0.0) {
            EXPECT_EQ(pairs->values().value(1, 1, 1), s.third);
        }
        expectItemsOwnedOnce(names->values());
    }
}

// Undo and redo travel the road of every change: listeners see each restored group with
// the step as sender, the audio side gets the same changes, and no step is recorded.
TEST_F(AudioParamUndo, MovesReachListenersAndTheAudioSide)
{
    CHistoryUnderTest* history = makeHistory();
    CAudioParam* param = recordedParam("gain", floats(), "0");
    auto step = std::make_unique<CAudioParamUndoData>("two groups");
    write(*step, param, 0, 0, {5});
    write(*step, param, 1, 0, {6});
    history->submit(std::move(step));
    takeQueued();

    CChangeRecorder recorder(collector, param);
    history->setHistoryPos(0, true);
    const Strings undone{"g0 [0+1] 0 resize", "g1 [0+0]  resize"};
    EXPECT_EQ(recorder.changes(), undone);
    EXPECT_EQ(takeQueued(), undone);
    const void* sender = &history->history()->step(0);
    for (void* seen : recorder.senders())
        EXPECT_EQ(seen, sender);
    EXPECT_EQ(history->history()->count(), 1);
    EXPECT_EQ(history->hookCalls, 2);
}

// A layout record in a step (a default element added) undoes to the old defaults and
// every old group, and redoes to the new ones.
TEST_F(AudioParamUndo, LayoutRecordUndoesToTheOldDefaultsAndGroups)
{
    CHistoryUnderTest* history = makeHistory();
    CAudioParam* param = recordedParam("list", floats(), "1,2");
    CTestChange group1(1, 0, {9}, floats(), true);
    param->applyChange(group1.change, nullptr, CAudioParamChangeContext());

    auto step = std::make_unique<CAudioParamUndoData>("add element");
    write(*step, param, CAudioParamChange::kLayoutGroup, 0, {1, 2, 3});
    write(*step, param, 1, 0, {7});
    history->submit(std::move(step));
    EXPECT_EQ(shown(param->values()), "1,2,3; 7");

    history->setHistoryPos(0, true);
    EXPECT_EQ(shown(param->values()), "1,2; 9");
    EXPECT_EQ(param->values().defaultElementCount(), 2);
    history->setHistoryPos(1, true);
    EXPECT_EQ(shown(param->values()), "1,2,3; 7");
    EXPECT_EQ(param->values().defaultElementCount(), 3);
}

// A step list moves out and a deep copy moves in: the copy keeps labels, position and
// string items of its own after the original is gone.
TEST_F(AudioParamUndo, CopiedStepListOutlivesTheOriginal)
{
    CHistoryUnderTest* history = makeHistory();
    CAudioParam* name = recordedParam("name", strings(), "start");
    for (const char* text : {"x", "y", "z"}) {
        auto step = std::make_unique<CAudioParamUndoData>(text);
        writeTexts(*step, name, 0, 0, {text});
        history->submit(std::move(step));
    }
    history->setHistoryPos(2, true);

    std::unique_ptr<CAudioParamUndoHistory> copy = history->history()->clone();
    history->exchangeHistory(std::move(copy)).reset();
    int32_t position = 0;
    EXPECT_EQ(lines(history, &position), (Strings{"Undo history start", "x", "y", "z"}));
    EXPECT_EQ(position, 2);
    history->setHistoryPos(0, true);
    EXPECT_EQ(shown(name->values()), "start");
    history->setHistoryPos(3, true);
    EXPECT_EQ(shown(name->values()), "z");

    EXPECT_NE(history->takeHistory(), nullptr);
    EXPECT_EQ(history->history(), nullptr);
    EXPECT_EQ(lines(history, &position), Strings{"Undo history start"});
    EXPECT_EQ(position, 0);
}
