// Parameter records: the road of a change (widening, malformed changes, the setters and
// the string reader), binding a definition, and the audio-side users with their flags,
// masks and pool.

#include "Audio/CAudioParam.h"

#include "AudioParamCollectorFixture.h"

#include "Core/CDataBuffer.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

using Strings = std::vector<std::string>;

// The tests here drive one record from several sides. A change applied with directContext() takes
// effect on the audio copy at once, while one made through setValue waits in the collector's queue
// until it is taken. That is why the tests check values(), processValues(), a CChangeRecorder and
// takeQueued() separately.
class AudioParam : public AudioParamCollectorTest
{
};

class AudioParamUsers : public AudioParamCollectorTest
{
};

} // namespace

// A change that starts beyond its group's end reaches the store, the listeners and the
// audio copy as one change from the group's end, the gap holding default elements.
TEST_F(AudioParam, WideningFillsTheGapWithDefaults)
{
    // One run of the widening test. Group 2 is first filled with three elements, then a value is
    // written at element 5, which leaves elements 3 and 4 as the gap to be filled.
    struct Case
    {
        const char* name;
        CAudioParamLayout layout;
        const char* defaults;
        Strings group2;
        Strings later;  // written at element 5 of group 2
        // Written as group, then [start+count], then the values. "g2 [3+3] 13,14,99" is a change
        // moved from start 5 back to start 3, its count grown from 1 to 3.
        const char* seen;
        const char* stored;
    };
    // With six defaults, gap elements 3 and 4 read defaults 3 and 4, so 13 and 14. With only two
    // defaults, both lie past the end and read default element 0, so 10 and 10.
    const Case cases[] = {
        {"floats", floats(), "10,11,12,13,14,15", {"1", "2", "3"}, {"99"}, "g2 [3+3] 13,14,99", "1,2,3,13,14,99"},
        {"strings", strings(), "a,b,c,d,e,f", {"x", "y", "z"}, {"new"}, "g2 [3+3] d,e,new", "x,y,z,d,e,new"},
        {"beyond the defaults", floats(), "10,11", {"1", "2", "3"}, {"99"}, "g2 [3+3] 10,10,99", "1,2,3,10,10,99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAudioParam* param = boundParam(c.name, c.layout, c.defaults);
        // The returned object owns the values its change points to. It is a temporary that lives
        // until the end of the full expression, so it outlasts the applyChange call it is passed
        // to.
        auto change = [&](int32_t start, const Strings& values) {
            if (c.layout.holdsItems())
                return std::make_unique<CTestChange>(2, start, CTexts{values});
            std::vector<double> numbers;
            for (const std::string& value : values)
                numbers.push_back(std::stod(value));
            return std::make_unique<CTestChange>(2, start, numbers);
        };
        param->applyChange(change(0, c.group2)->change, nullptr, directContext());

        // The recorder starts after group 2 has been filled, so the only change it may report is
        // the widened one.
        CChangeRecorder recorder(collector, param);
        CAudioParamChangeList list;
        CAudioParamChangeContext context;
        // With a list of its own in the context, the change for the audio side lands there, where
        // its range can be compared with what the listeners saw.
        context.audioChangeList = &list;
        param->applyChange(change(5, c.later)->change, nullptr, context);

        EXPECT_EQ(recorder.changes(), Strings{c.seen});
        ASSERT_EQ(list.count(), 1);
        EXPECT_EQ(shown(list.first()->change()), c.seen);
        // Groups are separated by "; ", so the text after the last separator is the last group,
        // here group 2. The group count of 3 checked next makes sure of that, since groups 0 and 1
        // come before it.
        EXPECT_EQ(shown(param->values()).substr(shown(param->values()).rfind("; ") + 2), c.stored);
        EXPECT_EQ(param->values().groupCount(), 3);
    }
}

// A layout record carries default elements, not a range of one group, so its start must not be
// pulled back to a group's end. The record arrives as sent, [2+1], and the three groups become one
// group of 2 + 1 = 3 elements, each reading 7.
TEST_F(AudioParam, LayoutRecordIsNeverWidened)
{
    CAudioParam* param = boundParam("p", floats(), "1;2;3");
    ASSERT_EQ(param->values().groupCount(), 3);
    CChangeRecorder recorder(collector, param);

    CTestChange record(CAudioParamChange::kLayoutGroup, 2, std::vector<double>{7});
    param->applyChange(record.change, nullptr, CAudioParamChangeContext());

    EXPECT_EQ(recorder.changes(), Strings{"g9999 [2+1] 7"});
    EXPECT_EQ(shown(param->values()), "7,7,7");
}

// A change no store could take reaches nobody, and is not widened by a negative amount.
TEST_F(AudioParam, MalformedChangesReachNobody)
{
    struct Case
    {
        const char* name;
        int32_t group, start, count, elementSize;
        bool values;
    };
    // The range has to be checked before any widening. With three elements stored, start 6 leaves
    // a gap of 3, and adding that to a count of -3 would give 0, a change that looks harmless. In
    // the last case 2147483000 + 1000 passes the int32_t maximum of 2147483647, so the end cannot
    // be computed in 32 bits.
    const Case cases[] = {
        {"negative group", -1, 0, 1, 1, true},
        {"negative start", 0, -2, 1, 1, true},
        {"negative count", 0, 0, -1, 1, true},
        {"negative count beyond the end", 0, 6, -3, 1, true},
        {"element size 0", 0, 0, 1, 0, true},
        {"no values", 0, 0, 1, 1, false},
        {"more than a group holds", 0, 2147483000, 1000, 1, true},
    };
    CAudioParam* param = boundParam("p", floats(), "1,2,3");
    CChangeRecorder recorder(collector, param);
    // Four numbers cover the small cases only. The case with a count of 1000 must be refused
    // before its values are read, or the read would run past this array.
    const double values[4] = {9, 9, 9, 9};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAudioParamChange change;
        change.group = c.group;
        change.elementStart = c.start;
        change.elementCount = c.count;
        change.layout = floats(c.elementSize);
        change.values = c.values ? values : nullptr;
        // Each change is sent twice, once with a plain context and once with the direct one, so
        // that neither the queue nor the audio copy is reached by a road that skips the check.
        param->applyChange(change, nullptr, CAudioParamChangeContext());
        param->applyChange(change, nullptr, directContext());
        EXPECT_EQ(shown(param->values()), "1,2,3");
        EXPECT_EQ(shown(param->processValues()), "1,2,3");
        EXPECT_TRUE(recorder.changes().empty());
        EXPECT_TRUE(takeQueued().empty());
    }
}

// setValue sets one value only where an element is one number.
TEST_F(AudioParam, SetValueOnlyOnSingleFloats)
{
    struct Case
    {
        const char* name;
        bool bind;
        CAudioParamLayout layout;
        const char* defaults;
        const char* after;
        bool told;
    };
    // Two components fail although the data type is float, because one number cannot fill an
    // element. An unbound record has no layout at all and is shown as "-", unlike the bound raw
    // one, which shows as empty text.
    const Case cases[] = {
        {"float", true, floats(), "1,2", "5", true},
        {"string", true, strings(), "a,b", "a,b", false},
        {"raw", true, raws(), "x", "", false},
        {"no layout", false, floats(), "", "-", false},
        {"two components", true, floats(2), "1 2", "1 2", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAudioParam* param = c.bind ? boundParam(c.name, c.layout, c.defaults) : collector->getParam(c.name);
        CChangeRecorder recorder(collector, param);
        param->setValue(0, nullptr, nullptr, 5.0);
        EXPECT_EQ(shown(param->values()), c.after);
        EXPECT_EQ(recorder.changes().size(), c.told ? 1u : 0u);
        // Taking the queue also empties it, so the next case counts only its own change.
        EXPECT_EQ(takeQueued().size(), c.told ? 1u : 0u);
        if (c.told) {
            EXPECT_EQ(recorder.senders(), std::vector<void*>{param});  // no sender named: the record
        }
    }
}

TEST_F(AudioParam, SetStringAndRawValuesNeedTheirDataType)
{
    CAudioParam* text = boundParam("text", strings(), "a,b");
    CAudioParam* raw = boundParam("raw", raws(), "x");
    CAudioParam* number = boundParam("number", floats(), "1");
    CAudioParam* unbound = collector->getParam("unbound");
    CDataBuffer bytes;
    bytes.assign("\x01\x02\x03", 3);
    // Only the address matters: it is a sender that differs from the record, so the recorder can
    // tell the two apart.
    int sender = 0;

    CChangeRecorder textRecorder(collector, text);
    // The group holds elements 0 and 1, so writing element 3 widens the change to start at 2, just
    // as a change built by hand would be.
    text->setStringValue(0, 3, "q", &sender, nullptr, CAudioParamChangeContext());
    EXPECT_EQ(shown(text->values()), "a,b,a,q");  // element 2 lies beyond the defaults: default element 0
    EXPECT_EQ(textRecorder.senders(), std::vector<void*>{&sender});
    raw->setRawValue(0, 0, bytes, nullptr, nullptr, CAudioParamChangeContext());
    EXPECT_EQ(bytesOf(raw->values().rawValue(0, 0)), (Bytes{1, 2, 3}));

    // From here each setter meets a record of another data type, or one with no layout. The call
    // must return without telling a listener or altering what is stored.
    CChangeRecorder numberRecorder(collector, number);
    number->setStringValue(0, 0, "q", nullptr, nullptr, CAudioParamChangeContext());
    number->setRawValue(0, 0, bytes, nullptr, nullptr, CAudioParamChangeContext());
    raw->setStringValue(0, 0, "q", nullptr, nullptr, CAudioParamChangeContext());
    unbound->setStringValue(0, 0, "q", nullptr, nullptr, CAudioParamChangeContext());
    EXPECT_TRUE(numberRecorder.changes().empty());
    EXPECT_EQ(shown(number->values()), "1");
    EXPECT_EQ(bytesOf(raw->values().rawValue(0, 0)), (Bytes{1, 2, 3}));
    EXPECT_EQ(shown(unbound->values()), "-");
}

// The string value follows the stores' reading rule: a missing group or element reads its
// default element.
TEST_F(AudioParam, GetStringValue)
{
    CAudioParam* text = boundParam("text", strings(), "a,b");
    // Changes group 0 only. Group 3 must still read "b" for element 1, which shows that a missing
    // group falls back to the defaults and not to the current values of group 0.
    text->setStringValue(0, 1, "q", nullptr, nullptr, CAudioParamChangeContext());
    CAudioParam* number = boundParam("number", floats(), "1");
    struct Case
    {
        const char* name;
        CAudioParam* param;
        int32_t group, element;
        const char* expected;
    };
    // A float parameter gives an empty string, not its number as text, and so does a record that
    // was never bound.
    const Case cases[] = {
        {"stored element", text, 0, 1, "q"},
        {"missing group", text, 3, 1, "b"},
        {"beyond the defaults", text, 3, 5, "a"},
        {"float parameter", number, 0, 0, ""},
        {"unbound", collector->getParam("unbound"), 0, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8(c.param->getStringValue(c.group, c.element)), c.expected);
    }
}

TEST_F(AudioParam, BindDefLoadsEveryGroupOnce)
{
    // Two groups of different size, so two changes are expected: the layout record brings the
    // default elements 1,2 and with them group 0, and a second change brings 3 for group 1.
    const CAudioParamInfo* info = makeInfo("p", floats(), "1,2;3");
    CAudioParam* param = collector->getParam("p");
    CAudioParamChangeList list;
    CAudioParamChangeContext context;
    context.audioChangeList = &list;
    param->bindDef(info, nullptr, context);

    EXPECT_EQ(param->info(), info);
    EXPECT_EQ(shown(param->values()), "1,2; 3");
    EXPECT_EQ(shown(param->resetValues()), "1,2; 3");
    EXPECT_EQ(list.count(), 2);  // the layout record, then group 1, for the audio side
    EXPECT_EQ(shown(list.first()->change()), "g9999 [0+2] 1,2 resize");

    // The same definition again (or one of the same name and layout) changes nothing.
    CChangeRecorder recorder(collector, param);
    // The resize flag makes the group as long as the change, so group 0 shrinks from two elements
    // to the single 7. Had the second bindDef loaded its defaults, that 7 would have been replaced
    // by 4.
    param->setValue(0, nullptr, nullptr, 7.0);
    param->bindDef(makeInfo("p", floats(), "4"), nullptr, context);
    EXPECT_EQ(recorder.changes(), Strings{"g0 [0+1] 7 resize"});
    EXPECT_EQ(shown(param->values()), "7; 3");
}

// ---- users ------------------------------------------------------------------------------------

TEST_F(AudioParamUsers, InitialGroupMask)
{
    // Forty groups are more than the 32 bits of a mask, which brings out how higher groups share
    // bits.
    std::string fortyGroups = "0";
    for (int i = 1; i < 40; ++i)
        fortyGroups += ";0";
    struct Case
    {
        const char* name;
        const char* defaults;  // null: unbound, no layout
        int32_t group;
        uint32_t mask;
    };
    // A group's bit is its number modulo 32, so group 33 gives bit 1, or 0b10. A user of every
    // group starts with a bit for each existing group, all 32 once there are that many, and a
    // group that does not exist starts with 0.
    const Case cases[] = {
        {"no layout", nullptr, -1, 0u},
        {"every group of 3", "0;0;0", -1, 0b111u},
        {"every group of 40", fortyGroups.c_str(), -1, 0xFFFFFFFFu},
        {"group 1 of 3", "0;0;0", 1, 0b10u},
        {"group 5 of 3", "0;0;0", 5, 0u},
        {"group 33 of 40", fortyGroups.c_str(), 33, 0b10u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAudioParam* param = c.defaults ? boundParam(c.name, floats(), c.defaults) : collector->getParam(c.name);
        const CAudioParamStorage* view = nullptr;
        uint8_t changed = 0;
        // A value no case expects, so a mask of 0 proves that addProcessUser wrote it.
        uint32_t mask = 0xDEADu;
        CAudioParamProcessUser* user = param->addProcessUser(view, &changed, &mask, c.group, -1);
        EXPECT_EQ(mask, c.mask);
        EXPECT_EQ(view, &param->processValues());
        EXPECT_EQ(changed, 0);
        // The user writes through pointers to this iteration's locals, so it must be gone before
        // they go out of scope.
        param->removeProcessUser(user);
    }
}

// Which users a change flags, and the mask it leaves them (set, not combined).
TEST_F(AudioParamUsers, FlagsAndMasks)
{
    struct Case
    {
        const char* name;
        CAudioParamLayout layout;
        int32_t userGroup, userElement;
        int32_t group, start, count;
        bool resize;
        bool flagged;
        uint32_t mask;  // when flagged
    };
    const uint32_t all = 0xFFFFFFFFu;
    // An element user is flagged when its element lies in the half-open range: [1+2) covers 1 and
    // 2, [0+2) stops before 2. Resizing flags it anyway, since the group's end may have moved
    // across it. A single-element parameter answers for every element through element 0, and a
    // single-group one for every group through group 0. A layout record concerns everyone and sets
    // all bits.
    const Case cases[] = {
        {"group 1 user, group 2 change", floats(), 1, -1, 2, 0, 1, false, false, 0},
        {"group 1 user, group 1 change", floats(), 1, -1, 1, 0, 1, false, true, 0b10},
        {"group 1 user, group 0 of a single-group parameter", floats(1, true), 1, -1, 0, 0, 1, false, true, 0b1},
        {"group 1 user, group 0 of an ordinary parameter", floats(), 1, -1, 0, 0, 1, false, false, 0},
        {"group 1 user, layout record", floats(), 1, -1, 9999, 0, 1, false, true, all},
        {"every group, group 2 change", floats(), -1, -1, 2, 0, 1, false, true, 0b100},
        {"every group, group 33 change", floats(), -1, -1, 33, 0, 1, false, true, 0b10},
        {"element 2, change [3+1)", floats(), -1, 2, 0, 3, 1, false, false, 0},
        {"element 2, change [1+2)", floats(), -1, 2, 0, 1, 2, false, true, 0b1},
        {"element 2, change [0+2)", floats(), -1, 2, 0, 0, 2, false, false, 0},
        {"element 2, change [0+2) resizing", floats(), -1, 2, 0, 0, 2, true, true, 0b1},
        {"element 2, layout record [0+1)", floats(), -1, 2, 9999, 0, 1, false, true, all},
        {"element 2, single-element change at 0", floats(1, false, true), -1, 2, 0, 0, 1, false, true, 0b1},
        {"element 2, single-element change at 1", floats(1, false, true), -1, 2, 0, 1, 1, false, false, 0},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh record for each case, so no group grown by an earlier change can affect the
        // next.
        const std::string name = "flags." + std::to_string(index++);
        CAudioParam* param = boundParam(name.c_str(), c.layout, "0,0,0;0,0,0;0,0,0");
        const CAudioParamStorage* view = nullptr;
        uint8_t changed = 0;
        uint32_t mask = 0;
        CAudioParamProcessUser* user = param->addProcessUser(view, &changed, &mask, c.userGroup, c.userElement);
        // Set again because addProcessUser has just written the starting mask. An unflagged user
        // must keep this value, and a flagged one must lose it entirely, which would fail if the
        // new bits were merely added.
        mask = 0xDEADu;
        CTestChange change(c.group, c.start, std::vector<double>(size_t(c.count), 5.0), c.layout, c.resize);
        param->applyChange(change.change, nullptr, directContext());
        EXPECT_EQ(changed, c.flagged ? 1 : 0);
        EXPECT_EQ(mask, c.flagged ? c.mask : 0xDEADu);
        param->removeProcessUser(user);
    }
}

TEST_F(AudioParamUsers, PoolGrowsByChunksAndReusesRecords)
{
    CAudioParam* param = boundParam("p", floats(), "0");
    // The capacity check below needs a number that overflows one chunk and fits in two, so it
    // holds while kUsersPerChunk is between 150 and 299.
    const int count = 300;
    // Sized in advance because each user keeps the address of its element; growing the vectors
    // later would leave those pointers dangling.
    std::vector<uint8_t> changed(count, 0);
    std::vector<uint32_t> masks(count, 0);
    std::vector<CAudioParamProcessUser*> users;
    const CAudioParamStorage* view = nullptr;
    for (int i = 0; i < count; ++i)
        users.push_back(param->addProcessUser(view, &changed[size_t(i)], &masks[size_t(i)], -1, -1));
    EXPECT_EQ(collector->userCapacity(), 2 * CAudioParamCollector::kUsersPerChunk);
    EXPECT_EQ(std::set<CAudioParamProcessUser*>(users.begin(), users.end()).size(), size_t(count));

    // A freed record comes back for the next user; the list stays whole.
    param->removeProcessUser(users[100]);
    // Together with user 100 this removes a middle record and both the first and the last added,
    // so unlinking is tried at either end of the list and inside it.
    param->removeProcessUser(users[0]);
    param->removeProcessUser(users[299]);
    uint8_t lateChanged = 0;
    uint32_t lateMask = 0;
    CAudioParamProcessUser* late = param->addProcessUser(view, &lateChanged, &lateMask, -1, -1);
    // The record freed last is handed out first. From here users[299] points to the late user's
    // record and must not be removed as the old one.
    EXPECT_EQ(late, users[299]);
    EXPECT_EQ(collector->userCapacity(), 2 * CAudioParamCollector::kUsersPerChunk);

    // This change is only queued. The flags stay 0 until the list is taken and applied, and the
    // taken list belongs to the caller, who deletes it.
    param->setValue(0, nullptr, nullptr, 1.0);
    CAudioParamChangeList* list = collector->takeAudioChanges();
    collector->applyAudioChanges(list);
    delete list;
    int flagged = 0;
    for (int i = 0; i < count; ++i)
        flagged += changed[size_t(i)];
    EXPECT_EQ(flagged, count - 3);
    // Record 299 is in use again, but it now writes to lateChanged, so the flag of its former
    // owner stays 0.
    EXPECT_EQ(changed[0] + changed[100] + changed[299], 0);
    EXPECT_EQ(lateChanged, 1);
}
