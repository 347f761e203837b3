/*
 * Checks how a parameter stores, limits and formats its normalized value, and how a container
 * takes over the parameters handed to it. Two small subclasses make the behaviour visible: one
 * records the changed() calls, the other maps 0..1 to a plain range so that both text conversions
 * can be followed. Parameters are reference counted, so the tests create them with new and end
 * with release(), not delete. The container test counts destructor runs to see when a reference is
 * given up.
 */
#include "SDK/EditController.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace {

// Counts changed() calls and keeps the value each one saw.
class CountingParameter : public Parameter
{
public:
    using Parameter::Parameter;
    void changed() noexcept override
    {
        ++changes;
        lastSeen = getNormalized();
    }
    int changes = 0;
    // Outside 0..1, so it can't be mistaken for a value that changed() saw.
    double lastSeen = -1.0;
};

// A parameter with a plain range of -10 to 10 and its own text.
class RangeParameter : public Parameter
{
public:
    // Precision 1 asks for one decimal, so plain 5 is written as 5.0.
    RangeParameter() : Parameter(u"Offset", 7, u"dB", 0.5) { setPrecision(1); }
    ParamValue toPlain(ParamValue v) const override { return -10.0 + 20.0 * v; }
    // The inverse of toPlain: plain 5 gives (5 + 10) / 20 = 0.75, and 0.75 gives -10 + 15 = 5.
    // fromString depends on the two agreeing.
    ParamValue toNormalized(ParamValue plain) const override { return (plain + 10.0) / 20.0; }
};

// Copies a zero-terminated text so that EXPECT_EQ compares characters and not pointers.
std::u16string text(const TChar* units)
{
    return std::u16string(units);
}

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

} // namespace

TEST(Parameter, SetNormalizedClampsAndCallsChangedOnlyOnAChange)
{
    struct Case
    {
        const char* name;
        double start;
        double set;
        bool changed;
        double result;
    };
    const Case cases[] = {
        {"inside", 0.5, 0.25, true, 0.25},
        {"below 0 clamps to 0", 0.5, -0.5, true, 0.0},
        {"above 1 clamps to 1", 0.5, 1.5, true, 1.0},
        {"the same value again", 0.25, 0.25, false, 0.25},
        {"clamped to the value held", 1.0, 7.0, false, 1.0},
        {"NaN is refused", 0.25, kNaN, false, 0.25},
        {"+infinity is refused", 0.25, kInfinity, false, 0.25},
        {"-infinity is refused", 0.25, -kInfinity, false, 0.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The default doubles as the start value, which works because each start in the table
        // already lies in 0..1.
        CountingParameter* parameter = new CountingParameter(u"Gain", 1, nullptr, c.start);
        EXPECT_EQ(parameter->setNormalized(c.set), c.changed);
        EXPECT_EQ(parameter->getNormalized(), c.result);
        EXPECT_EQ(parameter->changes, c.changed ? 1 : 0);
        if (c.changed) {
            EXPECT_EQ(parameter->lastSeen, c.result); // changed() runs after the store
        }
        parameter->release();
    }
}

// A NaN default starts at 0.0: unlike in setNormalized, there is no earlier value to keep.
TEST(Parameter, StartsAtItsDefaultBroughtIntoRange)
{
    struct Case
    {
        const char* name;
        double defaultValue;
        double start;
    };
    const Case cases[] = {
        {"inside", 0.75, 0.75},
        {"above", 2.0, 1.0},
        {"below", -1.0, 0.0},
        {"NaN", kNaN, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ParameterInfo info{};
        info.defaultNormalizedValue = c.defaultValue;
        Parameter* parameter = new Parameter(info);
        EXPECT_EQ(parameter->getNormalized(), c.start);
        parameter->release();
    }
}

// Each argument has a different value, so two fields filled in the wrong order would show.
TEST(Parameter, ConstructorFillsTheInformation)
{
    Parameter* parameter = new Parameter(u"Drive", 12, u"%", 0.3, 4, ParameterInfo::kCanAutomate | ParameterInfo::kIsList,
                                         5, u"Drv");
    const ParameterInfo& info = parameter->getInfo();
    EXPECT_EQ(info.id, 12u);
    EXPECT_EQ(text(info.title), u"Drive");
    EXPECT_EQ(text(info.shortTitle), u"Drv");
    EXPECT_EQ(text(info.units), u"%");
    EXPECT_EQ(info.stepCount, 4);
    EXPECT_EQ(info.defaultNormalizedValue, 0.3);
    EXPECT_EQ(info.unitId, 5);
    EXPECT_EQ(info.flags, ParameterInfo::kCanAutomate | ParameterInfo::kIsList);
    parameter->release();
}

// toString goes from normalized to plain to text, and fromString goes back: "1e1" is plain 10, and
// (10 + 10) / 20 = 1.0.
TEST(Parameter, TextRoundTripsThroughThePlainValue)
{
    RangeParameter* parameter = new RangeParameter;
    String128 string;
    parameter->toString(0.75, string);
    EXPECT_EQ(text(string), u"5.0");
    parameter->toString(0.0, string);
    EXPECT_EQ(text(string), u"-10.0");

    struct Case
    {
        const char* name;
        const char16_t* text;
        bool accepted;
        double normalized;
    };
    // Apart from blanks around it, the whole text must be a finite number. "5 dB" is refused
    // although dB is this parameter's unit, and so are "nan", "inf" and "1e999", which is beyond
    // the range of a double.
    const Case cases[] = {
        {"plain number", u"5", true, 0.75},
        {"surrounded by blanks", u"  -5.0 ", true, 0.25},
        {"exponent", u"1e1", true, 1.0},
        {"empty", u"", false, 0.0},
        {"not a number", u"loud", false, 0.0},
        {"trailing garbage", u"5 dB", false, 0.0},
        {"non-ASCII digit", u"\u0665", false, 0.0},
        {"NaN text", u"nan", false, 0.0},
        {"infinite text", u"inf", false, 0.0},
        {"overflow", u"1e999", false, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A refused text must leave the output untouched, so -1.0 has to survive the call.
        double value = -1.0;
        EXPECT_EQ(parameter->fromString(c.text, value), c.accepted);
        EXPECT_EQ(value, c.accepted ? c.normalized : -1.0);
    }
    double value = -1.0;
    EXPECT_FALSE(parameter->fromString(nullptr, value));
    parameter->release();
}

TEST(Parameter, BaseTextIsTheValueWithItsPrecision)
{
    Parameter* parameter = new Parameter(u"Mix", 0);
    String128 string;
    parameter->toString(0.5, string);
    EXPECT_EQ(text(string), u"0.5000");
    // With no decimals 0.5 lies exactly between 0 and 1. The expected text is "0", so rounding
    // halves up would fail here.
    parameter->setPrecision(0);
    parameter->toString(0.5, string);
    EXPECT_EQ(text(string), u"0");
    parameter->release();
}

// ---- ParameterContainer -------------------------------------------------------------

namespace {

// Reports its own deletion through a counter that it only refers to, so the counter must outlive
// each probe.
class DeletionProbe : public Parameter
{
public:
    DeletionProbe(ParamID tag, int& deletions) : Parameter(u"Probe", tag), mDeletions(deletions) {}
    ~DeletionProbe() override { ++mDeletions; }

private:
    int& mDeletions;
};

} // namespace

// The counter sits outside the inner scope so that it can still be read after the container is
// gone. The tags 10 and 999 differ from the indexes 0 and 1, so a mix-up of the two lookups would
// show.
TEST(ParameterContainer, FindsByTagAndIndexAndNullOutside)
{
    int deletions = 0;
    {
        ParameterContainer container;
        Parameter* first = container.addParameter(new DeletionProbe(10, deletions));
        Parameter* second = container.addParameter(new DeletionProbe(999, deletions));
        ASSERT_NE(first, nullptr);
        ASSERT_NE(second, nullptr);
        EXPECT_EQ(container.getParameterCount(), 2);

        struct Case
        {
            const char* name;
            Parameter* found;
            Parameter* expected;
        };
        const Case cases[] = {
            {"index 0", container.getParameterByIndex(0), first},
            {"index 1", container.getParameterByIndex(1), second},
            {"index -1", container.getParameterByIndex(-1), nullptr},
            {"index count", container.getParameterByIndex(2), nullptr},
            {"tag 10", container.getParameter(10), first},
            {"tag 999", container.getParameter(999), second},
            {"tag absent", container.getParameter(11), nullptr},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(c.found, c.expected);
        }

        // A second parameter with a tag already present is refused and released.
        EXPECT_EQ(container.addParameter(new DeletionProbe(10, deletions)), nullptr);
        // The container takes over the reference even when it refuses the parameter, so a caller
        // must not release it again or use the pointer it passed.
        EXPECT_EQ(deletions, 1);
        EXPECT_EQ(container.getParameterCount(), 2);
        EXPECT_EQ(container.addParameter(nullptr), nullptr);

        container.removeAll();
        // The refused probe plus the two that were held: 1 + 2 = 3.
        EXPECT_EQ(deletions, 3);
        EXPECT_EQ(container.getParameterCount(), 0);
        EXPECT_EQ(container.getParameter(10), nullptr);

        // Left inside on purpose, so that only the container's destructor can raise the count from
        // 3 to 4.
        container.addParameter(new DeletionProbe(1, deletions));
    }
    EXPECT_EQ(deletions, 4); // the container releases what it holds when it goes
}
