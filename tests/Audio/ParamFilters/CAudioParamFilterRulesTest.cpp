// The four rules: the group-solo bypass, the oversampling bypass, invert and multiply,
// each against values worked out by hand from the rule.

#include "ParamFilterFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

using Strings = std::vector<std::string>;

class AudioParamFilterRules : public AudioParamFilterTest
{
protected:
    // A fresh name for each case's parameters.
    std::string fresh(const char* base) { return base + std::to_string(mCount++); }

private:
    int mCount = 0;
};

constexpr double kQuietNaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

// The destination is 1 while no group's first value is 0.5 or more; whatever group the
// source change touched, group 0 element 0 of the destination is written.
TEST_F(AudioParamFilterRules, GroupSoloBypass)
{
    struct Case
    {
        const char* name;
        std::vector<std::vector<double>> solo;  // groups 0, 1, 2 ... set in order
        double bypass;
    };
    const Case cases[] = {
        {"nothing soloed", {{0}, {0}, {0}}, 1},
        {"group 2 soloed", {{0}, {0}, {1}}, 0},
        {"0.49 is not soloed", {{0.49}}, 1},
        {"0.5 is soloed", {{0.5}}, 0},
        {"only the first value counts", {{0, 1}}, 1},
        {"NaN is not soloed", {{kQuietNaN}}, 1},
        {"groups without elements", {{}, {}, {}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string solo = fresh("solo");
        const std::string bypass = fresh("bypass");
        CAudioParam* source = boundParam(solo.c_str(), floats(), "1");
        CAudioParam* destination = boundParam(bypass.c_str(), floats(), "7");
        attach("audio:param-filter-bypass-group-solo", solo.c_str(), bypass.c_str());
        ASSERT_EQ(valueAt(destination), 0.0);  // the default soloes group 0
        for (size_t g = 0; g < c.solo.size(); ++g)
            setGroup(source, int32_t(g), c.solo[g]);
        EXPECT_EQ(valueAt(destination), c.bypass);
    }

    // The change written: group 0, element 0, resizing, sent by the source change's sender.
    CAudioParam* source = boundParam("solo", floats(), "0");
    CAudioParam* destination = boundParam("bypass", floats(), "0");
    attach("audio:param-filter-bypass-group-solo", "solo", "bypass");
    CChangeRecorder recorder(collector, destination);
    int sender = 0;
    CTestChange change(3, 0, {1});
    change.change.sender = &sender;
    source->applyChange(change.change, nullptr, CAudioParamChangeContext());
    EXPECT_EQ(recorder.changes(), Strings{"g0 [0+1] 0 resize"});
    EXPECT_EQ(recorder.senders(), std::vector<void*>{&sender});
    // Back to no solo: the destination follows.
    setGroup(source, 3, {0, 0, 0});
    EXPECT_EQ(valueAt(destination), 1.0);
}

// A and B are the first values of the two sources, rounded half away from zero.
TEST_F(AudioParamFilterRules, OversamplingBypass)
{
    struct Case
    {
        const char* name;
        double a, b;
        double bypass;
    };
    const Case cases[] = {
        {"0 and 0", 0, 0, 1},
        {"0 and 2", 0, 2, 0},
        {"0 and -1", 0, -1, 0},
        {"1 and 0", 1, 0, 1},
        {"1 and 5", 1, 5, 1},
        {"3 and 0", 3, 0, 0},
        {"1 and -1", 1, -1, 0},
        {"0.4 rounds to 0", 0.4, 0, 1},
        {"0.5 rounds to 1", 0.5, 3, 1},
        {"-0.5 rounds to -1", -0.5, 0, 0},
        {"-0.5 as B rounds to -1", 1, -0.5, 0},
        {"-0.4 as B rounds to 0", 1, -0.4, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string a = fresh("a");
        const std::string b = fresh("b");
        const std::string bypass = fresh("bypass");
        CAudioParam* first = boundParam(a.c_str(), floats(), "9");
        CAudioParam* second = boundParam(b.c_str(), floats(), "9");
        CAudioParam* destination = boundParam(bypass.c_str(), floats(), "7");
        attach("audio:param-filter-bypass-os", (a + "," + b).c_str(), bypass.c_str());
        setGroup(first, 0, {c.a});
        setGroup(second, 0, {c.b});
        EXPECT_EQ(valueAt(destination), c.bypass);
    }

    // Group 1 of either source is not evaluated; group 0 is again.
    CAudioParam* first = boundParam("a", floats(), "0");
    CAudioParam* second = boundParam("b", floats(), "0");
    CAudioParam* destination = boundParam("bypass", floats(), "7");
    attach("audio:param-filter-bypass-os", "a,b", "bypass");
    ASSERT_EQ(valueAt(destination), 1.0);
    CChangeRecorder recorder(collector, destination);
    setGroup(first, 1, {3});
    setGroup(second, 1, {3});
    EXPECT_TRUE(recorder.changes().empty());
    setGroup(second, 0, {2});
    EXPECT_EQ(recorder.changes(), Strings{"g0 [0+1] 0 resize"});
}

// The mirror in the source converter's normalised terms, or the reciprocal; a source of 0
// has none, and the destination keeps its value.
TEST_F(AudioParamFilterRules, Invert)
{
    struct Case
    {
        const char* name;
        const char* converter;
        double min, max;
        bool division;
        double source;
        double inverted;
    };
    const Case cases[] = {
        {"linear 0..10", "cvt.linear", 0, 10, false, 2, 8},
        {"logarithmic 20..20000", "cvt.log", 20, 20000, false, 200, 2000},
        {"reciprocal", "cvt.linear", 0, 10, true, 4, 0.25},
        {"no reciprocal of 0", "cvt.linear", 0, 10, true, 0, 0.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string src = fresh("src");
        const std::string dst = fresh("dst");
        CAudioParam* source = boundParam(src.c_str(), floats(), "2", nullptr, c.converter, c.min, c.max);
        CAudioParam* destination = boundParam(dst.c_str(), floats(), "0");
        attach("audio:param-filter-invert", src.c_str(), dst.c_str(), c.division);
        setGroup(source, 0, {c.source});
        EXPECT_NEAR(valueAt(destination), c.inverted, 1e-9);
    }
}

// The product of the two sources at each group and element, or their quotient; a second
// source of 0 has none, and the destination keeps its value.
TEST_F(AudioParamFilterRules, Multiply)
{
    struct Case
    {
        const char* name;
        bool division;
        double a, b;
        double result;
    };
    const Case cases[] = {
        {"product", false, 3, 0.5, 1.5},
        {"quotient", true, 3, 0.5, 6},
        {"no quotient by 0", true, 3, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string a = fresh("a");
        const std::string b = fresh("b");
        const std::string result = fresh("result");
        CAudioParam* first = boundParam(a.c_str(), floats(), "1");
        CAudioParam* second = boundParam(b.c_str(), floats(), "1");
        CAudioParam* destination = boundParam(result.c_str(), floats(), "0");
        attach("audio:param-filter-mult", (a + "," + b).c_str(), result.c_str(), c.division);
        ASSERT_EQ(valueAt(destination), 1.0);
        setGroup(second, 0, {c.b});
        setGroup(first, 0, {c.a});
        EXPECT_EQ(valueAt(destination), c.result);
    }

    // Elements 2 and 3 of group 1: one change of those two elements, each the product at
    // its own group and element.
    CAudioParam* first = boundParam("a", floats(), "1");
    CAudioParam* second = boundParam("b", floats(), "1");
    CAudioParam* destination = boundParam("result", floats(), "0");
    attach("audio:param-filter-mult", "a,b", "result");
    setGroup(first, 1, {1, 1, 1, 1});
    setGroup(second, 1, {2, 3, 4, 5});
    CChangeRecorder recorder(collector, destination);
    CTestChange change(1, 2, {10, 20});
    first->applyChange(change.change, nullptr, CAudioParamChangeContext());
    EXPECT_EQ(recorder.changes(), Strings{"g1 [2+2] 40,100"});
    EXPECT_EQ(shown(destination->values()), "1; 2,3,40,100");
}
