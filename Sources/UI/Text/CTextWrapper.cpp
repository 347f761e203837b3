/*
 * Turns paragraphs of tagged text into lines of positioned glyph records and answers size and hit
 * queries on them. The setters store a value and mark what it touches: one paragraph in mDirty,
 * all of them through mRewrapAll, or only the stacking through mPositionsDirty. updateLayout then
 * works in a fixed order: font metrics, wrapParagraph for the marked paragraphs, and last
 * positionLines, which links the lines, gives them their y and rebuilds mLineMap. findLineAtY,
 * firstLine, getTextSize and dumpLayout run updateLayout before they read any line. Lines are
 * owned by their paragraphs, while the map and the next/previous links only borrow them.
 */
#include "UI/Text/CTextWrapper.h"

#include "Core/CErrorList.h"
#include "Core/Rounding.h"
#include "Other/CFont.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "UI/CValueListItems.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"
#include "UI/Text/CTextWrapperUndo_p.h"
#include "UI/Text/TextSupport.h"

#include <algorithm>
#include <cmath>
#include <type_traits>

namespace zek {

namespace {

using textsupport::nearlyEqual;

// Stores a value that differs from the field's (doubles: beyond nearlyEqual); true when
// it did.
template <class T>
bool changeTo(T& field, T value)
{
    // A double within the tolerance is dropped, not stored, so the field keeps its old value and
    // no layout work is triggered.
    if constexpr (std::is_floating_point_v<T>) {
        if (nearlyEqual(field, value))
            return false;
    } else if (field == value) {
        return false;
    }
    field = value;
    return true;
}

// Two decimals, rounded half away from zero.
CString twoDecimals(double value)
{
    // The value becomes a whole number of hundredths first, 2.5 giving 250, and the 2 says how
    // many of those digits are decimals.
    return CString::fromFixedPoint(roundToInt64(value * 100.0), 2);
}

// The prefix brings the opening bracket and this adds the closing one: "Line[" with 3 gives
// "Line[3]".
CString numbered(const char* prefix, int32_t index)
{
    return CString(prefix) + CString::fromInt(index) + "]";
}

// The inline image of an "IMG=" tag: set and range found, with its action.
struct InlineImage
{
    const CImage* image = nullptr;
    CString action;
    bool separator = false;
};

// The image named by the tag text after "IMG=": "set#range", then ":action"; empty
// parts are dropped. Null image when the set or an image of it is not found.
InlineImage findInlineImage(const CString& spec)
{
    InlineImage found;
    CStringArray parts;
    // For "is.button#HR:Action" the first split gives "is.button#HR" and "Action", the second
    // "is.button" and "HR", which makes it the separator.
    spec.split(parts, ':', true, true);
    if (parts.isEmpty())
        return found;
    if (parts.count() > 1)
        found.action = parts[1];
    CStringArray names;
    parts[0].split(names, '#', true, true);
    if (names.isEmpty())
        return found;
    const CString range = names.count() > 1 ? names[1] : CString();
    found.image = textsupport::usable(CImageSetObject::findImage(names[0], range, true));
    found.separator = names[0] == "is.button" && range == "HR";
    return found;
}

} // namespace

// ---- records ------------------------------------------------------------------------

CTextWrapper::Paragraph::~Paragraph()
{
    clearLines();
}

void CTextWrapper::Paragraph::clearLines()
{
    // The line map and the neighbours' next and previous may still point at the lines freed here.
    // Whoever calls this must leave mPositionsDirty set, so that positionLines rebuilds them
    // before a query reads them.
    for (Line* line : lines)
        delete line;
    lines.clear();
}

CTextWrapper::CTextWrapper(CTextWrapperOwner* owner) : mOwner(owner) {}

// The class header only declares UndoSnapshot, and delete needs its full type, so the destructor
// has to stay in a source file that includes the definition. The fonts are not freed: the wrapper
// only borrows them.
CTextWrapper::~CTextWrapper()
{
    for (Paragraph* paragraph : mParagraphs)
        delete paragraph;
    for (UndoSnapshot* snapshot : mUndo)
        delete snapshot;
}

// updateLayout refreshes the scaled metrics only when it re-wraps everything, so after a change of
// the owner's scale invalidateWrap is needed.
double CTextWrapper::scale() const
{
    return mOwner ? mOwner->visualScale() : 1.0;
}

// ---- paragraphs -----------------------------------------------------------------------

const CTextWrapper::Paragraph& CTextWrapper::paragraph(int32_t index) const
{
    return index >= 0 && index < mParagraphs.count() ? *mParagraphs[index] : mFallback;
}

// Check the index before writing through the result: one out of range gives the shared mFallback,
// and a write there would show in later look-ups that miss.
CTextWrapper::Paragraph& CTextWrapper::paragraphAt(int32_t index)
{
    return index >= 0 && index < mParagraphs.count() ? *mParagraphs[index] : mFallback;
}

void CTextWrapper::markDirty(int32_t index)
{
    // The paragraph's own flag tells at once whether it is listed: a search of the list
    // for every paragraph added made filling a long list quadratic. An index out of
    // range has nothing to wrap.
    ++mLayoutSteps;
    if (index < 0 || index >= mParagraphs.count() || mParagraphs[index]->listedDirty)
        return;
    // The flag and the list entry belong together: set here as a pair, and cleared as a pair at
    // the end of updateLayout.
    mParagraphs[index]->listedDirty = 1;
    mDirty.add(uint32_t(index));
}

uint32_t CTextWrapper::addParagraph(const CString& text)
{
    // Appending moves no existing index, so unlike insertParagraph nothing has to be renumbered.
    mParagraphs.add(new Paragraph());
    const int32_t index = mParagraphs.count() - 1;
    setParagraphText(index, text);
    return uint32_t(index);
}

void CTextWrapper::insertParagraph(int32_t index, const CString& text)
{
    // An index equal to the count is allowed and appends.
    if (index < 0 || index > mParagraphs.count())
        return;
    mParagraphs.insertAt(index, new Paragraph());
    // Dirty indices at or after the new one move with their paragraphs.
    for (uint32_t& dirty : mDirty) {
        // With 1 and 3 dirty, an insert at 2 leaves 1 and 4; setParagraphText below then adds 2
        // itself.
        if (dirty >= uint32_t(index))
            ++dirty;
    }
    // Lines keep their paragraph's number, so those of the paragraphs that moved are renumbered.
    // The new paragraph has no lines yet, hence the start at index + 1.
    for (int32_t p = index + 1; p < mParagraphs.count(); ++p) {
        for (Line* line : mParagraphs[p]->lines)
            line->paragraphIndex = uint32_t(p);
    }
    // This must come after the dirty indices have moved: the entry it adds for the new paragraph
    // would otherwise be pushed on to its neighbour.
    setParagraphText(index, text);
    mPositionsDirty = 1;
}

void CTextWrapper::removeParagraph(int32_t index)
{
    if (index < 0 || index >= mParagraphs.count())
        return;
    delete mParagraphs[index];
    mParagraphs.removeAt(index);
    // The removed paragraph's entry goes; later ones move down with their paragraphs.
    for (int32_t k = mDirty.count() - 1; k >= 0; --k) {
        // The loop runs backwards so that removing an entry does not skip the one after it. With
        // 1, 2 and 4 dirty, removing paragraph 2 leaves 1 and 3.
        if (mDirty[k] == uint32_t(index))
            mDirty.removeAt(k);
        else if (mDirty[k] > uint32_t(index))
            --mDirty[k];
    }
    for (int32_t p = index; p < mParagraphs.count(); ++p) {
        for (Line* line : mParagraphs[p]->lines)
            line->paragraphIndex = uint32_t(p);
    }
    // The remaining paragraphs keep their wrapped lines; only their stacking and links change.
    mPositionsDirty = 1;
}

void CTextWrapper::clearParagraphs()
{
    for (Paragraph* paragraph : mParagraphs)
        delete paragraph;
    mParagraphs.clear();
    // Entries left behind would be out of range, and updateLayout indexes mParagraphs with them
    // unchecked when it clears the flags.
    mDirty.clear();
    mPositionsDirty = 1;
    mRewrapAll = 1;
}

void CTextWrapper::setParagraphText(int32_t index, const CString& text)
{
    if (index < 0 || index >= mParagraphs.count())
        return;
    Paragraph& paragraph = *mParagraphs[index];
    paragraph.disabled = 0;
    paragraph.displayText = text;
    paragraph.sourceText = text;
    const CString& unavailable = CValueListItems::unavailablePrefix();
    // Only a mark at the very start counts; one further on stays in the display text and disables
    // nothing.
    if (text.find(unavailable) == 0) {
        paragraph.displayText = text.mid(unavailable.length());
        paragraph.disabled = 1;
    }
    // The limit counts raw characters, tags included, after the mark is gone. With a limit of 4,
    // "ab[B]c" becomes "ab[B", whose open bracket is then shown as text. The source text is not
    // cut.
    if (mMaxParagraphLength > 0 && uint32_t(paragraph.displayText.length()) > mMaxParagraphLength)
        paragraph.displayText = paragraph.displayText.mid(0, int32_t(mMaxParagraphLength));
    markDirty(index);
}

bool CTextWrapper::updateParagraphText(int32_t index, const CString& text)
{
    // The comparison is with the display text, so a text that setParagraphText would shorten, by
    // its mark or by the length limit, normally counts as a change.
    if (index < 0 || index >= mParagraphs.count() || mParagraphs[index]->displayText == text)
        return false;
    setParagraphText(index, text);
    return true;
}

// ---- settings -------------------------------------------------------------------------

CErrorList* CTextWrapper::setFontObject(const CFontObject* fontObject)
{
    if (!fontObject)
        return ZEK_ERROR("@zekstr_CTextWrapper_setFontObject_NoFontObject Font object is empty.");
    // This may be null as well; the styles without a font then become null, and updateLayout puts
    // off the full wrap for as long as regularFont() is null. The loop below relies on kStyleCount
    // not exceeding the five slots of mFonts.
    CFont* regular = fontObject->font(CFontObject::kStyleRegular);
    for (int32_t style = 0; style < CFontObject::kStyleCount; ++style) {
        CFont* font = fontObject->font(style);
        if (!font)
            font = regular;
        // Fonts are compared by address, so a font altered in place goes unnoticed here and needs
        // invalidateWrap.
        if (mFonts[style] != font) {
            mFonts[style] = font;
            mRewrapAll = 1;
        }
    }
    return nullptr;
}

void CTextWrapper::setTextWrapped(bool wrapped)
{
    // The cast gives both arguments the field's type; changeTo has one template parameter, and a
    // plain bool would make its deduction fail.
    if (changeTo(mWrapping, uint8_t(wrapped)))
        mRewrapAll = 1;
}

void CTextWrapper::setLongWordsBroken(bool broken)
{
    // changeTo comes first so that the value is stored even while wrapping is off. Nothing needs
    // re-wrapping then, as turning wrapping on re-wraps everything anyway.
    if (changeTo(mBreakLongWords, uint8_t(broken)) && mWrapping)
        mRewrapAll = 1;
}

void CTextWrapper::setTextAlignment(uint32_t alignment)
{
    // A line's x and its justification are computed while wrapping, so a position pass alone would
    // not apply a new alignment.
    if (changeTo(mAlignment, alignment))
        mRewrapAll = 1;
}

void CTextWrapper::setTopAligned(bool topAligned)
{
    if (changeTo(mTopAligned, uint32_t(topAligned)))
        mRewrapAll = 1;
}

void CTextWrapper::setWidth(double width)
{
    if (changeTo(mWidth, width))
        mRewrapAll = 1;
}

void CTextWrapper::setLineHeightModifier(double modifier)
{
    if (changeTo(mLineHeightModifier, modifier))
        mPositionsDirty = 1;
}

void CTextWrapper::setParagraphSpacing(double spacing)
{
    // The spacing is used only when the lines are stacked, so the wrapped lines can stay.
    if (changeTo(mParagraphSpacing, spacing))
        mPositionsDirty = 1;
}

void CTextWrapper::setAvailableHeight(double height)
{
    // The height is stored even when top aligned, ready for a later setTopAligned(false), which
    // causes its own re-wrap.
    if (changeTo(mAvailableHeight, height) && !mTopAligned)
        mRewrapAll = 1;
}

bool CTextWrapper::setInnerBorders(double left, double top, double right, double bottom)
{
    // The comparison has to be made before the fields are overwritten.
    const bool changed = !nearlyEqual(mLeftBorder, left) || !nearlyEqual(mTopBorder, top) ||
                         !nearlyEqual(mRightBorder, right) || !nearlyEqual(mBottomBorder, bottom);
    mLeftBorder = left;
    mTopBorder = top;
    mRightBorder = right;
    mBottomBorder = bottom;
    return changed;
}

void CTextWrapper::invalidateWrap()
{
    mRewrapAll = 1;
}

void CTextWrapper::setAltTextParagraph(int32_t index)
{
    if (index == mActiveParagraph)
        return;
    // The old paragraph loses the prefix and the new one gains it, so both wrap again. An index of
    // -1, for no active paragraph, is ignored by markDirty.
    markDirty(mActiveParagraph);
    markDirty(index);
    mActiveParagraph = index;
    if (mOwner)
        mOwner->queueAreaChanged();
}

void CTextWrapper::setActiveParagraphPrefix(const CString& prefix)
{
    mActivePrefix = prefix;
    markDirty(mActiveParagraph);
}

// ---- layout ---------------------------------------------------------------------------

void CTextWrapper::updateLayout()
{
    // Unless an empty text is allowed, there is at least one paragraph from here on. The one added
    // is marked dirty and so wrapped further down in this same call.
    while (mParagraphs.isEmpty() && !mAllowNoParagraphs)
        addParagraph(CString());

    // Without a regular font the flag stays set, and the full wrap happens on the first update
    // after a font arrives. Until then only dirty paragraphs are wrapped, with the metrics left
    // from before.
    if (mRewrapAll && regularFont()) {
        mRewrapAll = 0;
        const double s = scale();
        // The metrics must be fresh before the loop below, since wrapParagraph takes its line
        // heights and glyph shifts from them.
        mScaledAscent = regularFont()->ascent() * s * 0.9998;
        mScaledDescent = regularFont()->descent() * s;
        mScaledFontHeight = regularFont()->fontHeight() * s;
        // The metrics give the height of a text without lines.
        mPositionsDirty = 1;
        for (int32_t p = 0; p < mParagraphs.count(); ++p)
            wrapParagraph(p);
    } else {
        for (int32_t k = 0; k < mDirty.count(); ++k)
            wrapParagraph(int32_t(mDirty[k]));
    }
    // This follows both branches: a full wrap has dealt with the listed paragraphs too.
    for (uint32_t dirty : mDirty)
        mParagraphs[int32_t(dirty)]->listedDirty = 0;
    mDirty.clear();

    // Positions come last because wrapParagraph itself sets mPositionsDirty.
    if (mPositionsDirty)
        positionLines();
}

void CTextWrapper::positionLines()
{
    mPositionsDirty = 0;
    mLineMap.clear();
    mMaxLineWidth = 0.0;
    const double s = scale();
    // The modifier is split into equal halves above and below the line. A modifier of 3 at scale
    // 1.5 gives 2.25, rounded to 2, so a line grows by 4.
    const double r = roundHalfAway(mLineHeightModifier * 0.5 * s);
    double y = 0.0;
    Line* previous = nullptr;
    for (int32_t p = 0; p < mParagraphs.count(); ++p) {
        Paragraph& paragraph = *mParagraphs[p];
        // The paragraph's y is taken before the spacing is added, so it marks the top of the gap
        // and the first line starts below that. The height leaves the gap out.
        paragraph.y = y;
        paragraph.height = 0.0;
        if (p > 0)
            y += mParagraphSpacing * s;
        for (Line* line : paragraph.lines) {
            line->previous = previous;
            // Lines advance by whole heights, with the rounding remainder shared above and below.
            // A natural height of 17.4 with r = 2 gives h = 21.4 and H = 22: the line sits 0.3
            // below y and the next starts from y + 22.
            const double h = line->naturalHeight + 2.0 * r;
            const double H = std::ceil(h);
            line->y = y + (H - h) * 0.5;
            line->height = H;
            if (previous)
                previous->next = line;
            // The key is the unrounded stacking position y, without the half remainder that
            // line->y has, and it is not shifted by the centring below.
            mLineMap.findOrInsert(y)->value = line;
            y += H;
            paragraph.height += H;
            mMaxLineWidth = std::max(mMaxLineWidth, line->width);
            previous = line;
        }
    }
    // The last line may have had a follower in an earlier pass, for instance in a paragraph since
    // removed, so its link is cut explicitly.
    if (previous)
        previous->next = nullptr;
    mTextHeight = previous ? y : mScaledAscent + mScaledDescent;

    mAlignOffsetY = 0.0;
    if (!mTopAligned && !mParagraphs.isEmpty()) {
        // The offset is negative when the text is taller than the space: 100 available and 140 of
        // text give -20, and the text overhangs equally at top and bottom.
        mAlignOffsetY = (mAvailableHeight - mTextHeight) * 0.5;
        for (Paragraph* paragraph : mParagraphs) {
            paragraph->y += mAlignOffsetY;
            for (Line* line : paragraph->lines)
                line->y += mAlignOffsetY;
        }
    }
}

void CTextWrapper::wrapParagraph(int32_t index)
{
    if (index < 0 || index >= mParagraphs.count())
        return;
    Paragraph& paragraph = *mParagraphs[index];
    // The glyph records hold indices into actions, so the actions and the lines are dropped
    // together.
    paragraph.actions.clear();
    paragraph.clearLines();
    mPositionsDirty = 1;
    const double s = scale();
    const double available = mWidth - mLeftBorder - mRightBorder;
    // With less than one pixel to wrap in, the paragraph is left without lines. positionLines
    // copes with that and uses the font's line height if the whole text has none.
    if (mWrapping && available < 1.0)
        return;

    CString text = paragraph.displayText;
    // One star for each character keeps the length, so record indices still fit the display text.
    // Tags are masked too and thus not interpreted: "[B]a" shows four stars.
    if (mPasswordMode) {
        CString masked;
        for (int32_t i = 0; i < text.length(); ++i)
            masked.appendChar('*');
        text = masked;
    }
    // The prefix goes on after the masking, so it stays readable, and its tags work.
    if (index == mActiveParagraph)
        text = mActivePrefix + text;

    const double fontLine = mScaledAscent + mScaledDescent;
    const double r = roundHalfAway(mLineHeightModifier * 0.5 * s);
    // This keeps the baseline on a whole pixel: an ascent of 12.3 and a descent of 3.4 give 16 - 4
    // = 12.
    const double characterShift = std::ceil(fontLine) - std::ceil(mScaledDescent);
    // A separator paragraph starts from a height of 0, so the rule's image alone sets its line
    // height.
    const bool wholeSeparator = text == CValueListItems::separatorItem();
    const double emptyLineHeight = wholeSeparator ? 0.0 : fontLine;

    auto alignedX = [&](double lineWidth) {
        switch (mAlignment) {
        case kAlignLeft:
        case kAlignJustify:
            return mLeftBorder;
        case kAlignRight:
            return mWidth - lineWidth - 2.0 * s - mRightBorder;
        default:
            return (mWidth - lineWidth) * 0.5;
        }
    };

    // An empty paragraph still gets one line without glyphs, so it takes up a row of font height.
    if (text.isEmpty()) {
        Line* line = new Line();
        line->naturalHeight = fontLine;
        line->paragraphIndex = uint32_t(index);
        line->x = alignedX(0.0);
        paragraph.lines.add(line);
        return;
    }

    struct Style
    {
        // These are plain switches, not counters: one closing tag ends a style however often it
        // was opened. endLine does not reset them, so a style runs on over line breaks.
        bool bold = false;
        bool italic = false;
        bool colour1 = false;
        bool colour2 = false;
        bool superscript = false;
    };
    // Where the line breaks when a later glyph crosses the width. The style is kept with
    // it: the walk goes back over the tags between the break and the crossing glyph.
    struct BreakPoint
    {
        int32_t index = 0;
        double lineHeight = 0.0;
        double baselineShift = 0.0;
        double x = 0.0;
        Style style;
    };

    CArray<Char> pending;
    double x = 0.0;
    // x is the width of the glyphs accepted so far; right is that plus the glyph being tried.
    double right = 0.0;
    double lineHeight = emptyLineHeight;
    double baselineShift = 0.0;
    bool separatorLine = false;
    int32_t lineStart = 0;
    int32_t spaces = 0;
    bool previousHadGlyph = false;
    BreakPoint breakPoint;
    Style style;
    // The last space record in pending (-1: none), so that a glyph crossing the width
    // finds its break without looking back over a long word again and again.
    int32_t lastPendingSpace = -1;
    // The first "]" at or after closeFrom (-1: none), kept between look-ups: the walk
    // scans each stretch of the text for it once, however many "[" stand before it.
    int32_t closeFrom = -1;
    int32_t closeAt = -1;
    auto closingBracketFrom = [&](int32_t from) {
        // The last answer still holds if the new start lies between the last start and the bracket
        // found, or if none was found. In "[a[b]" the look-up from 1 finds 4, and the one from 3
        // reuses it.
        if (closeFrom >= 0 && from >= closeFrom && (closeAt < 0 || from <= closeAt))
            return closeAt;
        int32_t found = -1;
        if (closeFrom >= 0 && from < closeFrom) {
            // Back before the last look-up (a wrap restarts the walk): only the stretch up
            // to where that look-up began is new.
            for (int32_t j = from; j < closeFrom && found < 0; ++j) {
                ++mLayoutSteps;
                if (text.charAt(j) == ']')
                    found = j;
            }
            if (found < 0)
                found = closeAt;
        } else {
            found = text.find("]", from);
            mLayoutSteps += uint64_t((found >= 0 ? found + 1 : text.length()) - from);
        }
        closeFrom = from;
        closeAt = found;
        return found;
    };

    // Closes the current line and resets the state that belongs to a line. wrapped is true only
    // for a break at a space, which keeps the last line of a paragraph, and lines ended by a
    // newline or [BR], from being justified.
    auto endLine = [&](bool wrapped, int32_t nextStart) {
        Line* line = new Line();
        line->chars = pending;
        line->width = std::max(x, right);
        line->naturalHeight = lineHeight;
        line->firstIndex = uint32_t(lineStart);
        line->paragraphIndex = uint32_t(index);
        line->baselineShift = baselineShift;
        // A separator line keeps x at 0, whatever the alignment.
        if (!separatorLine) {
            line->x = alignedX(line->width);
            // With 200 available, a width of 170 and 6 spaces, 5 is added after each space.
            if (mAlignment == kAlignJustify && wrapped && spaces > 0)
                line->justifyExtra = (available - line->width) / spaces;
        }
        paragraph.lines.add(line);
        pending.clear();
        lastPendingSpace = -1;
        x = right = 0.0;
        lineHeight = emptyLineHeight;
        baselineShift = 0.0;
        separatorLine = false;
        lineStart = nextStart;
        spaces = 0;
        previousHadGlyph = false;
        breakPoint = BreakPoint();
    };

    const int32_t length = text.length();
    int32_t i = 0;
    // The extra step at i == length reads as a newline and closes the last line. A text that ends
    // in a newline therefore gets an empty line after it.
    while (i <= length) {
        ++mLayoutSteps;
        const int32_t c = i < length ? text.charAt(i) : '\n';
        int32_t next = i + 1;
        if (c == ' ') {
            ++spaces;
            // The break is noted before the space is measured, because the space itself may be the
            // glyph that crosses the width and then needs its own position here.
            breakPoint = {i, lineHeight, baselineShift, previousHadGlyph ? x + 1.0 : x, style};
        }
        if (c == '\n') {
            endLine(false, next);
            i = next;
            continue;
        }

        // The item at i: a tag (no record), an inline image or an ordinary character.
        const CImage* glyph = nullptr;
        bool isTag = false;
        InlineImage image;
        if (c == '[') {
            const int32_t close = closingBracketFrom(i + 1);
            // Only a text that can be a tag is copied out: the plain tags have at most
            // four characters, an image tag begins with "IMG=". Copying everything up to
            // a far "]" for each "[" before it would be quadratic.
            const int32_t tagLength = close - i - 1;
            if (close >= 0 && (tagLength <= 4 || text.mid(i + 1, 4) == "IMG=")) {
                mLayoutSteps += uint64_t(tagLength);
                const CString tag = text.mid(i + 1, tagLength);
                // Assumed to be a tag until no name matches or the image is not found. In that
                // case next stays at i + 1: the "[" is drawn as a character and the walk goes on
                // inside the brackets.
                isTag = true;
                bool lineBreak = false;
                if (tag == "B" || tag == "/B")
                    style.bold = tag == "B";
                else if (tag == "I" || tag == "/I")
                    style.italic = tag == "I";
                else if (tag == "C1" || tag == "/C1")
                    style.colour1 = tag == "C1";
                else if (tag == "C2" || tag == "/C2")
                    style.colour2 = tag == "C2";
                else if (tag == "SUP" || tag == "/SUP")
                    style.superscript = tag == "SUP";
                else if (tag == "BR")
                    lineBreak = true;
                else if (tag.matchWildcard("IMG=*")) {
                    image = findInlineImage(tag.mid(4));
                    isTag = image.image != nullptr;
                } else
                    isTag = false;
                if (isTag) {
                    next = close + 1;
                    if (lineBreak) {
                        endLine(false, next);
                        i = next;
                        continue;
                    }
                }
            }
        }

        double advance = 0.0;
        double shiftY = r;
        int32_t actionIndex = -1;
        if (image.image) {
            // Inline image: a taller image raises the line and shifts its content down.
            glyph = image.image;
            const CImageLayer& layer = *glyph->firstLayer();
            if (!image.action.isEmpty()) {
                paragraph.actions.add(image.action);
                actionIndex = paragraph.actions.count() - 1;
            }
            const double imageHeight = textsupport::extentHeightOf(layer, s);
            // With a font height of 16, an ascent of 12 and an image 30 high, the line becomes 30
            // high and the content moves down by 8 + 15 - 12 = 11.
            if (imageHeight > lineHeight) {
                baselineShift = mScaledFontHeight * 0.5 + imageHeight * 0.5 - mScaledAscent;
                lineHeight = imageHeight;
            }
            if (image.separator) {
                // The rule leaves advance at 0, so it takes no room in the line's width.
                baselineShift = 0.0;
                separatorLine = true;
            } else {
                advance = std::trunc(textsupport::extentWidthOf(layer, s));
                // Centres the image on the font's line: at a line of 16, an image 10 high starts 3
                // lower, and one 30 high starts 7 higher, on top of which comes the line's
                // baselineShift.
                shiftY += fontLine * 0.5 - imageHeight * 0.5;
            }
        } else if (!isTag) {
            // Superscript takes slot 4 and overrides bold and italic; the others are 0 bold, 1
            // bold italic, 2 italic and 3 regular, the slot regularFont() reads.
            const int32_t fontStyle = style.superscript ? 4 : style.bold ? (style.italic ? 1 : 0) : (style.italic ? 2 : 3);
            glyph = c < 32 ? nullptr : textsupport::fontGlyph(mFonts[fontStyle], c);
            if (glyph) {
                const double exact = textsupport::advanceOf(*glyph->firstLayer(), s);
                const bool lastOfLine = i + 1 >= length || text.charAt(i + 1) == '\n';
                // Advances are floored, but the last one before a newline or the end of the text
                // is rounded: 7.6 counts as 7 inside a line and as 8 at its end.
                advance = lastOfLine ? roundHalfAway(exact) : std::floor(exact);
                shiftY += characterShift + (style.superscript ? -0.5 * mScaledFontHeight : 0.0);
            }
        }
        // Tags and characters without a glyph leave no record, so a record's place in the line and
        // its textIndex can differ.
        if (!glyph) {
            previousHadGlyph = false;
            i = next;
            continue;
        }

        const bool isSpace = c == ' ' && !image.image;
        right = x + advance;
        // Take glyphs 10 wide and 60 available: in "aaa bbb" the third b would reach 70. The space
        // is record 3, so three records stay, the line is 31 wide and the walk restarts at index
        // 4.
        if (mWrapping && right > available) {
            int32_t k = 0;
            if (isSpace)
                k = pending.count();
            else if (lastPendingSpace >= 1)
                k = lastPendingSpace;
            if (k > 0) {
                pending.setCount(k);
                // The space at the break is not drawn, so it must not take a share of the
                // justification.
                --spaces;
                x = right = breakPoint.x;
                lineHeight = breakPoint.lineHeight;
                baselineShift = breakPoint.baselineShift;
                // Tags after the break will be walked again, so their effect has to be undone
                // first.
                style = breakPoint.style;
                const int32_t restart = breakPoint.index + 1;
                endLine(true, restart);
                i = restart;
                continue;
            }
            // No space to break at: a long word goes on on the next line from here (a
            // glyph alone on its line stays, however wide). Not justified: no spaces.
            if (mBreakLongWords && !isSpace && !pending.isEmpty()) {
                // endLine takes the larger of x and right, so the glyph that did not fit is
                // removed from the width.
                right = x;
                endLine(false, i);
                continue;
            }
        }

        Char record;
        record.colorClass = style.colour2 ? 2 : style.colour1 ? 1 : 0;
        record.glyph = glyph;
        record.actionIndex = actionIndex;
        record.advance = advance;
        record.plain = actionIndex >= 0 ? 0 : 1;
        record.textChar = image.image ? 0 : 1;
        record.separator = image.separator ? 1 : 0;
        record.space = isSpace ? 1 : 0;
        record.textIndex = uint32_t(i);
        record.shiftY = shiftY;
        pending.add(record);
        if (isSpace)
            lastPendingSpace = pending.count() - 1;
        // x moves only once the glyph is accepted; the break branches above still need the width
        // without it.
        x = right;
        previousHadGlyph = true;
        i = next;
    }
}

const CTextWrapper::Line* CTextWrapper::findLineAtY(bool includeSeparator, double y)
{
    updateLayout();
    // A single line also catches points above it, and the separator test further down is skipped.
    if (mLineMap.count() == 1) {
        const Line* only = mLineMap.first()->value;
        return y < only->y + only->height ? only : nullptr;
    }
    // The keys are the lines' tops before centring: look up y without the shift.
    const double key = y - mAlignOffsetY;
    if (key < 0.0)
        return nullptr;
    const CMap<double, Line*>::Node* found = nullptr;
    // Descends to the greatest key not above the one sought: among 0, 20 and 40, a key of 25 ends
    // at 20.
    for (const CMap<double, Line*>::Node* node = mLineMap.root(); node;) {
        if (node->key <= key) {
            found = node;
            node = static_cast<const CMap<double, Line*>::Node*>(node->right);
        } else {
            node = static_cast<const CMap<double, Line*>::Node*>(node->left);
        }
    }
    if (!found)
        return nullptr;
    const Line* line = found->value;
    // The line found may end before y, in the gap of the paragraph spacing. With a line from 0 to
    // 20 and the next from 30, y = 25 finds the first line and is rejected here.
    if (!(line->y <= y && y < line->y + line->height))
        return nullptr;
    if (!includeSeparator && paragraph(int32_t(line->paragraphIndex)).displayText == CValueListItems::separatorItem())
        return nullptr;
    return line;
}

const CTextWrapper::Line* CTextWrapper::firstLine()
{
    updateLayout();
    const CMap<double, Line*>::Node* first = mLineMap.first();
    return first ? first->value : nullptr;
}

void CTextWrapper::getTextSize(double& width, double& height)
{
    updateLayout();
    width = mMaxLineWidth;
    height = mTextHeight;
}

void CTextWrapper::dumpLayout(CStringArray& out)
{
    if (!regularFont())
        return;
    const double s = scale();
    const double r = roundHalfAway(mLineHeightModifier * 0.5 * s);
    out.add(CString("FontAscent ") + twoDecimals(regularFont()->ascent() * s * 0.9998));
    out.add(CString("FontDescent ") + twoDecimals(regularFont()->descent() * s));
    out.add(CString("FontHeight ") + twoDecimals(regularFont()->fontHeight() * s));
    out.add(CString("LineHeightModifier ") + twoDecimals(2.0 * r) + " (original " + twoDecimals(mLineHeightModifier) +
            ", winscale " + twoDecimals(s) + ")");
    // The entries above come straight from the font and the settings; those below read stored
    // results, so the layout must be current first.
    updateLayout();
    out.add(CString("TextSize ") + twoDecimals(mMaxLineWidth) + " x " + twoDecimals(mTextHeight));
    out.add(CString("AvailableHeight ") + twoDecimals(mAvailableHeight));
    out.add(CString("AlignOffsetY ") + twoDecimals(mAlignOffsetY));
    for (int32_t p = 0; p < mParagraphs.count(); ++p) {
        const Paragraph& paragraph = *mParagraphs[p];
        const CString paragraphName = numbered("Paragraph[", p);
        out.add(paragraphName + ".StartY " + twoDecimals(paragraph.y));
        for (int32_t l = 0; l < paragraph.lines.count(); ++l) {
            const Line& line = *paragraph.lines[l];
            // Names nest, giving entries such as "Paragraph[0].Line[1].Char[2].ShiftY".
            const CString lineName = paragraphName + numbered(".Line[", l);
            out.add(lineName + ".StartY " + twoDecimals(line.y));
            out.add(lineName + ".Height " + twoDecimals(line.height));
            for (int32_t k = 0; k < line.chars.count(); ++k)
                out.add(lineName + numbered(".Char[", k) + ".ShiftY " + twoDecimals(line.chars[k].shiftY));
        }
    }
}

} // namespace zek
