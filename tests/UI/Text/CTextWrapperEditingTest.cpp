// The text wrapper's editing: keys to paragraphs, caret and clipboard; undo and redo;
// selection rectangles; mouse placement, hover and paragraph selection. Every paragraph
// here fits on one line 13 high (keys 0, 13, 26 ...), characters 7 wide from x 0.

#include "TextTestSupport.h"

#include "Core/CSystem.h"
#include "UI/KeyCodes.h"
#include "UI/Text/CTextWrapper.h"

#include "support/TestText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

// One key press for onKeyPress. As an aggregate with defaulted modifiers it lets the tables write
// {kBackspace} for a plain key, while ctrl() and shift() build the modified ones.
struct Key
{
    uint32_t code;
    bool ctrl = false;
    bool shift = false;
};

Key ctrl(uint32_t code)
{
    return Key{code, true, false};
}

Key shift(uint32_t code)
{
    return Key{code, false, true};
}

std::vector<Key> typed(const char* text)
{
    std::vector<Key> keys;
    // One key per byte, so this suits ASCII text only; a wider character has to be given as a
    // single code, as the 0x3A9 row does. The cast through uint8_t keeps a byte above 0x7F from
    // being sign-extended where char is signed.
    for (const char* c = text; *c; ++c)
        keys.push_back(Key{uint32_t(uint8_t(*c))});
    return keys;
}

// Lets a row follow typed text with command keys. A braced list cannot be an operand of +, which
// is why the rows spell out std::vector<Key>{...}.
std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class TextWrapperEditing : public TextTest
{
protected:
    void SetUp() override
    {
        TextTest::SetUp();
        // The clipboard is reached through static functions and outlives a wrapper, so it is
        // emptied before and after each test to keep one test's copy out of the next test's paste.
        CSystem::setClipboardText(CString());
    }
    void TearDown() override
    {
        CSystem::setClipboardText(CString());
        TextTest::TearDown();
    }

    // Puts the caret at (p, i) with a click.
    static void placeCaret(CTextWrapper& wrapper, int p, int i)
    {
        // The small offsets put the click just inside the target: 0.1 right of the boundary before
        // character i, and 1 below the line's top. For (1, 2) that is x 14.1, y 14. A line break
        // inside a paragraph adds a row, so below such a paragraph p would count display lines,
        // not paragraphs.
        wrapper.onMousePress(false, 7.0 * i + 0.1, 13.0 * p + 1.0);
    }

    // The caret as (paragraph, index); (-1, -1) on no line.
    static std::pair<int, int> caretOf(CTextWrapper& wrapper)
    {
        // The caret stores the key of its line rather than a paragraph number, so the paragraph
        // comes from looking the line up. The index counts from the start of the paragraph, not of
        // the wrapped line.
        const CTextWrapper::Line* line = wrapper.findLineAtY(true, wrapper.caret().lineKey);
        if (!line)
            return {-1, -1};
        return {int(line->paragraphIndex), int(wrapper.caret().index)};
    }

    // Sends the keys in order and returns the finished flag as the last key left it. The flag
    // starts false on every call but is not reset between keys, so a key that leaves it alone
    // passes on what an earlier one set.
    static bool press(CTextWrapper& wrapper, const std::vector<Key>& keys)
    {
        bool finished = false;
        for (const Key& key : keys)
            wrapper.onKeyPress(key.code, key.ctrl, key.shift, finished);
        return finished;
    }
};

} // namespace

TEST_F(TextWrapperEditing, KeysChangeTextCaretAndClipboard)
{
    using namespace keycode;
    // The letter a followed by the two UTF-8 bytes of U+03A9. The row using it expects the caret
    // at index 2 although the string has three bytes, because indexes count characters.
    const std::string omega = "a\xCE\xA9";
    struct Case
    {
        const char* name;
        std::vector<std::string> paragraphs;
        // Where the click puts the caret before the keys are sent: paragraph, then index.
        int p, i;
        std::vector<Key> keys;
        std::vector<std::string> expected;
        int expectedP, expectedI;
        // The fields from here on have defaults so that rows can stop early. A row that fills the
        // clipboard must also repeat the text in clipboardAfter if the keys leave it alone, since
        // the clipboard is compared in every row.
        const char* clipboard = "";       // before the keys
        const char* clipboardAfter = "";
        // With 0 insertion is not limited. With 5, "abcd" has room for one more character, so
        // typing "xy" gives "abcdx" and pasting "123" gives "abcd1".
        uint32_t maxLength = 0;
        const char* accept = "";
    };
    // Some rows pin down less obvious rules. In "ab cd" Ctrl+Left from 5 stops at 3, but
    // Ctrl+Right from 0 stops at 2, so both halt beside the space on the side they come from. Down
    // twice from x 14 passes through "d", which ends at 7, and still lands at index 2 of "efg". A
    // space opens a new undo step: after typing "a b c", one undo leaves "a b" and a second leaves
    // "a".
    const Case cases[] = {
        {"Backspace at index 0 joins paragraphs", {"ab", "cd"}, 1, 0, {{kBackspace}}, {"abcd"}, 0, 2},
        {"Delete at the end joins the next", {"ab", "cd"}, 0, 2, {{kDelete}}, {"abcd"}, 0, 2},
        {"Delete at the end of the text does nothing", {"ab"}, 0, 2, {{kDelete}}, {"ab"}, 0, 2},
        {"Backspace at the start does nothing", {"ab"}, 0, 0, {{kBackspace}}, {"ab"}, 0, 0},
        {"Ctrl+Left from 5 stops after the space", {"ab cd"}, 0, 5, {ctrl(kLeft)}, {"ab cd"}, 0, 3},
        {"Ctrl+Right from 0 stops before the space", {"ab cd"}, 0, 0, {ctrl(kRight)}, {"ab cd"}, 0, 2},
        {"Ctrl+Backspace deletes a word", {"ab cd"}, 0, 5, {ctrl(kBackspace)}, {"ab "}, 0, 3},
        {"Left and Right", {"abc"}, 0, 1, {{kRight}, {kRight}, {kLeft}}, {"abc"}, 0, 2},
        {"Up on the first line goes to x 0", {"ab", "cd"}, 0, 1, {{kUp}}, {"ab", "cd"}, 0, 0},
        {"Down on the last line goes to the end", {"ab", "cd"}, 1, 1, {{kDown}}, {"ab", "cd"}, 1, 2},
        {"Down keeps the desired x", {"abc", "d", "efg"}, 0, 2, {{kDown}, {kDown}}, {"abc", "d", "efg"}, 2, 2},
        {"Page Down stops at the last line", {"ab", "cd", "ef"}, 0, 1, {{kPageDown}}, {"ab", "cd", "ef"}, 2, 1},
        {"End and Home stay on the line", {"abc", "d"}, 0, 1, {{kEnd}}, {"abc", "d"}, 0, 3},
        {"Ctrl+End goes to the last line", {"ab", "cd"}, 0, 1, {ctrl(kEnd)}, {"ab", "cd"}, 1, 2},
        {"Ctrl+Home goes to the first line", {"ab", "cd"}, 1, 1, {ctrl(kHome)}, {"ab", "cd"}, 0, 0},
        {"typing replaces the selection", {"abcd"}, 0, 1, std::vector<Key>{shift(kRight), shift(kRight)} + typed("x"), {"axd"}, 0, 2},
        {"cut", {"abcd"}, 0, 1, {shift(kRight), shift(kRight), {kCut}}, {"ad"}, 0, 1, "", "bc"},
        {"copy inside a paragraph", {"a\nbc"}, 0, 0, {shift(kRight), shift(kRight), {kCopy}}, {"a\nbc"}, 0, 2, "",
         "a\n"},
        {"copy writes [BR] and CRLF", {"a\nb", "c"}, 0, 0, {{kSelectAll}, {kCopy}}, {"a\nb", "c"}, 0, 1, "",
         "a[BR]b\r\nc"},
        {"copy of nothing leaves the clipboard", {"ab"}, 0, 1, {{kCopy}}, {"ab"}, 0, 1, "old", "old"},
        {"paste turns [BR] and CRLF back", {""}, 0, 0, {{kPaste}}, {"a\nb", "c"}, 1, 1, "a[BR]b\r\nc", "a[BR]b\r\nc"},
        {"paste drops blank lines", {""}, 0, 0, {{kPaste}}, {"x", "y"}, 1, 1, "x\n\ny\n", "x\n\ny\n"},
        {"paste replaces the selection", {"abcd"}, 0, 1, {shift(kRight), {kPaste}}, {"aZcd"}, 0, 2, "Z", "Z"},
        {"maximum length 5: typing two inserts one", {"abcd"}, 0, 4, typed("xy"), {"abcdx"}, 0, 5, "", "", 5},
        {"maximum length 5: pasting three inserts one", {"abcd"}, 0, 4, {{kPaste}}, {"abcd1"}, 0, 5, "123", "123", 5},
        {"maximum length does not limit a split", {"abcde"}, 0, 2, {{kEnter}}, {"ab", "cde"}, 1, 0, "", "", 5},
        {"the accept set filters a paste", {""}, 0, 0, {{kPaste}}, {"12"}, 0, 2, "a1b2", "a1b2", 0, "0123456789"},
        {"the accept set filters typing", {""}, 0, 0, typed("a1"), {"1"}, 0, 1, "", "", 0, "0123456789"},
        {"a wide character", {"a"}, 0, 1, {{0x3A9}}, {omega}, 0, 2},
        {"Enter splits the paragraph", {"abcd"}, 0, 2, {{kEnter}}, {"ab", "cd"}, 1, 0},
        {"Ctrl+Enter breaks the line", {"abcd"}, 0, 2, {ctrl(kEnter)}, {"ab\ncd"}, 0, 3},
        {"Ctrl+Tab inserts four spaces", {"ab"}, 0, 1, {ctrl(kTab)}, {"a    b"}, 0, 5},
        {"select all and Backspace empties", {"ab", "cd"}, 0, 0, {{kSelectAll}, {kBackspace}}, {""}, 0, 0},
        {"Insert and codes without a command do nothing", {"ab"}, 0, 1, {{kInsert}, {0xE011}, {0xE01A}, {0xE000}},
         {"ab"}, 0, 1},
        {"a, space, b, undo gives a", {""}, 0, 0, typed("a b") + std::vector<Key>{{kUndo}}, {"a"}, 0, 1},
        {"redo gives a b back", {""}, 0, 0, typed("a b") + std::vector<Key>{{kUndo}, {kRedo}}, {"a b"}, 0, 3},
        {"undo, undo, redo, redo over two words", {""}, 0, 0,
         typed("a b c") + std::vector<Key>{{kUndo}, {kUndo}, {kRedo}, {kRedo}}, {"a b c"}, 0, 5},
        {"undo twice over two words", {""}, 0, 0, typed("a b c") + std::vector<Key>{{kUndo}, {kUndo}}, {"a"}, 0, 1},
        {"redo, undo, redo", {""}, 0, 0, typed("a b") + std::vector<Key>{{kUndo}, {kRedo}, {kUndo}, {kRedo}},
         {"a b"}, 0, 3},
        {"redo at the newest state does nothing", {""}, 0, 0, typed("a b") + std::vector<Key>{{kRedo}}, {"a b"}, 0, 3},
        {"undo with nothing to undo", {"ab"}, 0, 1, {{kUndo}}, {"ab"}, 0, 1},
        {"undo of Enter", {"abcd"}, 0, 2, {{kEnter}, {kUndo}}, {"abcd"}, 0, 2},
        {"undo of Backspace", {"abcd"}, 0, 2, {{kBackspace}, {kUndo}}, {"abcd"}, 0, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSystem::setClipboardText(c.clipboard);
        // A new wrapper for each row, so that undo history, selection and limits do not carry over
        // from the row before.
        auto wrapper = makeWrapper(c.paragraphs);
        wrapper->setMaxParagraphLength(c.maxLength);
        wrapper->setAcceptChars(c.accept);
        placeCaret(*wrapper, c.p, c.i);
        // If the click missed, the results below would mean nothing. A failing ASSERT returns from
        // the whole test, so the remaining rows are not run either.
        ASSERT_EQ(caretOf(*wrapper), std::make_pair(c.p, c.i));
        press(*wrapper, c.keys);
        EXPECT_EQ(displayTexts(*wrapper), c.expected);
        EXPECT_EQ(caretOf(*wrapper), std::make_pair(c.expectedP, c.expectedI));
        EXPECT_EQ(utf8(CSystem::getClipboardText()), c.clipboardAfter);
    }
}

TEST_F(TextWrapperEditing, CaretPositions)
{
    auto wrapper = makeWrapper({"ab", "cd"});
    placeCaret(*wrapper, 0, 1);
    EXPECT_DOUBLE_EQ(wrapper->caret().x, 7);
    press(*wrapper, {{keycode::kUp}});
    EXPECT_DOUBLE_EQ(wrapper->caret().x, 0);
    // Up on the first line moves the caret to x 0 and resets the remembered column too, so a later
    // Down would start from the left edge.
    EXPECT_DOUBLE_EQ(wrapper->caret().desiredX, 0);
    placeCaret(*wrapper, 1, 1);
    press(*wrapper, {{keycode::kDown}});
    EXPECT_DOUBLE_EQ(wrapper->caret().x, 14);
    // Down on the last line sets the two values apart: x stops at the text's end, 2 * 7 = 14,
    // while desiredX becomes 200, the full line width.
    EXPECT_DOUBLE_EQ(wrapper->caret().desiredX, 200);
    // A click beyond a line's end, and on no line.
    wrapper->onMousePress(false, 150, 14);
    EXPECT_EQ(caretOf(*wrapper), std::make_pair(1, 2));
    // Both lines end near y 26, so 500 hits none and the caret stays. Had the click been moved to
    // the last line, x 3 would have given an index near the start instead of 2.
    wrapper->onMousePress(false, 3, 500);
    EXPECT_EQ(caretOf(*wrapper), std::make_pair(1, 2));
}

TEST_F(TextWrapperEditing, EscapeCancels)
{
    auto wrapper = makeWrapper({"ab"});
    placeCaret(*wrapper, 0, 1);
    EXPECT_FALSE(wrapper->isCancelled());
    EXPECT_TRUE(press(*wrapper, {{keycode::kEscape}}));
    EXPECT_TRUE(wrapper->isCancelled());
    // Only Escape reports the edit as finished; a key sent after it does not.
    EXPECT_FALSE(press(*wrapper, {{keycode::kRight}}));
    // Focus clears it again.
    wrapper->showCaret(false, false);
    EXPECT_FALSE(wrapper->isCancelled());
}

TEST_F(TextWrapperEditing, KeysIgnored)
{
    struct Case { const char* name; bool readOnly; bool hidden; int lines; };
    const Case cases[] = {
        {"read-only", true, false, 2},
        {"no caret line", false, true, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto wrapper = makeWrapper({"ab", "cd"});
        // The caret is placed before the wrapper is made read-only or the caret hidden, so the
        // keys have a valid position and only the state under test can stop them.
        placeCaret(*wrapper, 0, 1);
        wrapper->setReadOnly(c.readOnly);
        if (c.hidden)
            wrapper->hideCaret();
        // The keys are chosen so that their effects would not cancel out. If accepted, "ab" would
        // become "axb", then "ab" again, and Enter would leave "a" and "b" as separate paragraphs.
        press(*wrapper, typed("x") + std::vector<Key>{{keycode::kBackspace}, {keycode::kEnter}});
        EXPECT_EQ(displayTexts(*wrapper), (std::vector<std::string>{"ab", "cd"}));
    }
    // With a single line, even a hidden caret (key -1) finds its line.
    auto single = makeWrapper({"ab"});
    single->hideCaret();
    press(*single, typed("x"));
    // The text goes in at index 0, in front of "ab".
    EXPECT_EQ(displayTexts(*single), (std::vector<std::string>{"xab"}));
}

TEST_F(TextWrapperEditing, SelectionRectangles)
{
    using Rect = CTextWrapper::Rect;
    struct Case
    {
        const char* name;
        std::vector<std::string> paragraphs;
        int p, i;
        std::vector<Key> keys;
        // The selection is drawn as up to three parts: the first line from the selection's start
        // to the right edge, the full-width block between, and the last line up to its end. From x
        // 7 the first part is 200 - 7 = 193 wide. A part that ends inside the text is one wider
        // than its characters, 2 * 7 + 1 = 15 or 7 + 1 = 8. Over two adjacent lines the middle
        // part keeps its place and width but has height 0.
        Rect first, middle, last;
    };
    // Lines: 13 high at 0.001, 13.001, 26.001.
    const Case cases[] = {
        {"on one line", {"abcd"}, 0, 1, {shift(keycode::kRight), shift(keycode::kRight)}, {7, 0.001, 15, 13}, {}, {}},
        {"backwards on one line", {"abcd"}, 0, 3, {shift(keycode::kLeft), shift(keycode::kLeft)}, {7, 0.001, 15, 13},
         {}, {}},
        {"over two lines", {"ab", "cd"}, 0, 1, {shift(keycode::kDown)}, {7, 0.001, 193, 13}, {0, 13.001, 200, 0},
         {0, 13.001, 8, 13}},
        {"over three lines", {"ab", "cd", "ef"}, 2, 1, {shift(keycode::kUp), shift(keycode::kUp)}, {7, 0.001, 193, 13},
         {0, 13.001, 200, 13}, {0, 26.001, 8, 13}},
        {"collapsed", {"abcd"}, 0, 1, {shift(keycode::kRight), {keycode::kRight}}, {}, {}, {}},
    };
    // Compares with a tolerance because line tops such as 13.001 come from floating-point sums. At
    // 1e-9 it is still far finer than the 0.001 offset, so a wrong offset would be noticed.
    auto same = [](const Rect& a, const Rect& b) {
        return std::abs(a.x - b.x) < 1e-9 && std::abs(a.y - b.y) < 1e-9 && std::abs(a.width - b.width) < 1e-9 &&
               std::abs(a.height - b.height) < 1e-9;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto wrapper = makeWrapper(c.paragraphs);
        placeCaret(*wrapper, c.p, c.i);
        press(*wrapper, c.keys);
        EXPECT_TRUE(same(wrapper->selectionRect(0), c.first));
        EXPECT_TRUE(same(wrapper->selectionRect(1), c.middle));
        EXPECT_TRUE(same(wrapper->selectionRect(2), c.last));
    }
}

TEST_F(TextWrapperEditing, InvalidatesWhatChanges)
{
    auto wrapper = makeWrapper({"ab", "cd"});
    placeCaret(*wrapper, 0, 1);
    wrapper->showCaret(false, false);
    // Drops the rectangles recorded while placing and showing the caret, so that those checked
    // below come from blinking alone.
    owner.rects.clear();
    // The first tick keeps the held caret; the next one hides it and redraws it.
    wrapper->blinkCaret();
    EXPECT_TRUE(wrapper->isCaretVisible());
    EXPECT_TRUE(owner.rects.empty());
    wrapper->blinkCaret();
    EXPECT_FALSE(wrapper->isCaretVisible());
    // Checked with ASSERT because the lines below index rects[0].
    ASSERT_EQ(owner.rects.size(), 1u);
    EXPECT_DOUBLE_EQ(owner.rects[0].x, 7);
    EXPECT_NEAR(owner.rects[0].y, 0.001, 1e-9);
    EXPECT_DOUBLE_EQ(owner.rects[0].width, 2);
    EXPECT_DOUBLE_EQ(owner.rects[0].height, 13);

    // Paste and undo redraw the whole view.
    CSystem::setClipboardText("x");
    press(*wrapper, {{keycode::kPaste}});
    // Unlike rects, this counter is not cleared in the test, so the click and the blinks above
    // must not have invalidated the whole view.
    EXPECT_EQ(owner.viewInvalidated, 1);
    press(*wrapper, {{keycode::kUndo}});
    EXPECT_EQ(owner.viewInvalidated, 2);
}

TEST_F(TextWrapperEditing, MouseAndParagraphSelection)
{
    // Four kinds of target: a normal paragraph, one disabled by [N/A], an image separator only 4
    // high, and a normal last one. The separator is why the last line starts at 30.001 instead of
    // a multiple of 13.
    auto wrapper = makeWrapper({"ab", "[N/A]cd", "[IMG=is.button#HR:Action]", "ef"});
    wrapper->setParagraphHoverOn(true);
    wrapper->setParagraphSelectionOn(true);
    // Lines: 0.001 (13), 13.001 (13), 26 (4), 30.001 (13).

    // A press on a disabled paragraph places nothing.
    placeCaret(*wrapper, 0, 1);
    wrapper->onMousePress(false, 3, 14);
    EXPECT_EQ(caretOf(*wrapper), std::make_pair(0, 1));

    struct Move { const char* name; double x, y; int hover; };
    // The rows share one wrapper, so leaving a paragraph is tested too: moving from paragraph 0 to
    // the disabled one, or from paragraph 3 past the right edge, must clear the hover to -1.
    const Move moves[] = {
        {"on a paragraph", 3, 1, 0},
        {"on a disabled paragraph", 3, 14, -1},
        {"on the last paragraph", 3, 31, 3},
        {"right of the width", 201, 31, -1},
        {"left of the view", -1, 1, -1},
    };
    for (const Move& m : moves) {
        SCOPED_TRACE(m.name);
        wrapper->onMouseMove(false, m.x, m.y);
        EXPECT_EQ(wrapper->hoverParagraph(), m.hover);
    }

    struct Release { const char* name; double y; int selected; };
    // The order matters, as each row starts from the selection the previous one left. The disabled
    // paragraph and the separator must keep 3, and the release below the text must keep 0.
    const Release releases[] = {
        {"selects the paragraph", 31, 3},
        {"a disabled paragraph keeps the selection", 14, 3},
        {"the separator is not selected", 27, 3},
        {"another paragraph", 1, 0},
        {"below the text", 100, 0},
    };
    for (const Release& r : releases) {
        SCOPED_TRACE(r.name);
        wrapper->onMouseRelease(3, r.y);
        EXPECT_EQ(wrapper->selectedParagraph(), r.selected);
    }
    EXPECT_FALSE(wrapper->selectParagraph(1));  // disabled: the selection stays
    EXPECT_EQ(wrapper->selectedParagraph(), 0);
    // Passing -1 clears the selection and counts as success, unlike the refused disabled paragraph
    // above.
    EXPECT_TRUE(wrapper->selectParagraph(-1));
    EXPECT_EQ(wrapper->selectedParagraph(), -1);

    // A drag extends the selection from the press.
    placeCaret(*wrapper, 0, 0);
    // x 14.1 is just past two characters and y 31 lies on the last line, so the drag ends at
    // paragraph 3, index 2, passing over the disabled paragraph and the separator.
    wrapper->onMouseMove(true, 14.1, 31);
    int32_t p1, i1, p2, i2;
    ASSERT_TRUE(wrapper->orderPositions(p1, i1, p2, i2));
    EXPECT_EQ((std::vector<int>{p1, i1, p2, i2}), (std::vector<int>{0, 0, 3, 2}));
}

TEST_F(TextWrapperEditing, FocusSelectsAll)
{
    auto wrapper = makeWrapper({"ab", "cd"});
    wrapper->showCaret(true, true);
    EXPECT_TRUE(wrapper->isCaretVisible());
    int32_t p1, i1, p2, i2;
    ASSERT_TRUE(wrapper->orderPositions(p1, i1, p2, i2));
    EXPECT_EQ((std::vector<int>{p1, i1, p2, i2}), (std::vector<int>{0, 0, 1, 2}));
    // Select all leaves the caret at the end of the first line, not at the end of the selection,
    // which runs to (1, 2).
    EXPECT_EQ(caretOf(*wrapper), std::make_pair(0, 2));
    // The pending select-all wins over the click.
    wrapper->onMousePress(false, 7.1, 14);
    ASSERT_TRUE(wrapper->orderPositions(p1, i1, p2, i2));
    EXPECT_EQ((std::vector<int>{p1, i1, p2, i2}), (std::vector<int>{0, 0, 1, 2}));
    // Blur collapses it and drops the caret.
    wrapper->hideCaret();
    EXPECT_TRUE(wrapper->isSelectionEmpty());
    EXPECT_EQ(wrapper->caret().lineKey, CTextWrapper::kNoCaret);
}

// Stepping over a paragraph boundary counts as one position. From (0, 4), "ab" uses 2 + 1 and the
// empty paragraph 0 + 1, which gives (2, 0). Backwards, (2, -2) becomes (1, -1) and then (0, 2).
// Whatever still lies outside the text is clamped to its start or end.
TEST_F(TextWrapperEditing, NormalizePosition)
{
    auto wrapper = makeWrapper({"ab", "", "cde"});
    struct Case { const char* name; int p, i, expectedP, expectedI; };
    const Case cases[] = {
        {"inside", 0, 1, 0, 1},
        {"one before the start moves back", 1, -1, 0, 2},
        {"across an empty paragraph", 2, -2, 0, 2},
        {"before the text", 0, -3, 0, 0},
        {"past the end moves on", 0, 3, 1, 0},
        {"two on", 0, 4, 2, 0},
        {"past the text", 2, 9, 2, 3},
        {"a paragraph out of range", 9, 0, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Copies, because normalizePosition changes its arguments in place and the row is const.
        int32_t p = c.p, i = c.i;
        wrapper->normalizePosition(p, i);
        EXPECT_EQ(p, c.expectedP);
        EXPECT_EQ(i, c.expectedI);
    }
}

TEST_F(TextWrapperEditing, PositionsAroundAWrap)
{
    // "ab cd" wrapped after "ab ": the space has no record of its own.
    auto wrapper = makeWrapper({"ab cd"});
    // Four characters take 28 and fit in 30, but all five would need 35, so the text breaks after
    // the space. Without this narrowing the paragraph would have no lines[1] to read below.
    wrapper->setWidth(30);
    wrapper->updateLayout();
    const CTextWrapper::Line* upper = wrapper->paragraph(0).lines[0];
    const CTextWrapper::Line* lower = wrapper->paragraph(0).lines[1];
    // The flag earlier decides where an index on the dropped space snaps. Index 2 normally stays
    // at the end of the upper line, x 14; when moving left it becomes 1, x 7, so the caret visibly
    // moves.
    struct Case { const char* name; int index; bool earlier; const CTextWrapper::Line* line; uint32_t snapped; double x; };
    const Case cases[] = {
        {"the dropped space shows at the end of the upper line", 2, false, upper, 2, 14},
        {"moving left it snaps in front of the last character", 2, true, upper, 1, 7},
        {"the start of the lower line", 3, false, lower, 3, 0},
        {"the end of the text", 5, false, lower, 5, 14},
        {"an index past the paragraph clamps", 9, false, lower, 5, 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTextWrapper::Position position;
        wrapper->setPosition(0, c.index, position, false, true, c.earlier);
        // A line's key is its y, so this checks which of the two lines was chosen. On the lower
        // line x counts from index 3: the end of the text gives (5 - 3) * 7 = 14.
        EXPECT_EQ(position.lineKey, c.line->y);
        EXPECT_EQ(position.index, c.snapped);
        EXPECT_DOUBLE_EQ(position.x, c.x);
        EXPECT_DOUBLE_EQ(position.desiredX, c.x);
    }
}

TEST_F(TextWrapperEditing, RefreshCaretAfterAnOutsideChange)
{
    auto wrapper = makeWrapper({"abcd"});
    placeCaret(*wrapper, 0, 3);
    wrapper->updateParagraphText(0, "ab");
    // The caret was at index 3 and the new text has only two characters, so refreshCaret must pull
    // the index back to 2 and recompute x as 14.
    wrapper->refreshCaret();
    EXPECT_EQ(caretOf(*wrapper), std::make_pair(0, 2));
    EXPECT_DOUBLE_EQ(wrapper->caret().x, 14);
}
