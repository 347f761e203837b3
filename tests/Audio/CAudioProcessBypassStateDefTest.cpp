// Bypass-state and link-state definitions: the range syntax, the attribute errors, the
// value a state reads from a parameter's process-side values, whether a bypass state
// holds (values, ranges, two parameters, inversion) and the state a link state reads.
// Expected steps and bounds are worked out by hand from the texts.

#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioProcessBypassStateDef.h"
#include "Audio/CAudioProcessLinkStateDef.h"

#include "AudioCompositeTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

// NaN marks a case that has no second parameter, which leaves 0.0 free as a real value for w. NaN
// is unequal even to itself, so the tests look for it with std::isnan and not with ==.
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();

// A float store whose group g holds groups[g] (one value per element), with default
// values, and the single-group and single-element flags.
struct CStore
{
    // Each inner vector is sent as one change that starts at element 0 of its group, so groups
    // {{1, 2, 3}, {4}} leave group 1 with element 0 only. A read of element 1 there has to fall
    // back to the defaults.
    CStore(const std::vector<std::vector<double>>& groups, const std::vector<double>& defaults,
           bool singleGroup = false, bool singleElement = false)
    {
        // The layout has to be set before the loop, because each change is built from
        // store.layout().
        store.clear(CAudioParamLayout{1, kAudioParamDataFloat, singleGroup, singleElement});
        // An empty defaults vector passes a count of 0; the noDefaults store of the reading test
        // depends on that.
        store.setDefaults(defaults.data(), int32_t(defaults.size()), nullptr);
        for (size_t g = 0; g < groups.size(); ++g) {
            CTestChange change(int32_t(g), 0, groups[g], store.layout());
            store.applyChange(change.change);
        }
    }
    CAudioParamStorage store;
};

class AudioProcessStateDef : public testing::Test
{
protected:
    void SetUp() override { registerCompositeTestClasses(); }

    // A bypass state with the attributes; the first error line ("" on success).
    std::string define(const Attributes& attributes, CAudioProcessBypassStateDef*& def)
    {
        // Creation hands back its error lines and sets def through the reference. Only the first
        // line is kept, so a test compares one string, and "" stands for an empty list.
        const std::vector<std::string> lines = createWith(tree.root, def, "audio:process-bypass-state", "state", attributes);
        return lines.empty() ? "" : lines[0];
    }

    CDefinitionTree tree;
};

} // namespace

TEST(AudioProcessRange, ParsesTheRangeSyntax)
{
    struct Case
    {
        // The bounds are whole numbers of steps, not the numbers in the text: with the step of
        // 0.01 used when none is given, 2,5 becomes 250, and in "[0;10;5]" the upper bound is 10 /
        // 5 = 2. Where a side is unbounded, its 0 is only a filler.
        const char* text;
        int32_t lower;
        bool lowerUnbounded;
        bool lowerInclusive;
        int32_t upper;
        bool upperUnbounded;
        bool upperInclusive;
        double step;
    };
    // Blanks around a number are ignored and a comma serves as decimal sign, so "( -1 ; 2,5 )"
    // gives -100 and 250. An empty part is skipped: "[1;;2]" has the bounds 1 and 2 and keeps the
    // 0.01 step, rather than taking 2 as a step.
    const Case cases[] = {
        {"[0;1]",        0, false, true,  100, false, true,  0.01},
        {"(0;*]",        0, false, false, 0,   true,  true,  0.01},
        {"[*;*]",        0, true,  true,  0,   true,  true,  0.01},
        {"[0;10;5]",     0, false, true,  2,   false, true,  5.0},
        {"( -1 ; 2,5 )", -100, false, false, 250, false, false, 0.01},
        {"[1;;2]",       100, false, true, 200, false, true, 0.01},
        {"[*;3)",        0, true,  true,  300, false, false, 0.01},
        {"[5;*]",        500, false, true, 0,  true,  true,  0.01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        CAudioProcessRange range;
        ASSERT_TRUE(CAudioProcessBypassStateDef::parseRange(range, CString(c.text)));
        EXPECT_TRUE(range.valid);
        EXPECT_EQ(range.lowerUnbounded, c.lowerUnbounded);
        EXPECT_EQ(range.lowerInclusive, c.lowerInclusive);
        // With "*" only the unbounded flag counts, so the step number on that side is left
        // unchecked.
        if (!c.lowerUnbounded) {
            EXPECT_EQ(range.lower, c.lower);
        }
        EXPECT_EQ(range.upperUnbounded, c.upperUnbounded);
        EXPECT_EQ(range.upperInclusive, c.upperInclusive);
        if (!c.upperUnbounded) {
            EXPECT_EQ(range.upper, c.upper);
        }
        EXPECT_EQ(range.step, c.step);
    }
    // The texts cover reversed bounds, missing or wrong brackets, text after the closing bracket,
    // too few or too many parts and parts that are no number. "[;]" fails because skipping its
    // empty parts leaves no bounds.
    const char* const rejected[] = {
        "[2;1]", "[1;2", "[1]", "[1;2;3;4]", "{0;1}", "[a;1]", "[0;b]", "[0;1;x]",
        "[0;1;0]",  // a step of 0 gives no bound
        "[;]", "[0]1",
    };
    for (const char* text : rejected) {
        SCOPED_TRACE(text);
        CAudioProcessRange range;
        EXPECT_FALSE(CAudioProcessBypassStateDef::parseRange(range, CString(text)));
        // A failed parse has to leave the range marked invalid as well, so code that looks only at
        // the range can tell.
        EXPECT_FALSE(range.valid);
    }
}

TEST_F(AudioProcessStateDef, InitErrors)
{
    struct Case { const char* name; Attributes attributes; const char* error; };
    // The message quotes the attribute text unchanged and names the attribute it came from, so a
    // bad "and-range" is reported under its own name and not as "range". The first case has a
    // value but no parameter, which shows that a value alone is not enough.
    const Case cases[] = {
        {"no param",       {{"value", "1"}},                               "Invalid parameter name specified."},
        {"bad range",      {{"param", "p"}, {"range", "[2;1]"}},           "Invalid 'range' attribute value '[2;1]' specified."},
        {"step 0",         {{"param", "p"}, {"range", "[0;1;0]"}},         "Invalid 'range' attribute value '[0;1;0]' specified."},
        {"bad and-range",  {{"param", "p"}, {"and-param", "q"}, {"and-range", "[1]"}},
         "Invalid 'and-range' attribute value '[1]' specified."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAudioProcessBypassStateDef* def = nullptr;
        EXPECT_EQ(define(c.attributes, def), c.error);
    }
    CAudioProcessBypassStateDef* plain = nullptr;
    // The caret stays in the stored name: the definition does not resolve the path, it keeps the
    // text as written.
    ASSERT_EQ(define({{"param", "^bypass"}}, plain), "");
    EXPECT_EQ(plain->id(), 0) << "no id is id 0";
    EXPECT_EQ(utf8(plain->paramName()), "^bypass");
    CAudioProcessBypassStateDef* numbered = nullptr;
    ASSERT_EQ(define({{"param", "p"}, {"id", "34"}}, numbered), "");
    EXPECT_EQ(numbered->id(), 34);

    CAudioProcessLinkStateDef* link = nullptr;
    EXPECT_EQ(createWith(tree.root, link, "test:process-link-state", "ls", {})[0], "Invalid parameter name specified.");
    ASSERT_TRUE(createWith(tree.root, link, "test:process-link-state", "ls", {{"param", "plugin.route"}}).empty());
    EXPECT_EQ(utf8(link->paramName()), "plugin.route");
}

// The value read for group g and element e: the stored one, else the default at e, else
// the first default; group 0 for a single-group parameter, element 0 for a
// single-element one; 0.0 without layout.
TEST(AudioProcessStateValue, FollowsTheReadingRule)
{
    // Group 1 holds one element and the defaults are 7 and 8, so the fallbacks can be told apart:
    // element 1 of group 1 reads 8, the default at that element, while element 5 lies past both
    // lists and reads 7, the first default.
    const CStore plain({{1, 2, 3}, {4}}, {7, 8});
    const CStore singleGroup({{1, 2, 3}, {4}}, {7, 8}, true, false);
    const CStore singleElement({{1, 2, 3}, {4}}, {7, 8}, false, true);
    const CStore noDefaults({{1}}, {});
    // This store is never given a layout, unlike those built through CStore.
    const CAudioParamStorage noLayout;
    struct Case { const char* name; const CAudioParamStorage* store; uint32_t group; int32_t element; double value; };
    // The two flags redirect the index before the read. In the single-group store, group 1,
    // element 1 becomes group 0, element 1 and gives 2; in the single-element store, element 2
    // becomes element 0 and gives 1.
    const Case cases[] = {
        {"stored",                 &plain.store,         0, 1, 2.0},
        {"stored, group 1",        &plain.store,         1, 0, 4.0},
        {"default at the element", &plain.store,         1, 1, 8.0},
        {"first default",          &plain.store,         1, 5, 7.0},
        {"no such group",          &plain.store,         3, 0, 7.0},
        {"single group",           &singleGroup.store,   1, 1, 2.0},
        {"single element",         &singleElement.store, 0, 2, 1.0},
        {"nothing to read",        &noDefaults.store,    2, 0, 0.0},
        {"no layout",              &noLayout,            0, 0, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CAudioProcessBypassStateDef::readValue(c.store, c.group, c.element), c.value);
    }
}

// Whether a bypass state holds, for the parameter's value v (and the second one's w).
TEST_F(AudioProcessStateDef, HoldsByValueRangeAndSecondParameter)
{
    struct Case { const char* name; Attributes attributes; double v; double w; bool holds; };
    // A range compares whole steps, not raw values: 1.004 / 0.01 = 100.4 rounds to 100 and is
    // inside [0;1], while 1.006 rounds to 101 and is outside. With a step of 5, 12.4 rounds to 2
    // and 12.6 to 3. A plain value has a tolerance instead: 1.05 still matches 1, 1.2 does not.
    // With a second parameter both have to match, and a range counts only if both have one;
    // otherwise the plain values are used, 0.0 where none is given. Inversion flips the joined
    // result.
    const Case cases[] = {
        {"[0;1] at 0.994 (step 99)",  {{"range", "[0;1]"}},  0.994, kNone, true},
        {"[0;1] at 1.004 (step 100)", {{"range", "[0;1]"}},  1.004, kNone, true},
        {"[0;1] at 1.006 (step 101)", {{"range", "[0;1]"}},  1.006, kNone, false},
        {"(0;*] at 0.01 (step 1)",    {{"range", "(0;*]"}},  0.01,  kNone, true},
        {"(0;*] at 0.004 (step 0)",   {{"range", "(0;*]"}},  0.004, kNone, false},
        {"[*;*] at -1e6",             {{"range", "[*;*]"}},  -1e6,  kNone, true},
        {"[0;10;5] at 12.4 (step 2)", {{"range", "[0;10;5]"}}, 12.4, kNone, true},
        {"[0;10;5] at 12.6 (step 3)", {{"range", "[0;10;5]"}}, 12.6, kNone, false},
        {"(1;2) at 1 excludes",       {{"range", "(1;2)"}},  1.0,   kNone, false},
        {"(1;2) at 1.01",             {{"range", "(1;2)"}},  1.01,  kNone, true},
        {"value 1 at 1.05",           {{"value", "1"}},      1.05,  kNone, true},
        {"value 1 at 1.2",            {{"value", "1"}},      1.2,   kNone, false},
        {"value 1 at 1.05, inverted", {{"value", "1"}, {"is-inverted", "true"}}, 1.05, kNone, false},
        {"value 1 at 1.2, inverted",  {{"value", "1"}, {"is-inverted", "true"}}, 1.2,  kNone, true},
        {"no value is 0",             {},                    0.05,  kNone, true},
        {"range on the first only: compared with 0.0", {{"range", "[2;3]"}, {"and-value", "3"}}, 0.0, 3.0, true},
        {"... the first in its range is not 0.0",      {{"range", "[2;3]"}, {"and-value", "3"}}, 2.5, 3.0, false},
        {"... the second not 3",                       {{"range", "[2;3]"}, {"and-value", "3"}}, 0.0, 2.5, false},
        {"both ranges",               {{"range", "[2;3]"}, {"and-range", "[5;*]"}}, 2.5, 9.0, true},
        {"both ranges, second out",   {{"range", "[2;3]"}, {"and-range", "[5;*]"}}, 2.5, 4.0, false},
        {"both values",               {{"value", "1"}, {"and-value", "2"}}, 1.0, 2.0, true},
        {"both values, inverted",     {{"value", "1"}, {"and-value", "2"}, {"is-inverted", "true"}}, 1.0, 2.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The parameter name is added here because init rejects a state without one; the table
        // lists only what differs between the cases.
        Attributes attributes = withChanges(c.attributes, {{"param", "p"}});
        // The second parameter is named only when the case has a value for it, which matches the
        // null store passed to holds() below.
        if (!std::isnan(c.w))
            attributes.push_back({"and-param", "q"});
        CAudioProcessBypassStateDef* def = nullptr;
        ASSERT_EQ(define(attributes, def), "");
        const CStore values({{c.v}}, {0.0});
        // For a case without a second value the store is still built, with 0.0 so that no NaN is
        // stored, but it is not passed on.
        const CStore andValues({{std::isnan(c.w) ? 0.0 : c.w}}, {0.0});
        EXPECT_EQ(def->holds(&values.store, std::isnan(c.w) ? nullptr : &andValues.store, 0, 0), c.holds);
    }
}

// The link state is the group's first value to the nearest whole number (halves away
// from zero); without layout it is -99999.
TEST(AudioProcessLinkState, ReadsTheNearestWholeValue)
{
    // The two halves pin the rounding down: rounding to even would give 2 and -2, and floor(x +
    // 0.5) would give 3 but -2.
    const CStore twoAndAHalf({{2.5}}, {0.0});
    const CStore minusTwoAndAHalf({{-2.5}}, {0.0});
    const CStore byGroup({{1.0}, {4.4}}, {9.0});
    // The 4.4 sent for group 1 must not replace the 1.0 of group 0, since reading group 1 of this
    // store is expected to give 1.
    const CStore singleGroup({{1.0}, {4.4}}, {9.0}, true, false);
    const CAudioParamStorage noLayout;
    struct Case { const char* name; const CAudioParamStorage* store; uint32_t group; int32_t state; };
    // Group 2 of byGroup holds nothing, so the default 9 is its state. Without layout the result
    // is -99999 and not the 0 that readValue gives, so a missing value cannot pass for state 0.
    const Case cases[] = {
        {"2.5",                 &twoAndAHalf.store,      0, 3},
        {"-2.5",                &minusTwoAndAHalf.store, 0, -3},
        {"its group",           &byGroup.store,          1, 4},
        {"no such group",       &byGroup.store,          2, 9},
        {"single group",        &singleGroup.store,      1, 1},
        {"no layout",           &noLayout,               0, -99999},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CAudioProcessLinkStateDef::stateOf(c.store, c.group), c.state);
    }
}
