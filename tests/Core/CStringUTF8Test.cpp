// UTF-8 encoding and decoding of CString, checked against the C library's converter.
#include "Core/CString.h"
#include "Core/CStringCodePoints.h"
#include "Core/CStringTestHelpers.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cstring>
#include <cuchar>
#include <locale.h>
#include <memory>
#include <string>
#include <vector>

using zek::CString;
using zek::CStringUTF8Buffer;
using zek::codePointsOf;
using zek::stringOfCodePoints;
using zek::test::makeString;
using zek::test::show;
using zek::test::wide;

namespace {

// The C library's UTF-8 converter, used on this thread only for the fixture's life.
class StringUTF8Reference : public ::testing::Test
{
protected:
    // Installs the converter's locale before each test of the fixture. Where the locale is
    // missing, the test is skipped and mPrevious stays unset.
    void SetUp() override
    {
        // With no base locale given, the categories outside LC_CTYPE come from the "C" locale.
        mLocale = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
        if (!mLocale)
            GTEST_SKIP() << "no C.UTF-8 locale";
        // uselocale changes the calling thread alone and returns the locale it replaces, which
        // TearDown needs.
        mPrevious = uselocale(mLocale);
    }
    void TearDown() override
    {
        // TearDown also runs after a skipped SetUp, when there is nothing to restore or free.
        if (mLocale) {
            // The previous locale must be back in use before the new one is freed, since a locale
            // still in use may not be freed.
            uselocale(mPrevious);
            freelocale(mLocale);
        }
    }
    // The bytes of one code point, empty where the converter refuses it.
    static std::string encode(char32_t c)
    {
        char out[MB_LEN_MAX];
        // A fresh state for each call keeps one code point, refused or not, from affecting the
        // next.
        std::mbstate_t state{};
        const size_t n = std::c32rtomb(out, c, &state);
        // The converter reports a refused value, such as a surrogate, as size_t(-1), which must
        // not be taken for a length.
        return n == size_t(-1) ? std::string() : std::string(out, n);
    }

private:
    locale_t mLocale = locale_t(0);
    locale_t mPrevious = locale_t(0);
};

// The size of the buffer counts its terminator, so the result ends in a zero byte and expected
// texts need one added.
std::string bytesOf(const CStringUTF8Buffer& b) { return std::string(reinterpret_cast<const char*>(b.data()), size_t(b.size())); }

std::string hex(const std::string& bytes)
{
    std::string out;
    // Two digits, a blank and the terminator fill this exactly.
    char two[4];
    // Read as unsigned, since a negative char would print as FFFFFFC3 and overrun the four
    // characters.
    for (unsigned char b : bytes) {
        std::snprintf(two, sizeof two, "%02X ", b);
        out += two;
    }
    return out;
}

} // namespace

TEST_F(StringUTF8Reference, EncodesLikeTheCLibrary)
{
    // The values on both sides of each change in encoded length, the edges of the surrogate range,
    // and the first value above the Unicode range.
    std::vector<char32_t> points = {0x01, 0x7F, 0x80, 0xE9, 0xFF, 0x100, 0x7FF, 0x800, 0xFFFD, 0xFFFF,
                                    0xD7FF, 0xD800, 0xDBFF, 0xDC00, 0xDFFF, 0xE000, 0x10000, 0x10FFFF, 0x110000};
    // The sweep runs slightly past U+10FFFF, so it reaches values that must give no bytes.
    for (char32_t c = 1; c < 0x110100; c += 97)
        points.push_back(c);
    for (char32_t c : points) {
        SCOPED_TRACE(std::to_string(unsigned(c)));
        // The C library still encodes values above U+10FFFF; UTF-8 ends there.
        const std::string expected = c > 0x10FFFF ? std::string() : encode(c);
        const CStringUTF8Buffer got = wide(std::u32string(1, c)).toUTF8();
        // For a refused code point the expected bytes are the terminator alone, so the output must
        // be empty and still terminated.
        ASSERT_EQ(hex(bytesOf(got)), hex(expected + '\0'));
    }

    // A narrow string: each byte is its own code point.
    std::string allBytes, expected;
    // Starts at 1 because a zero byte would end the text handed to the constructor.
    for (int b = 1; b < 256; ++b) {
        allBytes.push_back(char(b));
        expected += encode(char32_t(b));
    }
    EXPECT_EQ(hex(bytesOf(CString(allBytes.c_str()).toUTF8())), hex(expected + '\0'));
}

TEST(StringUTF8, EncodeExamples)
{
    struct Case
    {
        const char* name;
        std::u32string text;
        bool wide;
        std::string bytes; // without the terminator
    };
    // A code point that UTF-8 cannot hold is dropped without a replacement, and its neighbours
    // stay. Those literals are split before the b because a hex escape takes in all hex digits
    // that follow: in one piece it would read D800B.
    const Case cases[] = {
        {"byte E9", U"\u00E9", false, "\xC3\xA9"},
        {"top code point", U"\U0010FFFF", true, "\xF4\x8F\xBF\xBF"},
        {"surrogate left out", U"a\xD800" "b", true, "ab"},
        {"above the range left out", U"a\x110000" "b", true, "ab"},
        {"negative left out", U"a\xFFFFFFFF" "b", true, "ab"},
        {"empty", U"", false, ""},
        {"euro", U"\u20AC", true, "\xE2\x82\xAC"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CStringUTF8Buffer b = makeString(c.text, c.wide).toUTF8();
        EXPECT_EQ(hex(bytesOf(b)), hex(c.bytes + '\0'));
        EXPECT_EQ(b.size(), int32_t(c.bytes.size() + 1)) << "the size counts the terminator";
        EXPECT_STREQ(b.c_str(), c.bytes.c_str());
    }
}

TEST(StringUTF8, BufferSizes)
{
    // 30 ASCII characters: starts at 30 bytes, the terminator makes it exactly 31.
    const CStringUTF8Buffer ascii = CString(std::string(30, 'a').c_str()).toUTF8();
    EXPECT_EQ(ascii.size(), 31);
    EXPECT_TRUE(ascii.isInline());

    // 40 bytes E9 take 80 bytes: 40 grows to 66 and 108 (in the pool), then the size
    // is lowered to 81 without moving.
    const CStringUTF8Buffer latin = CString(std::string(40, '\xE9').c_str()).toUTF8();
    EXPECT_EQ(latin.size(), 81);
    EXPECT_FALSE(latin.isInline());
    // The 40 characters take two bytes each, indexes 0 to 79, so the terminator stands at 80.
    EXPECT_EQ(latin.data()[80], 0);

    // Moving the buffer keeps its bytes, inline or not.
    CStringUTF8Buffer moved(CString("short").toUTF8());
    EXPECT_STREQ(moved.c_str(), "short");
    CStringUTF8Buffer movedLong(CString(std::string(70, 'q').c_str()).toUTF8());
    EXPECT_EQ(std::string(movedLong.c_str()), std::string(70, 'q'));

    // A buffer that was never filled still reads as an empty text.
    EXPECT_STREQ(CStringUTF8Buffer().c_str(), "");
}

TEST_F(StringUTF8Reference, DecodesTheCLibrarysBytes)
{
    std::u32string text;
    std::string bytes;
    for (char32_t c = 1; c < 0x110000; c += 89) {
        const std::string one = encode(c);
        if (one.empty())
            continue; // surrogates
        // Code points and bytes are collected side by side, and only for values the converter
        // accepts, so both describe the same text.
        text.push_back(c);
        bytes += one;
    }
    CString s;
    // The text is passed with its byte count, not as a zero-terminated string.
    s.setFromUTF8(bytes.data(), int32_t(bytes.size()));
    EXPECT_TRUE(s.isWide());
    EXPECT_EQ(show(s), show(text));
}

TEST(StringUTF8, Decode)
{
    struct Case
    {
        const char* name;
        // Being a std::string it carries its own size, so a row can contain a zero byte.
        std::string bytes;
        std::u32string expected;
        bool wide;
    };
    using namespace std::string_literals;
    // The result stays narrow until a code point exceeds 255: C3 A9 is 3 * 64 + 0x29 = E9, while
    // E2 82 AC is 20AC. A bad sequence is skipped and decoding goes on at the first byte that
    // cannot belong to it, so E9 followed by "AB" keeps both letters. Overlong forms are refused
    // even where they would yield a plain character: C0 AF would be a slash. ED A0 80 would be the
    // surrogate D800, and F4 90 80 80 would be 110000, one past the range.
    const Case cases[] = {
        {"two bytes stay narrow", "\xC3\xA9", U"\u00E9", false},
        {"three bytes go wide", "\xE2\x82\xAC", U"\u20AC", true},
        {"zero ends the text", "A\0B"s, U"A", false},
        {"earlier characters kept on widening", "\xC3\xA9" "a\xE2\x82\xAC" "b", U"\u00E9a\u20ACb", true},
        {"four bytes", "\xF0\x9F\x8E\xB5", U"\U0001F3B5", true},
        {"top code point", "\xF4\x8F\xBF\xBF", U"\U0010FFFF", true},
        {"empty", "", U"", false},
        {"stray continuation skipped", "\x80" "A\xBF", U"A", false},
        {"F8 to FF skipped", "\xF8\xFE\xFF" "A", U"A", false},
        {"broken sequence keeps the next byte", "\xE9" "AB", U"AB", false},
        {"broken in the middle", "\xE2\x82" "A", U"A", false},
        {"cut off at the end", "A\xE2\x82", U"A", false},
        {"cut off two bytes", "A\xC3", U"A", false},
        {"overlong slash refused", "\xC0\xAF", U"", false},
        {"overlong three bytes", "\xE0\x80\xAF" "x", U"x", false},
        {"overlong four bytes", "\xF0\x80\x80\xAF" "x", U"x", false},
        {"overlong zero is not an end", "\xC0\x80" "A", U"A", false},
        {"surrogate refused", "\xED\xA0\x80" "x", U"x", false},
        {"above the range refused", "\xF4\x90\x80\x80" "x", U"x", false},
        {"smallest three-byte", "\xE0\xA0\x80", U"\u0800", true},
        {"last before surrogates", "\xED\x9F\xBF", U"\uD7FF", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An exact heap copy, so that reading past the count shows under ASan.
        std::unique_ptr<char[]> exact(new char[c.bytes.size() + 1]);
        std::memcpy(exact.get(), c.bytes.data(), c.bytes.size());
        // The target starts wide and filled, so a decode that kept old characters or the old width
        // would fail.
        CString s = wide(U"previous \u20AC content");
        s.setFromUTF8(exact.get(), int32_t(c.bytes.size()));
        EXPECT_EQ(show(s), show(c.expected));
        EXPECT_EQ(s.isWide(), c.wide);
        EXPECT_EQ(s.charAt(s.length()), 0);
    }
}

TEST(StringUTF8, DecodeForms)
{
    CString s;
    s.setFromUTF8("ABC", 2);
    EXPECT_EQ(show(s), "AB") << "the count limits the bytes";
    s.setFromUTF8("h\xC3\xA9llo");
    EXPECT_EQ(show(s), "h<E9>llo") << "zero-terminated form";
    // A null pointer gives an empty string even when the count says otherwise.
    s.setFromUTF8(nullptr, 5);
    EXPECT_EQ(s.length(), 0);
    s.setFromUTF8(nullptr);
    EXPECT_EQ(s.length(), 0);

    // Long text grows through the pool.
    std::string many;
    for (int i = 0; i < 50; ++i)
        many += "\xE2\x82\xAC";
    s.setFromUTF8(many.c_str());
    // 150 bytes decode to 50 characters, as the length counts code points.
    EXPECT_EQ(s.length(), 50);
    EXPECT_EQ(s.charAt(49), 0x20AC);

    // Decoding the string's own bytes.
    CString own("x\xE2\x82\xAC" "y and more than twenty-seven bytes");
    // The source bytes lie in the string being rewritten, and the euro sign forces a change to
    // wide after one character, so the bytes must stay readable until decoding ends.
    own.setFromUTF8(own.c_str(), own.length());
    EXPECT_EQ(show(own), "x<20AC>y and more than twenty-seven bytes");
}

TEST(StringUTF8, RoundTrip)
{
    const CString texts[] = {CString("plain"), CString("caf\xE9"), wide(U"\u20AC \U0001F600 \u00E9"), wide(U"")};
    for (const CString& t : texts) {
        SCOPED_TRACE(show(t));
        const CStringUTF8Buffer b = t.toUTF8();
        CString back;
        // Without the subtraction the terminator would be passed as part of the text.
        back.setFromUTF8(b.c_str(), b.size() - 1);
        // compare looks at characters and not at width, which the empty wide string needs: it
        // comes back narrow and still counts as equal.
        EXPECT_EQ(CString::compare(back, t), 0);
    }
}

// Code points out and back: a string stays narrow while every code point fits a byte
// and is wide as soon as one does not, whatever its place.
TEST(StringCodePoints, OutAndBackKeepTextAndWidth)
{
    struct Case
    {
        const char* name;
        std::u32string codes;
        bool wide;
    };
    // With the euro sign last, characters already stored as bytes must be widened; with the wide
    // character first, the text is wide from the start and outgrows the inline buffer.
    const Case cases[] = {
        {"empty", U"", false},
        {"bytes only", U"caf\u00E9", false},
        {"wide at the end", U"price \u20AC", true},
        {"wide first, beyond the inline buffer", U"\U0001F600 and more than twenty-seven characters", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CString text = stringOfCodePoints(c.codes);
        EXPECT_EQ(text.isWide(), c.wide);
        // Stops the test on a wrong length, so the loop below does not read beyond the string.
        ASSERT_EQ(text.length(), int32_t(c.codes.size()));
        for (size_t i = 0; i < c.codes.size(); ++i)
            EXPECT_EQ(uint32_t(text.charAt(int32_t(i))), uint32_t(c.codes[i]));
        // Going back must yield the same code points from either width.
        EXPECT_EQ(codePointsOf(text), c.codes);
    }
}
