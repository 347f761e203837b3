/*
 * Checks a variant that stores one typed value and converts it to the other types on demand. A
 * store picks the type, from the text itself where text is given, and clears the validity flags of
 * earlier conversions; a successful read converts into the field of the wanted type and sets its
 * flag, so a repeated read can use the cache. The tests follow that cycle through tables of
 * inputs: classification, each kind of read done twice, then overwriting, clamping and copying.
 * Queue and handler bookkeeping shares the flag byte with the validity bits, and several tests
 * make sure that stores and copies keep the two apart.
 */
#include "Core/CVariant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

using zek::CString;
using zek::CVariant;

namespace {

constexpr int32_t kIntMax = std::numeric_limits<int32_t>::max();
constexpr int32_t kIntMin = std::numeric_limits<int32_t>::min();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Widens in place and keeps the characters, so a row can be tried in both widths with the same
// expected result.
CString wideCopy(const char* text)
{
    CString s(text);
    s.makeWide(s.length());
    return s;
}

} // namespace

// Text becomes an int here only when it is spelled just as that int would be printed. "007", "+5"
// and "-0" therefore stay strings, and so does "4294967297", whose low 32 bits alone would give 1.
// The bool words match in lower case only.
TEST(VariantText, Classification)
{
    using T = CVariant::Type;
    struct Case
    {
        const char* name;
        const char* text;
        T type;
        int32_t value; // the int, or the bool as 0/1
    };
    // For rows of type string or empty the last column is a filler that no check reads.
    const Case cases[] = {
        {"decimal",          "42",          CVariant::kTypeInt,    42},
        {"negative",         "-7",          CVariant::kTypeInt,    -7},
        {"zero",             "0",           CVariant::kTypeInt,    0},
        {"int max",          "2147483647",  CVariant::kTypeInt,    kIntMax},
        {"int min",          "-2147483648", CVariant::kTypeInt,    kIntMin},
        {"minus zero",       "-0",          CVariant::kTypeString, 0},
        {"leading zeros",    "007",         CVariant::kTypeString, 0},
        {"plus sign",        "+5",          CVariant::kTypeString, 0},
        {"leading blank",    " 5",          CVariant::kTypeString, 0},
        {"trailing blank",   "5 ",          CVariant::kTypeString, 0},
        {"hexadecimal",      "0x10",        CVariant::kTypeString, 0},
        {"wraps to 1",       "4294967297",  CVariant::kTypeString, 0},
        {"past int max",     "2147483648",  CVariant::kTypeString, 0},
        {"true",             "true",        CVariant::kTypeBool,   1},
        {"false",            "false",       CVariant::kTypeBool,   0},
        {"capital True",     "True",        CVariant::kTypeString, 0},
        {"upper TRUE",       "TRUE",        CVariant::kTypeString, 0},
        {"empty",            "",            CVariant::kTypeEmpty,  0},
        {"fraction",         "0.5",         CVariant::kTypeString, 0},
        {"word",             "abc",         CVariant::kTypeString, 0},
    };
    for (const Case& c : cases) {
        // Classification must not depend on character width, so each row runs once narrow and once
        // wide.
        for (const bool wide : {false, true}) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(wide ? "wide text" : "narrow text");
            const CString text = wide ? wideCopy(c.text) : CString(c.text);
            CVariant v;
            v.setFromString(text);
            // Ends the test on a wrong type, since the checks below pick the field to look at by
            // the expected type.
            ASSERT_EQ(v.type(), c.type);
            // Only the field of the stored type is valid.
            const uint8_t ownFlag = c.type == CVariant::kTypeEmpty ? 0 : uint8_t(1u << c.type);
            // The flag bit of a type is 1 shifted by its enum value, and empty has no bit. A
            // second bit here would mean that classifying the text had left a conversion marked as
            // valid.
            EXPECT_EQ(v.flags(), ownFlag);
            if (c.type == CVariant::kTypeInt) {
                EXPECT_EQ(v.intValue(), c.value);
            }
            if (c.type == CVariant::kTypeBool) {
                EXPECT_EQ(v.boolValue(), c.value != 0);
            }
            if (c.type == CVariant::kTypeString) {
                EXPECT_TRUE(v.stringValue() == text);
                // Text kept as a string also keeps its width; nothing narrows wide input on the
                // way in.
                EXPECT_EQ(v.stringValue().isWide(), wide);
            }
        }
    }
}

TEST(VariantText, StoresKeepBookkeepingBits)
{
    CVariant v;
    v.setQueued(true);
    v.setHandlerCache(&v);
    // These two bits must survive each store below, while the type bit beside them is replaced and
    // not added to.
    const uint8_t kept = CVariant::kFlagQueued | CVariant::kFlagHandlerCached;

    // The setter returns the variant itself, so calls can be chained.
    EXPECT_EQ(&v.setFromCString("42"), &v);
    EXPECT_EQ(v.flags(), kept | CVariant::kFlagInt);
    v.setFromCString("true");
    EXPECT_EQ(v.flags(), kept | CVariant::kFlagBool);
    v.setFromCString("x");
    EXPECT_EQ(v.flags(), kept | CVariant::kFlagString);
    v.setDouble(1.0);
    EXPECT_EQ(v.flags(), kept | CVariant::kFlagDouble);
    // A null address is still a value of type other; it does not make the variant empty.
    v.setPointer(nullptr);
    EXPECT_EQ(v.flags(), kept | CVariant::kFlagOther);
    // Empty text stores the empty type, which has no flag, so just the bookkeeping bits remain.
    v.setFromCString("");
    EXPECT_EQ(v.flags(), kept);
    // A null pointer is accepted and treated as empty text.
    v.setFromCString(nullptr);
    EXPECT_EQ(v.type(), CVariant::kTypeEmpty);
    EXPECT_EQ(v.handlerCache(), &v);
}

namespace {

// Names the setter that store will use, so a table row can describe its input as plain data.
enum class Source { Text, Double, Int, Other, Empty };

// Expected reads: kFails for a read that fails.
constexpr int kFails = -1;

// One stored value with the outcome expected from each of the four reads. The number is a double
// for int rows too, which loses nothing because a double holds each 32-bit int exactly.
struct ConversionCase
{
    const char* name;
    Source source;
    const char* text;   // for Source::Text
    double number;      // for Source::Double and Source::Int
    int boolRead;       // kFails, 0 or 1
    bool doubleOk;
    double doubleRead;
    bool intOk;
    int32_t intRead;
    const char* stringRead; // null: fails
};

void store(CVariant& v, const ConversionCase& c)
{
    // Static, so the stored address stays valid after this function returns.
    static int anything;
    switch (c.source) {
    case Source::Text: v.setFromCString(c.text); break;
    case Source::Double: v.setDouble(c.number); break;
    case Source::Int: v.setInt(int32_t(c.number)); break;
    case Source::Other: v.setPointer(&anything); break;
    case Source::Empty: v.setEmpty(); break;
    }
}

} // namespace

TEST(VariantConversion, EveryPairOfTypes)
{
    const bool F = false, T = true;
    // Doubles round to the nearest int with halves away from zero: 2.5 gives 3 and -2.5 gives -3.
    // A double is true from a magnitude of 0.5 upwards, judged on the number and not on its text,
    // so 0.49999 is false although it prints as "0.5000". Text always carries four decimals, and a
    // result that rounds to zero loses its minus sign, as -0.00004 shows.
    const ConversionCase cases[] = {
        // name                source          text          number       bool     double          int          string
        {"bool true",          Source::Text,   "true",       0,           1,       T, 1.0,         T, 1,        "true"},
        {"bool false",         Source::Text,   "false",      0,           0,       T, 0.0,         T, 0,        "false"},
        {"double 2.5",         Source::Double, nullptr,      2.5,         1,       T, 2.5,         T, 3,        "2.5000"},
        {"double -2.5",        Source::Double, nullptr,      -2.5,        1,       T, -2.5,        T, -3,       "-2.5000"},
        {"double 1.5",         Source::Double, nullptr,      1.5,         1,       T, 1.5,         T, 2,        "1.5000"},
        {"double 0.5",         Source::Double, nullptr,      0.5,         1,       T, 0.5,         T, 1,        "0.5000"},
        {"double -0.5",        Source::Double, nullptr,      -0.5,        1,       T, -0.5,        T, -1,       "-0.5000"},
        {"double 0.49999",     Source::Double, nullptr,      0.49999,     0,       T, 0.49999,     T, 0,        "0.5000"},
        {"double -0.25",       Source::Double, nullptr,      -0.25,       0,       T, -0.25,       T, 0,        "-0.2500"},
        {"double 0",           Source::Double, nullptr,      0.0,         0,       T, 0.0,         T, 0,        "0.0000"},
        {"double 0.00005",     Source::Double, nullptr,      0.00005,     0,       T, 0.00005,     T, 0,        "0.0001"},
        {"double -0.00004",    Source::Double, nullptr,      -0.00004,    0,       T, -0.00004,    T, 0,        "0.0000"},
        {"double 1234.56789",  Source::Double, nullptr,      1234.56789,  1,       T, 1234.56789,  T, 1235,     "1234.5679"},
        {"double -1e6",        Source::Double, nullptr,      -1e6,        1,       T, -1e6,        T, -1000000, "-1000000.0000"},
        {"int -42",            Source::Int,    nullptr,      -42,         1,       T, -42.0,       T, -42,      "-42"},
        {"int 0",              Source::Int,    nullptr,      0,           0,       T, 0.0,         T, 0,        "0"},
        {"int 7",              Source::Int,    nullptr,      7,           1,       T, 7.0,         T, 7,        "7"},
        {"int min",            Source::Int,    nullptr,      -2147483648.0, 1,     T, -2147483648.0, T, kIntMin, "-2147483648"},
        {"text 0x10",          Source::Text,   "0x10",       0,           kFails,  F, 0,           T, 16,       "0x10"},
        {"text #ff",           Source::Text,   "#ff",        0,           kFails,  F, 0,           T, 255,      "#ff"},
        {"text $1A",           Source::Text,   "$1A",        0,           kFails,  F, 0,           T, 26,       "$1A"},
        {"text 1.5",           Source::Text,   "1.5",        0,           1,       T, 1.5,         F, 0,        "1.5"},
        {"text 1,5",           Source::Text,   "1,5",        0,           1,       T, 1.5,         F, 0,        "1,5"},
        {"text 0.25",          Source::Text,   "0.25",       0,           0,       T, 0.25,        F, 0,        "0.25"},
        {"text -0.5",          Source::Text,   "-0.5",       0,           1,       T, -0.5,        F, 0,        "-0.5"},
        {"text 1e3",           Source::Text,   "1e3",        0,           1,       T, 1000.0,      F, 0,        "1e3"},
        {"text 007",           Source::Text,   "007",        0,           1,       T, 7.0,         T, 7,        "007"},
        {"text +5",            Source::Text,   "+5",         0,           1,       T, 5.0,         F, 0,        "+5"},
        {"text -0",            Source::Text,   "-0",         0,           0,       T, 0.0,         T, 0,        "-0"},
        {"text 4294967297",    Source::Text,   "4294967297", 0,           1,       T, 4294967297.0, T, 1,       "4294967297"},
        {"text blank 5",       Source::Text,   " 5",         0,           kFails,  F, 0,           F, 0,        " 5"},
        {"text abc",           Source::Text,   "abc",        0,           kFails,  F, 0,           F, 0,        "abc"},
        {"text True",          Source::Text,   "True",       0,           kFails,  F, 0,           F, 0,        "True"},
        {"empty",              Source::Empty,  nullptr,      0,           0,       T, 0.0,         T, 0,        ""},
        {"other",              Source::Other,  nullptr,      0,           kFails,  F, 0,           F, 0,        nullptr},
    };
    // The text rows show that each target parses by its own rules. "0x10", "#ff" and "$1A" are
    // hexadecimal for an int read but fail as doubles, while "1,5" reads as the double 1.5 and
    // fails as an int. Bool follows the double, so it fails wherever that does, and "4294967297"
    // is exact as a double but reads as the int 1.
    for (const ConversionCase& c : cases) {
        SCOPED_TRACE(c.name);
        CVariant v;
        store(v, c);
        // Remembered because reads may add cached fields but must not change the stored type.
        const CVariant::Type stored = v.type();
        // Twice: the second read is served from the cache, or fails again.
        for (int pass = 0; pass < 2; ++pass) {
            SCOPED_TRACE(pass == 0 ? "first read" : "second read");
            bool b = false;
            // A read reports success through its return value; the value is compared only when
            // success is expected.
            EXPECT_EQ(v.readBool(b), c.boolRead != kFails);
            if (c.boolRead != kFails) {
                EXPECT_EQ(b, c.boolRead == 1);
            }
            // Validity must agree with the outcome: a failed read may not leave a flag that makes
            // the next one succeed.
            EXPECT_EQ(v.isValid(CVariant::kTypeBool), c.boolRead != kFails);

            // The start value -99 is no expected result, so finding it afterwards proves that a
            // failed read left the caller's variable alone.
            double d = -99.0;
            EXPECT_EQ(v.readDouble(d), c.doubleOk);
            EXPECT_EQ(d, c.doubleOk ? c.doubleRead : -99.0);
            EXPECT_EQ(v.isValid(CVariant::kTypeDouble), c.doubleOk);

            int32_t i = -99;
            EXPECT_EQ(v.readInt(i), c.intOk);
            EXPECT_EQ(i, c.intOk ? c.intRead : -99);
            EXPECT_EQ(v.isValid(CVariant::kTypeInt), c.intOk);

            const CString* s = nullptr;
            EXPECT_EQ(v.readString(s), c.stringRead != nullptr);
            if (c.stringRead) {
                // Guards the dereference below in case a read claims success without setting the
                // pointer.
                ASSERT_NE(s, nullptr);
                // The caller receives a pointer to the variant's own field and not a separate
                // string, so a later store and read can change the text it sees.
                EXPECT_EQ(s, &v.stringValue());
                EXPECT_TRUE(*s == c.stringRead) << s->c_str();
            }
            EXPECT_EQ(v.isValid(CVariant::kTypeString), c.stringRead != nullptr);
            EXPECT_EQ(v.type(), stored);
        }
    }
}

TEST(VariantConversion, FailedDoubleReadLeavesZeroInField)
{
    CVariant v;
    // Puts a non-zero number in the double field first, so that the 0.0 found at the end cannot be
    // its old content.
    v.setDouble(3.0);
    v.setFromCString("abc");
    double d = 5.0;
    // The two destinations differ on failure: the caller's variable keeps 5.0 while the internal
    // field ends up as 0.0. Only the validity flag tells that zero from a real one.
    EXPECT_FALSE(v.readDouble(d));
    EXPECT_EQ(d, 5.0);
    EXPECT_EQ(v.doubleValue(), 0.0);
    EXPECT_FALSE(v.isValid(CVariant::kTypeDouble));
}

TEST(VariantConversion, StoreDropsCachedConversions)
{
    CVariant v;
    v.setInt(42);
    const CString* s = nullptr;
    bool b = false;
    double d = 0;
    // Fills the remaining three fields, so the next store has a full set of cached conversions to
    // drop.
    ASSERT_TRUE(v.readString(s));
    ASSERT_TRUE(v.readBool(b));
    ASSERT_TRUE(v.readDouble(d));
    EXPECT_EQ(v.flags(), CVariant::kFlagInt | CVariant::kFlagString | CVariant::kFlagBool | CVariant::kFlagDouble);

    // Chosen to differ from 42 in each cached form: with stale flags the text would still read
    // "42" and the bool would still be true.
    v.setDouble(0.25);
    EXPECT_EQ(v.flags(), CVariant::kFlagDouble);
    ASSERT_TRUE(v.readString(s));
    EXPECT_TRUE(*s == "0.2500");
    ASSERT_TRUE(v.readBool(b));
    EXPECT_FALSE(b);

    // Zero must be converted afresh as well; the fields still hold "0.2500" and 0.25 from before.
    v.setInt(0);
    ASSERT_TRUE(v.readString(s));
    EXPECT_TRUE(*s == "0");
    ASSERT_TRUE(v.readDouble(d));
    EXPECT_EQ(d, 0.0);

    v.setFromCString("abc");
    int32_t i = 0;
    // The int field last held a valid 0, so success here would mean that the store had left its
    // flag set.
    EXPECT_FALSE(v.readInt(i));
    EXPECT_FALSE(v.readBool(b));

    v.setPointer(&v);
    // The string field was valid for "abc" a moment ago, but an address has no text form and the
    // read must fail.
    EXPECT_FALSE(v.readString(s));

    // Empty differs from other: it converts successfully, here to an empty string.
    v.setEmpty();
    ASSERT_TRUE(v.readString(s));
    EXPECT_TRUE(s->isEmpty());
}

TEST(VariantConversion, TableWritesIntoTheGivenField)
{
    CVariant v;
    v.setDouble(0.5);
    CString text;
    const CVariant::Conversion toString = CVariant::conversion(CVariant::kTypeDouble, CVariant::kTypeString);
    // A pair without a conversion gives null, so the entry is checked before it is called.
    ASSERT_NE(toString, nullptr);
    // The function writes through the address it is given, which must therefore point to a field
    // of the target type, here a CString.
    EXPECT_TRUE(toString(v, &text));
    EXPECT_TRUE(text == "0.5000");
    EXPECT_EQ(v.flags(), CVariant::kFlagDouble); // the variant itself caches nothing
    // Nothing converts into its own type, into other or into empty.
    for (int t = 0; t < CVariant::kTypeCount; ++t) {
        // Runs over all the types, since these null entries are part of the table's contract: a
        // caller has to handle same-type requests without a conversion.
        EXPECT_EQ(CVariant::conversion(CVariant::Type(t), CVariant::Type(t)), nullptr);
        EXPECT_EQ(CVariant::conversion(CVariant::Type(t), CVariant::kTypeOther), nullptr);
        EXPECT_EQ(CVariant::conversion(CVariant::Type(t), CVariant::kTypeEmpty), nullptr);
    }
}

TEST(VariantMends, BoolReadsAsOneOrZero)
{
    CVariant v;
    v.setFromCString("true");
    // Starts at -1.0, so neither expected result can be mistaken for an untouched variable.
    double d = -1.0;
    ASSERT_TRUE(v.readDouble(d));
    EXPECT_EQ(d, 1.0);
    v.setFromCString("false");
    ASSERT_TRUE(v.readDouble(d));
    EXPECT_EQ(d, 0.0);
}

TEST(VariantMends, OutOfRangeDoublesClamp)
{
    struct Case
    {
        const char* name;
        double value;
        int32_t intRead;
        const char* text;
        bool boolRead;
    };
    // Rounding comes before the int limit: 2147483646.5 rounds up to the maximum itself, and
    // -2147483648.4 rounds back into range, while -2147483648.5 rounds past the minimum and is
    // clamped. Text has its own wider limits, the signed 64-bit range divided by 10000, so 3e9
    // still prints in full but 1e300 does not. NaN reads as zero and false.
    const Case cases[] = {
        {"above int max",     3e9,            kIntMax, "3000000000.0000",      true},
        {"below int min",     -3e9,           kIntMin, "-3000000000.0000",     true},
        {"rounds to max",     2147483646.5,   kIntMax, "2147483646.5000",      true},
        {"rounds past max",   2147483647.5,   kIntMax, "2147483647.5000",      true},
        {"rounds to min",     -2147483648.4,  kIntMin, "-2147483648.4000",     true},
        {"rounds past min",   -2147483648.5,  kIntMin, "-2147483648.5000",     true},
        {"huge",              1e300,          kIntMax, "922337203685477.5807", true},
        {"huge negative",     -1e300,         kIntMin, "-922337203685477.5808", true},
        {"infinity",          kInf,           kIntMax, "922337203685477.5807", true},
        {"minus infinity",    -kInf,          kIntMin, "-922337203685477.5808", true},
        {"NaN",               kNaN,           0,       "0.0000",               false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVariant v;
        v.setDouble(c.value);
        // An arbitrary start value that no row expects, so a read that writes nothing is noticed.
        int32_t i = 12345;
        ASSERT_TRUE(v.readInt(i));
        EXPECT_EQ(i, c.intRead);
        const CString* s = nullptr;
        ASSERT_TRUE(v.readString(s));
        EXPECT_TRUE(*s == c.text) << s->c_str();
        // Starts as the opposite of the expected answer for the same reason.
        bool b = !c.boolRead;
        ASSERT_TRUE(v.readBool(b));
        EXPECT_EQ(b, c.boolRead);
    }
}

TEST(VariantCopy, CopyLeavesBookkeepingBehind)
{
    CVariant pending;
    CVariant source;
    source.setInt(42);
    const CString* s = nullptr;
    // Caches the text "42" before copying, because the copy should take over valid conversions as
    // well as the stored value.
    ASSERT_TRUE(source.readString(s));
    source.setQueued(true);
    source.setPendingLink(&pending);
    source.setHandlerCache(&pending);

    // The new variant gets the int and string bits only. It is not queued itself, so it must not
    // carry the source's link or claim a cached handler.
    CVariant copy(source);
    EXPECT_EQ(copy.type(), CVariant::kTypeInt);
    EXPECT_EQ(copy.flags(), CVariant::kFlagInt | CVariant::kFlagString);
    EXPECT_EQ(copy.pendingLink(), nullptr);
    EXPECT_EQ(copy.handlerCache(), nullptr);
    EXPECT_EQ(copy.intValue(), 42);
    EXPECT_TRUE(copy.stringValue() == "42");

    // The copy owns its own text.
    source.setFromCString("a text long enough to live in a pool block of its own");
    CVariant textCopy(source);
    // Overwrites the source with another long text; if the copy still used the source's storage,
    // its own text would change or be lost.
    source.setFromCString("something else entirely, also past the inline buffer");
    EXPECT_TRUE(textCopy.stringValue() == "a text long enough to live in a pool block of its own");
    // The first copy is checked again, now that its source has changed type twice over.
    EXPECT_TRUE(copy.stringValue() == "42");
}

TEST(VariantCopy, AssignmentKeepsOwnBookkeepingAndStaleText)
{
    CVariant pending;
    CVariant dest;
    // Leaves text in the string field, which the later checks look for after an int has been
    // assigned.
    dest.setFromCString("old text");
    dest.setQueued(true);
    dest.setPendingLink(&pending);
    dest.setHandlerCache(&pending);

    CVariant source;
    source.setInt(5);
    // Gives the source a link of its own, different from the one in dest, so a wrongly copied link
    // can be told from a kept one.
    source.setQueued(true);
    source.setPendingLink(&dest);

    // Unlike copy construction, assignment has existing bookkeeping to respect: dest keeps its
    // queue state, link and handler and takes over only the value and its validity bits.
    dest = source;
    EXPECT_EQ(dest.type(), CVariant::kTypeInt);
    EXPECT_EQ(dest.flags(), CVariant::kFlagInt | CVariant::kFlagQueued | CVariant::kFlagHandlerCached);
    EXPECT_EQ(dest.pendingLink(), &pending);
    EXPECT_EQ(dest.handlerCache(), &pending);
    EXPECT_EQ(dest.intValue(), 5);
    EXPECT_TRUE(dest.stringValue() == "old text"); // stale, behind a cleared flag
    const CString* s = nullptr;
    // The cleared flag forces a new conversion, which replaces the stale "old text" with "5".
    ASSERT_TRUE(dest.readString(s));
    EXPECT_TRUE(*s == "5");

    // Bookkeeping bits of the source never travel.
    CVariant plain;
    // The target has no bookkeeping here, so a queued bit or a link appearing in it could only
    // have come from the source.
    plain = source;
    EXPECT_EQ(plain.flags(), CVariant::kFlagInt);
    EXPECT_EQ(plain.pendingLink(), nullptr);

    // Self-assignment must leave the value as it was.
    const CVariant& itself = dest;
    dest = itself;
    EXPECT_EQ(dest.intValue(), 5);
}

TEST(VariantPointer, OnlyOtherCarriesAnAddress)
{
    int target = 0;
    CVariant v;
    v.setPointer(&target);
    EXPECT_EQ(v.pointer(), &target);
    EXPECT_EQ(v.flags(), CVariant::kFlagOther);
    // Copying duplicates the address and not the int behind it, so both variants point to target.
    CVariant copy(v);
    EXPECT_EQ(copy.pointer(), &target);

    // Once another type is stored, pointer() gives null instead of the old address. The same is
    // checked for text and for empty, so callers can test the result without looking at the type
    // first.
    v.setInt(1);
    EXPECT_EQ(v.pointer(), nullptr);
    v.setFromCString("x");
    EXPECT_EQ(v.pointer(), nullptr);
    v.setEmpty();
    EXPECT_EQ(v.pointer(), nullptr);
}
