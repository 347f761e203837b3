// The frequency converter: its logarithmic curve against the curve's definition in long
// double, its text in every mode around each boundary of the text forms, typed text with
// and without the "k" suffix, and the first switch pair.

#include "Audio/Converters/CAudioParamConverterFreq.h"

#include "ConverterTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zek;
using namespace zek::test;

namespace {

// Compares the frequency converter with values worked out independently and with tables of literal
// texts. One table follows a frequency through position, plain value, display value and the four
// text modes, and back from text; others feed typed text in and check value and flag. Reading for
// a parameter clamps to the range, while reading a range text does not. A switch pair, a value and
// its name, takes precedence over the number in both directions.
class FreqConverter : public AudioConverterTest
{
};

} // namespace

TEST_F(FreqConverter, CurveDisplayAndTextInEveryMode)
{
    // Range 1 Hz .. 24 kHz bent with "scale-power" 2: norm = (ln(f / min) / ln(max / min))^2.
    const long double min = 1, max = 24000;
    // Has to use the same limits and exponent as the converter set up below. For 1 kHz the ratio
    // is ln 1000 / ln 24000, about 0.685, and its square is about 0.469.
    auto norm = [&](long double hz) { return double(powl(logl(hz / min) / logl(max / min), 2)); };
    // The form is chosen by the rounded figure, not the raw one: 9.96 shows "10.0" and 999.6
    // already shows "1.00k". Compact switches later, so 999.6 is still "1000" there. The last
    // column is read from the standard text and carries its rounding: 22050 shows "22.1k" and
    // comes back as 22100.
    const RoundTrip cases[] = {
        // name                 norm           plain    display  standard  compact  short    precise     back
        {"1 kHz",               norm(1000),    1000,    1000,    {"1.00k", "1.0k",  "1.00k", "1000.00"}, 1000},
        {"15 Hz",               norm(15),      15,      15,      {"15.0",  "15",    "15.0",  "15.00"},   15},
        {"22.05 kHz",           norm(22050),   22050,   22050,   {"22.1k", "22k",   "22.1k", "22050.00"}, 22100},
        {"440 Hz",              norm(440),     440,     440,     {"440",   "440",   "440",   "440.00"},  440},
        {"3.333 Hz",            norm(3.333L),  3.333,   3.333,   {"3.3",   "3.3",   "3.3",   "3.33"},    3.3},
        {"9.94: tenths",        norm(9.94L),   9.94,    9.94,    {"9.9",   "9.9",   "9.9",   "9.94"},    9.9},
        {"9.96: compact whole", norm(9.96L),   9.96,    9.96,    {"10.0",  "10",    "10.0",  "9.96"},    10},
        {"999.4: whole",        norm(999.4L),  999.4,   999.4,   {"999",   "999",   "999",   "999.40"},  999},
        {"999.6: standard k",   norm(999.6L),  999.6,   999.6,   {"1.00k", "1000",  "1.00k", "999.60"},  1000},
        {"9994: hundredths k",  norm(9994),    9994,    9994,    {"9.99k", "10.0k", "9.99k", "9994.00"}, 9990},
        {"9996: tenths k",      norm(9996),    9996,    9996,    {"10.0k", "10.0k", "10.0k", "9996.00"}, 10000},
        {"9999.9: compact k.1", norm(9999.9L), 9999.9,  9999.9,  {"10.0k", "10.0k", "10.0k", "9999.90"}, 10000},
        {"10 kHz: compact k",   norm(10000),   10000,   10000,   {"10.0k", "10k",   "10.0k", "10000.00"}, 10000},
        {"minimum",             0,             1,       1,       {"1.0",   "1.0",   "1.0",   "1.00"},    1},
        {"maximum",             1,             24000,   24000,   {"24.0k", "24k",   "24.0k", "24000.00"}, 24000},
    };
    CAudioParamConverterFreq* converter =
        addConverter<CAudioParamConverterFreq>("freq", "audio:cvt-freq", {{"scale-power", "2"}});
    ASSERT_NE(converter, nullptr);
    CAudioParamInfo info;
    rangeInfo(info, "freq", 1, 24000);
    for (const RoundTrip& c : cases)
        checkRoundTrip(*converter, info, c);
}

TEST_F(FreqConverter, TypedTextWithAndWithoutTheSuffix)
{
    CAudioParamConverterFreq* converter = addConverter<CAudioParamConverterFreq>("freq", "audio:cvt-freq", {});
    ASSERT_NE(converter, nullptr);
    CAudioParamInfo info;
    rangeInfo(info, "freq", 20, 20000);
    // The suffix multiplies by 1000 and must follow the digits directly. A clamped text counts as
    // understood, so "30k" gives 20000 with a true flag, while a failed one gives the minimum 20
    // with a false flag.
    checkTextReads(*converter, info, {
        {"k",                    "2k",    2000,  true},
        {"upper-case K",         "2K",    2000,  true},
        {"Hz",                   "2000",  2000,  true},
        {"fraction of k",        "1.5k",  1500,  true},
        {"comma separator",      "1,5k",  1500,  true},
        {"clamped",              "30k",   20000, true},
        {"blank before k",       "2 k",   20,    false},
        {"letters",              "abc",   20,    false},
        {"letters and k",        "abck",  20,    false},
        {"only k",               "k",     20,    false},
        {"empty",                "",      20,    false},
        {"unit",                 "2kHz",  20,    false},
    });
    // Range texts are not clamped, and what does not parse gives 0.
    checkTextReads(*converter, info, {
        {"k beyond the range", "30k",  30000, true},
        {"Hz",                 "5",    5,     true},
        {"letters",            "abc",  0,     false},
        {"letters and k",      "abck", 0,     false},
    }, true);
}

TEST_F(FreqConverter, FirstSwitchPairIsShownAndRead)
{
    CAudioParamConverterFreq* converter = addConverter<CAudioParamConverterFreq>("freq", "audio:cvt-freq", {});
    ASSERT_NE(converter, nullptr);
    CAudioParamInfo info;
    rangeInfo(info, "freq", 0, 20000);
    // Value and name belong together by their index, so one entry goes into each list.
    info.switchValues().add(0.0);
    info.switchNames().add("Off");
    // The value 0.004 is within 0.005 of the switch value 0, so the name replaces the number in
    // all four modes, the precise one included.
    for (int32_t mode = 0; mode < 4; ++mode) {
        SCOPED_TRACE(mode);
        EXPECT_EQ(utf8(converter->toText(info, 0, nullptr, mode, 0.004)), "Off");
    }
    // Beyond 0.005 of the switch value the frequency shows.
    EXPECT_EQ(utf8(converter->toText(info, 0, nullptr, 0, 0.006)), "0.0");

    // Starts as false so that a true flag afterwards must have been written by the call.
    bool ok = false;
    EXPECT_EQ(converter->fromText(info, 0, CString("Off"), &ok), 0.0);
    EXPECT_TRUE(ok);
    EXPECT_EQ(converter->rangeFromText(info, 0, CString("Off"), &ok), 0.0);
    EXPECT_TRUE(ok);
    // The name matches exactly: "off" is a text that does not parse.
    ok = true;
    // A failed read returns the minimum, which is 0 here and equals the value of "Off". The flag
    // is the only difference, and it is set to true beforehand so that the call has to clear it.
    EXPECT_EQ(converter->fromText(info, 0, CString("off"), &ok), 0.0);
    EXPECT_FALSE(ok);

    // A switch value outside the range is clamped into it.
    CAudioParamInfo narrow;
    rangeInfo(narrow, "freq", 20, 20000);
    narrow.switchValues().add(0.0);
    narrow.switchNames().add("Off");
    // The name is recognised first and its value 0 then raised to the minimum 20, so the flag
    // stays true.
    EXPECT_EQ(converter->fromText(narrow, 0, CString("Off"), &ok), 20.0);
    EXPECT_TRUE(ok);
}

TEST_F(FreqConverter, CurveAttributeErrorsNameTheCurve)
{
    const char* curve = "Sources/Audio/Converters/CAudioParamConverterLog.cpp";
    // Each call carries a single bad attribute, so one error cannot hide the other. The expected
    // frame is the curve's source file, where both attributes are checked.
    expectInitError("audio:cvt-freq", {{"scale-power", "-1"}}, "Invalid 'scale-power' attribute value -1 specified.",
                    {curve});
    expectInitError("audio:cvt-freq", {{"scale-threshold", "1.5"}},
                    "Invalid 'scale-threshold' attribute value 1.5 specified.", {curve});
}
