// The enumerated converter: its names from "state-names", the rounded curve, the index
// space it shares with the record's state names, typed names, numbers and booleans,
// "Reserve" outside the names, and its attribute handlers.

#include "Audio/Converters/CAudioParamConverterEnum.h"

#include "ConverterTestSupport.h"

#include "Core/CClassInfo.h"
#include "Core/CVariant.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zek;
using namespace zek::test;

namespace {

// Drives the enumerated converter through its public calls and compares text, value and success
// flag with tables of expected results. The conversion tests build a converter from attributes,
// give a CAudioParamInfo its range and then convert in both directions. The rule behind the name
// tables is that a name's index counts from the range minimum, so value becomes index becomes name
// on the way out, and the reverse on the way in. Tests that build several converters under one
// name destroy the old one before making the next. The last test uses a subclass with a failing
// handler to follow an error outwards.
class EnumConverter : public AudioConverterTest
{
protected:
    // The "is-boolean" attribute is left out rather than set to "false", so the default case shows
    // how the converter behaves when that handler has not run.
    CAudioParamConverterEnum* makeEnum(const char* names, bool isBoolean = false)
    {
        if (isBoolean)
            return addConverter<CAudioParamConverterEnum>("enum", "audio:cvt-enum", {{"state-names", names}, {"is-boolean", "true"}});
        return addConverter<CAudioParamConverterEnum>("enum", "audio:cvt-enum", {{"state-names", names}});
    }
};

// Copies the list into standard strings, so a failed EXPECT_EQ compares and prints the whole list
// at once instead of one element.
std::vector<std::string> strings(const CStringArray& array)
{
    std::vector<std::string> out;
    for (int i = 0; i < array.count(); ++i)
        out.push_back(utf8(array[i]));
    return out;
}

// A converter whose "state-names" handler fails, to show the handler's frame.
class CRefusingEnumConverter : public CAudioParamConverterEnum
{
public:
    // Returns an error without calling the base handler, so neither name list changes and the
    // message is the first line of the resulting error.
    CErrorList* setStateNames(CVariant&) override { return ZEK_ERROR("@zekstr_Test_setStateNames_Refused Names refused."); }
    static CObject* create() { return new CRefusingEnumConverter(); }
};

} // namespace

// Range 0..2 over three names, so the plain value is also the index. At norm 0.2 the line gives
// 0.4, which rounds to 0 and shows "Off"; at 0.75 it gives 1.5, which rounds up to 2 and shows
// "Medium".
TEST_F(EnumConverter, CurveAndNamesInEveryMode)
{
    // The plain value is min + norm (max - min) rounded half away from zero.
    auto plain = [](long double norm) { return double(roundl(0 + norm * (2 - 0))); };
    // The compact text is the short name limited to three characters: "Medium" becomes "Med",
    // while "Lo" fits as it is. The last column is the value read back from the text, which is a
    // whole index even where the position lay between two names.
    const RoundTrip cases[] = {
        // name           norm   plain        display      standard  compact short    precise   back
        {"first",         0,     plain(0),    plain(0),    {"Off",    "Off", "Off",    "Off"},    0},
        {"0.4 rounds",    0.2,   plain(0.2),  plain(0.2),  {"Off",    "Off", "Off",    "Off"},    0},
        {"middle",        0.5,   plain(0.5),  plain(0.5),  {"Low",    "Lo",  "Lo",     "Low"},    1},
        {"1.5 rounds up", 0.75,  plain(0.75), plain(0.75), {"Medium", "Med", "Medium", "Medium"}, 2},
        {"last",          1,     plain(1),    plain(1),    {"Medium", "Med", "Medium", "Medium"}, 2},
    };
    CAudioParamConverterEnum* converter = makeEnum("Off;Low|Lo;Medium");
    ASSERT_NE(converter, nullptr);
    CAudioParamInfo info;
    rangeInfo(info, "enum", 0, 2);
    for (const RoundTrip& c : cases)
        checkRoundTrip(*converter, info, c, false);
    // The way back is the straight line, unrounded.
    EXPECT_EQ(converter->valueToNorm(info, 0, 1.0), 0.5);
    // A display value between two names keeps its own position: 1.5 / 2 = 0.75. Rounding first
    // would have given 2 and the position 1.
    EXPECT_EQ(converter->displayToNorm(info, 0, 1.5), 0.75);
}

// The text is split at ";" into entries and each entry at "|" into a long and a short name. Empty
// parts vanish at both levels, so "B||b" still has "b" as its second part. An entry without a
// short name uses its long name, and either source is cut to seven characters: "Saturation" gives
// "Saturat".
TEST_F(EnumConverter, StateNamesAttribute)
{
    struct Case { const char* name; const char* text; std::vector<std::string> names, shortNames; };
    const Case cases[] = {
        {"long and short",      "Off;Low|Lo;Medium",  {"Off", "Low", "Medium"},  {"Off", "Lo", "Medium"}},
        {"short cut to 7",      "Bright|Brightness",  {"Bright"},                {"Brightn"}},
        {"long cut for short",  "Saturation",         {"Saturation"},            {"Saturat"}},
        {"empty parts dropped", ";;A;;B||b;",          {"A", "B"},                {"A", "b"}},
        {"third part ignored",  "A|a|x",              {"A"},                     {"a"}},
        {"blanks kept",         " A | a ",            {" A "},                   {" a "}},
        {"empty",               "",                   {},                        {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAudioParamConverterEnum* converter = makeEnum(c.text);
        ASSERT_NE(converter, nullptr);
        // Both lists are compared in full because they run in parallel: one index must find the
        // long and the short form of the same name.
        EXPECT_EQ(strings(converter->names()), c.names);
        EXPECT_EQ(strings(converter->shortNames()), c.shortNames);
        CObject::destroy(converter);
    }

    // Setting the attribute again replaces both lists.
    CAudioParamConverterEnum* converter = makeEnum("A|a;B|b;C|c");
    ASSERT_NE(converter, nullptr);
    // Three entries are in place before this call, so a handler that appended would leave four
    // names here instead of one.
    EXPECT_EQ(takeMessage(converter->setAttribute(CString("state-names"), CString("X"), true)), "");
    EXPECT_EQ(strings(converter->names()), std::vector<std::string>{"X"});
    EXPECT_EQ(strings(converter->shortNames()), std::vector<std::string>{"X"});
    EXPECT_FALSE(converter->isBoolean());
    EXPECT_EQ(takeMessage(converter->setAttribute(CString("is-boolean"), CString("1"), true)), "");
    EXPECT_TRUE(converter->isBoolean());
    // A word that is not a boolean is no error: the message stays empty and the flag, true until
    // now, falls back to false.
    EXPECT_EQ(takeMessage(converter->setAttribute(CString("is-boolean"), CString("maybe"), true)), "");
    EXPECT_FALSE(converter->isBoolean());
}

// The minimum is 1, which keeps an index and a value apart: "b" has index 1 and gives 1 + 1 = 2,
// but "3" is already a value and stays 3. Names are matched with surrounding blanks removed,
// whereas a number with blanks is not taken as a number. A failed read returns the minimum with a
// false flag, and a clamped one returns the limit with a true flag.
TEST_F(EnumConverter, TypedNamesAndNumbers)
{
    CAudioParamConverterEnum* converter = makeEnum("A;B;C");
    ASSERT_NE(converter, nullptr);
    CAudioParamInfo info;
    rangeInfo(info, "enum", 1, 3);
    checkTextReads(*converter, info, {
        {"name: base + index",          "b",    2, true},
        {"upper case",                  "B",    2, true},
        {"number is a plain value",     "3",    3, true},
        {"number clamped",              "7",    3, true},
        {"negative number clamped",     "-4",   1, true},
        {"no such name",                "zz",   1, false},
        {"blank-padded name",           " b ",  2, true},
        {"blank-padded number is a name", " 3 ", 1, false},
        {"empty",                       "",     1, false},
    });

    // Range texts: base 0, no clamp, 0 when nothing is understood.
    checkTextReads(*converter, info, {
        {"name",     "B",  1,  true},
        {"number",   "9",  9,  true},
        {"negative", "-5", -5, true},
        {"nothing",  "zz", 0,  false},
    }, true);
}

TEST_F(EnumConverter, BooleanWords)
{
    // With no names to match, a successful read here can only come from the boolean words or from
    // a number. " 0 " is accepted although a padded number is not, since the words are compared
    // without their blanks.
    CAudioParamConverterEnum* plain = makeEnum("", true);
    ASSERT_NE(plain, nullptr);
    CAudioParamInfo info;
    rangeInfo(info, "enum", 0, 1);
    checkTextReads(*plain, info, {
        {"TRUE",         "TRUE",     1, true},
        {"False",        "False",    0, true},
        {"text 1",       "1",        1, true},
        {"padded true",  " true ",   1, true},
        {"padded 0",     " 0 ",      0, true},
        {"yes",          "yes",      0, false},
    });
    // Without names the text is the number.
    EXPECT_EQ(utf8(plain->toText(info, 0, nullptr, 0, 1.0)), "1");
    EXPECT_EQ(utf8(plain->toText(info, 0, nullptr, 1, 0.0)), "0");
    // The value is rounded half away from zero but not clamped: 2.5 gives "3" although the range
    // ends at 1.
    EXPECT_EQ(utf8(plain->toText(info, 0, nullptr, 0, 2.5)), "3");
    CObject::destroy(plain);

    // The words are absolute values, not positions after the minimum.
    CAudioParamConverterEnum* signedNames = makeEnum("Neg;Zero;Pos", true);
    ASSERT_NE(signedNames, nullptr);
    CAudioParamInfo range;
    // The minimum of -1 separates the two readings. As a position "true" would give -1 + 1 = 0,
    // but the expected value is 1; the name "neg" does count from the minimum and gives -1.
    rangeInfo(range, "enum", -1, 1);
    checkTextReads(*signedNames, range, {
        {"true",  "true",  1,  true},
        {"false", "false", 0,  true},
        {"name",  "neg",   -1, true},
    });
    CObject::destroy(signedNames);

    // Without "is-boolean" the words are not read.
    CAudioParamConverterEnum* notBoolean = makeEnum("Neg;Zero;Pos");
    // Same names and range as before, so the missing attribute alone makes "true" an unknown name,
    // which returns the minimum -1 and a false flag.
    ASSERT_NE(notBoolean, nullptr);
    checkTextReads(*notBoolean, range, {{"true", "true", -1, false}});
}

// Being inside the range is not enough to have a name. With the minimum 5, "Air" is 5 and "Bass"
// is 6, so 7 is a valid value with index 2 and no name, while 4 has index -1. The values of 1e12
// do not fit a 32-bit integer, so the bounds have to hold before any narrowing to an index.
TEST_F(EnumConverter, ReserveOutsideTheNames)
{
    struct Case { const char* name; double value; const char* standard; const char* compact; const char* shortText; };
    const Case cases[] = {
        {"below the minimum",      4,     "Reserve", "Rsv", "Reserve"},
        {"beyond the names",       7,     "Reserve", "Rsv", "Reserve"},
        {"far beyond",             1e12,  "Reserve", "Rsv", "Reserve"},
        {"far below",              -1e12, "Reserve", "Rsv", "Reserve"},
        {"6.4 rounds to a name",   6.4,   "Bass",    "Bs",  "Bs"},
    };
    CAudioParamConverterEnum* converter = makeEnum("Air;Bass|Bs");
    ASSERT_NE(converter, nullptr);
    CAudioParamInfo info;
    rangeInfo(info, "enum", 5, 8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8(converter->toText(info, 0, nullptr, CAudioParamConverter::kTextStandard, c.value)), c.standard);
        EXPECT_EQ(utf8(converter->toText(info, 0, nullptr, CAudioParamConverter::kTextCompact, c.value)), c.compact);
        EXPECT_EQ(utf8(converter->toText(info, 0, nullptr, CAudioParamConverter::kTextShort, c.value)), c.shortText);
    }
}

// Both sources share one index, and the record's names do not start again after the own ones:
// value 12 has index 2 and shows the record's third name "Tight", not its first. Indices 0 and 1
// show the own names, and 14 has index 4, past both lists.
TEST_F(EnumConverter, OwnNamesBeforeTheRecordsStateNames)
{
    // Two own names and four record states over one index space from the minimum 10.
    CAudioParamConverterEnum* converter = makeEnum("Clean|Cln;Warm");
    ASSERT_NE(converter, nullptr);
    CAudioParamInfo info;
    rangeInfo(info, "enum", 10, 15);
    for (const char* name : {"Hidden", "Shadow", "Tight", "Dark"})
        info.stateNames().add(name);
    for (const char* name : {"Hid", "Shd", "Tgt", "Drk"})
        info.shortStateNames().add(name);

    struct Case { const char* name; double value; const char* standard; const char* compact; const char* shortText; };
    const Case texts[] = {
        {"own 0",     10, "Clean",   "Cln", "Cln"},
        {"own 1",     11, "Warm",    "War", "Warm"},
        {"record 2",  12, "Tight",   "Tgt", "Tgt"},
        {"record 3",  13, "Dark",    "Drk", "Drk"},
        {"beyond",    14, "Reserve", "Rsv", "Reserve"},
    };
    for (const Case& c : texts) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8(converter->toText(info, 0, nullptr, CAudioParamConverter::kTextStandard, c.value)), c.standard);
        EXPECT_EQ(utf8(converter->toText(info, 0, nullptr, CAudioParamConverter::kTextCompact, c.value)), c.compact);
        EXPECT_EQ(utf8(converter->toText(info, 0, nullptr, CAudioParamConverter::kTextShort, c.value)), c.shortText);
        EXPECT_EQ(utf8(converter->toText(info, 0, nullptr, CAudioParamConverter::kTextPrecise, c.value)), c.standard);
    }
    checkTextReads(*converter, info, {
        {"own long",            "warm",   11, true},
        {"own short",           "cln",    10, true},
        {"record long",         "DARK",   13, true},
        {"record short",        "tgt",    12, true},
        // Below the own names' count the record's entries are shown as the own names,
        // yet typed they are still recognised at their index.
        {"record name below the own count",  "Hidden", 10, true},
        {"record name at own index 1",       "shadow", 11, true},
        {"record short below the own count", "shd",    11, true},
        {"nothing",                          "zz",     10, false},
    });

    // Without own names the record's names cover every index.
    CAudioParamConverterEnum* bare = addConverter<CAudioParamConverterEnum>("bare", "audio:cvt-enum", {});
    ASSERT_NE(bare, nullptr);
    CAudioParamInfo bareInfo;
    rangeInfo(bareInfo, "bare", 0, 3);
    // One state over the range 0..3 leaves index 1 without a name, so the record's list ends in
    // "Reserve" just as the own list does.
    bareInfo.stateNames().add("Hidden");
    bareInfo.shortStateNames().add("Hid");
    EXPECT_EQ(utf8(bare->toText(bareInfo, 0, nullptr, 0, 0)), "Hidden");
    EXPECT_EQ(utf8(bare->toText(bareInfo, 0, nullptr, 0, 1)), "Reserve");
    checkTextReads(*bare, bareInfo, {{"record name", "hidden", 0, true}});
}

// Typed text is cut to seven characters before it is compared with a short name, so "Brightness"
// becomes "Brightn" and matches. It is not a prefix search: "Brigh" equals neither form and fails.
// That failure returns 0, also the value of "Dull", so the flag tells them apart.
TEST_F(EnumConverter, ShortNamesMatchTheFirstSevenCharacters)
{
    CAudioParamConverterEnum* converter = makeEnum("Dull;Bright|Brightness");
    ASSERT_NE(converter, nullptr);
    CAudioParamInfo info;
    rangeInfo(info, "enum", 0, 1);
    checkTextReads(*converter, info, {
        {"long name",                 "Bright",      1, true},
        {"short name",                "Brightn",     1, true},
        {"text cut to the short name", "Brightness", 1, true},
        {"longer text cut too",       "brightnessy", 1, true},
        {"prefix of a name",          "Brigh",       0, false},
    });
}

TEST_F(EnumConverter, HandlerErrorsNameTheConverter)
{
    static const CClassTableEntry table[] = {
        {"test:cvt-enum-refusing", CRefusingEnumConverter::create, CAudioParamConverterEnum::registerClass},
        {nullptr, nullptr, nullptr},
    };
    // The registration outlasts a single run of the test, so a repeated run in the same process
    // must find the class instead of registering it twice.
    if (!CClassRegistry::find(CString("test:cvt-enum-refusing"))) {
        ASSERT_EQ(takeMessage(CClassRegistry::registerClassTable(table)), "");
    }
    // Created without attributes, because "state-names" would already be refused during creation
    // and leave no converter to test.
    CRefusingEnumConverter* converter = addConverter<CRefusingEnumConverter>("refusing", "test:cvt-enum-refusing", {});
    ASSERT_NE(converter, nullptr);
    const std::vector<std::string> lines =
        takeLines(converter->setAttribute(CString("state-names"), CString("A;B"), true));
    // An assertion rather than an expectation, since the lines below index up to lines[2] and a
    // shorter list would be read past its end.
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Names refused.");
    EXPECT_TRUE(frameNames(lines[2], "Sources/Audio/Converters/CAudioParamConverterEnum.cpp", "cvt.refusing")) << lines[2];
    // The "is-boolean" handler stays the converter's.
    EXPECT_EQ(takeMessage(converter->setAttribute(CString("is-boolean"), CString("true"), true)), "");
    EXPECT_TRUE(converter->isBoolean());
}
