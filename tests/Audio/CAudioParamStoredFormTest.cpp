// Parameter records returning to their reset values and to their definition's defaults,
// and their stored form: the bytes written, loading into the current values, into one
// group, into the reset values, and loads that fail.

#include "Audio/CAudioParam.h"

#include "AudioParamCollectorFixture.h"

#include "Audio/CAudioParamUndo.h"

#include "Core/CDataBuffer.h"
#include "support/RecordingConsole.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

using Strings = std::vector<std::string>;

// A change made before the operation under test: the group's values (resize).
struct Earlier
{
    // May also be CAudioParamChange::kLayoutGroup, in which case the record is left showing just
    // the values given here.
    int32_t group;
    std::vector<double> values;
};

// Every parameter starts bound to "5,6;7" (groups [5, 6] and [7], default elements 5
// and 6) over 0 .. 100, storable (undo records it).
class AudioParamStoredForm : public AudioParamCollectorTest
{
protected:
    // Binds first, so the default groups exist, then applies each change in order. A change
    // replaces its whole group, so {0, {1}} turns "5,6; 7" into "1; 7". A group number past the
    // end leaves the skipped groups without elements, and groups not named keep their defaults.
    // Values are not clamped here: 150 and -5 stay as given, which the saving tests rely on.
    CAudioParam* prepared(const std::string& name, const std::vector<Earlier>& earlier)
    {
        CAudioParamInfo* info = makeInfo(name.c_str(), floats(), "5,6;7");
        info->setStorageFlags(true, true, false);
        CAudioParam* param = collector->getParam(name.c_str());
        param->bindDef(info, nullptr, directContext());
        for (const Earlier& change0 : earlier) {
            CTestChange change(change0.group, 0, change0.values, floats(), true);
            param->applyChange(change.change, nullptr, directContext());
        }
        return param;
    }

    // The bytes in a data buffer (returned as a value: the buffer cannot be copied).
    struct CBuffer
    {
        explicit CBuffer(const Bytes& bytes) { buffer.assign(bytes.data(), uint32_t(bytes.size())); }
        // Lets a temporary go straight into load(). The reference is valid until the end of the
        // full expression, which covers the call.
        operator const CDataBuffer&() const { return buffer; }
        CDataBuffer buffer;
    };
    // Must return the object as an unnamed temporary, so that it is built directly in the caller's
    // place. Returning a named local would need a copy or a move.
    static CBuffer bufferOf(const Bytes& bytes) { return CBuffer(bytes); }

    // A stored form of float data: the name, then the data set of the groups given.
    static CBuffer floatForm(const char* name, const std::vector<std::vector<double>>& groups, int32_t size = 1)
    {
        CBytes bytes;
        // Header order: name, version, values per element, data type, number of groups. For "p"
        // with {{150, 20}} the numbers are 1, 1, the float type and 1, followed by the element
        // count 2 and the two values.
        bytes.str(name).i32(1).i32(size).i32(kAudioParamDataFloat).i32(int32_t(groups.size()));
        for (const std::vector<double>& group : groups) {
            // The count is in elements, not values: four values at size 2 are written as a count
            // of 2.
            bytes.i32(int32_t(group.size()) / size);
            for (double value : group)
                bytes.f64(value);
        }
        return bufferOf(bytes.bytes);
    }
};

// The common set-up of the reset cases: group 0 [1, 2, 3], group 1 [8], group 2 without
// elements, group 3 [9].
const std::vector<Earlier> kFourGroups = {{0, {1, 2, 3}}, {1, {8}}, {3, {9}}};

} // namespace

// Resets go back to the record's reset values, which are "5,6; 7" after binding, and fall back on
// the default elements where the reset values have nothing.
TEST_F(AudioParamStoredForm, ResetValues)
{
    struct Case
    {
        const char* name;
        // -1 as the group means every group, and -1 as the element means the whole group.
        int32_t group, element;
        bool fromFirst;
        // Each string reads as group, [first element + element count], new values, then "resize"
        // if the change sets the group's size.
        Strings seen;
        const char* after;
    };
    // Defaults repeat over the element index, so element 2 takes default 0, which is 5. In group
    // 2, which is empty and has no reset values, asking for element 2 reports 5, 6 and 5 as three
    // separate changes. With fromFirst, group 1 receives 5 although its own reset value is 7.
    // Group 4 lies past the four groups 0 to 3 and is neither created nor reported.
    const Case cases[] = {
        {"every group, those the reset values lack emptied", -1, -1, false,
         {"g0 [0+2] 5,6 resize", "g1 [0+1] 7 resize", "g2 [0+0]  resize", "g3 [0+0]  resize"}, "5,6; 7; ; "},
        {"one group", 0, -1, false, {"g0 [0+2] 5,6 resize"}, "5,6; 8; ; 9"},
        {"one element of the reset group", 0, 1, false, {"g0 [1+1] 6"}, "1,6,3; 8; ; 9"},
        {"an element the reset group lacks takes its default", 0, 2, false, {"g0 [2+1] 5"}, "1,2,5; 8; ; 9"},
        {"from the first reset element", 1, 0, true, {"g1 [0+1] 5"}, "1,2,3; 5; ; 9"},
        {"missing elements filled one by one first", 2, 2, false, {"g2 [0+1] 5", "g2 [1+1] 6", "g2 [2+1] 5"},
         "1,2,3; 8; 5,6,5; 9"},
        {"a group beyond the count", 4, 0, false, {}, "1,2,3; 8; ; 9"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new name per case gives each one its own record in the shared collector, so no case
        // sees the values left by the one before.
        CAudioParam* param = prepared("reset" + std::to_string(n++), kFourGroups);
        ASSERT_EQ(shown(param->values()), "1,2,3; 8; ; 9");
        // Created after the set-up, so that the changes made by prepared() are not among those
        // compared.
        CChangeRecorder recorder(collector, param);
        param->resetValues(c.group, c.element, nullptr, CAudioParamChangeContext(), c.fromFirst);
        EXPECT_EQ(recorder.changes(), c.seen);
        EXPECT_EQ(shown(param->values()), c.after);
        // A change has to name the record itself as its sender. The case without changes has
        // nothing to check here.
        for (void* sender : recorder.senders())
            EXPECT_EQ(sender, param);
    }
}

// Unlike resetValues(), this gives default elements to group 0 and leaves the other groups empty
// when whole groups are reset: group 1 ends without elements here, not with its bound 7.
TEST_F(AudioParamStoredForm, ResetToDefaults)
{
    struct Case
    {
        const char* name;
        std::vector<Earlier> earlier;
        int32_t group, element;
        bool resize;
        Strings seen;
        const char* after;
        const char* line;  // the console line, "" for none
    };
    // A record whose layout is the single element 1, one short of the two defaults, so that
    // element 1 is the next one to be added.
    const std::vector<Earlier> layoutOfOne = {{CAudioParamChange::kLayoutGroup, {1}}};
    // With group -1 the element is ignored: 0 is passed, yet group 0 gets both defaults. A single
    // element of an ordinary group takes default 0, so [9] becomes [9, 5]. For the layout group,
    // element 0 stands alone, and a higher element must come directly after those already there:
    // after [1] that is element 1, giving 1,6. Without an earlier layout change the count starts
    // from the definition's [5, 6], so element 2 is accepted and 1 and 3 are refused.
    const Case cases[] = {
        {"every group", kFourGroups, -1, 0, false,
         {"g0 [0+2] 5,6 resize", "g1 [0+0]  resize", "g2 [0+0]  resize", "g3 [0+0]  resize"}, "5,6; ; ; ", ""},
        {"group 0", kFourGroups, 0, -1, false, {"g0 [0+2] 5,6 resize"}, "5,6; 8; ; 9", ""},
        {"another group goes empty", kFourGroups, 1, -1, false, {"g1 [0+0]  resize"}, "1,2,3; ; ; 9", ""},
        {"one element takes default element 0", kFourGroups, 3, 1, false, {"g3 [1+1] 5"}, "1,2,3; 8; ; 9,5", ""},
        {"one element, resizing", kFourGroups, 0, 0, true, {"g0 [0+1] 5 resize"}, "5; 8; ; 9", ""},
        {"layout record of the definition", layoutOfOne, CAudioParamChange::kLayoutGroup, -1, false,
         {"g9999 [0+2] 5,6 resize"}, "5,6", ""},
        {"layout record of the first element", kFourGroups, CAudioParamChange::kLayoutGroup, 0, false,
         {"g9999 [0+1] 5 resize"}, "5", ""},
        {"the next default element", layoutOfOne, CAudioParamChange::kLayoutGroup, 1, false,
         {"g9999 [0+2] 1,6 resize"}, "1,6", ""},
        {"beyond the definition's group 0", kFourGroups, CAudioParamChange::kLayoutGroup, 2, false,
         {"g9999 [0+3] 5,6,5 resize"}, "5,6,5", ""},
        {"an element that does not extend the defaults", kFourGroups, CAudioParamChange::kLayoutGroup, 1, false, {},
         "1,2,3; 8; ; 9", "Unexpected Element 1 (expected 2), param 'defaults9'. // defaults9"},
        {"nor does one past the next", kFourGroups, CAudioParamChange::kLayoutGroup, 3, false, {}, "1,2,3; 8; ; 9",
         "Unexpected Element 3 (expected 2), param 'defaults10'. // defaults10"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The expected console lines contain this generated name, so "defaults9" and "defaults10"
        // have to follow when cases are inserted or reordered before them.
        CAudioParam* param = prepared("defaults" + std::to_string(n++), c.earlier);
        CChangeRecorder recorder(collector, param);
        CRecordingConsole console;
        param->resetToDefaults(c.group, c.element, c.resize, nullptr, CAudioParamChangeContext());
        EXPECT_EQ(recorder.changes(), c.seen);
        EXPECT_EQ(shown(param->values()), c.after);
        // An empty line in the table means that no console line at all is expected, not one blank
        // line.
        EXPECT_EQ(console.lines(), *c.line ? Strings{c.line} : Strings{});
    }
}

// Without a definition there are no defaults or ranges to work from, so both resets and a load
// must leave the values alone. The load still comes back without an error message.
TEST_F(AudioParamStoredForm, UnboundRecordIsLeftAlone)
{
    CAudioParam* param = collector->getParam("unbound");
    // A layout change is accepted before binding, which gives the record values that an unwanted
    // reset would visibly alter.
    CTestChange layout(CAudioParamChange::kLayoutGroup, 0, {3, 4});
    param->applyChange(layout.change, nullptr, directContext());
    CChangeRecorder recorder(collector, param);

    param->resetValues(-1, -1, nullptr, CAudioParamChangeContext(), false);
    param->resetToDefaults(-1, -1, true, nullptr, CAudioParamChangeContext());
    EXPECT_EQ(takeMessage(param->load(floatForm("unbound", {{1}}), nullptr, false, CAudioParamChangeContext(), -1, -1,
                                      true)),
              "");
    EXPECT_TRUE(recorder.changes().empty());
    EXPECT_EQ(shown(param->values()), "3,4");
}

// The stored form is the full name, then the data set of the groups asked for.
TEST_F(AudioParamStoredForm, SavedBytes)
{
    // Both 150 and -5 lie outside 0 .. 100. They are expected in the bytes as they stand, because
    // saving does not clamp.
    CAudioParam* param = prepared("plugin.p", {{0, {150, 50}}, {1, {-5}}});
    struct Case
    {
        const char* name;
        int32_t group;
        CBytes expected;
    };
    // After the name come version 1, one value per element, type 0 and the group count. A single
    // group is saved as a data set of one group, whatever its number. A group that does not exist
    // is still written as one group, with an element count of 0.
    const Case cases[] = {
        {"every group", -1,
         CBytes().str("plugin.p").i32(1).i32(1).i32(0).i32(2).i32(2).f64(150).f64(50).i32(1).f64(-5)},
        {"one group", 1, CBytes().str("plugin.p").i32(1).i32(1).i32(0).i32(1).i32(1).f64(-5)},
        {"a group that does not exist", 4, CBytes().str("plugin.p").i32(1).i32(1).i32(0).i32(1).i32(0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDataBuffer out;
        param->saveData(out, nullptr, c.group);
        EXPECT_EQ(bytesOf(out), c.expected.bytes);
    }
}

// Saved, changed and loaded back: the same groups and elements, values outside the range
// clamped; every loaded group reaches the listeners and the audio side, and the groups
// the load removes reach them emptied.
TEST_F(AudioParamStoredForm, RoundTripOfEveryGroup)
{
    CAudioParam* param = prepared("p", {{0, {150, 50}}, {1, {-5}}});
    CDataBuffer saved;
    param->saveData(saved, nullptr, -1);
    // Adds a group that the saved form lacks, so that the load has one to remove.
    CTestChange third(2, 0, {1, 2, 3});
    param->applyChange(third.change, nullptr, directContext());
    param->resetToDefaults(-1, -1, true, nullptr, directContext());
    ASSERT_EQ(shown(param->values()), "5,6; ; ");

    CChangeRecorder recorder(collector, param);
    EXPECT_EQ(takeMessage(param->load(saved, nullptr, false, CAudioParamChangeContext(), -1, -1, false)), "");
    EXPECT_EQ(shown(param->values()), "100,50; 0");
    // Group 2 is reported as emptied although it is gone from the values afterwards. Without that
    // last change, a listener would keep showing its old elements.
    const Strings seen = {"g0 [0+2] 100,50 resize", "g1 [0+1] 0 resize", "g2 [0+0]  resize"};
    EXPECT_EQ(recorder.changes(), seen);
    // The queue is not drained before the load, so anything the set-up had left in it would show
    // up here as well.
    EXPECT_EQ(takeQueued(), seen);
    // Loading into the current values must leave the reset values as the definition set them.
    EXPECT_EQ(shown(param->resetValues()), "5,6; 7");

    // String items come back with their texts under the record's own ids.
    CAudioParam* names = boundParam("names", strings(), "a,b;c");
    CTestChange texts(1, 0, CTexts{{"x", "y"}}, true);
    names->applyChange(texts.change, nullptr, directContext());
    CDataBuffer namesSaved;
    names->saveData(namesSaved, nullptr, -1);
    names->resetToDefaults(-1, -1, true, nullptr, directContext());
    // Confirms that x and y are really gone, so that finding them again below can be credited to
    // the load.
    ASSERT_EQ(shown(names->values()), "a,b; ");
    EXPECT_EQ(takeMessage(names->load(namesSaved, nullptr, false, CAudioParamChangeContext(), -1, -1, false)), "");
    EXPECT_EQ(shown(names->values()), "a,b; x,y");
}

// The third argument of load() chooses the reset values as the target. Current values, listeners
// and the audio queue must then stay as they were.
TEST_F(AudioParamStoredForm, LoadIntoResetValuesIsSeenByNobody)
{
    CAudioParam* param = prepared("p", {{0, {1}}});
    // Drained so that the check for an empty queue below speaks of the load alone.
    takeQueued();
    CChangeRecorder recorder(collector, param);
    EXPECT_EQ(takeMessage(param->load(floatForm("p", {{150, 20}}), nullptr, true, CAudioParamChangeContext(), -1, -1,
                                      false)),
              "");
    // The load replaces the reset values as a whole: 150 is clamped to 100, and the former group 1
    // with its 7 is dropped.
    EXPECT_EQ(shown(param->resetValues()), "100,20");
    EXPECT_EQ(shown(param->values()), "1; 7");
    EXPECT_TRUE(recorder.changes().empty());
    EXPECT_TRUE(takeQueued().empty());

    // They are what a reset returns to from now on.
    param->resetValues(-1, -1, nullptr, CAudioParamChangeContext(), false);
    // Group 1 is emptied, since the reset values now hold a single group.
    EXPECT_EQ(shown(param->values()), "100,20; ");
}

// Into one group, the first loaded element lands where resetToDefaults would place one;
// a data set without an element resets to the defaults.
TEST_F(AudioParamStoredForm, LoadIntoOneGroup)
{
    struct Case
    {
        const char* name;
        std::vector<std::vector<double>> stored;
        int32_t group, element;
        bool resize;
        Strings seen;
        const char* after;
        const char* line;
    };
    // Just the first stored group is used, and when an element is named, just its first value.
    // With group 1 at [7] and element 2 asked for, the missing element 1 is filled with default 6
    // and sent together with the loaded 7 as one change, [1+2]. Loading nothing into element 1 of
    // group 3 creates groups 2 and 3, leaves group 2 empty and gives 5,5. A refused layout element
    // is reported on the console, not as an error from load().
    const Case cases[] = {
        {"the whole group", {{7, 8}, {9}}, 1, -1, false, {"g1 [0+2] 7,8 resize"}, "5,6; 7,8", ""},
        {"one element, widened from the group's end", {{7, 8}}, 1, 2, false, {"g1 [1+2] 6,7"}, "5,6; 7,6,7", ""},
        {"one element, resizing", {{7, 8}}, 0, 0, true, {"g0 [0+1] 7 resize"}, "7; 7", ""},
        {"a layout record of one element", {{7, 8}}, CAudioParamChange::kLayoutGroup, 0, false,
         {"g9999 [0+1] 7 resize"}, "7", ""},
        {"the next default element", {{7, 8}}, CAudioParamChange::kLayoutGroup, 2, false, {"g9999 [0+3] 5,6,7 resize"},
         "5,6,7", ""},
        {"an element that does not extend the defaults", {{7}}, CAudioParamChange::kLayoutGroup, 3, false, {},
         "5,6; 7", "Unexpected LoadElement 3 (expected 2). // load5"},
        {"no group resets to the defaults", {}, 3, 1, true, {"g3 [0+2] 5,5 resize"}, "5,6; 7; ; 5,5", ""},
        {"a group without elements too", {{}}, 0, -1, false, {"g0 [0+2] 5,6 resize"}, "5,6; 7", ""},
        {"clamped", {{-40}}, 1, 0, false, {"g1 [0+1] 0"}, "5,6; 0", ""},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string name = "load" + std::to_string(n++);
        CAudioParam* param = prepared(name, {});
        CChangeRecorder recorder(collector, param);
        CRecordingConsole console;
        // The stored name "stored" differs from the record's own name: the load does not require
        // them to match.
        EXPECT_EQ(takeMessage(param->load(floatForm("stored", c.stored), nullptr, false, CAudioParamChangeContext(),
                                          c.group, c.element, c.resize)),
                  "");
        EXPECT_EQ(recorder.changes(), c.seen);
        EXPECT_EQ(shown(param->values()), c.after);
        EXPECT_EQ(console.lines(), *c.line ? Strings{c.line} : Strings{});
    }
}

// A stored form that cannot be read whole changes nothing, tells nobody, and comes back
// as the reader's error with a frame naming the parameter.
TEST_F(AudioParamStoredForm, FailedLoadChangesNothing)
{
    struct Case
    {
        const char* name;
        CBytes bytes;
        const char* message;
    };
    // Ends just before the group count, so that a case can continue with a count its data does not
    // fulfil.
    const CBytes dataSetHead = CBytes().str("p").i32(1).i32(1).i32(0);
    // The positions in the messages follow from the layout. The name "p" takes 4 bytes of length
    // and 1 of text, so reading stops at 5 if nothing follows. In the last case 5 + 12 for three
    // header numbers + 4 for the group count + 4 for the element count + 8 for the value makes 33,
    // where the second group's count should start. The first group was readable by then and must
    // still not be applied.
    const Case cases[] = {
        {"name cut short", CBytes().u32(5).u32(0), "String length 5 exceeds the 4 bytes left in readString()."},
        {"no data set", CBytes().str("p"), "Premature end of memory resource while reading (pos 5, count 4, size 5)."},
        {"version 2", CBytes().str("p").i32(2).i32(1).i32(0).i32(0), "Unsupported data set version 2."},
        {"two values per element", CBytes().str("p").i32(1).i32(2).i32(0).i32(0),
         "Unsupported storage format (esize=2, dtype=0; should be: esize=1, dtype=0)."},
        {"second group missing", CBytes(dataSetHead).i32(2).i32(1).f64(3),
         "Premature end of memory resource while reading (pos 33, count 4, size 33)."},
    };
    struct Target
    {
        const char* name;
        bool intoResetValues;
        int32_t group;
    };
    // Each broken form is tried against all three destinations, as none of them may be partly
    // written.
    const Target targets[] = {{"every group", false, -1}, {"one group", false, 1}, {"reset values", true, -1}};
    int n = 0;
    for (const Case& c : cases) {
        for (const Target& target : targets) {
            SCOPED_TRACE(std::string(c.name) + ", " + target.name);
            const std::string name = "failed" + std::to_string(n++);
            CAudioParam* param = prepared(name, {{0, {1, 2}}});
            takeQueued();
            CChangeRecorder recorder(collector, param);
            CAudioParamUndoData step(CString("load"));
            CAudioParamChangeContext context;
            context.undoStep = &step;
            const Strings lines = takeLines(param->load(bufferOf(c.bytes.bytes), nullptr, target.intoResetValues,
                                                        context, target.group, 0, false));
            // Stops the case before the first and last lines are accessed, and makes sure that
            // message and frame are two different lines.
            ASSERT_GE(lines.size(), 2u);
            EXPECT_EQ(lines[0], c.message);
            EXPECT_TRUE(frameNames(lines.back(), "Sources/Audio/CAudioParam.cpp", name)) << lines.back();
            EXPECT_EQ(shown(param->values()), "1,2; 7");
            EXPECT_EQ(shown(param->resetValues()), "5,6; 7");
            EXPECT_TRUE(recorder.changes().empty());
            EXPECT_TRUE(takeQueued().empty());
            // A failed load must not leave a record in the undo step, or undoing would replay a
            // change that never happened.
            EXPECT_EQ(step.recordCount(), 0);
        }
    }
}

// Loading every group is one undo step: undoing it brings back the groups as they were,
// also those the load removed or added.
TEST_F(AudioParamStoredForm, LoadOfEveryGroupUndoes)
{
    struct Case
    {
        const char* name;
        std::vector<std::vector<double>> stored;
        const char* loaded;
        int32_t records;
    };
    // One record is expected for each group that exists before or after the load: three groups
    // replaced by one give max(3, 1) = 3, and three replaced by four give max(3, 4) = 4.
    const Case cases[] = {
        {"fewer groups", {{9}}, "9", 3},
        {"more groups", {{9}, {8}, {7}, {6}}, "9; 8; 7; 6", 4},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAudioParam* param = prepared("undone" + std::to_string(n++), {{0, {1, 2}}, {2, {3}}});
        ASSERT_EQ(shown(param->values()), "1,2; 7; 3");
        CAudioParamUndoData step(CString("preset"));
        CAudioParamChangeContext context;
        context.undoStep = &step;
        EXPECT_EQ(takeMessage(param->load(floatForm("stored", c.stored), nullptr, false, context, -1, -1, false)), "");
        EXPECT_EQ(shown(param->values()), c.loaded);
        EXPECT_EQ(step.recordCount(), c.records);
        CAudioParamUndo::undoStep(step, *collector);
        // Groups the load added come back without elements.
        const std::string restored = shown(param->values());
        // "1,2; 7; 3" is nine characters long. Comparing that much ignores the separator that an
        // empty fourth group adds at the end.
        EXPECT_EQ(restored.substr(0, 9), "1,2; 7; 3");
        // Accepts both outcomes for the added group, absent or present without elements, and
        // avoids asking for the element count of a group that is not there.
        EXPECT_EQ(param->values().groupCount() > 3 ? param->values().elementCount(3) : 0, 0);
    }
}
