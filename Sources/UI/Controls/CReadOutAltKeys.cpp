// CReadOutAlt: keys, the edit text and the edit history (see CReadOutAlt.h).

#include "UI/Controls/CReadOutAlt.h"

#include "Core/CStringCodePoints.h"
#include "Core/CSystem.h"
#include "Core/CVariantMap.h"
#include "UI/KeyCodes.h"

#include <algorithm>

namespace zek {

namespace {

// The characters of text from position `from` up to `to` (npos: the end), both held to
// the text, so that no position can throw.
std::u32string readOutSlice(const std::u32string& text, int32_t from, size_t to = std::u32string::npos)
{
    const size_t begin = std::min(size_t(std::max(from, 0)), text.size());
    const size_t end = std::max(begin, std::min(to, text.size()));
    return text.substr(begin, end - begin);
}

} // namespace

bool CReadOutAlt::isWordBreak(char32_t c) const
{
    return mWordBreaks.find(c) != std::u32string::npos;
}

std::u32string CReadOutAlt::filterText(const std::u32string& text) const
{
    std::u32string out;
    for (char32_t c : text)
        if (keycode::isCharacter(uint32_t(c)) && (mAccepted.empty() || mAccepted.count(c) > 0))
            out.push_back(c);
    return out;
}

// Typing, deleting, pasting and the history steps below change mText through here, so the filter
// and the length limit hold for them. The limit cuts from the end, and an mMaxLength below 1 sets
// none. An unchanged result returns early, with no attribute written and nothing repainted.
CErrorList* CReadOutAlt::setEditText(const std::u32string& text)
{
    std::u32string filtered = filterText(text);
    if (mMaxLength >= 1 && int32_t(filtered.size()) > mMaxLength)
        filtered.resize(size_t(mMaxLength));
    if (filtered == mText)
        return nullptr;
    mText = filtered;
    keepHighlightInText();
    if (CErrorList* error = setAttribute(CString("title"), editTextString(), false))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    if (CErrorList* error = updateCompactSize())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    invalidateArea();
    return nullptr;
}

void CReadOutAlt::keepHighlightInText()
{
    // The text may shrink while the field has the focus (a parameter update, a markup
    // change): the cursor and the selection must stay inside it for the next key.
    const int32_t length = int32_t(mText.size());
    // Values of -1, for no cursor or no selection, pass this test and survive the std::min calls.
    // With the text cut to 3 characters, a cursor at 5 goes to 3.
    if (mCursor <= length && mSelectionStart <= length && mSelectionEnd <= length)
        return;
    mCursor = std::min(mCursor, length);
    mSelectionStart = std::min(mSelectionStart, length);
    mSelectionEnd = std::min(mSelectionEnd, length);
    updateCursorRect(false);
    updateSelectionRect();
}

// Sets cursor and selection together, held to the range from -1, meaning none, to the text length.
// A caller that changes the text must call setEditText first, since the limits are those of the
// current mText. selectionStart may lie after selectionEnd.
void CReadOutAlt::setCursor(int32_t cursor, int32_t selectionStart, int32_t selectionEnd, bool keepPosition)
{
    const int32_t length = int32_t(mText.size());
    const auto clamp = [length](int32_t v) { return std::clamp(v, -1, length); };
    const int32_t old = mCursor;
    cursor = clamp(cursor);
    if (cursor != old) {
        mCursorShown = true;
        mCursorHold = true;
    }
    mCursor = cursor;
    mSelectionStart = clamp(selectionStart);
    mSelectionEnd = clamp(selectionEnd);
    // Both indices need a position, so -1 on either side skips this. If the cursor goes from x 30
    // to 38, the scroll offset drops by 8.
    if (keepPosition && mScrollOffset != 0.0 && old >= 0 && cursor >= 0) {
        // The text under the cursor stays where it is while typing.
        mScrollOffset -= positionAt(cursor) - positionAt(old);
        invalidateArea();
    }
    updateCursorRect(false);
    updateSelectionRect();
}

// Works on word starts: a character that is no break, with a break or nothing before it. In "ab
// cd" the starts are 0 and 3. Going back from 4 gives 3 and from 3 gives 0. Going forward from 1
// gives 3, and from 3 there is no further start, so the result is the length, 5.
int32_t CReadOutAlt::findWordBoundary(int32_t position, int32_t direction) const
{
    std::vector<int32_t> starts;
    const int32_t length = int32_t(mText.size());
    for (int32_t i = 0; i < length; ++i)
        if (!isWordBreak(mText[size_t(i)]) && (i == 0 || isWordBreak(mText[size_t(i - 1)])))
            starts.push_back(i);
    int32_t k = -1;
    for (int32_t i = 0; i < int32_t(starts.size()); ++i)
        if (starts[size_t(i)] <= position)
            k = i;
    if (k < 0)
        return 0;
    if (direction < 0) {
        if (starts[size_t(k)] < position)
            return starts[size_t(k)];
        return k > 0 ? starts[size_t(k - 1)] : 0;
    }
    const int32_t next = k + direction;
    return next < int32_t(starts.size()) ? starts[size_t(next)] : length;
}

// ---- edit history ------------------------------------------------------------------------------

void CReadOutAlt::pushUndoState()
{
    ++mHistory.index;
    // Resizing to index + 1 also cuts off the entries after it, so a new state ends the redo
    // branch: at index 1 of four entries, the new one becomes the third and last.
    mHistory.entries.resize(size_t(mHistory.index + 1));
    mHistory.entries[size_t(mHistory.index)] = HistoryEntry{mCursor, mText};
}

CErrorList* CReadOutAlt::stepHistory(int32_t step)
{
    // Undo from the newest entry first stores the present text, or redo could not come back to it.
    // With "a" stored and "ab" in the field, this appends "ab" and the step then lands on "a".
    if (step < 0 && mHistory.index == int32_t(mHistory.entries.size()) - 1)
        pushUndoState();
    int32_t j = mHistory.index + step;
    const int32_t count = int32_t(mHistory.entries.size());
    // Entries equal to the shown text, such as the one just pushed, would make the key seem dead,
    // so they are passed over.
    while (j >= 0 && j < count && mHistory.entries[size_t(j)].text == mText)
        j += step;
    if (j < 0 || j >= count)
        return nullptr;
    const HistoryEntry entry = mHistory.entries[size_t(j)];
    if (CErrorList* error = setEditText(entry.text))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    setCursor(entry.cursor, -1, -1, false);
    mHistory.index = j;
    return nullptr;
}

void CReadOutAlt::copyHistory(History& destination, const History& source)
{
    destination.entries = source.entries;
    destination.index = source.index;
}

// ---- keys ------------------------------------------------------------------------------------------

CErrorList* CReadOutAlt::insertText(const std::u32string& insertion, bool wordBreak)
{
    // A word break only marks the checkpoint, and the next other character stores it before the
    // text changes. Typing "ab cd" stores "ab " when the c arrives, so an undo takes back "cd".
    // Cut and paste set the mark themselves and pass wordBreak false, which stores a state at
    // once.
    if (!wordBreak && mCheckpointPending) {
        mCheckpointPending = false;
        pushUndoState();
    }
    const int32_t low = std::min(mSelectionStart, mSelectionEnd);
    const int32_t high = std::max(mSelectionStart, mSelectionEnd);
    const bool selection = low >= 0 && low != high;
    const std::u32string& text = mText;
    if (selection) {
        const std::u32string next = readOutSlice(text, 0, size_t(low)) + insertion + readOutSlice(text, high);
        if (CErrorList* error = setEditText(next))
            return error;
        setCursor(low + int32_t(insertion.size()), -1, -1, false);
        return nullptr;
    }
    // No cursor (after a paste event, say): the end of the text.
    const int32_t at = mCursor < 0 ? int32_t(text.size()) : mCursor;
    const std::u32string next = readOutSlice(text, 0, size_t(at)) + insertion + readOutSlice(text, at);
    if (CErrorList* error = setEditText(next))
        return error;
    // If the length limit cut the text, this sum can lie past the end; setCursor holds it to the
    // length.
    setCursor(at + int32_t(insertion.size()), -1, -1, true);
    return nullptr;
}

CErrorList* CReadOutAlt::onKeyPress(CVariantMap& arguments)
{
    const bool ctrl = arguments.getBool("is-ctrl");
    const bool shift = arguments.getBool("is-shift");
    const int32_t code = arguments.getInt("keycode");
    if (code < 1)
        return nullptr;
    // The first key of an edit stores the text before that key can change it. The copy in
    // mSavedHistory is what Escape goes back to, even when Escape is itself that first key.
    if (mHistoryStartPending) {
        mHistoryStartPending = false;
        pushUndoState();
        copyHistory(mSavedHistory, mHistory);
    }
    const int32_t length = int32_t(mText.size());
    // A key while there is no cursor acts at the end of the text.
    const int32_t cursor = mCursor < 0 ? length : mCursor;
    // A selection made backwards has its start after its end, so the order is settled here. Both
    // ends must be 0 or more, and equal ends count as no selection.
    const int32_t low = std::min(mSelectionStart, mSelectionEnd);
    const int32_t high = std::max(mSelectionStart, mSelectionEnd);
    const bool selection = low >= 0 && low != high;

    if (keycode::isCharacter(uint32_t(code))) {
        const char32_t c = char32_t(code);
        // A refused character leaves the checkpoint flag alone. Without the length test, a
        // character typed into the middle of a full field would push out the last one, since
        // setEditText cuts at the end.
        if ((mMaxLength >= 1 && length >= mMaxLength) || (!mAccepted.empty() && mAccepted.count(c) == 0))
            return nullptr;
        if (isWordBreak(c))
            mCheckpointPending = true;
        if (CErrorList* error = insertText(std::u32string(1, c), isWordBreak(c)))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
        return nullptr;
    }

    int32_t target = -1;
    bool move = false;
    switch (uint32_t(code)) {
    case keycode::kEscape:
        // The saved history ends with the text from before the first key. stepHistory appends the
        // edited text to it and steps back to the nearest entry that differs, which is that first
        // text if the edit changed anything. This must precede endEditing, so that the edit ends
        // with the restored text.
        copyHistory(mHistory, mSavedHistory);
        if (CErrorList* error = stepHistory(-1))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
        if (CErrorList* error = endEditing())
            return ZEK_PASS_ON_OBJECT(error, getFullName());
        return nullptr;
    case keycode::kBackspace:
    case keycode::kDelete: {
        std::u32string next;
        int32_t at = cursor;
        if (selection) {
            // Deleting a selection or a whole word stores the state at once, and the flag makes
            // the next typed character store another. Plain single deletes do neither, so one undo
            // takes back a run of them.
            pushUndoState();
            mCheckpointPending = true;
            next = readOutSlice(mText, 0, size_t(low)) + readOutSlice(mText, high);
            at = low;
        } else if (code == int32_t(keycode::kDelete)) {
            int32_t end = std::min(cursor + 1, length);
            if (ctrl) {
                pushUndoState();
                mCheckpointPending = true;
                // Searching from cursor + 1 makes a word that starts right after the cursor count
                // as the current one. In "ab cd" with the cursor at 2, the search from 3 gives 5,
                // and " cd" is removed.
                end = findWordBoundary(cursor + 1, 1);
            }
            next = readOutSlice(mText, 0, size_t(cursor)) + readOutSlice(mText, end);
        } else {
            if (cursor <= 0)
                return nullptr;
            int32_t start = cursor - 1;
            if (ctrl) {
                pushUndoState();
                mCheckpointPending = true;
                start = findWordBoundary(cursor - 1, -1);
            }
            next = readOutSlice(mText, 0, size_t(start)) + readOutSlice(mText, cursor);
            at = start;
        }
        if (CErrorList* error = setEditText(next))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
        setCursor(at, -1, -1, false);
        return nullptr;
    }
    case keycode::kTab:
        if (CErrorList* error = moveFocusInTabGroup(shift))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
        return nullptr;
    case keycode::kEnter:
        if (CErrorList* error = endEditing())
            return ZEK_PASS_ON_OBJECT(error, getFullName());
        return nullptr;
    case keycode::kHome:
    case keycode::kPageUp:
    case keycode::kUp:
        target = 0;
        move = true;
        break;
    case keycode::kEnd:
    case keycode::kPageDown:
    case keycode::kDown:
        target = length;
        move = true;
        break;
    case keycode::kLeft:
    case keycode::kRight: {
        const bool left = code == int32_t(keycode::kLeft);
        if (!shift && selection)
            target = left ? low : high;
        else if (ctrl)
            target = findWordBoundary(cursor, left ? -1 : 1);
        else
            target = left ? cursor - 1 : cursor + 1;
        // Left at 0 gives -1, which setCursor would take for no cursor, so the target is held to
        // the text here.
        target = std::clamp(target, 0, length);
        move = true;
        break;
    }
    case keycode::kSelectAll:
        setCursor(length, 0, length, false);
        return nullptr;
    case keycode::kCopy:
    case keycode::kCut:
        if (!selection)
            return nullptr;
        CSystem::setClipboardText(stringOfCodePoints(readOutSlice(mText, low, size_t(high))));
        if (code == int32_t(keycode::kCut)) {
            mCheckpointPending = true;
            if (CErrorList* error = insertText(std::u32string(), false))
                return ZEK_PASS_ON_OBJECT(error, getFullName());
        }
        return nullptr;
    case keycode::kPaste: {
        // Filtered before insertText because the cursor advances by the size of the insertion;
        // characters dropped only in setEditText would put it too far along.
        const std::u32string insertion = filterText(codePointsOf(CSystem::getClipboardText()));
        if (insertion.empty())
            return nullptr;
        mCheckpointPending = true;
        if (CErrorList* error = insertText(insertion, false))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
        return nullptr;
    }
    case keycode::kUndo:
    case keycode::kRedo:
        if (CErrorList* error = stepHistory(code == int32_t(keycode::kUndo) ? -1 : 1))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
        return nullptr;
    default:
        return nullptr;
    }
    if (move) {
        if (shift) {
            // mSelectionStart stays fixed while the other end follows the cursor. Shift and left
            // twice from 4 selects 4 to 3, then 4 to 2. Back at the anchor both ends are equal,
            // which counts as no selection.
            const int32_t anchor = selection ? mSelectionStart : cursor;
            setCursor(target, anchor, target, false);
        } else {
            setCursor(target, -1, -1, false);
        }
    }
    return nullptr;
}

} // namespace zek
