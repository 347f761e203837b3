// Storage, width changes, joining and comparison of CString.
#include "Core/CString.h"
#include "Core/CStringTestHelpers.h"

#include <gtest/gtest.h>

#include <string>

using zek::CString;
using zek::test::makeString;
using zek::test::show;
using zek::test::wide;

namespace {

// Checks where a string keeps its characters, how its block grows, and how narrow and wide strings
// are converted, joined and compared. Expected capacities are exact byte counts, so a change to
// the inline size or to the growth rule needs the tables here worked out again. A narrow text
// takes its length plus one bytes and a wide one four times that, and whatever exceeds 27 bytes
// goes to the pool. Most texts are built by makeString in a chosen width and read back through
// show. The function sign reduces a comparison result to -1, 0 or 1, because tests rely on its
// sign and not on its size.
int sign(int v) { return (v > 0) - (v < 0); }

} // namespace

TEST(String, NewStringIsEmptyNarrowInline)
{
    CString s;
    EXPECT_EQ(s.length(), 0);
    EXPECT_FALSE(s.isWide());
    EXPECT_TRUE(s.isInline());
    // Even an empty string has a terminator that can be read at index 0.
    EXPECT_EQ(s.charAt(0), 0);
    // With an 8-byte pointer and two 4-byte counts the members take 8 + 4 + 4 + 27 + 1 = 44 bytes,
    // and alignment to 8 rounds that up to 48. A new member can change this number.
    EXPECT_EQ(sizeof(CString), 48u) << "chars, capacity, length, 27 inline bytes, wide flag";
}

TEST(String, InlineAndPoolLimits)
{
    struct Case
    {
        const char* name;
        int chars;
        bool wide;
        bool inlined;
        int capacity; // exact block size when in the pool
    };
    // The limits lie between 26 and 27 narrow characters and between 5 and 6 wide ones: (5 + 1) *
    // 4 = 24 bytes fit inline, (6 + 1) * 4 = 28 do not.
    const Case cases[] = {
        {"narrow empty", 0, false, true, 0},     //
        {"narrow 26", 26, false, true, 0},       // 27 bytes: the whole inline buffer
        {"narrow 27", 27, false, false, 28},     // 28 bytes: exactly that block
        {"narrow 100", 100, false, false, 101},  //
        {"wide 5", 5, true, true, 0},            // 24 bytes
        {"wide 6", 6, true, false, 28},          // 28 bytes
        {"wide 30", 30, true, false, 124},       //
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The letter fits a byte, so the same text can be built in both widths.
        const std::u32string text(size_t(c.chars), U'q');
        const CString s = makeString(text, c.wide);
        EXPECT_EQ(s.length(), c.chars);
        EXPECT_EQ(s.isWide(), c.wide);
        EXPECT_EQ(s.isInline(), c.inlined);
        // Inline rows carry a 0 that is not compared; capacity is checked for pool blocks alone.
        if (!c.inlined) {
            EXPECT_EQ(s.capacity(), c.capacity);
        }
        EXPECT_EQ(s.charAt(c.chars), 0) << "terminated";

        // A copy keeps the width and chooses inline or pool by the same limits as its source.
        const CString copy(s);
        EXPECT_EQ(copy.isWide(), c.wide);
        EXPECT_EQ(copy.isInline(), c.inlined);
        if (!c.inlined) {
            EXPECT_EQ(copy.capacity(), c.capacity) << "copies allocate exactly";
        }
        EXPECT_EQ(show(copy), show(text));
    }
}

TEST(String, GrowthReservesAQuarter)
{
    // Appending one character at a time; each row is the length at which the block
    // changes and the capacity it then has (by hand: needed + cap/4 + 8 narrow,
    // needed + (cap/4 rounded down to a multiple of 4) + 32 wide).
    struct Case
    {
        const char* name;
        bool wide;
        // The length after the append that caused the growth, so the bytes needed are one more
        // when narrow and (length + 1) * 4 when wide.
        int length;
        int capacity;
    };
    const Case cases[] = {
        {"narrow leaves inline", false, 27, 28},  //
        {"narrow first growth", false, 28, 44},   // 29 + 7 + 8
        {"narrow second growth", false, 44, 64},  // 45 + 11 + 8
        {"narrow third growth", false, 64, 89},   // 65 + 16 + 8
        {"wide leaves inline", true, 6, 28},      //
        {"wide first growth", true, 7, 68},       // 32 + 4 + 32
        {"wide second growth", true, 17, 120},    // 72 + 16 + 32
        {"wide third growth", true, 30, 184},     // 124 + 28 + 32
    };
    for (bool wideString : {false, true}) {
        // Starting from an empty wide string makes the appended letters take four bytes each from
        // the beginning.
        CString s = wideString ? wide(U"") : CString();
        // No block has this capacity, so the first move to the pool also counts as a change.
        int previousCapacity = -1;
        for (int n = 1; n <= 70; ++n) {
            // The first letter is 'b', since n starts at 1; the content check after the loop uses
            // i + 1 for the same reason.
            s.appendChar('a' + char(n % 26));
            if (s.isInline())
                continue;
            if (s.capacity() != previousCapacity) {
                // Set once a row matches this length, so that a growth at a length missing from
                // the table is noticed.
                bool expected = false;
                for (const Case& c : cases)
                    if (c.wide == wideString && c.length == n) {
                        SCOPED_TRACE(c.name);
                        EXPECT_EQ(s.capacity(), c.capacity);
                        expected = true;
                    }
                // The table ends at these lengths. A wide string grows again at 46 characters,
                // where 188 bytes exceed 184, and that growth has no row.
                if (n <= (wideString ? 30 : 64)) {
                    EXPECT_TRUE(expected) << "unexpected growth at length " << n << " to " << s.capacity();
                }
                previousCapacity = s.capacity();
            }
        }
        for (int i = 0; i < 70; ++i)
            ASSERT_EQ(s.charAt(i), 'a' + (i + 1) % 26) << "content kept at " << i;
    }
}

TEST(String, SetLengthFromExactBlocks)
{
    // Capacity 40 growing to 40 characters gives 59; a wide
    // block of 100 bytes needing 104 gives 160.
    CString narrow(std::string(39, 'n').c_str());
    // The growth sum depends on the old capacity, so the test stops here if the starting block is
    // not exactly 39 + 1 bytes.
    ASSERT_EQ(narrow.capacity(), 40);
    // 41 bytes are needed with the terminator, and 41 + 40 / 4 + 8 = 59. The flag true asks for
    // the old characters to be kept.
    narrow.setLength(40, true);
    EXPECT_EQ(narrow.capacity(), 59);
    EXPECT_EQ(narrow.charAt(38), 'n');
    EXPECT_EQ(narrow.charAt(40), 0);

    CString w = wide(std::u32string(24, U'w'));
    ASSERT_EQ(w.capacity(), 100);
    // 26 wide characters need 104 bytes. A quarter of 100 is 25, rounded down to 24, so the block
    // becomes 104 + 24 + 32 = 160.
    w.setLength(25, true);
    EXPECT_EQ(w.capacity(), 160);
    EXPECT_EQ(w.charAt(23), 'w');
    EXPECT_EQ(w.charAt(25), 0);

    // A buffer never shrinks and never goes back inline.
    w.setLength(2, true);
    EXPECT_FALSE(w.isInline());
    EXPECT_EQ(w.capacity(), 160);
    EXPECT_EQ(show(w), "ww");
    w.setLength(3, false);
    EXPECT_EQ(w.capacity(), 160) << "within capacity nothing moves";
}

TEST(String, MakeWideKeepsValues)
{
    struct Case
    {
        const char* name;
        int chars;
        bool inlinedAfter;
        int capacityAfter;
    };
    // Widening allocates exactly what it needs, without the reserve that appending adds: 30
    // characters take 31 * 4 = 124 bytes.
    const Case cases[] = {
        {"5 stay inline", 5, true, 0},       // 24 bytes
        {"6 move to the pool", 6, false, 28},
        {"30 grow the block", 30, false, 124},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::u32string text;
        for (int i = 0; i < c.chars; ++i)
            text.push_back(char32_t(0xE0 + i % 32)); // bytes above 127 keep their value
        // Built narrow from values E0 and up, which are negative where char is signed; a widening
        // that extended the sign would give FFFFFFE0 instead of E0.
        CString s = makeString(text, false);
        s.makeWide(s.length());
        EXPECT_TRUE(s.isWide());
        EXPECT_EQ(s.isInline(), c.inlinedAfter);
        if (!c.inlinedAfter) {
            EXPECT_EQ(s.capacity(), c.capacityAfter);
        }
        EXPECT_EQ(show(s), show(text));
        EXPECT_EQ(s.charAt(c.chars), 0);
    }

    // A block already large enough stays as it is.
    CString big(std::string(60, 'x').c_str());
    // Shortening keeps the 61-byte block, which leaves room for the 11 * 4 = 44 bytes that the
    // wide form needs.
    big.setLength(10, true);
    ASSERT_EQ(big.capacity(), 61);
    big.makeWide(big.length());
    EXPECT_EQ(big.capacity(), 61);
    // Within one block the wide characters overlap the bytes still to be widened, so this also
    // catches copying in the wrong order.
    EXPECT_EQ(show(big), "xxxxxxxxxx");
}

TEST(String, ToNarrowKeepsLowBytes)
{
    const CString w = wide(U"\u0141a\u00E9\U0001F600");
    const CString n = w.toNarrow();
    EXPECT_FALSE(n.isWide());
    // The last character narrows to a zero byte, so the length must come from the count and not
    // from a search for the terminator.
    ASSERT_EQ(n.length(), 4);
    EXPECT_EQ(n.charAt(0), 0x41) << "U+0141 keeps its low byte";
    EXPECT_EQ(n.charAt(1), 'a');
    EXPECT_EQ(n.charAt(2), 0xE9);
    EXPECT_EQ(n.charAt(3), 0x00) << "U+1F600 keeps 0x00";
    EXPECT_TRUE(w.isWide()) << "the source is untouched";

    // Narrowing runs in place on the exact copy: a 6-character wide string's 28-byte
    // block is kept.
    const CString n6 = wide(U"abcdef").toNarrow();
    // Six narrow characters would fit inline, yet the text stays in its block of (6 + 1) * 4
    // bytes.
    EXPECT_FALSE(n6.isInline());
    EXPECT_EQ(n6.capacity(), 28);
    EXPECT_EQ(show(n6), "abcdef");
}

TEST(String, AssignmentTakesWidth)
{
    // Nine wide characters need 40 bytes, so the narrow text is assigned to a string that already
    // owns a pool block.
    CString s = wide(U"\u20AC12345678");
    s.assign("plain");
    EXPECT_FALSE(s.isWide());
    EXPECT_EQ(show(s), "plain");

    s = wide(U"\u20AC");
    EXPECT_TRUE(s.isWide());
    EXPECT_EQ(show(s), "<20AC>");

    s = CString("back to bytes");
    EXPECT_FALSE(s.isWide());
    EXPECT_EQ(show(s), "back to bytes");

    CString same("self");
    const CString& itself = same;
    same = itself;
    EXPECT_EQ(show(same), "self");

    // A byte string taken from the string's own buffer.
    CString tail(std::string(40, 'z').append("end").c_str());
    // The source points at "end" inside the buffer being replaced, so it must be read before that
    // memory is overwritten or given up.
    tail.assign(tail.c_str() + 40);
    EXPECT_EQ(show(tail), "end");

    s = nullptr;
    EXPECT_EQ(s.length(), 0);
}

TEST(String, AppendAcrossWidths)
{
    struct Case
    {
        const char* name;
        std::u32string a;
        bool aWide;
        std::u32string b;
        bool bWide;
        bool resultWide;
    };
    // The result is wide as soon as one side is, even if that side is empty, as the last row
    // shows. Twenty narrow characters and a wide one need 22 * 4 = 88 bytes, so that row widens
    // and leaves the inline buffer in one step.
    const Case cases[] = {
        {"narrow + narrow", U"ab", false, U"\u00E9c", false, false},
        {"narrow + wide", U"\u00E9", false, U"\u20AC", true, true},
        {"wide + narrow", U"\u20AC", true, U"\u00E9z", false, true},
        {"wide + wide", U"\u20AC", true, U"\U0001F600", true, true},
        {"narrow + wide into pool", std::u32string(20, U'x'), false, U"\u20AC", true, true},
        {"narrow + empty", U"ab", false, U"", false, false},
        {"empty + wide empty", U"", false, U"", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CString s = makeString(c.a, c.aWide);
        s.append(makeString(c.b, c.bWide));
        EXPECT_EQ(s.isWide(), c.resultWide);
        EXPECT_EQ(show(s), show(c.a + c.b));
        EXPECT_EQ(s.charAt(s.length()), 0);

        const CString joined = makeString(c.a, c.aWide) + makeString(c.b, c.bWide);
        EXPECT_EQ(show(joined), show(c.a + c.b));
    }

    CString self("abc");
    // Source and target are one object, so the number of characters to add must be fixed before
    // the length changes.
    self.append(self);
    EXPECT_EQ(show(self), "abcabc");
    CString longSelf(std::string(20, 'q').c_str());
    // The 20 characters start inline and 41 bytes do not fit there, so the source moves to the
    // pool while it is being appended.
    longSelf.append(longSelf);
    EXPECT_EQ(show(longSelf), std::string(40, 'q'));

    EXPECT_EQ(show(wide(U"\u20AC") + "\xE9!"), "<20AC><E9>!") << "bytes widened onto a wide string";
    EXPECT_EQ(show(CString("a") + "b"), "ab");
    EXPECT_EQ(show(CString::concat("x/", wide(U"\u20AC"))), "x/<20AC>");
    CString dots = wide(U"\u20AC");
    dots.appendChar('.').appendChar('/');
    EXPECT_EQ(show(dots), "<20AC>./");
}

TEST(String, CompareAcrossWidths)
{
    struct Case
    {
        const char* name;
        std::u32string a;
        std::u32string b;
        int expected; // sign
    };
    // No code point here exceeds 255, which lets every row be built in both widths.
    const Case cases[] = {
        {"prefix first", U"ab", U"abc", -1},
        {"last char", U"abc", U"abd", -1},
        {"equal", U"abc", U"abc", 0},
        {"both empty", U"", U"", 0},
        {"empty first", U"", U"a", -1},
        {"byte 233 equals code point 233", U"\u00E9", U"\u00E9", 0},
        {"bytes are unsigned", U"\u007F", U"\u0080", -1},
        {"first difference decides", U"b", U"a\u00FF", 1},
        {"longer and greater", U"abd", U"abc", 1},
    };
    for (const Case& c : cases) {
        for (int widths = 0; widths < 4; ++widths) {
            // Bit 0 chooses the width of a and bit 1 that of b, so 2 means narrow against wide.
            const bool aWide = widths & 1, bWide = widths & 2;
            SCOPED_TRACE(std::string(c.name) + (aWide ? " wide" : " narrow") + (bWide ? "/wide" : "/narrow"));
            const CString a = makeString(c.a, aWide), b = makeString(c.b, bWide);
            EXPECT_EQ(sign(CString::compare(a, b)), c.expected);
            // Swapping the arguments must flip the sign, as sorting relies on.
            EXPECT_EQ(sign(CString::compare(b, a)), -c.expected);
            EXPECT_EQ(a == b, c.expected == 0);
            EXPECT_EQ(a != b, c.expected != 0);
        }
    }

    // Characters only a wide string can hold.
    EXPECT_GT(CString::compare(wide(U"\u0100"), CString("\xFF")), 0);
    EXPECT_LT(CString::compare(CString("\xFF"), wide(U"\u0100")), 0);
    EXPECT_LT(CString::compare(wide(U"\u0100"), wide(U"\u0101")), 0);

    // Narrow strings of equal length compare all their bytes, embedded zeros included.
    CString x("a?b"), y("a?c");
    // The constructor would stop at a zero, so the zeros are written afterwards over the
    // placeholder. The length stays 3, and a comparison that ended at the zero would wrongly find
    // the strings equal.
    x.narrowChars()[1] = 0;
    y.narrowChars()[1] = 0;
    EXPECT_LT(CString::compare(x, y), 0);
}

TEST(String, EqualsByteString)
{
    struct Case
    {
        const char* name;
        std::u32string text;
        const char* bytes;
        bool expected;
    };
    // The names "longer" and "shorter" describe the bytes in relation to the string.
    const Case cases[] = {
        {"same", U"abc", "abc", true},
        {"longer", U"ab", "abc", false},
        {"shorter", U"abc", "ab", false},
        {"empty", U"", "", true},
        {"byte 233", U"\u00E9", "\xE9", true},
        {"differs", U"abc", "abd", false},
    };
    for (const Case& c : cases)
        for (bool w : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (w ? " wide" : " narrow"));
            const CString s = makeString(c.text, w);
            EXPECT_EQ(s.equals(c.bytes), c.expected);
            EXPECT_EQ(s != c.bytes, !c.expected);
        }
    // The low byte of U+0141 is 0x41, the letter A, so comparing low bytes alone would report a
    // match.
    EXPECT_FALSE(wide(U"\u0141").equals("A")) << "no narrowing when comparing";
}

TEST(String, SharedEmptyString)
{
    zek::initGlobalEmptyString(); // idempotent: the start-up may have run it already
    const CString& e = CString::emptyString();
    // The same address both times: callers get one shared object and not a fresh copy.
    EXPECT_EQ(&e, &CString::emptyString());
    EXPECT_EQ(e.length(), 0);
    EXPECT_FALSE(e.isWide());
    EXPECT_TRUE(e.isInline());
    EXPECT_TRUE(e.equals(""));
}

TEST(String, WideCharConstructor)
{
    const CString s(L"ab\u20AC");
    EXPECT_TRUE(s.isWide());
    EXPECT_EQ(show(s), "ab<20AC>");
    const CString lowOnly(L"ab");
    EXPECT_TRUE(lowOnly.isWide()) << "32-bit text gives a wide string whatever its values";
    // The cast picks the wchar_t constructor, for which a null pointer means an empty string.
    const CString none(static_cast<const wchar_t*>(nullptr));
    EXPECT_EQ(none.length(), 0);
}
