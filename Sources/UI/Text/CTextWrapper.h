#pragma once
// CTextWrapper: the layout and editing engine behind every text view. It owns the text
// as paragraphs, wraps each into lines of positioned glyph records, stacks the lines,
// and keeps the editing state (caret, selection, undo history) that the view's keys and
// mouse act on.
//
// Text: each paragraph has a source text (as given) and a display text (the source
// without a leading unavailable mark "[N/A]", which disables the paragraph, and cut to
// the maximum paragraph length). Inline tags in the display text: [B] [/B] bold, [I]
// [/I] italic, [C1] [/C1] and [C2] [/C2] colour classes 1 and 2 ([C2] wins), [SUP]
// [/SUP] superscript, [BR] a line break, [IMG=set#range:action] an image of an image-set
// object (found through CImageSetObject::findImage, falling back to the set's first
// image) with an optional action. Anything else in brackets, and a "[" without a "]", is
// shown as text. A newline character also breaks the line. The separator item
// "[IMG=is.button#HR:Action]" as a whole paragraph is drawn as a horizontal rule.
//
// Wrapping breaks at spaces when a glyph would cross the available width (width less
// the left and right inner borders); the space at a break is not drawn, a word wider
// than the line overflows it, or, with long words broken (a long address in a message),
// goes on on the next line from its first character that does not fit. Lines align
// centre, left, right or justified (wrapped lines only: the spare width is spread over
// the spaces). Paragraphs stack with the line
// height modifier (line height = natural height + 2 r, r = modifier * 0.5 * scale
// rounded, then raised to a whole number) and the paragraph spacing; unless top
// aligned, the block is centred vertically in the available height.
//
// Laziness: setters only mark what is dirty (a paragraph list, re-wrap-all, positions);
// every query first runs updateLayout, which does the work. Marking and wrapping take
// time in proportion to the text (a list of 100,000 items, a word of any length, any
// number of unclosed "["), never to its square. Line pointers stay valid only
// until the next updateLayout that re-wraps their paragraph; positions therefore keep a
// line's y as a key and find the line again with findLineAtY.
//
// Coordinates: device pixels relative to the owner view's area (x from its left edge, y
// from its top). The line map is keyed by each line's top before vertical centring; a
// line's y and every position's line key include the centring shift.
//
// Editing (onKeyPress and the operations below it): key codes are those of UI/KeyCodes.h.
// Undo keeps whole-text snapshots taken before each change; the first undo from the
// newest state also keeps the text as it stands, so redo can come back to it. The
// clipboard holds plain text: a selection over several paragraphs is copied with the
// paragraphs joined by "\r\n" and line breaks inside a paragraph written as "[BR]";
// paste removes "\r", splits paragraphs at newlines (dropping empty lines) and turns
// "[BR]" into line breaks.
//
// Scale: the owner's visual scale (CTextWrapperOwner::visualScale; 1 without an owner).
// Glyph metrics are a layer's pixels times its inverse scale (layout units) times the
// visual scale.
//
// Threads: the UI thread only; no locks. One wrapper per view, not shared.
// Allocation: through the framework's pool (strings, arrays, maps, records).

#include "Core/CArray.h"
#include "Core/CMap.h"
#include "Core/CString.h"
#include "Core/CStringArray.h"
#include "UI/Text/CTextWrapperOwner.h"

#include <cstdint>

namespace zek {

class CErrorList;
class CFont;
class CFontObject;
class CImage;

class CTextWrapper
{
public:
    using Rect = CTextWrapperOwner::Rect;

    enum EAlignment : uint32_t
    {
        kAlignCentre = 0,
        kAlignLeft = 1,
        kAlignRight = 2,
        kAlignJustify = 3,
    };

    // One item that has a glyph image: a character from a font or an inline image.
    struct Char
    {
        uint32_t colorClass = 0;        // 0 normal, 1 inside [C1], 2 inside [C2]
        const CImage* glyph = nullptr;  // its first layer gives the metrics
        int32_t actionIndex = -1;       // into the paragraph's actions, -1 none
        double advance = 0.0;
        uint8_t plain = 1;              // 0 only for an inline image with an action
        uint8_t textChar = 0;           // 1 for a font character, 0 for an image
        uint8_t separator = 0;          // the horizontal-rule image
        uint8_t space = 0;              // a space: the break candidates
        uint32_t textIndex = 0;         // in the (prefixed) display text; a tag's "["
        double shiftY = 0.0;            // glyph origin below the line's top
    };

    // One wrapped line; owned by its paragraph.
    struct Line
    {
        CArray<Char> chars;
        double height = 0.0;            // after the line height modifier
        double naturalHeight = 0.0;     // the tallest item
        Line* next = nullptr;           // across paragraphs; null after the last line
        Line* previous = nullptr;
        uint32_t firstIndex = 0;        // where the line starts in the display text
        uint32_t paragraphIndex = 0;
        double x = 0.0;                 // left edge after alignment
        double y = 0.0;                 // top, centring shift included
        double baselineShift = 0.0;     // extra shift for a tall inline image
        double width = 0.0;
        double justifyExtra = 0.0;      // added after every space when justified
    };

    // One paragraph; owned by the wrapper.
    struct Paragraph
    {
        Paragraph() = default;
        ~Paragraph();
        Paragraph(const Paragraph&) = delete;
        Paragraph& operator=(const Paragraph&) = delete;
        void clearLines();

        CStringArray actions;           // action texts of its inline images
        double height = 0.0;
        uint8_t disabled = 0;           // the source began with "[N/A]"
        uint8_t listedDirty = 0;        // its index is in the dirty list
        CArray<Line*> lines;            // owned
        double y = 0.0;                 // top, centring shift included
        CString displayText;
        CString sourceText;
    };

    // A caret or selection end: the line's y as its key (kNoCaret none, kNoLine on no
    // line), the index in the paragraph's display text, x, and the x that vertical
    // moves try to keep.
    struct Position
    {
        double lineKey = -1.0;
        uint32_t index = 0;
        double x = 0.0;
        double desiredX = 0.0;
    };
    static constexpr double kNoCaret = -1.0;
    static constexpr double kNoLine = -1000.0;

    // Zero or empty everything, except: no active, hover or selected paragraph, no caret
    // or selection line, the two Enter flags set. The owner may be null (scale 1, nothing
    // invalidated); it must outlive the wrapper.
    explicit CTextWrapper(CTextWrapperOwner* owner);
    // Frees the paragraphs, their lines and actions, the undo history and the sets.
    ~CTextWrapper();
    CTextWrapper(const CTextWrapper&) = delete;
    CTextWrapper& operator=(const CTextWrapper&) = delete;

    // ---- paragraphs ------------------------------------------------------------------
    // Every look-up of an index out of range gets the empty fallback paragraph.

    int32_t paragraphCount() const { return mParagraphs.count(); }
    const Paragraph& paragraph(int32_t index) const;
    // Appends a paragraph with the text (setParagraphText); returns its index.
    uint32_t addParagraph(const CString& text);
    // Inserts a paragraph with the text at the index (0 to count).
    void insertParagraph(int32_t index, const CString& text);
    // Destroys the paragraph at the index (nothing out of range).
    void removeParagraph(int32_t index);
    // Destroys every paragraph.
    void clearParagraphs();
    // Display and source text = text; a leading "[N/A]" is removed from the display text
    // and disables the paragraph; a maximum paragraph length above 0 cuts the display
    // text. Marks the paragraph for re-wrapping. Nothing out of range.
    void setParagraphText(int32_t index, const CString& text);
    // False for an index out of range or a text equal to the display text; else
    // setParagraphText and true.
    bool updateParagraphText(int32_t index, const CString& text);

    // ---- settings ----------------------------------------------------------------------
    // Each does nothing for the current value (doubles within 2.2204461e-16 of the sum of
    // their magnitudes count as equal).

    // Takes the object's font of each style, its regular font for a missing style. A null
    // object fails with "Font object is empty." and keeps the fonts.
    [[nodiscard]] CErrorList* setFontObject(const CFontObject* fontObject);
    void setTextWrapped(bool wrapped);
    // While wrapping: a word wider than the line breaks before its first character that
    // would cross the width, instead of overflowing. Off at the start.
    void setLongWordsBroken(bool broken);
    void setTextAlignment(uint32_t alignment);
    void setTopAligned(bool topAligned);
    void setWidth(double width);
    void setLineHeightModifier(double modifier);
    void setParagraphSpacing(double spacing);
    // Re-wraps on a change only when the text is centred vertically.
    void setAvailableHeight(double height);
    // Stores the inner borders of the view's area; true when any changed (the caller
    // then calls invalidateWrap). Only left and right enter wrapping and alignment.
    bool setInnerBorders(double left, double top, double right, double bottom);
    // Re-wrap everything at the next updateLayout.
    void invalidateWrap();
    // The active paragraph is shown with the prefix in front; a change re-wraps the old
    // and the new one and asks the owner to queue its area (the layout engine's hook).
    void setAltTextParagraph(int32_t index);
    // Re-wraps the active paragraph, if any.
    void setActiveParagraphPrefix(const CString& prefix);
    void setMaxParagraphLength(uint32_t length) { mMaxParagraphLength = length; }
    void setAllowNoParagraphs(bool allow) { mAllowNoParagraphs = allow; }
    // Set before the text: paragraphs wrapped earlier keep their clear text until
    // re-wrapped.
    void setPasswordMode(bool password) { mPasswordMode = password; }
    void setReadOnly(bool readOnly) { mReadOnly = readOnly; }
    void setParagraphHoverOn(bool on) { mParagraphHoverOn = on; }
    void setParagraphSelectionOn(bool on) { mParagraphSelectionOn = on; }
    bool isParagraphSelectionOn() const { return mParagraphSelectionOn != 0; }

    double width() const { return mWidth; }
    double availableHeight() const { return mAvailableHeight; }
    int32_t activeParagraph() const { return mActiveParagraph; }
    bool isReadOnly() const { return mReadOnly != 0; }
    // In layout units; the layout scales it.
    double paragraphSpacing() const { return mParagraphSpacing; }
    double lineHeightModifier() const { return mLineHeightModifier; }
    // The regular font's ascent and descent in device pixels (updateLayout first).
    void scaledFontMetrics(double& ascent, double& descent)
    {
        updateLayout();
        ascent = mScaledAscent;
        descent = mScaledDescent;
    }

    // ---- layout ------------------------------------------------------------------------

    // Re-wraps what is dirty and recomputes positions and the line map.
    void updateLayout();
    // The widest line and the text height, after updateLayout.
    void getTextSize(double& width, double& height);
    // The line at y (updateLayout first): the only line whenever y is above its bottom;
    // otherwise the line whose span line y <= y < line y + height, looked up in the line
    // map at y less the centring shift; null for a y above the text. Unless
    // includeSeparator, a separator paragraph's line counts as none (unless it is the
    // only line).
    const Line* findLineAtY(bool includeSeparator, double y);
    // Appends the layout report, one string per line (nothing without a regular font).
    void dumpLayout(CStringArray& out);
    // The steps the layout bookkeeping has taken since construction: one per paragraph
    // marked dirty and one per character that wrapping looked at (walked, looked back at
    // for a break, or scanned for a tag's "]"). It grows in proportion to the text:
    // tests and benchmarks read it to see that filling a list and wrapping stay linear.
    uint64_t layoutSteps() const { return mLayoutSteps; }
    // The vertical centring shift of the last position pass (0 when top aligned).
    double alignOffsetY() const { return mAlignOffsetY; }
    // The line map's first line (updateLayout first), or null.
    const Line* firstLine();

    // ---- editing state -----------------------------------------------------------------

    const Position& caret() const { return mCaret; }
    const Position& selectionAnchor() const { return mSelectionAnchor; }
    const Position& selectionEnd() const { return mSelectionEnd; }
    bool isCaretVisible() const { return mCaretVisible != 0; }
    bool isCancelled() const { return mCancelled != 0; }
    int32_t hoverParagraph() const { return mHoverParagraph; }
    // The view forgets the hover when the hovered paragraph goes away.
    void setHoverParagraph(int32_t index) { mHoverParagraph = index; }
    int32_t selectedParagraph() const { return mSelectedParagraph; }
    // The first line's part, the block between, the last line's part.
    const Rect& selectionRect(int32_t part) const { return mSelectionRects[part]; }
    bool isSelectionEmpty() const;

    // ---- editing commands --------------------------------------------------------------

    // Runs the command of a key (UI/KeyCodes.h); finished is set by Escape.
    void onKeyPress(uint32_t key, bool ctrl, bool shift, bool& finished);
    // Focus: shows the caret; with selectAllNow (and not read-only) keeps
    // selectAllPending and selects everything.
    void showCaret(bool selectAllNow, bool selectAllPending);
    // Blur: hides the caret and collapses the selection.
    void hideCaret();
    // A tick of the caret timer.
    void blinkCaret();
    void selectAll(bool moveCaret);
    // Anchor and end = caret.
    void collapseSelection(bool invalidateOld);
    // End = position.
    void extendSelection(const Position& position);
    // With pushUndo a snapshot first; then the selection, if any, is deleted.
    void deleteSelection(bool pushUndo);
    // Deletes count characters after (count > 0) or before the position.
    void deleteChars(const Position& position, int32_t count);
    // Deletes from (p1, i1) to (p2, i2), normalised and ordered; joins paragraphs across
    // a boundary; the caret goes to the start, returned in (p, i).
    void deleteRange(int32_t p1, int32_t i1, int32_t p2, int32_t i2, int32_t& p, int32_t& i);
    // Inserts at the caret: nothing (a character) or only what fits (a text) beyond the
    // maximum paragraph length.
    void insertChar(uint32_t code, bool moveCaret);
    void insertText(const CString& text, bool moveCaret);
    // Splits the caret's paragraph at the caret; the caret starts the second part.
    void splitParagraph();
    void copy();
    void paste();
    void undo();
    void redo();
    void pushUndoState();
    void restoreUndoState(int32_t index);

    // Caret placement.
    void placeCaretOnLine(const Line* line, Position& position, bool invalidate, bool setDesired, double x);
    void setPosition(int32_t paragraph, int32_t index, Position& position, bool invalidate, bool setDesired,
                     bool preferEarlierLine);
    const Line* moveLines(const Line* line, int32_t count) const;
    int32_t wordDistance(const Position& position, int32_t direction);
    // Moves an index beyond either end of its paragraph into the neighbouring one, each
    // boundary counting as one character; clamps at the ends of the text.
    void normalizePosition(int32_t& paragraph, int32_t& index) const;
    // The selection's two ends as (paragraph, index), start first; false unless both
    // lie on lines.
    bool orderPositions(int32_t& p1, int32_t& i1, int32_t& p2, int32_t& i2);

    // Mouse (x, y relative to the view's area).
    void onMousePress(bool selectAll, double x, double y);
    void onMouseMove(bool buttonDown, double x, double y);
    void onMouseRelease(double x, double y);
    // True when no line lies at y or its paragraph is disabled.
    bool isDisabledAt(double y);

    // Paragraph selection: true when the selected paragraph changed.
    bool selectParagraph(int32_t index);
    void invalidateParagraph(int32_t index);

    // The accept set: codes 1 to 0xDFFF of the text; empty accepts every character.
    void setAcceptChars(const CString& text);
    bool isCharAccepted(uint32_t code) const;
    // Re-places the caret at its paragraph and index after the text changed from outside.
    void refreshCaret();
    void updateSelectionRects();
    void invalidateSelection();

private:
    struct UndoSnapshot;

    double scale() const;
    CFont* regularFont() const { return mFonts[3]; }
    Paragraph& paragraphAt(int32_t index);
    void markDirty(int32_t index);
    void wrapParagraph(int32_t index);
    void positionLines();
    // The paragraph of the line holding the position, or -1.
    int32_t paragraphOf(const Position& position);
    Rect caretRect();
    void invalidate(const Rect& rect);
    void invalidateCaret() { invalidate(caretRect()); }
    void moveCaretVertically(int32_t lines, bool shift);
    void extendOrCollapse(bool shift);
    void insertAtCaret(const CString& text);

    // Fields in the order of the framework's record.
    double mLeftBorder = 0.0;
    double mRightBorder = 0.0;
    double mTopBorder = 0.0;
    double mBottomBorder = 0.0;
    CMap<double, Line*> mLineMap;
    uint32_t mMaxParagraphLength = 0;
    CTextWrapperOwner* mOwner = nullptr;
    int32_t mActiveParagraph = -1;
    CString mActivePrefix;
    double mAvailableHeight = 0.0;
    Paragraph mFallback;
    CFont* mFonts[5] = {};
    uint8_t mPositionsDirty = 0;
    uint8_t mAllowNoParagraphs = 0;
    uint8_t mPasswordMode = 0;
    uint8_t mWrapping = 0;
    uint8_t mBreakLongWords = 0;
    double mLineHeightModifier = 0.0;
    double mScaledAscent = 0.0;
    double mScaledDescent = 0.0;
    double mScaledFontHeight = 0.0;
    uint8_t mRewrapAll = 0;
    double mParagraphSpacing = 0.0;
    CArray<Paragraph*> mParagraphs;  // owned
    uint32_t mAlignment = kAlignCentre;
    uint32_t mTopAligned = 0;
    double mTextHeight = 0.0;
    double mMaxLineWidth = 0.0;
    CArray<uint32_t> mDirty;
    double mWidth = 0.0;
    double mAlignOffsetY = 0.0;
    uint64_t mLayoutSteps = 0;

    Position mCaret;
    uint8_t mCaretVisible = 0;
    uint8_t mCaretHold = 0;
    CArray<UndoSnapshot*> mUndo;     // owned
    int32_t mUndoIndex = -1;
    int32_t mHoverParagraph = -1;
    uint8_t mCancelled = 0;
    CMap<uint32_t, uint8_t> mAcceptSet;
    uint8_t mSelectAllPending = 0;
    uint8_t mLineBreakOnCtrlEnter = 1;
    uint8_t mNewParagraphOnEnter = 1;
    uint8_t mParagraphHoverOn = 0;
    uint8_t mParagraphSelectionOn = 0;
    uint8_t mReadOnly = 0;
    Rect mSelectionRects[3];
    int32_t mSelectedParagraph = -1;
    Position mSelectionAnchor;
    Position mSelectionEnd;
};

} // namespace zek
