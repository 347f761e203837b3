#pragma once
// CReadOutAlt ("ui:readout-alt"): a single-line text field that edits its text where it
// shows it: a cursor and a selection, keys with an edit history, its own glyphs, an
// on-screen keyboard and Tab along a tab group. It can stand in for a text view's edit
// box: when editing ends with a changed text it raises "editbox-text-changed" {"text",
// "paragraph-index" 0, "is-cancelled" 0}.
//
// Binding: with "bridge" (and "group-selector") or "shared-attribute" it makes the child
// "ui-param" from "ui-param-tag"; the field then shows the display text of "element"
// ("default-value" when that is empty) and submits a changed text (empty: "default-value")
// in one change when editing ends; text the converter refuses changes nothing and stays
// shown until the next update. A parameter update replaces the text, also while editing.
//
// Focus ("focus" {"is-tab"}, "blur"): Tab, or a click with "is-select-all-on-focus",
// selects the whole text; a click that did so keeps that selection until the button is
// released. The edit history starts at the first key press after the focus. The cursor
// blinks on the ".window-renderer.cursor-timer" of the window's root view.
//
// Keys (CReadOutAltKeys.cpp): characters limited by "accept-chars" and
// "max-paragraph-length" (a full text takes no key, even over a selection); Backspace
// and Delete, with Command by words ("word-break-chars"); arrows, Home, End, Page Up/Down
// with Shift selecting; select all, cut, copy, paste (filtered); undo and redo by words;
// Escape restores the text of the first key press and leaves without committing; Return
// leaves (the blur commits); Tab and Shift+Tab move along the tab group. A key while the
// field has no cursor acts at the end of the text. "copy" copies the whole text, "paste"
// replaces it and commits at once.
//
// On-screen keyboard: with "is-virtual-keyboard-allowed" and the user setting
// "show-virtual-keyboard", the focus opens "virtual-keyboard-tag" below the field's
// window, or above it when the screen has no room below, never over the window (at the
// next area update, closing the window's last keyboard first), the blur closes it;
// "virtual-keyboard-press" {"key", "caps-button"} turns a key's label into a key press.
//
// Layout and drawing (CReadOutAltDraw.cpp): the text in "font-name" at the window scale,
// aligned by "text-alignment" and "text-alignment-v"; a text wider than its box is
// right-aligned 2 scaled pixels inside the right edge, scrolled to keep the cursor in
// view while editing, and shown unfocused with three dots before its first visible
// character (with a left inner border; none: cut by the box). Cursor and selection are
// translucent highlights. "width"/"height" "compact" follow the text.
//
// Errors: "@zekstr_CReadOutAlt_attrFontName_FontNameEmpty Attribute 'font-name' is empty",
// "@zekstr_CReadOutAlt_attrFontName_NoFont Font '%1' not found." (the old font kept),
// "@zekstr_CTextView_init_FailTabGroupValueList Unable to create tab group value list";
// a missing template fails init with the object model's "NoTemplate" message.
//
// Threads: the UI thread; draw on render threads, reading only what prepareDraw built.

#include "Core/CString.h"
#include "Core/CTarget.h"
#include "UI/Parameters/CUIParamUpdateHandler.h"
#include "UI/Views/CView.h"
#include "UI/Window/CGlobalSettings.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace zek {

class CFontObject;
class CImage;
class CUIParam;
class CValueList;

class CReadOutAlt : public CView, public CUIParamUpdateHandler
{
public:
    // One state of the edit history.
    struct HistoryEntry
    {
        int32_t cursor = 0;
        std::u32string text;
    };
    struct History
    {
        std::vector<HistoryEntry> entries;
        int32_t index = -1;  // -1: empty
    };
    // One glyph to draw, in window pixels.
    struct GlyphPlacement
    {
        int32_t x = 0;
        int32_t y = 0;
        CLinearBitmap::CLayerDraw* draw = nullptr;
    };
    // Highlight rectangles in window pixels (x, y, width, height).
    struct HighlightRect
    {
        double x = 0.0;
        double y = 0.0;
        double width = 0.0;
        double height = 0.0;
        bool operator==(const HighlightRect& other) const;
    };

    CReadOutAlt();
    ~CReadOutAlt() override;

    [[nodiscard]] CErrorList* init() override;
    [[nodiscard]] CErrorList* initChilds() override;
    // Leaves the tab group, then the view's detach.
    void notifyOwner() override;

    // ---- binding ----------------------------------------------------------------------
    [[nodiscard]] CErrorList* setElement(int32_t element);
    // Submits the edit text (empty: "default-value") to the UI param when it differs
    // from the element's display text.
    void commitText();
    // Ends editing: the focus grace cleared, the window's key focus dropped (the blur
    // follows).
    [[nodiscard]] CErrorList* endEditing();
    // Tab along the tab group: the next (previous) visible, enabled member gets the focus.
    [[nodiscard]] CErrorList* moveFocusInTabGroup(bool backward);

    // ---- editing (CReadOutAltKeys.cpp) ----------------------------------------------------
    // The one way the text changes: filtered, cut to the maximum length; "title" and the
    // compact size follow.
    [[nodiscard]] CErrorList* setEditText(const std::u32string& text);
    // Cursor and selection clamped to -1..length; keepPosition keeps a scrolled text in
    // place under the cursor.
    void setCursor(int32_t cursor, int32_t selectionStart, int32_t selectionEnd, bool keepPosition);
    // After the text changed: cursor and selection cut to its length.
    void keepHighlightInText();
    std::u32string filterText(const std::u32string& text) const;
    int32_t findWordBoundary(int32_t position, int32_t direction) const;
    void pushUndoState();
    [[nodiscard]] CErrorList* stepHistory(int32_t step);
    static void copyHistory(History& destination, const History& source);

    // ---- layout and drawing (CReadOutAltDraw.cpp) ------------------------------------------
    void layoutText();
    [[nodiscard]] CErrorList* updateCompactSize() override;
    [[nodiscard]] CErrorList* onViewAreaUpdate(const CViewAreaRect& total, const CViewAreaRect& clip) override;
    void updateCursorRect(bool force);
    void updateSelectionRect();
    bool prepareDraw() override;
    [[nodiscard]] CErrorList* draw(CRenderJob* job) override;

    // ---- events and attributes --------------------------------------------------------------
    [[nodiscard]] CErrorList* onFocus(CVariantMap& arguments) override;
    [[nodiscard]] CErrorList* onBlur() override;
    [[nodiscard]] CErrorList* onKeyPress(CVariantMap& arguments) override;
    [[nodiscard]] CErrorList* onMouseEnter() override;
    [[nodiscard]] CErrorList* onMouseExit() override;
    [[nodiscard]] CErrorList* onMouseMove(CVariantMap& arguments) override;
    [[nodiscard]] CErrorList* onMousePress(CVariantMap& arguments) override;
    [[nodiscard]] CErrorList* onMouseRelease(CVariantMap& arguments) override;
    [[nodiscard]] virtual CErrorList* attrElement(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrFontName(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrTextAlignment(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrTextAlignmentV(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrTextColor(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrTitle(CVariant& value);
    [[nodiscard]] virtual CErrorList* onCopy();
    [[nodiscard]] virtual CErrorList* onCursorTimer();
    [[nodiscard]] virtual CErrorList* onPaste();
    [[nodiscard]] virtual CErrorList* onVirtualKeyboardPress(CVariantMap& arguments);

    // ---- state ------------------------------------------------------------------------------
    const std::u32string& editText() const { return mText; }
    CString editTextString() const;
    int32_t cursor() const { return mCursor; }
    int32_t selectionStart() const { return mSelectionStart; }
    int32_t selectionEnd() const { return mSelectionEnd; }
    bool isFocused() const { return mFocused; }
    bool isCursorShown() const { return mCursorShown; }
    bool isKeyboardRequested() const { return mKeyboardRequested; }
    int32_t element() const { return mElement; }
    CUIParam* uiParam() const { return mUIParam; }
    const History& history() const { return mHistory; }
    const std::vector<double>& positions() const { return mPositions; }
    double textX() const { return mTextX; }
    double textWidth() const { return mTextWidth; }
    double scrollOffset() const { return mScrollOffset; }
    double leftClip() const { return mLeftClip; }
    const HighlightRect& cursorRect() const { return mCursorRect; }
    const HighlightRect& selectionRect() const { return mSelectionRect; }
    const std::vector<GlyphPlacement>& glyphPlacements() const { return mGlyphs; }
    const CString& tabGroupListName() const { return mTabGroupListName; }

    static CObject* create();
    static void registerClass(CClassInfo* classInfo);

protected:
    ZEK_VIEW_TABLE_FORWARDERS(CReadOutAlt)

    void onUIParamRegistered(CUIParam* param) override;
    void onUIParamActive(CUIParam* param) override;
    void onUIParamInactive(CUIParam* param) override;
    [[nodiscard]] CErrorList* onUIParamUpdate(CUIParam* param, int32_t first, int32_t count) override;

private:
    [[nodiscard]] CErrorList* joinTabGroup();
    CValueList* findTabGroupList();
    bool isKeyboardOffered();
    [[nodiscard]] CErrorList* openVirtualKeyboard();
    CObject* findWindowObject();
    CString elementText();
    // Inserts at the cursor or over the selection (Keys).
    [[nodiscard]] CErrorList* insertText(const std::u32string& insertion, bool isWordBreak);
    bool isWordBreak(char32_t c) const;
    // The glyph drawn for a code: its own, else "?" at half opacity, else none.
    const CImage* glyphFor(char32_t code, bool* replaced) const;
    double positionAt(int32_t i) const;
    int32_t indexUnderX(double x) const;
    void storeHighlight(HighlightRect& last, const HighlightRect& next, int32_t layer, bool force);
    double scale() const;

    // Text and editing.
    std::u32string mText;
    std::u32string mTextAtFocus;
    int32_t mCursor = -1;
    int32_t mSelectionStart = -1;
    int32_t mSelectionEnd = -1;
    bool mCursorShown = true;
    bool mCursorHold = false;
    bool mSelectAllGuard = false;
    bool mFocused = false;
    bool mHovered = false;
    bool mPressed = false;
    bool mSelectAllOnFocus = false;
    bool mSharedBinding = false;
    bool mKeyboardAllowed = false;
    bool mCheckpointPending = false;
    bool mHistoryStartPending = false;
    bool mKeyboardRequested = false;
    int32_t mMaxLength = 0;
    std::set<char32_t> mAccepted;
    std::u32string mWordBreaks;
    History mHistory;
    History mSavedHistory;
    int32_t mElement = -1;
    CUIParam* mUIParam = nullptr;  // a child
    CString mTabGroupListName;
    CTarget<CGlobalSettings*> mGlobalSettings;

    // Layout and drawing.
    CFontObject* mFont = nullptr;  // not owned
    std::vector<double> mPositions{0.0};
    double mTextX = 0.0;
    double mBaselineY = 0.0;
    double mTextTop = 0.0;
    double mTextWidth = 0.0;
    double mTextHeight = 0.0;
    double mScrollOffset = 0.0;
    double mLeftClip = 0.0;
    double mLastVisualScale = 0.0;
    int32_t mAlignH = -1;
    int32_t mAlignV = -1;
    int32_t mCursorLayer = -1;
    int32_t mSelectionLayer = -1;
    int32_t mTextLayer = -1;
    HighlightRect mCursorRect;
    HighlightRect mSelectionRect;
    std::vector<GlyphPlacement> mGlyphs;
};

} // namespace zek
