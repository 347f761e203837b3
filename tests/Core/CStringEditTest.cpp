// Search, edit, split, trim, lower case and wildcard matching of CString.
#include "Core/CString.h"
#include "Core/CStringTestHelpers.h"

#include <gtest/gtest.h>

#include <string>

using zek::CString;
using zek::test::makeString;
using zek::test::PartList;
using zek::test::show;
using zek::test::wide;

namespace {

// Bit 0 of widths stands for the searched text and bit 1 for the needle or pattern, the same bits
// the loops pass to makeString. A value of 2 therefore gives " narrow/wide", and counting from 0
// to 3 covers each pairing once.
std::string widthName(int widths)
{
    return std::string(widths & 1 ? " wide" : " narrow") + (widths & 2 ? "/wide" : "/narrow");
}

} // namespace

// The expected index must not depend on how either string is stored, so each row runs for all four
// width pairs. For that to work, a row may only use characters up to 255, which also fit a narrow
// string; larger characters are checked separately after the loop.
TEST(String, FindAcrossWidths)
{
    struct Case
    {
        const char* name;
        std::u32string hay;
        std::u32string needle;
        int start;
        int expected;
    };
    // An empty needle is never found, not even at 0, and a start at or beyond the length gives -1
    // rather than an error. In the "high bytes" row the needle's first character already matches
    // at 1, but the next one does not, so the search has to go on to 2.
    const Case cases[] = {
        {"first", U"aXbX", U"X", 0, 1},
        {"from 2", U"aXbX", U"X", 2, 3},
        {"at start", U"aXbX", U"aX", 0, 0},
        {"whole", U"abc", U"abc", 0, 0},
        {"empty needle", U"abc", U"", 0, -1},
        {"start at end", U"abc", U"c", 3, -1},
        {"start past end", U"abc", U"c", 9, -1},
        {"longer needle", U"ab", U"abc", 0, -1},
        {"missing", U"abc", U"d", 0, -1},
        {"high bytes", U"x\u00E9\u00E9y", U"\u00E9y", 0, 2},
    };
    for (const Case& c : cases)
        for (int widths = 0; widths < 4; ++widths) {
            SCOPED_TRACE(c.name + widthName(widths));
            const CString hay = makeString(c.hay, widths & 1), needle = makeString(c.needle, widths & 2);
            EXPECT_EQ(hay.find(needle, c.start), c.expected);
        }
    EXPECT_EQ(wide(U"a\u20ACb").find(wide(U"\u20AC")), 1);
    // 0xAC is the low byte of U+20AC, so a needle cut down to bytes would wrongly match at 1. The
    // literal is split because b is a hex digit and would otherwise become part of the escape.
    EXPECT_EQ(CString("a\xAC" "b").find(wide(U"\u20AC")), -1) << "no narrowing of the needle";
}

// The search runs backwards from start, and -1 means from the last place the needle can fit.
TEST(String, FindReverse)
{
    struct Case
    {
        const char* name;
        std::u32string hay;
        std::u32string needle;
        int start;
        int expected;
    };
    // In "start clipped to fit" the two-character needle cannot begin at 3 in a text of four, so
    // the search begins at 2 and matches there. In "at 0", position 1 holds "ba", so the search
    // steps down to 0.
    const Case cases[] = {
        {"from the end", U"aXbX", U"X", -1, 3},
        {"from 2", U"aXbX", U"X", 2, 1},
        {"from 0", U"aXbX", U"X", 0, -1},
        {"start clipped to fit", U"aXbX", U"bX", 3, 2},
        {"empty needle", U"abc", U"", -1, -1},
        {"longer needle", U"ab", U"abc", -1, -1},
        {"at 0", U"abab", U"ab", 1, 0},
    };
    for (const Case& c : cases)
        for (int widths = 0; widths < 4; ++widths) {
            SCOPED_TRACE(c.name + widthName(widths));
            const CString hay = makeString(c.hay, widths & 1), needle = makeString(c.needle, widths & 2);
            EXPECT_EQ(hay.findReverse(needle, c.start), c.expected);
        }
}

TEST(String, Mid)
{
    struct Case
    {
        const char* name;
        int start;
        int count;
        const char* expected;
    };
    // A count of -1 means up to the end, while -5 yields an empty string, so negative counts are
    // not all alike. A start equal to the length is valid and gives an empty result.
    const Case cases[] = {
        {"inside", 1, 3, "ell"},     //
        {"to the end", 1, -1, "ello"},
        {"past the end", 1, 100, "ello"},
        {"at the end", 5, -1, ""},
        {"zero count", 2, 0, ""},
        {"negative count", 2, -5, ""},
        {"whole", 0, 5, "hello"},
    };
    for (const Case& c : cases)
        for (bool w : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (w ? " wide" : " narrow"));
            const CString part = makeString(U"hello", w).mid(c.start, c.count);
            EXPECT_EQ(show(part), c.expected);
            EXPECT_EQ(part.isWide(), w && part.length() > 0) << "same width, empty results narrow";
        }
}

TEST(String, ReplaceAt)
{
    struct Case
    {
        const char* name;
        int position;
        int count;
        const char* text;
        const char* expected;
    };
    // Position may equal the length, which appends. A count of -1 or one past the end removes the
    // whole tail: with position 3 and count 10, "hel" is kept and "p" follows it.
    const Case cases[] = {
        {"inside", 1, 3, "EY", "hEYo"},
        {"insert", 2, 0, "--", "he--llo"},
        {"append", 5, 0, "!", "hello!"},
        {"to the end", 2, -1, "y", "hey"},
        {"count past end", 3, 10, "p", "help"},
        {"delete", 0, 2, "", "llo"},
    };
    for (const Case& c : cases)
        for (bool w : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (w ? " wide" : " narrow"));
            CString s = makeString(U"hello", w);
            s.replaceAt(c.position, c.count, c.text);
            EXPECT_EQ(show(s), c.expected);
            // Narrow replacement text, or none at all, must not change the width of the edited
            // string.
            EXPECT_EQ(s.isWide(), w);

            CString t = makeString(U"hello", w);
            t.replaceAt(c.position, c.count, CString(c.text));
            EXPECT_EQ(show(t), c.expected);
        }

    // A narrow string has to become wide when the inserted text holds a character above 255.
    CString n("a-c");
    n.replaceAt(1, 1, wide(U"\u20AC"));
    EXPECT_TRUE(n.isWide());
    EXPECT_EQ(show(n), "a<20AC>c");

    // The replacement is the string being edited, so its old text must survive until it has been
    // copied: "a", then "abc", then "c".
    CString self("abc");
    self.replaceAt(1, 1, self);
    EXPECT_EQ(show(self), "aabcc");
}

TEST(String, ReplaceAll)
{
    struct Case
    {
        const char* name;
        const char* text;
        const char* what;
        const char* with;
        const char* expected;
    };
    // The search continues behind each inserted text; otherwise replacing "a" by "aa" would never
    // end. Matches do not overlap: "aaaa" holds "aa" at 0 and at 2, which gives two replacements.
    // An empty search text changes nothing.
    const Case cases[] = {
        {"replacement contains what", "aaa", "a", "aa", "aaaaaa"},
        {"remove", "a.b.c", ".", "", "abc"},
        {"empty what", "abc", "", "x", "abc"},
        {"missing", "xyz", "q", "r", "xyz"},
        {"not searched again", "abab", "ab", "b", "bb"},
        {"overlapping left to right", "aaaa", "aa", "b", "bb"},
        {"longer", "{x}-{x}", "{x}", "value", "value-value"},
        {"empty text", "", "a", "b", ""},
    };
    for (const Case& c : cases)
        for (bool w : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (w ? " wide" : " narrow"));
            CString s(c.text);
            if (w)
                s.makeWide(s.length());
            s.replaceAll(c.what, c.with);
            EXPECT_EQ(show(s), c.expected);

            CString t(c.text);
            t.replaceAll(CString(c.what), CString(c.with));
            EXPECT_EQ(show(t), c.expected);
        }

    CString euro = wide(U"1\u20AC 2\u20AC");
    euro.replaceAll(wide(U"\u20AC"), CString(" EUR"));
    EXPECT_EQ(show(euro), "1 EUR 2 EUR");
}

TEST(String, Split)
{
    struct Case
    {
        const char* name;
        const char* text;
        bool skipEmpty;
        const char* expected; // parts joined by "|"
        size_t count;
    };
    // A text with n separators gives n + 1 parts when empty ones are kept, so "," gives two. Empty
    // text is the exception and gives none. The count is checked as well because no parts and one
    // empty part both join to "".
    const Case cases[] = {
        {"empty middle", "a,,b", false, "a||b", 3},
        {"empty middle skipped", "a,,b", true, "a|b", 2},
        {"trailing separator", "a,", false, "a|", 2},
        {"trailing skipped", "a,", true, "a", 1},
        {"leading separator", ",a", false, "|a", 2},
        {"empty text", "", false, "", 0},
        {"separator only", ",", false, "|", 2},
        {"separator only skipped", ",", true, "", 0},
        {"no separator", "abc", false, "abc", 1},
        {"three parts", "x,y,z", false, "x|y|z", 3},
    };
    for (const Case& c : cases)
        for (bool w : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (w ? " wide" : " narrow"));
            CString s(c.text);
            if (w)
                s.makeWide(s.length());
            PartList parts;
            s.split(parts, ',', c.skipEmpty, true);
            EXPECT_EQ(parts.joined(), c.expected);
            EXPECT_EQ(parts.parts.size(), c.count);
        }

    PartList parts;
    parts.add(CString("kept"));
    CString("a b").split(parts, ' ', false, false);
    EXPECT_EQ(parts.joined(), "kept|a|b") << "without clear-first the parts are appended";
    CString("c").split(parts, ' ', false, true);
    EXPECT_EQ(parts.joined(), "c");

    wide(U"1\u20AC2").split(parts, 0x20AC, false, true);
    EXPECT_EQ(parts.joined(), "1|2");
    // The separator must not be reduced to its low byte 0xAC, which would cut this string in two.
    CString("1\xAC" "2").split(parts, 0x20AC, false, true);
    EXPECT_EQ(parts.joined(), "1<AC>2") << "a narrow string holds no separator above 255";
}

TEST(String, Trim)
{
    struct Case
    {
        const char* name;
        const char* text;
        const char* expected;
    };
    // Only space, tab, carriage return and line feed are trimmed, and only at the ends, so the
    // space inside "ab c" stays.
    const Case cases[] = {
        {"all four blanks", " \t\nab c\r ", "ab c"},
        {"vertical tab and form feed stay", "\vab\f", "<B>ab<C>"},
        {"nothing to trim", "abc", "abc"},
        {"empty", "", ""},
        {"all blank", " \t\r\n", ""},
        {"one character", "  x  ", "x"},
    };
    for (const Case& c : cases)
        for (bool w : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (w ? " wide" : " narrow"));
            CString s(c.text);
            if (w)
                s.makeWide(s.length());
            const CString t = s.trim();
            EXPECT_EQ(show(t), c.expected);
            EXPECT_EQ(t.isWide(), w && t.length() > 0);
        }
}

TEST(String, ToLower)
{
    const CString n = CString("AbC-1Z").toLower();
    EXPECT_EQ(show(n), "abc-1z");
    EXPECT_FALSE(n.isWide());

    // The character without a lower case form passes through unchanged and the result remains
    // wide.
    const CString w = wide(U"AB\u20ACz").toLower();
    EXPECT_TRUE(w.isWide());
    EXPECT_EQ(show(w), "ab<20AC>z");

    // The tests run in the "C" locale, where bytes above 127 are not letters.
    EXPECT_EQ(show(CString("\xC9\xFF").toLower()), "<C9><FF>");
    EXPECT_EQ(CString("").toLower().length(), 0);
}

TEST(String, MatchWildcard)
{
    struct Case
    {
        const char* name;
        std::u32string text;
        std::u32string pattern;
        bool expected;
    };
    // The pattern has to cover the whole text; a star takes zero or more characters and a question
    // mark exactly one. In "star backtracks" the b at 1 followed by c leaves "bd" over, so the
    // star must grow to "abc" before b and d complete the match.
    const Case cases[] = {
        {"star suffix", U"a.txt", U"*.txt", true},
        {"star suffix miss", U"a.txq", U"*.txt", false},
        {"question", U"abc", U"a?c", true},
        {"question needs a char", U"ac", U"a?c", false},
        {"star on empty", U"", U"*", true},
        {"empty on empty", U"", U"", true},
        {"empty pattern", U"a", U"", false},
        {"prefix star miss", U"b", U"a*", false},
        {"double star", U"ab", U"**b", true},
        {"star then question", U"abc", U"*?", true},
        {"star then question on empty", U"", U"*?", false},
        {"star in middle", U"a-x-b", U"a*b", true},
        {"star backtracks", U"abcbd", U"*b?", true},
        {"star needs tail", U"abc", U"*x", false},
        {"exact", U"abc", U"abc", true},
        {"text longer", U"abcd", U"abc", false},
        {"high byte", U"\u00E9t\u00E9", U"?t\u00E9", true},
    };
    for (const Case& c : cases)
        for (int widths = 0; widths < 4; ++widths) {
            SCOPED_TRACE(c.name + widthName(widths));
            const CString text = makeString(c.text, widths & 1);
            const CString pattern = makeString(c.pattern, widths & 2);
            EXPECT_EQ(text.matchWildcard(pattern), c.expected);
            // The char pointer overload takes narrow text, so it is tried only in the passes with
            // a narrow pattern.
            if (!(widths & 2)) {
                EXPECT_EQ(text.matchWildcard(pattern.c_str()), c.expected);
            }
        }

    EXPECT_TRUE(CString("xx.cpf").matchWildcard("*.cpf", 0));
    EXPECT_TRUE(CString("skip.cpf").matchWildcard("cpf", 5)) << "matched from the start position";
    // From position 4 the remaining text is ".cpf", and the pattern is not searched for further
    // on, so the leading dot makes it fail.
    EXPECT_FALSE(CString("skip.cpf").matchWildcard("cpf", 4));
    EXPECT_TRUE(wide(U"\u20AC1").matchWildcard(wide(U"\u20AC?")));
    EXPECT_FALSE(wide(U"\u20AC1").matchWildcard("\xAC?")) << "characters compared by full value";
}
