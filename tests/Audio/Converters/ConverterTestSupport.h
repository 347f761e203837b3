#pragma once
// Shared pieces of the converter tests: the logarithmic curve in long double, the one
// round-trip check every converter table runs, and a fixture that makes converters of the
// audio library's own tags under "cvt" in a shared tree and points an information record
// at them.

#include "Audio/CAudioParamInfo.h"
#include "Audio/Converters/AudioConverterClassTable.h"
#include "Audio/Converters/CAudioParamConverter.h"
#include "Core/CClassRegistry.h"

#include "../AudioParamTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace zek::test {

// exp(ln lo + ln(hi / lo) * u) in long double.
inline double logCurve(long double lo, long double hi, long double u)
{
    return double(expl(logl(lo) + logl(hi / lo) * u));
}

// Relative tolerance of curve results against their long-double references.
constexpr double kCurveTolerance = 1e-13;

inline void expectNearRelative(double actual, double expected, const char* what)
{
    EXPECT_NEAR(actual, expected, (std::fabs(expected) + 1e-300) * kCurveTolerance) << what;
}

// Display values near 0 (a level near 0 dB) carry the absolute error of the plain value
// they come from, so below 1 the tolerance stays that of 1.
inline void expectNearDisplay(double actual, double expected, const char* what)
{
    EXPECT_NEAR(actual, expected, std::fmax(std::fabs(expected), 1.0) * kCurveTolerance) << what;
}

// One line of a converter's table: a plain value with its normalised and display values
// computed from the curve's definition, its text in modes 0 to 3, and the plain value the
// standard text reads back as.
struct RoundTrip
{
    const char* name;
    double norm;
    double plain;
    double display;
    const char* texts[4];   // standard, compact, short, precise
    double back;
};

// normalised -> plain -> display -> text in every mode -> plain, and back to normalised
// from plain and from display. Curves that round (the enumerated converter) pass
// exactInverse false: their plain value does not lead back to the same position. items:
// the data items handed to toText.
inline void checkRoundTrip(const CAudioParamConverter& converter, const CAudioParamInfo& info, const RoundTrip& c,
                           bool exactInverse = true, const CAudioParamData* items = nullptr)
{
    SCOPED_TRACE(c.name);
    expectNearRelative(converter.normToValue(info, 0, c.norm), c.plain, "normToValue");
    expectNearDisplay(converter.normToDisplay(info, 0, c.norm), c.display, "normToDisplay");
    if (exactInverse) {
        EXPECT_NEAR(converter.valueToNorm(info, 0, c.plain), c.norm, kCurveTolerance) << "valueToNorm";
        EXPECT_NEAR(converter.displayToNorm(info, 0, c.display), c.norm, kCurveTolerance) << "displayToNorm";
    }
    for (int32_t mode = 0; mode < 4; ++mode)
        EXPECT_EQ(utf8(converter.toText(info, 0, items, mode, c.plain)), c.texts[mode]) << "mode " << mode;
    bool ok = false;
    expectNearRelative(converter.fromText(info, 0, CString(c.texts[0]), &ok), c.back, "fromText");
    EXPECT_TRUE(ok);
}

// One text read: the plain value and the success flag expected.
struct TextRead
{
    const char* name;
    const char* text;
    double value;
    bool ok;
};

// fromText (typed) or rangeFromText (range) of every case.
inline void checkTextReads(const CAudioParamConverter& converter, const CAudioParamInfo& info,
                           std::initializer_list<TextRead> cases, bool range = false)
{
    for (const TextRead& c : cases) {
        SCOPED_TRACE(c.name);
        bool ok = !c.ok;
        const CString text(c.text);
        const double value = range ? converter.rangeFromText(info, 0, text, &ok) : converter.fromText(info, 0, text, &ok);
        expectNearRelative(value, c.value, range ? "rangeFromText" : "fromText");
        EXPECT_EQ(ok, c.ok);
    }
}

// One text read both ways: typed (clamped, the minimum when not understood) and as a range
// bound (unclamped, the class's neutral value), understood alike.
struct TypedText
{
    const char* name;
    const char* text;
    double typed;
    double range;
    bool ok;
};

inline void checkTypedTexts(const CAudioParamConverter& converter, const CAudioParamInfo& info,
                            std::initializer_list<TypedText> cases)
{
    for (const TypedText& c : cases) {
        checkTextReads(converter, info, {{c.name, c.text, c.typed, c.ok}});
        checkTextReads(converter, info, {{c.name, c.text, c.range, c.ok}}, true);
    }
}

// The converter classes, unless the audio library's start-up registered them already.
inline void registerConverterClasses()
{
    if (!CClassRegistry::find(CString("audio:cvt-bw"))) {
        EXPECT_EQ(takeMessage(CClassRegistry::registerClassTable(audioConverterClassTable())), "");
    }
}

class AudioConverterTest : public AudioSharedTreeTest
{
protected:
    void SetUp() override
    {
        registerConverterClasses();
        AudioSharedTreeTest::SetUp();
    }

    // The lines of the error that creating such a converter gives (none on success).
    std::vector<std::string> initErrorLines(const char* name, const char* tag,
                                            std::initializer_list<std::pair<const char*, const char*>> attributes)
    {
        CVariantMap early;
        for (const auto& [key, value] : attributes)
            early.get(key)->value.setFromString(value);
        CAudioParamConverter* converter = nullptr;
        return takeLines(folder()->createChild(converter, tag, name, false, nullptr, &early));
    }

    // Creates "cvt.bad" of the tag with the attributes and destroys it again. Without a
    // message it must succeed; else the error is that message followed by one frame per
    // source in frames (where it was raised, then where it was passed on), each naming
    // the object.
    void expectInitError(const char* tag, std::initializer_list<std::pair<const char*, const char*>> attributes,
                         const char* message, std::initializer_list<const char*> frames)
    {
        const std::vector<std::string> lines = initErrorLines("bad", tag, attributes);
        CObject::destroy(folder()->findChild(CString("bad")));
        if (!message) {
            EXPECT_TRUE(lines.empty()) << (lines.empty() ? "" : lines[0]);
            return;
        }
        ASSERT_GT(lines.size(), frames.size());
        EXPECT_EQ(lines[0], message);
        size_t line = 1;
        for (const char* source : frames) {
            EXPECT_TRUE(frameNames(lines[line], source, "cvt.bad")) << lines[line];
            ++line;
        }
    }

    // A record of one float component over min..max whose converter is "cvt.<name>".
    static void rangeInfo(CAudioParamInfo& info, const char* name, double min, double max)
    {
        const std::string path = std::string("cvt.") + name;
        setUpInfo(info, CAudioParamLayout{}, {path.c_str()}, {{min, max}});
    }
};

} // namespace zek::test
