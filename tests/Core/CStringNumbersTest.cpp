// Number formatting and parsing of CString.
#include "Core/CString.h"
#include "Core/CStringTestHelpers.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cinttypes>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

using zek::CString;
using zek::test::show;

namespace {

CString textOfWidth(const char* bytes, bool wide)
{
    CString s(bytes);
    if (wide)
        s.makeWide(s.length());
    return s;
}

} // namespace

TEST(StringNumbers, FromInt)
{
    struct Case
    {
        const char* name;
        // Kept in 64 bits so that one row can feed both fromInt and fromInt64.
        int64_t value;
        // A minimum character count that includes the sign: -5 at width 3 gives "-05", with one
        // zero and not two.
        int width;
        int radix;
        const char* expected;
    };
    // Width only ever adds zeros here: 12345 at width 2 keeps its five digits and a negative width
    // pads nothing. In the radix 36 row the value is 1270, whose digits are 35 and 10, hence Z and
    // A.
    const Case cases[] = {
        {"negative padded", -5, 3, 10, "-05"},
        {"hex upper case", 255, 0, 16, "FF"},
        {"zero padded", 0, 4, 10, "0000"},
        {"zero", 0, 0, 10, "0"},
        {"most negative 32", INT32_MIN, 0, 10, "-2147483648"},
        {"most positive 32", INT32_MAX, 0, 10, "2147483647"},
        {"binary", 10, 8, 2, "00001010"},
        {"radix 36", 35 * 36 + 10, 0, 36, "ZA"},
        {"width below digits", 12345, 2, 10, "12345"},
        {"negative width", -7, -3, 10, "-7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each value in the table fits 32 bits, so the cast loses nothing.
        const CString s = CString::fromInt(int32_t(c.value), c.width, c.radix);
        EXPECT_EQ(show(s), c.expected);
        EXPECT_FALSE(s.isWide());
        // The 64-bit function must print the same text for values that both can take.
        EXPECT_EQ(show(CString::fromInt64(c.value, c.width, c.radix)), c.expected);
    }
}

TEST(StringNumbers, FromInt64)
{
    struct Case
    {
        const char* name;
        int64_t value;
        int radix;
        const char* expected;
    };
    // The magnitude of INT64_MIN is one more than INT64_MAX, so it cannot be negated within
    // int64_t. Hex output is a sign and a magnitude, not the two's complement bits. 4294967296 is
    // 2 to the power 32 and would print as 0 if the value were cut to 32 bits.
    const Case cases[] = {
        {"most negative decimal", INT64_MIN, 10, "-9223372036854775808"},
        {"most negative hex", INT64_MIN, 16, "-8000000000000000"},
        {"most positive hex", INT64_MAX, 16, "7FFFFFFFFFFFFFFF"},
        {"above 32 bits", 4294967296LL, 10, "4294967296"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(show(CString::fromInt64(c.value, 0, c.radix)), c.expected);
    }
    // Against the C library for a spread of values.
    for (int64_t v = INT64_MIN; v < INT64_MAX / 3; v = v / 2 + 1234567 + (v < 0 ? 0 : v)) {
        // The longest decimal text has 20 characters, sign included. In the loop, negative values
        // halve towards zero and cross it through the added constant; positive ones then grow by
        // about half each round. Stopping at a third of INT64_MAX keeps v / 2 + v from
        // overflowing.
        char reference[32];
        std::snprintf(reference, sizeof reference, "%" PRId64, v);
        ASSERT_EQ(show(CString::fromInt64(v)), reference);
    }
    // The most negative value in binary: 64 digits and the sign, beyond the inline buffer.
    const CString binary = CString::fromInt64(INT64_MIN, 0, 2);
    // The magnitude is 2 to the power 63, a one followed by 63 zeros.
    EXPECT_EQ(show(binary), "-1" + std::string(63, '0'));
    EXPECT_FALSE(binary.isInline());
    // The sign and 64 digits make 65 characters, and the terminator makes 66.
    EXPECT_EQ(binary.capacity(), 66) << "exactly length + 1";
}

TEST(StringNumbers, FromIntWidthLimit)
{
    // The requested width of 500 is cut to 129, so 128 zeros come before the digit at index 128.
    const CString positive = CString::fromInt(7, 500, 10);
    EXPECT_EQ(positive.length(), 129);
    EXPECT_EQ(positive.charAt(128), '7');
    // At the limit the sign takes one of the 129 places, which leaves 127 zeros and the 7.
    const CString negative = CString::fromInt(-7, 129, 10);
    EXPECT_EQ(negative.length(), 129) << "the sign counts";
    EXPECT_EQ(negative.charAt(0), '-');
    EXPECT_EQ(negative.charAt(1), '0');
    // 26 characters and the terminator fill the 27 inline bytes exactly; one more character moves
    // the text to the pool.
    EXPECT_TRUE(CString::fromInt(1, 26, 10).isInline());
    EXPECT_FALSE(CString::fromInt(1, 27, 10).isInline());
}

TEST(StringNumbers, FromFixedPoint)
{
    struct Case
    {
        const char* name;
        int64_t value;
        // How many of the digits stand after the point: the value is read as value / 10^decimals.
        int decimals;
        const char* expected;
    };
    // Zeros are put in when the digits run out: 5 with three decimals becomes 0.005. The sign must
    // survive a whole part of zero, as in -0.5. With 20 decimals the divisor 10^20 would no longer
    // fit 64 bits, so the point has to be placed among the digits.
    const Case cases[] = {
        {"leading zeros", 5, 3, "0.005"},
        {"plain", 12345, 2, "123.45"},
        {"negative below one", -5, 1, "-0.5"},
        {"zero", 0, 2, "0.00"},
        {"two decimals", 1234, 2, "12.34"},
        {"one whole digit", 1234, 3, "1.234"},
        {"exact digits", 100, 2, "1.00"},
        {"most negative", INT64_MIN, 4, "-922337203685477.5808"},
        {"most positive", INT64_MAX, 18, "9.223372036854775807"},
        {"more decimals than digits", 1, 20, "0.00000000000000000001"},
        {"no decimals", -42, 0, "-42"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(show(CString::fromFixedPoint(c.value, c.decimals)), c.expected);
    }
    // Here too the integer 5 counts hundredths and not whole units.
    EXPECT_EQ(show(CString::fromFixed(5, 2)), "0.05");
}

TEST(StringNumbers, ToInt)
{
    struct Case
    {
        const char* name;
        const char* text;
        bool ok;
        int32_t value; // when ok
    };
    // The whole text must be a number, so blanks, a plus sign or a trailing letter make it fail.
    // Too large a number is not a failure: it keeps its low 32 bits, so 4294967297, which is 2^32
    // + 1, gives 1 and 2147483648 gives INT32_MIN. The sign stands before the hex prefix: -$10 is
    // minus 0x10, or -16.
    const Case cases[] = {
        {"0x", "0x1F", true, 31},
        {"0X", "0X1f", true, 31},
        {"hash", "#ff", true, 255},
        {"negative dollar", "-$10", true, -16},
        {"leading zeros", "007", true, 7},
        {"zero", "0", true, 0},
        {"negative zero", "-0", true, 0},
        {"decimal", "12345", true, 12345},
        {"negative", "-42", true, -42},
        {"wraps", "4294967297", true, 1},
        {"most negative", "-2147483648", true, INT32_MIN},
        {"wraps to negative", "2147483648", true, INT32_MIN},
        {"hex wraps", "0xFFFFFFFF", true, -1},
        {"plus", "+5", false, 0},
        {"empty", "", false, 0},
        {"minus only", "-", false, 0},
        {"0x only", "0x", false, 0},
        {"hash only", "#", false, 0},
        {"trailing letter", "12a", false, 0},
        {"blank", " 1", false, 0},
        {"trailing blank", "1 ", false, 0},
        {"zero then letter", "0a", false, 0},
        {"hex digit in decimal", "1f", false, 0},
        {"bad hex", "0xg", false, 0},
        {"fraction", "1.5", false, 0},
        {"double minus", "--1", false, 0},
    };
    for (const Case& c : cases)
        for (bool w : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (w ? " wide" : " narrow"));
            // Starting from the opposite of the expected flag makes a call that forgets to set it
            // fail.
            bool ok = !c.ok;
            // No row has -77 as its value, so getting it back can only mean the default was used.
            const int32_t v = textOfWidth(c.text, w).toInt(-77, &ok);
            EXPECT_EQ(ok, c.ok);
            // A failure gives the default and not the digits read so far: "12a" gives -77, not 12.
            EXPECT_EQ(v, c.ok ? c.value : -77);
        }
    // U+0661 is a digit in Unicode but outside ASCII, so the text as a whole is refused and the
    // default 5 comes back.
    EXPECT_EQ(zek::test::wide(U"1\u0661").toInt(5), 5) << "only ASCII digits";
    EXPECT_EQ(CString("9").toInt(), 9) << "the ok flag is optional";
}

TEST(StringNumbers, ToDouble)
{
    struct Case
    {
        const char* name;
        const char* text;
        double value;
        bool ok;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Unlike toInt, a leading plus is accepted, and a value out of range succeeds as infinity or
    // zero: 0.001e312 is 1e309, above DBL_MAX. When parsing stops inside the fraction, the
    // fraction is dropped, so "12.5x" gives 12. Once an exponent has begun, the fraction counts:
    // "12.5e" gives 12.5 and "1e5x" gives 100000.
    const Case cases[] = {
        {"comma", "1,5", 1.5, true},
        {"no integer part", "-.5", -0.5, true},
        {"exponent", "1e3", 1000, true},
        {"negative exponent", "2.5E-1", 0.25, true},
        {"plus", "+5", 5, true},
        {"exponent plus", "1e+2", 100, true},
        {"point three exactly", "0.3", 0.3, true},
        {"point one comma", "0,1", 0.1, true},
        {"integer", "42", 42, true},
        {"zero", "0", 0, true},
        {"largest", "1.7976931348623157e308", DBL_MAX, true},
        {"smallest subnormal", "4.9406564584124654e-324", 4.9406564584124654e-324, true},
        {"overflow", "1e400", inf, true},
        {"negative overflow", "-1e400", -inf, true},
        {"underflow", "1e-400", 0, true},
        {"huge exponent", "1e99999999999", inf, true},
        {"zero with huge exponent", "0e99999999999", 0, true},
        {"leading fraction zeros overflow", "0.001e312", inf, true},
        {"integer digits underflow", "1000e-327", 0, true},
        {"many digits", "123456789012345678901234567890", 1.2345678901234568e29, true},
        {"point without digits", "12.", 12, false},
        {"point then exponent", "12.e5", 12, false},
        {"exponent first", "e5", 0, false},
        {"stop in fraction", "12.5x", 12, false},
        {"stop in exponent", "1e5x", 100000, false},
        {"exponent without digits", "12.5e", 12.5, false},
        {"stop in integer", "12x", 12, false},
        {"empty", "", 0, false},
        {"minus", "-", 0, false},
        {"plus only", "+", 0, false},
        {"point only", ".", 0, false},
        {"blank", " 1", 0, false},
        {"unit", "5 ms", 5, false},
        {"two separators", "1,5,3", 1, false},
    };
    for (const Case& c : cases)
        for (bool w : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (w ? " wide" : " narrow"));
            bool ok = !c.ok;
            const double v = textOfWidth(c.text, w).toDouble(&ok);
            EXPECT_EQ(ok, c.ok);
            // Equality is exact, with no tolerance, so a result one bit off fails; hexfloat makes
            // such a difference visible in the message.
            EXPECT_EQ(v, c.value) << "bits differ: " << std::hexfloat << v << " vs " << c.value;
        }
}

TEST(StringNumbers, ToDoubleRoundsLikeTheCLibrary)
{
    // strtod in the "C" locale is correctly rounded; every decimal text of the grammar
    // written with "." must give the same double. Long fractions take the pool path.
    ASSERT_STREQ(std::setlocale(LC_NUMERIC, nullptr), "C");
    // A fixed seed repeats the same sequence on each run. It must not be zero, because shifts and
    // exclusive-ors would then yield zero forever.
    uint64_t state = 0x9E3779B97F4A7C15ull;
    auto next = [&state] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    for (int i = 0; i < 3000; ++i) {
        char text[512];
        const uint64_t r = next();
        const int kind = int(r % 4);
        if (kind == 0) {
            // Adding 1 keeps the divisor from being zero. The language does not fix which next()
            // runs first, so texts may differ between compilers; the check holds anyway, as both
            // parsers get the same text.
            std::snprintf(text, sizeof text, "%.17g", double(int64_t(next())) / double(1 + (next() % 1000000)));
        } else if (kind == 1) {
            // The exponent runs from -300 to 299, so with at most five whole digits the value
            // stays finite.
            std::snprintf(text, sizeof text, "%" PRIu64 ".%" PRIu64 "e%d", next() % 100000, next(), int(next() % 600) - 300);
        } else if (kind == 2) {
            std::snprintf(text, sizeof text, "0.%" PRIu64, next());
        } else {
            // 300 digits: more than any double needs, the tail decides ties.
            int n = std::snprintf(text, sizeof text, "%d.", int(next() % 10));
            for (int d = 0; d < 300; ++d)
                text[n++] = char('0' + next() % 10);
            // The first appended digit overwrote the terminator that snprintf had placed, so a new
            // one is needed.
            text[n] = 0;
        }
        SCOPED_TRACE(text);
        bool ok = false;
        const double v = CString(text).toDouble(&ok);
        ASSERT_TRUE(ok);
        ASSERT_EQ(v, std::strtod(text, nullptr));
        std::string comma(text);
        // A text without a point, such as a whole number printed by %.17g, has nothing to swap and
        // skips the comma check.
        if (const size_t point = comma.find('.'); point != std::string::npos) {
            comma[point] = ',';
            ASSERT_EQ(CString(comma.c_str()).toDouble(), v);
        }
    }
}

TEST(StringNumbers, ToBool)
{
    struct Case
    {
        const char* name;
        const char* text;
        bool value; // when ok
        bool ok;
    };
    // A number is true when its magnitude is at least one half: -0.5 is true and -0.49 is false.
    // The two words match in lower case only.
    const Case cases[] = {
        {"zero", "0", false, true},
        {"one", "1", true, true},
        {"false", "false", false, true},
        {"true", "true", true, true},
        {"below half", "0.4", false, true},
        {"half", "0.5", true, true},
        {"negative half", "-0.5", true, true},
        {"negative below half", "-0.49", false, true},
        {"two", "2", true, true},
        {"zero fraction", "0.0", false, true},
        {"upper case", "TRUE", false, false},
        {"yes", "yes", false, false},
        {"empty", "", false, false},
        {"blank", " 1", false, false},
    };
    for (const Case& c : cases)
        for (bool w : {false, true})
            for (bool def : {false, true}) {
                SCOPED_TRACE(std::string(c.name) + (w ? " wide" : " narrow") + (def ? " default true" : " default false"));
                bool ok = !c.ok;
                // Each row runs with both defaults, so a failing parse that returned a fixed value
                // would be caught in one of the two runs.
                const bool v = textOfWidth(c.text, w).toBool(def, &ok);
                EXPECT_EQ(ok, c.ok);
                EXPECT_EQ(v, c.ok ? c.value : def);
            }
}
