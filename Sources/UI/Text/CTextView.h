#pragma once
// CTextView ("ui:textview"): a list of paragraphs of text laid out by the CTextWrapper
// it owns (UI/Text/CTextWrapper.h). It serves as the item list of popup and preset lists,
// as a text field and as a label.
//
// Where the paragraphs come from, fixed at initChilds: a non-empty "title" wins; else
// "text-source" naming a value list (its current items, or only item
// "text-source-single-value" when that is 0 or more), refreshed on its "values-changed";
// else the markup children ("ui:textview-p" paragraphs, "ui:textview-br" breaks). A
// refresh cuts each item at the last "separator-char", keeps the wrapper's paragraph
// records and re-sets only those whose text changed (only they re-wrap), and sets
// "is-disabled" to 1 with one "no-items-title" paragraph when the source has no items.
//
// Wrapping: "is-text-wrapped"; with "is-long-word-broken" (read at init) a word wider
// than the line goes on on the next line instead of running past the edge.
//
// Sizes: the text size goes into "compact-width" (wrapping off; 2 more pixels for the
// caret unless read-only) and "compact-height" (rounded up), in layout units.
// "max-item-count" n writes "max-text-height" = ((n + 1)(ascent + descent) + n spacing
// scale) / scale, ascent and descent scaled, the spacing in layout units; the area
// update then sets "height" to the text height + 0.3 or, for a text taller than that
// limit + 8, to the limit.
//
// Tab groups: views with the same "tab-group" share the value list
// ".tab-group-value-list-<group>" ("." and "#" in the group replaced by "--") under the
// root view, created from "value-list-manual-tag" when missing; it holds their full names
// in the order of their initialisation, and a view leaving its owner takes its name out.
//
// Colour slots: 0 "paragraph-hover-color", 1 "paragraph-select-color", 2
// "paragraph-select-text-color", 3 "text-color", 4 "text-color1", 5 "text-color2".
// Draw layers (CTextViewDraw.cpp): caret, hover, selected paragraph and three selection
// parts after the view's own two.
//
// Interaction (CTextViewInput.cpp): hover, press, release and right release over the
// paragraphs, what a click reports (the selection event, the result target's index
// attribute, "popup-result" to a redirect target, closing the popup), removing a
// paragraph through its remove glyph, the rename edit box requests, the key focus with
// its caret timer, Tab inside a tab group, copy and paste of the whole text, the wheel
// (it ends an edit; a read-only list with the keys keeps them) and the scroll
// arithmetic. Positions "x" and "y" are window pixels relative to the
// view's total rectangle. Edit box and on-screen keyboard (CTextViewEditBox.cpp): both
// are requested by flags and opened in an area update, after the layout; a rename
// request runs that update at once, so the keys typed after the click, Tab or command
// that asked for the box reach it even when they come before the next frame.
//
// Errors: "@zekstr_CTextView_init_FailTabGroupValueList Unable to create tab group value
// list", "@zekstr_CTextView_init_BadRemoveParagraphImageSet Image set not found",
// "@zekstr_CTextView_init_BadRemoveGlyph Glyph not found",
// "@zekstr_CTextView_attrFontName_FontNameEmpty Attribute 'font-name' is empty" and
// "@zekstr_CTextView_attrFontName_NoFont Font '%1' not found."; callees' errors are
// passed on with this header's frame.
//
// Threads: the UI thread; draw on the painter's render threads, reading only what
// prepareDraw built.

#include "Core/CArray.h"
#include "Core/CString.h"
#include "Core/CStringArray.h"
#include "Core/CTarget.h"
#include "Core/CVariantMap.h"
#include "Other/CLinearBitmap.h"
#include "UI/Parameters/CValueList.h"
#include "UI/Presets/CDynList.h"
#include "UI/Text/CTextWrapper.h"
#include "UI/Text/CTextWrapperOwner.h"
#include "UI/Views/CView.h"
#include "UI/Window/CPendingEdit.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace zek {

class CColor;
class CGlobalSettings;
class CImage;
class CImageLayer;

class CTextView : public CView, public CTextWrapperOwner, public CPendingEditOwner
{
public:
    // Colour slots.
    enum : int32_t
    {
        kSlotHover = 0,
        kSlotSelect = 1,
        kSlotSelectText = 2,
        kSlotText = 3,
    };
    static constexpr int32_t kMaxGlyphLayers = 8;

    // One glyph of a visible line, as prepared for drawing (window pixels).
    struct GlyphItem
    {
        double startX = 0.0;
        double endX = 0.0;
        int32_t pixelX = 0;
        int32_t pixelY = 0;
        CLinearBitmap::CLayerDraw* layers[kMaxGlyphLayers] = {};
        uint32_t layerCount = 0;
    };
    // One visible line, keyed by its y relative to the area; its glyphs are a run of
    // the view's glyph items.
    struct VisibleLine
    {
        double lineKey = 0.0;
        bool hasSeparator = false;
        int32_t firstGlyph = 0;
        int32_t glyphCount = 0;
        // The sub-list arrow at the right edge of an item that opens a sub-list.
        bool arrowShown = false;
        int32_t arrowX = 0;
        int32_t arrowY = 0;
        CLinearBitmap::CLayerDraw* arrowDraw = nullptr;
    };

    CTextView();
    ~CTextView() override;

    [[nodiscard]] CErrorList* init() override;
    [[nodiscard]] CErrorList* initChilds() override;
    // Leaves the tab group, then the base.
    void notifyOwner() override;
    [[nodiscard]] CErrorList* dumpXML(CObject* object, int32_t depth, const CStringArray* extraLines) override;
    bool isTextView() const override { return true; }

    // ---- drawing and area update (CTextViewDraw.cpp) ----------------------------------
    [[nodiscard]] CErrorList* onViewAreaUpdate(const CViewAreaRect& total, const CViewAreaRect& clip) override;
    // Places the highlight layers again when the wrapper asked for it, builds the visible
    // lines' glyph records and queues their layers; true.
    bool prepareDraw() override;
    [[nodiscard]] CErrorList* draw(CRenderJob* job) override;
    // Places the hover, selected-paragraph, selection and caret layers.
    void updateHighlightLayers();
    // Places the remove glyph on the hovered paragraph (window pixels), or clears it
    // without a glyph or a hovered paragraph; with prepare its layer is coloured too.
    void updateRemoveGlyph(bool prepare);

    // ---- interaction (CTextViewInput.cpp) -----------------------------------------------
    [[nodiscard]] CErrorList* onBlur() override;
    [[nodiscard]] CErrorList* onFocus(CVariantMap& arguments) override;
    [[nodiscard]] CErrorList* onKeyPress(CVariantMap& arguments) override;
    [[nodiscard]] CErrorList* onMouseEnter() override;
    [[nodiscard]] CErrorList* onMouseExit() override;
    [[nodiscard]] CErrorList* onMouseTopExit() override;
    [[nodiscard]] CErrorList* onMouseMove(CVariantMap& arguments) override;
    [[nodiscard]] CErrorList* onMousePress(CVariantMap& arguments) override;
    [[nodiscard]] CErrorList* onMouseRelease(CVariantMap& arguments) override;
    [[nodiscard]] CErrorList* onMouseReleaseR(CVariantMap& arguments) override;
    [[nodiscard]] CErrorList* onMouseWheel(CVariantMap& arguments) override;
    // "auto-click": a hover that selects another paragraph opens its sub-list.
    [[nodiscard]] virtual CErrorList* onAutoClick(CVariantMap& arguments);
    // "copy": the whole text to the clipboard. "paste": the clipboard replaces it.
    [[nodiscard]] virtual CErrorList* onCopy();
    [[nodiscard]] virtual CErrorList* onPaste();
    // "cursor-timer": one blink of the caret.
    [[nodiscard]] virtual CErrorList* onCursorTimer();
    // "editbox-text-changed" {"text", "paragraph-index", "is-cancelled"}: the result of
    // the rename edit box; closes it and renames the paragraph.
    [[nodiscard]] virtual CErrorList* onEditBoxTextChanged(CVariantMap& arguments);
    // "editbox-timer": the delayed edit after a click on the selected paragraph. It opens
    // only while the user left that click alone: not after a later press anywhere in the
    // editor's windows, nor while a modal window blocks this view's window (a
    // confirmation that press opened). The view's blur (the press went elsewhere, the
    // editor lost the activation) drops the wait at once, and a box asked for but not
    // opened yet (a view not laid out yet opens it at its first layout). The wait is a
    // name box on its way (CPendingEdit): the keys typed during it go to the box it opens;
    // a key that moves in the list ends the wait and moves; a press with keys typed opens
    // the box at once, for that press to end as it ends any edit.
    [[nodiscard]] virtual CErrorList* onEditBoxTimer();
    // CPendingEditOwner: a press came during the wait.
    [[nodiscard]] CErrorList* pendingEditPressed(int32_t token, const CPendingEdit::CKeys& keys) override;

    // Opens the rename edit box for a paragraph (-1: the selected one), with the key focus,
    // before it returns. With ask and an "editbox-can-rename-event", that event goes to
    // "editbox-can-rename-target" instead.
    [[nodiscard]] CErrorList* canRename(int32_t paragraph, bool ask);
    // Closes the edit box (when there is one) and raises "editbox-hidden" (its error is
    // printed and dropped).
    void hideEditBox();
    // "change-key-focus" on the window renderer (an empty name: nobody has the focus).
    [[nodiscard]] CErrorList* changeKeyFocus(const CString& viewName, bool isTab);
    // Tab inside the tab group of this view (or of the view this edit box edits for): the
    // next visible, enabled view, wrapping around; one that edits in an edit box has it
    // open, with the key focus, when this returns (unless it asks another object first:
    // canRename). With no other view to go to (no group, or alone in it) an editable
    // view leaves the edit as Return does, and the blur applies the text.
    [[nodiscard]] CErrorList* focusNextInTabGroup(bool backwards);
    // Closes a sub-list popup the view has open and opens the one of the paragraph's item
    // when the dynamic-list source has one; opened tells which.
    [[nodiscard]] CErrorList* openSubListPopup(int32_t paragraph, bool& opened);
    // The remove glyph's hover under (x, y), with a margin of 4 scaled pixels.
    void updateRemoveGlyphHover(double x, double y);
    // "ratio-x"/"ratio-y" from the visible part of the text, the offsets kept inside, and
    // the vertical scroller's step of one line.
    [[nodiscard]] CErrorList* updateScrollRatios();
    // For the next second every re-layout keeps the selected paragraph in view (a list
    // whose selection was set from outside); the compact size is queued now.
    void keepSelectionInView();
    // Centres the keep-visible paragraph in the visible part (with skipTop not 0, not when
    // it already starts at the top).
    [[nodiscard]] CErrorList* scrollToParagraph(double skipTop);

    // ---- edit box and on-screen keyboard (CTextViewEditBox.cpp) -------------------------
    // Creates the edit box "temp-editbox" from "editbox-popup-tag" over the edited
    // paragraph and gives its ".readout" the key focus.
    [[nodiscard]] CErrorList* openEditBox();
    // The text this view's edit box would give after the keys, opened on text with all of
    // it selected: the keys go through the same editing engine, with this view's
    // "max-paragraph-length" and "accept-chars" (the box's own); Return and Tab end it
    // keeping the text, Escape with cancelled set (the text is the one it opened on).
    // Keys after the end are not read.
    CString editBoxTextAfter(const CString& text, const CPendingEdit::CKeys& keys, bool& cancelled);
    // Opens the on-screen keyboard below the window (above it when the screen has no room
    // below; never over the window), or closes the one this window opened last.
    [[nodiscard]] CErrorList* toggleVirtualKeyboard();
    // "virtual-keyboard-press" {"key", "caps-button"}: the key as a "key-press".
    [[nodiscard]] virtual CErrorList* onVirtualKeyboardPress(CVariantMap& arguments);
    // The edit box's arguments for the edited paragraph, in their order.
    void buildEditBoxArguments(CVariantMap& arguments);

    // ---- attribute and event handlers -----------------------------------------------------
    [[nodiscard]] virtual CErrorList* attrFontName(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrIsParagraphHoverable(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrIsParagraphSelectable(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrIsTextWrapped(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrLineHeightModifier(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrMaxTextHeight(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrParagraphHoverColor(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrParagraphSelectColor(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrParagraphSelectTextColor(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrParagraphSpacing(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrTextAlignment(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrTextAlignmentV(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrTextColor(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrTextColor1(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrTextColor2(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrTitle(CVariant& value);

    // Reads the text source again and merges its texts into the paragraphs; raises
    // "text-source-updated". Also the "text-source-update" handler.
    [[nodiscard]] CErrorList* updateFromTextSource();
    // Keeps the selection on an enabled paragraph inside the list; with notify
    // "selected-paragraph-changed" is raised before the selection moves.
    [[nodiscard]] CErrorList* updateSelectedParagraph(bool notify);
    // Raises "text-changed".
    [[nodiscard]] virtual CErrorList* notifyTextChanged();
    // Writes the compact sizes from the wrapper's text size.
    CErrorList* updateCompactSize() override;

    // ---- the wrapper's owner ------------------------------------------------------------------
    double visualScale() const override { return windowScale(); }
    void queueAreaChanged() override;
    void invalidateRect(const Rect& rect) override;
    void invalidateView() override;

    CTextWrapper* wrapper() const { return mWrapper.get(); }
    const CStringArray& itemTexts() const { return mItemTexts; }
    // The group (list id) of the dynamic list shown, -1 without one.
    int32_t dynamicListGroup() const { return mDynListGroup; }
    const CString& tabGroupListName() const { return mTabGroupListName; }
    bool hasNoItems() const { return mNoItems; }
    bool areLayersUsed() const { return mLayersUsed; }
    const CArray<VisibleLine>& visibleLines() const { return mVisibleLines; }
    const CArray<GlyphItem>& glyphItems() const { return mGlyphItems; }
    int32_t hoverLayer() const { return mHoverLayer; }
    int32_t selectedLayer() const { return mSelectedLayer; }
    bool isFocused() const { return mFocused; }
    bool isRemoveGlyphHovered() const { return mRemoveGlyphHovered; }
    bool isRemoveGlyphPressed() const { return mRemoveGlyphPressed; }
    // The remove glyph's place on the hovered paragraph (window pixels; all 0 when none).
    const CPixelRect& removeGlyphRect() const { return mRemoveGlyphRect; }
    const CString& editBoxName() const { return mEditBoxName; }
    int32_t editedParagraph() const { return mEditedParagraph; }
    CObject* editDelayTimer() const { return mEditDelayTimer; }
    bool isEditBoxPending() const { return mPendingEditBox; }
    bool isKeyboardPending() const { return mPendingKeyboard; }

    // The text cut at the last occurrence of the separator (whole without one).
    static CString cutAtSeparator(const CString& text, const CString& separator);
    // "." and "#" each replaced by "--".
    static CString tabGroupName(const CString& group);

    static CObject* create();
    static void registerClass(CClassInfo* classInfo);

protected:
    ZEK_VIEW_TABLE_FORWARDERS(CTextView)

private:
    [[nodiscard]] CErrorList* joinTabGroup();
    void leaveTabGroup();
    [[nodiscard]] CErrorList* setSlotAndInvalidate(int32_t slot, CVariant& value);
    CValueList* findTabGroupList();
    // The slot's colour, null when the slot has no colour in the current state.
    const CColor* slotColorOrNull(int32_t slot);
    // Places and colours the sub-list arrow of a visible line.
    void prepareSubListArrow(VisibleLine& visible, const CTextWrapper::Line& line, double areaY);
    // The room (pixels) the sub-list arrows take at the right of the text: the arrow's
    // width (drawn over the inner border on the right) when an item opens a sub-list, else 0.
    double subListArrowRoom();
    // "focus-lost" on the window renderer with no grace left: editing ends through "blur".
    [[nodiscard]] CErrorList* dropKeyFocus();
    // The user setting "show-virtual-keyboard" (on without the settings object).
    bool isVirtualKeyboardShown();
    // Release after a press on the remove glyph: the hovered item leaves the value list,
    // the content keeps its place in pixels.
    [[nodiscard]] CErrorList* removeHoveredParagraph(double x, double y);
    // scrollToParagraph for a given paragraph.
    [[nodiscard]] CErrorList* scrollParagraphIntoView(int32_t paragraph, double skipTop);
    // The result of a release that changed the selection (or sends the same one).
    [[nodiscard]] CErrorList* reportClickResult(int32_t selected);
    // A read-only list's navigation keys (Up, Down, Page Up, Page Down, Home, End): a list
    // of selectable paragraphs moves its selection, reported as a click would (a popup
    // list, which has a result target, reports it on Return instead), and scrolls it into
    // view; any other list scrolls. False for every other key.
    bool handleListKey(uint32_t code, CErrorList*& error);
    // The enabled paragraph a navigation key moves the selection to (-1: none).
    int32_t listKeyTarget(uint32_t code);
    // Sets "offset-y" (kept within 0 .. 1 - "ratio-y") and the scroller after it.
    [[nodiscard]] CErrorList* scrollListTo(double offset);
    // The edit delay timer unsubscribed and destroyed, now or through its owner's bridge.
    void dropEditDelayTimer(bool bridged);

    std::unique_ptr<CTextWrapper> mWrapper;
    int32_t mCaretLayer = -1;
    int32_t mHoverLayer = -1;
    int32_t mSelectedLayer = -1;
    int32_t mSelectionLayers[3] = {-1, -1, -1};
    double mDisabledParagraphOpacity = 0.0;
    CString mSeparator;
    CString mTitle;
    CString mFontName;
    bool mFontNameSet = false;
    CStringArray mItemTexts;
    CTarget<CValueList*> mValueListSource;
    CString mTabGroupListName;
    bool mTextWrapped = false;
    bool mUpdateWhenFocused = false;
    bool mNoItems = false;
    bool mLayersUsed = false;
    bool mHighlightsDirty = false;
    uint32_t mMaxParagraphLength = 0;
    double mMaxTextHeight = 0.0;
    double mLastTextHeight = -1.0;
    int32_t mKeepVisibleParagraph = -1;
    double mKeepVisibleDeadline = 0.0;
    const CColor* mCachedColors[3] = {};
    CArray<VisibleLine> mVisibleLines;
    CArray<GlyphItem> mGlyphItems;

    // Interaction state.
    bool mAcceptEnter = false;
    bool mEditOnClick = false;
    bool mEditHandled = false;
    // The press during which the edit box gave its result (the press that ended the
    // edit), whose release opens nothing; 0 for none.
    uint32_t mEditEndingPress = 0;
    bool mEditOnDoubleClick = false;
    bool mEditOnSingleClick = false;
    bool mFocused = false;
    bool mLeftButtonPressed = false;
    bool mRemoveGlyphHovered = false;
    bool mRemoveGlyphPressed = false;
    bool mSelectAllOnFocus = false;
    bool mVirtualKeyboardAllowed = false;
    bool mSendSameResult = false;
    bool mPendingEditBox = false;
    bool mPendingKeyboard = false;
    int32_t mRequestedEditParagraph = -1;
    int32_t mEditedParagraph = -1;
    CObject* mEditDelayTimer = nullptr; // a child; destroyed with the view otherwise
    // The press whose release started the edit delay timer.
    uint32_t mEditDelayPress = 0;
    CString mEditBoxName;
    CString mTitleAtFocus;
    double mPendingMouseX = 0.0;
    double mPendingMouseY = 0.0;
    CTarget<CGlobalSettings*> mGlobalSettings;
    CTarget<CDynList*> mDynListSource;
    int32_t mDynListGroup = -1;
    int32_t mDynListParentId = 0;
    int32_t mDynListParentItem = 0;
    CImageLayer* mRemoveGlyph = nullptr; // the glyph range's first layer, not owned
    CImageLayer* mSubListArrow = nullptr; // "DynListArrow" of "is.button", not owned
    CPixelRect mRemoveGlyphRect;
    CLinearBitmap::CLayerDraw* mRemoveGlyphDraw = nullptr;
};

} // namespace zek
