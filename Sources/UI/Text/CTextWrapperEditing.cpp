// CTextWrapper's editing: caret, selection, key commands, clipboard, undo and mouse.

#include "UI/Text/CTextWrapper.h"

#include "Core/CSystem.h"
#include "UI/CValueListItems.h"
#include "UI/KeyCodes.h"
#include "UI/Text/CTextWrapperUndo_p.h"
#include "UI/Text/TextSupport.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace zek {

namespace {

using textsupport::nearlyEqual;

// The same text index can lie at the end of one line and the start of the next, so the line key
// and x are compared as well. The desired x is left out: it steers later vertical moves and does
// not change where the position is.
bool samePosition(const CTextWrapper::Position& a, const CTextWrapper::Position& b)
{
    return nearlyEqual(a.lineKey, b.lineKey) && a.index == b.index && nearlyEqual(a.x, b.x);
}

// The one character as a string: narrow up to 255, else wide.
CString charString(uint32_t code)
{
    if (code <= 255) {
        CString text;
        text.setLength(1, false);
        text.narrowChars()[0] = CString::NarrowChar(code);
        return text;
    }
    const wchar_t wide[2] = {wchar_t(code), 0};
    return CString(wide);
}

// The text with the piece put in at the index.
CString inserted(const CString& text, int32_t index, const CString& piece)
{
    CString result = text.mid(0, index);
    result.append(piece);
    result.append(text.mid(index));
    return result;
}

// An x meant to lie beyond the line's last character, so that placeCaretOnLine runs through the
// characters and stops behind the last one.
constexpr double kEndOfLineX = 9999.0;
// Stands in for the limit when mMaxParagraphLength is 0, so insertText can compute the remaining
// room in the same way with and without a limit.
constexpr int32_t kUnlimitedLength = 999999999;
constexpr int32_t kPageLines = 10;

} // namespace

// ---- positions ------------------------------------------------------------------------

bool CTextWrapper::isSelectionEmpty() const
{
    return samePosition(mSelectionAnchor, mSelectionEnd);
}

// A position records its line by key and not its paragraph, so the paragraph is looked up through
// the line. Callers that edit read it before the change, because an edit can move the lines. The
// result is -1 when no line is found.
int32_t CTextWrapper::paragraphOf(const Position& position)
{
    const Line* line = findLineAtY(true, position.lineKey);
    return line ? int32_t(line->paragraphIndex) : -1;
}

// Carries an index that runs off one paragraph into its neighbours, counting the break between two
// paragraphs as one step. With "abc" and "de", paragraph 0 index 4 becomes paragraph 1 index 0,
// and paragraph 1 index -1 becomes paragraph 0 index 3. Beyond either end of the text the position
// is clamped to that end, and without paragraphs it becomes 0, 0.
void CTextWrapper::normalizePosition(int32_t& paragraphIndex, int32_t& index) const
{
    const int32_t count = mParagraphs.count();
    if (count == 0) {
        paragraphIndex = 0;
        index = 0;
        return;
    }
    paragraphIndex = std::clamp(paragraphIndex, 0, count - 1);
    while (index < 0) {
        if (paragraphIndex == 0) {
            index = 0;
            return;
        }
        --paragraphIndex;
        index += mParagraphs[paragraphIndex]->displayText.length() + 1;
    }
    while (index > mParagraphs[paragraphIndex]->displayText.length()) {
        const int32_t length = mParagraphs[paragraphIndex]->displayText.length();
        if (paragraphIndex == count - 1) {
            index = length;
            return;
        }
        index -= length + 1;
        ++paragraphIndex;
    }
}

// Gives the selection's ends in text order, whichever way it was dragged or extended. On false an
// end has no line, and i1 and i2 have not been set, so callers must not use them.
bool CTextWrapper::orderPositions(int32_t& p1, int32_t& i1, int32_t& p2, int32_t& i2)
{
    p1 = paragraphOf(mSelectionAnchor);
    p2 = paragraphOf(mSelectionEnd);
    if (p1 < 0 || p2 < 0)
        return false;
    i1 = int32_t(mSelectionAnchor.index);
    i2 = int32_t(mSelectionEnd.index);
    if (p1 > p2 || (p1 == p2 && i1 > i2)) {
        std::swap(p1, p2);
        std::swap(i1, i2);
    }
    return true;
}

// Without a line the result is an empty rectangle, which invalidate ignores, so a caret without a
// place needs no test by the callers.
CTextWrapper::Rect CTextWrapper::caretRect()
{
    const Line* line = findLineAtY(true, mCaret.lineKey);
    if (!line)
        return Rect();
    return Rect{mCaret.x, line->y, 2.0, line->height};
}

void CTextWrapper::invalidate(const Rect& rect)
{
    if (mOwner && rect.width > 0.0 && rect.height > 0.0)
        mOwner->invalidateRect(rect);
}

// An index out of range is ignored, which lets callers pass -1 for no paragraph. The layout is
// brought up to date first because the band's y and height come from it; the band reaches 4 units
// past the text width on both sides.
void CTextWrapper::invalidateParagraph(int32_t index)
{
    if (index < 0 || index >= mParagraphs.count())
        return;
    updateLayout();
    const Paragraph& band = *mParagraphs[index];
    invalidate(Rect{-4.0, band.y, mWidth + 8.0, band.height + 1.0});
}

// Finds the character boundary nearest to x on one line. With characters 10 wide from 0, x = 14
// gives the boundary at 10, since the second character's middle at 15 lies beyond it, while x = 16
// gives the one at 20. Redrawing applies just to mCaret, so the function also serves for selection
// ends and temporary copies.
void CTextWrapper::placeCaretOnLine(const Line* line, Position& position, bool invalidateIt, bool setDesired, double x)
{
    const bool isCaret = &position == &mCaret;
    if (invalidateIt && isCaret)
        invalidateCaret();
    // The requested x is kept, not the boundary found below, so that later vertical moves aim at
    // the same column.
    if (setDesired)
        position.desiredX = x;
    if (!line) {
        position.lineKey = kNoLine;
        return;
    }
    double run = line->x;
    int32_t counted = 0;
    const int32_t count = line->chars.count();
    for (; counted < count; ++counted) {
        const Char& record = line->chars[counted];
        // Left of the character's middle the caret goes in front of it; the test after the
        // addition catches the right half and puts the caret behind it.
        if (run + record.advance * 0.5 > x)
            break;
        run += record.advance;
        if (run > x) {
            ++counted;
            break;
        }
        // The extra width of justified text is added after the test for the right half. An x
        // inside that gap therefore ends at the start of the next character, in the next round of
        // the loop.
        if (record.space)
            run += line->justifyExtra;
    }
    // Characters carry their own index into the paragraph's text, so the index is read from the
    // record and not computed from the count. Behind the last character it is one past that
    // record's index, and a line without characters uses its first index.
    if (counted < count)
        position.index = line->chars[counted].textIndex;
    else if (count > 0)
        position.index = line->chars[count - 1].textIndex + 1;
    else
        position.index = line->firstIndex;
    position.x = std::max(0.0, run);
    position.lineKey = line->y;
    // The earlier call marked the caret's old place for redrawing; this one marks the new place.
    if (invalidateIt && isCaret)
        invalidateCaret();
}

// Turns a paragraph and text index into a line key and x. The index may lie outside the paragraph,
// as when a caller adds a distance to it, because it is normalized first. Passing setDesired as
// false keeps the column that vertical moves aim for.
void CTextWrapper::setPosition(int32_t paragraphIndex, int32_t index, Position& position, bool invalidateIt,
                               bool setDesired, bool preferEarlierLine)
{
    updateLayout();
    const bool isCaret = &position == &mCaret;
    if (invalidateIt && isCaret)
        invalidateCaret();
    normalizePosition(paragraphIndex, index);
    const Paragraph& target = paragraph(paragraphIndex);
    const Line* tried = nullptr;
    double run = 0.0;
    for (const Line* line : target.lines) {
        // Lines starting beyond the index cannot hold it. The last line tried stays the result, so
        // an index behind the final character ends at the right end of the paragraph's last line.
        if (int32_t(line->firstIndex) > index)
            break;
        tried = line;
        run = line->x;
        bool stopped = false;
        const int32_t count = line->chars.count();
        for (int32_t k = 0; k < count; ++k) {
            const Char& record = line->chars[k];
            // Without preferEarlierLine the search stops at the first character at or after the
            // index. An index where a line wraps finds no such character on the upper line and so
            // lands at the start of the lower one.
            const bool stops = preferEarlierLine
                                   ? k == count - 1 || int32_t(line->chars[k + 1].textIndex) > index
                                   : int32_t(record.textIndex) >= index;
            if (stops) {
                // The index is moved to the character that was found, so that index and x describe
                // the same place even if the requested index has no character of its own.
                index = int32_t(record.textIndex);
                stopped = true;
                break;
            }
            run += record.advance;
            if (record.space)
                run += line->justifyExtra;
        }
        if (stopped)
            break;
    }
    position.lineKey = tried ? tried->y : kNoLine;
    position.index = uint32_t(index);
    position.x = run;
    if (setDesired)
        position.desiredX = run;
    if (invalidateIt && isCaret)
        invalidateCaret();
}

// Stops at the first or last line when count asks for more, so a huge count reaches the end of the
// text. A null line comes back as null.
const CTextWrapper::Line* CTextWrapper::moveLines(const Line* line, int32_t count) const
{
    for (; line && count > 0 && line->next; --count)
        line = line->next;
    for (; line && count < 0 && line->previous; ++count)
        line = line->previous;
    return line;
}

// Returns the signed number of index steps to the next word boundary, for use as an offset to the
// caret's index. In "ab cd", going right from 0 gives 2, which stops before the space; going left
// from 5 gives -2, which stops at the start of "cd".
int32_t CTextWrapper::wordDistance(const Position& position, int32_t direction)
{
    const Line* line = findLineAtY(true, position.lineKey);
    if (direction == 0 || !line)
        return 0;
    const int32_t step = direction < 0 ? -1 : 1;
    int32_t paragraphIndex = int32_t(line->paragraphIndex);
    // Going left, the character just before the position is stepped over unread, and going right
    // the one at the position is. A space touching the caret therefore does not end the move at
    // once, and repeated moves get on to the next word.
    int32_t index = int32_t(position.index) - (step < 0 ? 1 : 0);
    int32_t count = 0;
    for (;;) {
        index += step;
        normalizePosition(paragraphIndex, index);
        count += step;
        const CString& text = paragraph(paragraphIndex).displayText;
        // At the start of the text no space ends the word, so one more step is counted to go past
        // the first character: in "ab cd", left from 3 gives -3. The branch for the right does the
        // same at the last character.
        if (step < 0 && index < 1) {
            count -= 1;
            break;
        }
        if (step > 0 && index >= text.length() - 1) {
            count += 1;
            break;
        }
        if (text.charAt(index) == ' ')
            break;
    }
    return count;
}

// ---- caret and selection --------------------------------------------------------------

void CTextWrapper::showCaret(bool selectAllNow, bool selectAllPending)
{
    mCaretVisible = 1;
    mCaretHold = 1;
    mCancelled = 0;
    invalidateCaret();
    if (selectAllNow && !mReadOnly) {
        // While this flag is set, a mouse press selects everything again and dragging does
        // nothing, so the click that brings the caret up does not undo the selection. The mouse
        // release clears it.
        mSelectAllPending = selectAllPending;
        selectAll(true);
    }
}

void CTextWrapper::hideCaret()
{
    mCaretVisible = 0;
    mCaretHold = 0;
    // Comes before mCaret is overwritten, because the rectangle to redraw is computed from the
    // caret's old line.
    invalidateCaret();
    mCaret = Position{kNoCaret, 0, 0.0, 0.0};
    collapseSelection(true);
}

void CTextWrapper::blinkCaret()
{
    // A set hold uses up one blink tick without a change, so the caret stays visible for a while
    // after it is shown or a key is pressed.
    if (mCaretHold) {
        mCaretHold = 0;
        return;
    }
    mCaretVisible = !mCaretVisible;
    invalidateCaret();
}

void CTextWrapper::selectAll(bool moveCaret)
{
    updateLayout();
    if (moveCaret) {
        // The end of the top line.
        placeCaretOnLine(firstLine(), mCaret, true, true, kEndOfLineX);
        collapseSelection(true);
    }
    // The two ends are set directly and not through the caret, which stays on the top line or,
    // without moveCaret, where it was.
    const int32_t last = std::max(0, mParagraphs.count() - 1);
    setPosition(0, 0, mSelectionAnchor, false, false, false);
    setPosition(last, paragraph(last).displayText.length(), mSelectionEnd, false, false, false);
    updateSelectionRects();
    invalidateSelection();
}

// The old rectangles must be marked for redrawing before the ends change, since
// updateSelectionRects overwrites them. Passing false suits a caller that redraws the whole view
// anyway.
void CTextWrapper::collapseSelection(bool invalidateOld)
{
    if (invalidateOld)
        invalidateSelection();
    mSelectionAnchor = mCaret;
    mSelectionEnd = mCaret;
    updateSelectionRects();
}

// The anchor stays and just the end moves. Redrawing before and after the update covers both the
// area that is no longer selected and the newly selected one.
void CTextWrapper::extendSelection(const Position& position)
{
    invalidateSelection();
    mSelectionEnd = position;
    updateSelectionRects();
    invalidateSelection();
}

// Describes the selection by up to three rectangles: the first line from the start position, a
// full-width band of whole lines, and the last line up to the end position. Unused ones stay empty
// and are skipped when redrawing.
void CTextWrapper::updateSelectionRects()
{
    if (mReadOnly)
        return;
    const Line* startLine = findLineAtY(true, mSelectionAnchor.lineKey);
    const Line* endLine = findLineAtY(true, mSelectionEnd.lineKey);
    if (!startLine || !endLine)
        return;
    for (Rect& rect : mSelectionRects)
        rect = Rect();
    if (isSelectionEmpty())
        return;
    const Position* start = &mSelectionAnchor;
    const Position* end = &mSelectionEnd;
    // The anchor may lie behind the end, so both are put in text order on local pointers; the
    // members keep their direction for further extending.
    if (startLine->paragraphIndex > endLine->paragraphIndex ||
        (startLine->paragraphIndex == endLine->paragraphIndex && start->index > end->index)) {
        std::swap(start, end);
        std::swap(startLine, endLine);
    }
    if (startLine == endLine) {
        mSelectionRects[0] = Rect{start->x, startLine->y, end->x - start->x + 1.0, startLine->height};
        return;
    }
    mSelectionRects[0] = Rect{start->x, startLine->y, mWidth - start->x, startLine->height};
    mSelectionRects[2] = Rect{0.0, endLine->y, end->x + 1.0, endLine->height};
    const double startBottom = startLine->y + startLine->height;
    // With a first line from 0 to 20 and a last line at 60, the band starts at 20 and is 40 high.
    // For neighbouring lines its height is 0 and nothing is drawn for it.
    if (endLine->y - startBottom >= 0.0)
        mSelectionRects[1] = Rect{0.0, startBottom, mWidth, endLine->y - startBottom};
}

void CTextWrapper::invalidateSelection()
{
    for (const Rect& rect : mSelectionRects)
        invalidate(rect);
}

// Recomputes the caret's x and line key from its paragraph and index while keeping the desired
// column. The old line key must still lead to the caret's paragraph.
void CTextWrapper::refreshCaret()
{
    const int32_t paragraphIndex = paragraphOf(mCaret);
    if (paragraphIndex >= 0)
        setPosition(paragraphIndex, int32_t(mCaret.index), mCaret, true, false, false);
}

// Called after the caret has moved: with shift the selection runs from the old anchor to the
// caret, otherwise both ends join it.
void CTextWrapper::extendOrCollapse(bool shift)
{
    if (shift)
        extendSelection(mCaret);
    else
        collapseSelection(true);
}

// ---- changing the text ----------------------------------------------------------------

void CTextWrapper::deleteSelection(bool pushUndo)
{
    // The snapshot is taken even if nothing is selected. Tab, Enter and paste rely on this, as it
    // is also the undo step for the text they insert afterwards.
    if (pushUndo)
        pushUndoState();
    int32_t p1, i1, p2, i2;
    if (isSelectionEmpty() || !orderPositions(p1, i1, p2, i2))
        return;
    int32_t p, i;
    deleteRange(p1, i1, p2, i2, p, i);
    // deleteRange has put the caret at the start of the removed range; the old ends describe text
    // that is gone, so they must follow it.
    collapseSelection(true);
}

// A negative count removes text before the position, as deleteRange sorts its ends. At the start
// of a paragraph, -1 reaches the end of the previous one and so joins the two.
void CTextWrapper::deleteChars(const Position& position, int32_t count)
{
    const int32_t paragraphIndex = paragraphOf(position);
    if (paragraphIndex < 0)
        return;
    const int32_t index = int32_t(position.index);
    int32_t p, i;
    deleteRange(paragraphIndex, index, paragraphIndex, index + count, p, i);
}

// Removes the text between two positions given in either order, joins what remains into the first
// paragraph and leaves the caret at the seam, which is also returned in p and i.
void CTextWrapper::deleteRange(int32_t p1, int32_t i1, int32_t p2, int32_t i2, int32_t& p, int32_t& i)
{
    updateLayout();
    normalizePosition(p1, i1);
    normalizePosition(p2, i2);
    if (p1 > p2 || (p1 == p2 && i1 > i2)) {
        std::swap(p1, p2);
        std::swap(i1, i2);
    }
    // The caret and the affected paragraphs are marked while their old places are still known;
    // after the change the lower ones no longer exist.
    invalidateCaret();
    for (int32_t q = p1; q <= p2; ++q)
        invalidateParagraph(q);

    CString joined = paragraph(p1).displayText.mid(0, i1);
    joined.append(paragraph(p2).displayText.mid(i2));
    // With "abc", "def" and "ghi", a range from paragraph 0 index 1 to paragraph 2 index 2 leaves
    // "ai". The loop below then removes paragraphs 2 and 1, from the back so that the indexes
    // still to be removed stay valid.
    updateParagraphText(p1, joined);
    for (int32_t q = p2; q > p1; --q)
        removeParagraph(q);

    p = p1;
    i = i1;
    setPosition(p1, i1, mCaret, false, true, false);
    invalidateCaret();
    invalidateParagraph(p1);
}

// Does not check the length limit; insertChar and insertText do that before calling. The paragraph
// is marked for redrawing before and after, since its height may change with the text.
void CTextWrapper::insertAtCaret(const CString& piece)
{
    const int32_t paragraphIndex = paragraphOf(mCaret);
    if (paragraphIndex < 0)
        return;
    const int32_t index = int32_t(mCaret.index);
    invalidateParagraph(paragraphIndex);
    updateParagraphText(paragraphIndex, inserted(paragraph(paragraphIndex).displayText, index, piece));
    setPosition(paragraphIndex, index + piece.length(), mCaret, true, true, false);
    invalidateParagraph(paragraphIndex);
}

void CTextWrapper::insertChar(uint32_t code, bool moveCaret)
{
    const int32_t paragraphIndex = paragraphOf(mCaret);
    if (paragraphIndex < 0)
        return;
    const int32_t length = paragraph(paragraphIndex).displayText.length();
    // A full paragraph ignores the character; a limit of 0 means no limit.
    if (mMaxParagraphLength > 0 && uint32_t(length) >= mMaxParagraphLength)
        return;
    const Position before = mCaret;
    insertAtCaret(charString(code));
    if (!moveCaret)
        mCaret = before;
}

void CTextWrapper::insertText(const CString& text, bool moveCaret)
{
    const int32_t paragraphIndex = paragraphOf(mCaret);
    if (paragraphIndex < 0)
        return;
    const int32_t limit = mMaxParagraphLength > 0 ? int32_t(std::min<uint32_t>(mMaxParagraphLength, INT32_MAX))
                                                  : kUnlimitedLength;
    // Text that is too long is cut, not refused: with a limit of 10 and 8 characters present, a
    // piece of 5 adds its first 2.
    const int32_t room = limit - paragraph(paragraphIndex).displayText.length();
    if (room <= 0 || text.isEmpty())
        return;
    const Position before = mCaret;
    insertAtCaret(text.mid(0, std::min(text.length(), room)));
    if (!moveCaret)
        mCaret = before;
}

void CTextWrapper::splitParagraph()
{
    const int32_t paragraphIndex = paragraphOf(mCaret);
    if (paragraphIndex < 0)
        return;
    // A copy is needed because the paragraph's own text is replaced below while both halves are
    // still being taken from it.
    const CString text = paragraph(paragraphIndex).displayText;
    const int32_t index = int32_t(mCaret.index);
    invalidateCaret();
    invalidateParagraph(paragraphIndex);
    // The first part goes in front; the split is not limited by the maximum length.
    insertParagraph(paragraphIndex, text.mid(0, index));
    // The insertion has moved the original paragraph down by one, so it now takes the second part.
    // Splitting "abcd" at 1 gives "a" and "bcd", with the caret before the "b".
    setParagraphText(paragraphIndex + 1, text.mid(index));
    setPosition(paragraphIndex + 1, 0, mCaret, false, true, false);
    invalidateCaret();
    invalidateParagraph(paragraphIndex);
    invalidateParagraph(paragraphIndex + 1);
}

// ---- clipboard --------------------------------------------------------------------------

void CTextWrapper::copy()
{
    int32_t p1, i1, p2, i2;
    if (isSelectionEmpty() || !orderPositions(p1, i1, p2, i2))
        return;
    CString clip;
    if (p1 == p2) {
        clip = paragraph(p1).displayText.mid(i1, i2 - i1);
    } else {
        for (int32_t q = p1; q <= p2; ++q) {
            const CString& text = paragraph(q).displayText;
            const int32_t from = q == p1 ? i1 : 0;
            const int32_t to = q == p2 ? i2 : text.length();
            CString piece = text.mid(from, to - from);
            // A line break inside a paragraph is written as a mark, so that paste can tell it from
            // the break between two paragraphs.
            piece.replaceAll("\n", "[BR]");
            if (q > p1)
                clip.append(CString("\r\n"));
            clip.append(piece);
        }
    }
    CSystem::setClipboardText(clip);
}

void CTextWrapper::paste()
{
    CString text = CSystem::getClipboardText();
    // The filter runs over the whole text before it is split, so line feeds and the characters of
    // the [BR] mark have to be accepted as well to have their effect.
    if (!mAcceptSet.isEmpty()) {
        CString accepted;
        for (int32_t k = 0; k < text.length(); ++k) {
            const uint32_t code = uint32_t(text.charAt(k));
            if (isCharAccepted(code))
                accepted.append(charString(code));
        }
        text = accepted;
    }
    CStringArray pieces;
    text.split(pieces, '\n', true, true);
    for (int32_t k = 0; k < pieces.count(); ++k) {
        CString piece = pieces[k];
        piece.replaceAll("\r", "");
        piece.replaceAll("[BR]", "\n");
        insertText(piece, true);
        // Splitting happens between pieces and not after the last one. Pasting "a" and "b" on two
        // lines into "XY" at index 1 gives "Xa" and "bY"; an empty piece inserts nothing but still
        // gets its split.
        if (k < pieces.count() - 1)
            splitParagraph();
    }
    collapseSelection(true);
}

// ---- undo -------------------------------------------------------------------------------

void CTextWrapper::pushUndoState()
{
    UndoSnapshot* snapshot = new UndoSnapshot();
    snapshot->caret = mCaret;
    // The caret's line is stored as the number of lines above it, because line keys are y values
    // that must be looked up again once the paragraphs have been rebuilt.
    for (const Line* line = findLineAtY(true, mCaret.lineKey); line && line->previous; line = line->previous)
        ++snapshot->linesBeforeCaret;
    for (const Paragraph* paragraph : mParagraphs)
        snapshot->texts.add(paragraph->displayText);
    ++mUndoIndex;
    // Redo steps beyond the new snapshot are dropped.
    while (mUndo.count() > mUndoIndex) {
        // The list holds plain pointers that it owns, so a snapshot is deleted before its entry is
        // removed.
        delete mUndo[mUndo.count() - 1];
        mUndo.removeAt(mUndo.count() - 1);
    }
    mUndo.add(snapshot);
}

// Rebuilds all paragraphs from the snapshot's texts and leaves the undo index to the callers. The
// layout must be updated before the caret is placed, since its line is found by counting down from
// the first one.
void CTextWrapper::restoreUndoState(int32_t index)
{
    if (index < 0 || index >= mUndo.count())
        return;
    const UndoSnapshot& snapshot = *mUndo[index];
    clearParagraphs();
    for (int32_t k = 0; k < snapshot.texts.count(); ++k)
        addParagraph(snapshot.texts[k]);
    updateLayout();
    mCaret = snapshot.caret;
    const Line* line = firstLine();
    for (int32_t k = 0; line && k < snapshot.linesBeforeCaret; ++k)
        line = line->next;
    mCaret.lineKey = line ? line->y : kNoLine;
    collapseSelection(false);
    if (mOwner)
        mOwner->invalidateView();
}

// Snapshots hold the text before each change; the undo index is the newest one not yet
// undone. The first undo from the newest state also keeps the text as it stands, so that
// redo can come back to it; after undo restored snapshot k, redo restores k + 1.
void CTextWrapper::undo()
{
    if (mUndoIndex < 0)
        return;
    // With snapshots 0 and 1 the index is 1: the current text is added as 2, snapshot 1 is
    // restored and the index becomes 0. On a later undo the index is no longer at the newest
    // entry, so nothing is added again.
    if (mUndoIndex == mUndo.count() - 1) {
        pushUndoState();
        --mUndoIndex;
    }
    restoreUndoState(mUndoIndex);
    --mUndoIndex;
}

void CTextWrapper::redo()
{
    // The snapshot last restored by undo is at the index plus 1, so redo needs one at the index
    // plus 2. With three snapshots and the index at 0, redo restores 2 and sets the index to 1,
    // after which there is nothing left to redo.
    if (mUndoIndex + 2 >= mUndo.count())
        return;
    ++mUndoIndex;
    restoreUndoState(mUndoIndex + 1);
}

// ---- keys -------------------------------------------------------------------------------

void CTextWrapper::moveCaretVertically(int32_t lines, bool shift)
{
    const Line* line = findLineAtY(true, mCaret.lineKey);
    if (!line)
        return;
    if (lines < 0 && !line->previous)
        placeCaretOnLine(line, mCaret, true, true, 0.0);
    else if (lines > 0 && !line->next)
        placeCaretOnLine(line, mCaret, true, true, mWidth);
    else
        placeCaretOnLine(moveLines(line, lines), mCaret, true, false, mCaret.desiredX);
    extendOrCollapse(shift);
}

// Handles one key, either a character or a command code. Escape alone sets finished, and a
// read-only text takes no keys at all.
void CTextWrapper::onKeyPress(uint32_t key, bool ctrl, bool shift, bool& finished)
{
    mCaretVisible = 1;
    mCaretHold = 1;
    finished = false;
    if (key < 1 || mReadOnly)
        return;
    if (keycode::isCharacter(key) && !isCharAccepted(key))
        return;
    // Looked up before any change; the cases that use it move the caret without editing first, so
    // it is still valid there.
    const Line* line = findLineAtY(true, mCaret.lineKey);
    if (!line)
        return;

    // Undo and redo come before the selection is touched, because they rebuild the paragraphs and
    // collapse the selection themselves.
    if (key == keycode::kUndo) {
        undo();
        return;
    }
    if (key == keycode::kRedo) {
        redo();
        return;
    }
    // Shift moves start from the caret.
    if (isSelectionEmpty())
        collapseSelection(true);

    if (keycode::isCharacter(key)) {
        // Undo goes back word by word.
        if (key == ' ')
            pushUndoState();
        // Typing replaces the selection: the deletion leaves the caret at the start of the gap,
        // where the character then goes.
        deleteSelection(false);
        insertChar(key, true);
        collapseSelection(true);
        return;
    }

    switch (key) {
    case keycode::kEscape:
        mCancelled = 1;
        finished = true;
        collapseSelection(true);
        break;
    case keycode::kDelete:
    case keycode::kBackspace: {
        pushUndoState();
        if (isSelectionEmpty()) {
            const int32_t direction = key == keycode::kDelete ? 1 : -1;
            // This moves the caret but not the two selection ends, which stay equal to each other.
            // The collapse ahead of the switch brings them to the caret at the next key.
            deleteChars(mCaret, ctrl ? wordDistance(mCaret, direction) : direction);
        } else {
            deleteSelection(false);
        }
        break;
    }
    case keycode::kTab:
        deleteSelection(true);
        insertText("    ", true);
        collapseSelection(true);
        break;
    case keycode::kEnter:
        deleteSelection(true);
        if (ctrl && mLineBreakOnCtrlEnter)
            insertChar('\n', true);
        else if (!ctrl && mNewParagraphOnEnter)
            splitParagraph();
        collapseSelection(true);
        break;
    case keycode::kHome:
    case keycode::kEnd: {
        const bool home = key == keycode::kHome;
        // With ctrl the count is larger than the number of lines, so moveLines runs to the first
        // or last line.
        const Line* target = ctrl ? moveLines(line, home ? INT_MIN + 1 : INT_MAX) : line;
        placeCaretOnLine(target, mCaret, true, true, home ? 0.0 : mWidth);
        extendOrCollapse(shift);
        break;
    }
    case keycode::kUp:
        moveCaretVertically(-1, shift);
        break;
    case keycode::kDown:
        moveCaretVertically(1, shift);
        break;
    case keycode::kPageUp:
        moveCaretVertically(-kPageLines, shift);
        break;
    case keycode::kPageDown:
        moveCaretVertically(kPageLines, shift);
        break;
    case keycode::kLeft:
    case keycode::kRight: {
        const bool left = key == keycode::kLeft;
        const int32_t direction = left ? -1 : 1;
        const int32_t distance = ctrl ? wordDistance(mCaret, direction) : direction;
        // The sum may be -1 or go past the paragraph's end; setPosition then continues in the
        // neighbouring paragraph. Right at index 3 of "abc" leads to the start of the next one.
        setPosition(int32_t(line->paragraphIndex), int32_t(mCaret.index) + distance, mCaret, true, true, left);
        mCaretVisible = 1;
        extendOrCollapse(shift);
        break;
    }
    case keycode::kSelectAll:
        selectAll(true);
        break;
    case keycode::kCopy:
        copy();
        break;
    case keycode::kCut:
        // The copy must come first, as it reads the selection that the next call removes.
        copy();
        deleteSelection(true);
        break;
    case keycode::kPaste:
        // Takes the one snapshot for the whole paste; paste itself adds none, so a single undo
        // takes back all pasted paragraphs together with the replaced selection.
        deleteSelection(true);
        paste();
        if (mOwner)
            mOwner->invalidateView();
        break;
    default:
        // Insert and the codes without a command.
        break;
    }
}

// ---- mouse and paragraphs ---------------------------------------------------------------

bool CTextWrapper::isDisabledAt(double y)
{
    const Line* line = findLineAtY(true, y);
    return !line || paragraph(int32_t(line->paragraphIndex)).disabled;
}

void CTextWrapper::onMousePress(bool selectAllNow, double x, double y)
{
    const Line* line = findLineAtY(true, y);
    if (!line || paragraph(int32_t(line->paragraphIndex)).disabled)
        return;
    if (!mReadOnly) {
        if (!selectAllNow) {
            placeCaretOnLine(line, mCaret, true, true, x);
            collapseSelection(true);
        } else {
            // Selects everything without moving the caret.
            selectAll(false);
        }
    }
    if (mSelectAllPending)
        selectAll(true);
}

void CTextWrapper::onMouseMove(bool buttonDown, double x, double y)
{
    // Left or right of the text counts as no line, which clears the hover and pauses dragging.
    const Line* line = x >= 0.0 && x <= mWidth ? findLineAtY(true, y) : nullptr;
    if (mParagraphHoverOn) {
        const int32_t hover =
            line && !paragraph(int32_t(line->paragraphIndex)).disabled ? int32_t(line->paragraphIndex) : -1;
        if (hover != mHoverParagraph) {
            // Both the paragraph losing the hover and the one gaining it need redrawing; -1 on
            // either side is ignored.
            invalidateParagraph(mHoverParagraph);
            mHoverParagraph = hover;
            invalidateParagraph(mHoverParagraph);
        }
    }
    if (buttonDown && !mSelectAllPending && line) {
        // Dragging works on a copy of the selection's end, so the caret stays where the button was
        // pressed while the end follows the mouse.
        Position end = mSelectionEnd;
        placeCaretOnLine(line, end, false, true, x);
        extendSelection(end);
    }
}

void CTextWrapper::onMouseRelease(double x, double y)
{
    (void)x;
    const Line* line = findLineAtY(true, y);
    if (!line)
        return;
    const Paragraph& released = paragraph(int32_t(line->paragraphIndex));
    if (released.disabled)
        return;
    // A separator paragraph cannot be selected by a click.
    if (released.displayText != CValueListItems::separatorItem())
        selectParagraph(int32_t(line->paragraphIndex));
    if (mSelectAllPending) {
        // Cleared here so that the next press places the caret in the normal way.
        mSelectAllPending = 0;
        selectAll(true);
    }
}

// Returns true just when the selected paragraph changes. A disabled target falls back to the
// present selection, which then counts as no change, or to -1 for none if that one is disabled
// too.
bool CTextWrapper::selectParagraph(int32_t index)
{
    if (paragraph(index).disabled)
        index = paragraph(mSelectedParagraph).disabled ? -1 : mSelectedParagraph;
    if (!mParagraphSelectionOn || index == mSelectedParagraph)
        return false;
    invalidateParagraph(mSelectedParagraph);
    mSelectedParagraph = index;
    invalidateParagraph(mSelectedParagraph);
    return true;
}

// ---- accepted characters ----------------------------------------------------------------

void CTextWrapper::setAcceptChars(const CString& text)
{
    mAcceptSet.clear();
    for (int32_t k = 0; k < text.length(); ++k) {
        const uint32_t code = uint32_t(text.charAt(k));
        if (keycode::isCharacter(code))
            mAcceptSet.findOrInsert(code);
    }
}

bool CTextWrapper::isCharAccepted(uint32_t code) const
{
    return keycode::isCharacter(code) && (mAcceptSet.isEmpty() || mAcceptSet.find(code) != nullptr);
}

} // namespace zek
