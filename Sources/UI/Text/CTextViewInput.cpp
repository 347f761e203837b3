// CTextView's interaction: hover, press, release, right release and auto-click over the
// paragraphs, the remove glyph, the sub-list popup, the rename requests, key focus, Tab,
// copy and paste, the wheel and the scroll arithmetic.

#include "UI/Text/CTextView.h"

#include "Core/CErrorList.h"
#include "Core/Rounding.h"
#include "UI/KeyCodes.h"
#include "UI/Layout/CValueGraph.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Parameters/CValueList.h"
#include "UI/Presets/CDynList.h"
#include "UI/Text/TextFieldShared.h"
#include "UI/Window/CGlobalSettings.h"
#include "UI/Window/CWindowRenderer.h"
#include "UI/Window/CWindowSharedData.h"

#include <algorithm>
#include <cmath>

namespace zek {

namespace {

// The pointer counts as over the remove glyph this many scaled pixels around it.
constexpr double kRemoveGlyphMargin = 4.0;
// Ratios above this show the whole text.
constexpr double kWholeRatio = 0.99;

// The visible share of the content on one axis, from 0 to 1. 300 of 1200 gives 0.25; 995 of 1000
// gives 0.995, which counts as 1, so a rounding difference does not make the text scrollable.
// Content of 1 or less also gives 1 and avoids dividing by zero.
double clampRatio(double visible, double content)
{
    double ratio = content > 1.0 ? visible / content : 1.0;
    ratio = std::clamp(ratio, 0.0, 1.0);
    return ratio > kWholeRatio ? 1.0 : ratio;
}

} // namespace

// ---- hover ------------------------------------------------------------------------------------

CErrorList* CTextView::onMouseEnter()
{
    if (CErrorList* error = setStates(CString("hover"), false))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    if (CErrorList* error = runCommand(CString("mouse-enter"), nullptr))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CTextView::onMouseExit()
{
    if (CErrorList* error = unsetStates(CString("hover"), false))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    if (CErrorList* error = runCommand(CString("mouse-exit"), nullptr))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    // A point outside the text, passed with the button up: the hover goes without dragging a
    // selection.
    mWrapper->onMouseMove(false, -1.0, -1.0);
    return nullptr;
}

CErrorList* CTextView::onMouseTopExit()
{
    mWrapper->onMouseMove(false, -1.0, -1.0);
    return nullptr;
}

CErrorList* CTextView::onMouseMove(CVariantMap& arguments)
{
    // A real move replaces the position a removal left for prepareDraw; applied later, that one
    // would put the hover back at an outdated place.
    mPendingMouseX = 0.0;
    mPendingMouseY = 0.0;
    // The text may have lost paragraphs since the last move, so an index past the end is dropped
    // before it is compared.
    if (mWrapper->hoverParagraph() >= mWrapper->paragraphCount())
        mWrapper->setHoverParagraph(-1);
    const int32_t old = mWrapper->hoverParagraph();
    const double x = arguments.getDouble("x");
    const double y = arguments.getDouble("y");
    // Only a press that started on this view drags a selection.
    mWrapper->onMouseMove(mLeftButtonPressed && arguments.getBool("is-button-l"), x, y);
    // Raised when the pointer reaches another row and not for moves within one, so an auto-click
    // under way is left alone while the pointer stays on its row.
    if (mWrapper->hoverParagraph() != old)
        if (CWindowRenderer* renderer = getWindowRenderer())
            if (CErrorList* error = renderer->runEvent(CString("reset-auto-click")))
                return ZEK_PASS_ON_OBJECT(error, getFullName());
    // Comes after the wrapper has taken the move, because the glyph sits on the row that is
    // hovered now.
    updateRemoveGlyphHover(x, y);
    if (CErrorList* error = runCommand(CString("mouse-move"), &arguments))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

// Works out where the glyph would be for the current hover and tests the point, given relative to
// the view, against it. Press handling calls it too, so the hovered flag fits the press position
// even without a move before it.
void CTextView::updateRemoveGlyphHover(double x, double y)
{
    // Without a glyph both flags are reset, so a removal armed while there was one cannot be
    // carried out later.
    if (!mRemoveGlyph) {
        mRemoveGlyphHovered = false;
        mRemoveGlyphPressed = false;
        return;
    }
    updateRemoveGlyph(false);
    const CViewAreaRect& total = totalRect();
    const double px = roundHalfAway(total.x + x);
    const double py = roundHalfAway(total.y + y);
    const double m = roundHalfAway(kRemoveGlyphMargin * visualScale());
    const CPixelRect& r = mRemoveGlyphRect;
    // The margin widens the target on all sides, with the right and bottom edges excluded: a 16
    // pixel glyph at x 380 and scale 1 is hit from 376 up to, but not including, 400.
    const bool inside =
        r.x - m <= px && px < r.x + m + r.width && r.y - m <= py && py < r.y + m + r.height;
    // The row is redrawn on a change alone, not on each move over the glyph.
    if (inside != mRemoveGlyphHovered) {
        mRemoveGlyphHovered = inside;
        mWrapper->invalidateParagraph(mWrapper->hoverParagraph());
    }
}

// ---- press, release, right release, auto-click --------------------------------------------

CErrorList* CTextView::onMousePress(CVariantMap& arguments)
{
    bool doubleClick = arguments.getBool("is-double-click");
    const double x = arguments.getDouble("x");
    const double y = arguments.getDouble("y");
    updateRemoveGlyphHover(x, y);
    // Decided by the y alone, so it covers the whole width of the row.
    const bool onEnabledParagraph = !mWrapper->isDisabledAt(y);
    // The commands see what the view made of it: a single click.
    if (doubleClick && (mRemoveGlyphHovered || !onEnabledParagraph)) {
        doubleClick = false;
        arguments.get("is-double-click")->value.setInt(0);
    }
    // Lets onMouseMove drag a selection; onMouseRelease takes it back.
    mLeftButtonPressed = true;
    // Only a press on the glyph arms a removal: one whose release never reached this view
    // is dropped here.
    mRemoveGlyphPressed = false;
    // The press on the glyph ends here: the wrapper does not see it, so it selects nothing, and
    // the mouse-press command does not run. The removal itself waits for the release.
    if (mRemoveGlyphHovered) {
        mRemoveGlyphPressed = true;
        mWrapper->invalidateParagraph(mWrapper->hoverParagraph());
        return nullptr;
    }
    // Editable text skips this block, since its presses belong to the caret and selection. In
    // read-only text a press can open the rename box at once, by single or double click depending
    // on the two settings, and that rename is for paragraph 0.
    if (mWrapper->isReadOnly()) {
        if (mEditOnSingleClick && !doubleClick) {
            if (CErrorList* error = canRename(0, true))
                return ZEK_PASS_ON_OBJECT(error, getFullName());
        } else if (doubleClick && onEnabledParagraph) {
            if (mEditOnDoubleClick) {
                if (CErrorList* error = canRename(0, true))
                    return ZEK_PASS_ON_OBJECT(error, getFullName());
            } else {
                // Tells the release that follows that this click is used up; without it the second
                // click on a selected row would also start the click-and-wait rename.
                mEditHandled = true;
                if (mWrapper->selectedParagraph() >= 0)
                    if (CErrorList* error = runEventBridged(CString("paragraph-dbl-clicked"), false))
                        return ZEK_PASS_ON_OBJECT(error, getFullName());
            }
        }
    }
    mWrapper->onMousePress(doubleClick, x, y);
    if (CErrorList* error = runCommand(CString("mouse-press"), &arguments))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

// Finishes a click: a removal if the glyph was armed, otherwise selection, reporting, closing the
// window and starting a delayed rename, in that order. The selection before and after the
// wrapper's handling decides which of these apply.
CErrorList* CTextView::onMouseRelease(CVariantMap& arguments)
{
    mLeftButtonPressed = false;
    // A press on the remove glyph arms only the release that follows it: released over
    // no paragraph, the removal is dropped, not left for the next click.
    const bool removeArmed = mRemoveGlyphPressed;
    // Cleared before the early return below, so a release over a disabled row leaves nothing
    // armed.
    mRemoveGlyphPressed = false;
    const double x = arguments.getDouble("x");
    const double y = arguments.getDouble("y");
    if (mWrapper->isDisabledAt(y))
        return nullptr;
    // A removal replaces the rest of the click: nothing is selected or reported and the
    // mouse-release command does not run.
    if (removeArmed)
        return removeHoveredParagraph(x, y);

    const int32_t old = mWrapper->selectedParagraph();
    mWrapper->onMouseRelease(x, y);
    const int32_t selected = mWrapper->selectedParagraph();
    const int32_t hover = mWrapper->hoverParagraph();
    // True for a click on the row that was selected already. With row 2 selected, clicking 2
    // leaves old and selected at 2 and counts; clicking 3 changes the selection and is reported
    // instead.
    const bool clickedSelected = selected == old && selected >= 0 && hover >= 0 &&
                                 hover < mWrapper->paragraphCount() && !mWrapper->paragraph(hover).disabled;
    // mSendSameResult makes a click that leaves the selection unchanged report as well.
    if (selected != old || mSendSameResult)
        if (CErrorList* error = reportClickResult(selected))
            return ZEK_PASS_ON_OBJECT(error, getFullName());

    // Here a second click on the chosen row closes the window, unless that row leads to a
    // sub-list.
    if (clickedSelected && getAttrBool("is-selected-paragraph-click-cancels")) {
        CDynList* list = mDynListSource.resolve();
        if (!list || list->getSubListId(mDynListGroup, selected) == -1)
            if (CErrorList* error = runEvent(CString("close-window")))
                return ZEK_PASS_ON_OBJECT(error, getFullName());
    }

    // Any earlier wait ends before a new one may begin, so one timer exists at a time.
    dropEditDelayTimer(false);
    const CWindowSharedData* shared = windowSharedData();
    // The click is used up if its press was a handled double click, or if that same press ended an
    // edit. When press 7 ended the edit, the release of press 7 is handled, while that of press 8
    // is a fresh click.
    const bool handled = mEditHandled || (mEditEndingPress != 0 && shared && mEditEndingPress == shared->pressNumber);
    mEditHandled = false;
    mEditEndingPress = 0;
    if (!handled && clickedSelected && mEditOnClick) {
        // The click may turn out to be the first half of a double click, so the rename waits for
        // the configured delay before onEditBoxTimer asks for the box.
        CVariantMap timerArguments;
        timerArguments.get("interval")->value.setDouble(getAttrDouble("paragraph-click-edit-delay"));
        CObject* timer = nullptr;
        if (CErrorList* error = createChild(timer, getAttrString("interval-timer-tag"), CString("editbox-timer"),
                                            false, &timerArguments, nullptr))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
        mEditDelayTimer = timer;
        // Kept for onEditBoxTimer, which gives up when another press has been counted by the time
        // the timer ticks.
        mEditDelayPress = shared ? shared->pressNumber : 0;
        listenObject(timer->getFullName(), CString("tick"), CString("editbox-timer"));
        // The keys typed during the wait are the new name's.
        if (CWindowSharedData* pending = windowSharedData())
            pending->pendingEdit.begin(getFullName(), getFullName(), 0, pending->hidInfo.buttonTime, true);
    }
    if (CErrorList* error = runCommand(CString("mouse-release"), &arguments))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

// Announces the selection, closes an open edit box and then either opens the row's sub-list or
// delivers the result to the target object. Mouse clicks and list keys both end up here, so a
// change affects the two alike.
CErrorList* CTextView::reportClickResult(int32_t selected)
{
    if (CErrorList* error = runEventBridged(CString("selected-paragraph-changed"), false))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    hideEditBox();
    const CString& targetName = getAttrString("result-target");
    CObject* target = targetName.isEmpty() ? nullptr : findObject(targetName);
    bool opened = false;
    if (CErrorList* error = openSubListPopup(selected, opened))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    // A row with a sub-list is a step on the way and not a final choice, so nothing is written to
    // the target.
    if (opened || !target)
        return nullptr;

    const CString indexAttr = getAttrString("result-target-index-attr");
    // The index goes into the target's attribute independently of the redirect below, which has
    // its own attribute and may be absent.
    if (!indexAttr.isEmpty())
        if (CErrorList* error = target->setAttrChecked(indexAttr, selected, true))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    // The redirect attribute names an attribute of the target, whose value in turn names the
    // object that receives popup-result. If either name is empty or the object is not found,
    // delivery ends quietly here.
    const CString redirectAttr = getAttrString("result-target-redirect-attr");
    if (redirectAttr.isEmpty())
        return nullptr;
    const CString redirectName = target->getAttrString(redirectAttr.toNarrow().c_str());
    CObject* redirect = redirectName.isEmpty() ? nullptr : findObject(redirectName);
    if (!redirect)
        return nullptr;
    CVariantMap result;
    // The item's own attributes go in first, so an attribute called index or text is overwritten
    // by the fixed entries below.
    if (CDynList* list = mDynListSource.resolve()) {
        CMap<CString, CString> attributes;
        if (CErrorList* error = list->getItemAttributes(mDynListGroup, selected, attributes))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
        for (auto* node = attributes.first(); node; node = CMap<CString, CString>::next(node))
            result.get(node->key.toNarrow().c_str())->value.setFromString(node->value);
    }
    // A list-id of -1 marks a result that does not come from a dynamic list.
    result.get("list-id")->value.setInt(mDynListSource.resolve() ? mDynListGroup : -1);
    result.get("index")->value.setInt(selected);
    // The stored item text is preferred; outside its range, and for a selection of -1, the
    // paragraph's displayed text is sent.
    const bool isItem = selected >= 0 && selected < mItemTexts.count();
    result.get("text")->value.setFromString(isItem ? mItemTexts[selected] : mWrapper->paragraph(selected).displayText);
    CView* root = rootView();
    result.get("source-popup")->value.setFromString(root ? root->getFullName() : CString());
    if (CErrorList* error = redirect->runEvent(CString("popup-result"), result))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

// Ends the click-and-wait rename and can be called when none is waiting. It leaves the typed keys
// alone, so callers that abandon the rename altogether must drop those themselves, as onBlur does.
void CTextView::dropEditDelayTimer(bool bridged)
{
    if (!mEditDelayTimer)
        return;
    CObject* timer = mEditDelayTimer;
    // Cleared before the timer is released, so the member does not point at an object on its way
    // out.
    mEditDelayTimer = nullptr;
    unlistenObject(timer->getFullName(), CString("tick"));
    // The tick that runs onEditBoxTimer comes from the timer itself: it goes later.
    if (bridged)
        timer->releaseChildBridged();
    else
        CObject::destroy(timer);
}

CErrorList* CTextView::onMouseReleaseR(CVariantMap& arguments)
{
    // With this attribute a right click goes through the whole left release, including reporting
    // and a delayed rename. The right-release command runs either way.
    if (getAttrBool("is-right-click-selects"))
        if (CErrorList* error = onMouseRelease(arguments))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    if (CErrorList* error = runCommand(CString("mouse-release-r"), &arguments))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

// Selects the row under the pointer and opens its sub-list, but does not go through
// reportClickResult: resting on a row sends no selection event and delivers no result.
CErrorList* CTextView::onAutoClick(CVariantMap& arguments)
{
    const int32_t old = mWrapper->selectedParagraph();
    mWrapper->onMouseRelease(arguments.getDouble("x"), arguments.getDouble("y"));
    const int32_t selected = mWrapper->selectedParagraph();
    if (selected == old)
        return nullptr;
    bool opened = false;
    if (CErrorList* error = openSubListPopup(selected, opened))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

// Opens the sub-list popup beside a row and tells the caller through opened whether there was one.
// Without a dynamic list it does nothing, and opened stays false.
CErrorList* CTextView::openSubListPopup(int32_t paragraph, bool& opened)
{
    opened = false;
    CDynList* list = mDynListSource.resolve();
    if (!list)
        return nullptr;
    CVariantMap none;
    // Sent without arguments and before the sub-list check, so it also goes out for a row that has
    // no sub-list, when moving on from one that had.
    if (CErrorList* error = runEvent(CString("popup-toggle"), none))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    // Tests the wrapper's selection, while the arguments below use the parameter. Both must name
    // the same row, so callers pass the current selection.
    if (list->getSubListId(mDynListGroup, mWrapper->selectedParagraph()) == -1)
        return nullptr;
    opened = true;
    CVariantMap arguments;
    arguments.get("popup-tag")->value.setFromCString("ui:window-app-popup-list");
    arguments.get("is-local-popup")->value.setInt(1);
    arguments.get("is-popup-window")->value.setInt(0);
    arguments.get("is-same-width")->value.setInt(0);
    arguments.get("original-opener")->value.setFromCString("{original-opener}");
    arguments.get("popup-dynamic-list-parent-id")->value.setInt(mDynListGroup);
    arguments.get("popup-dynamic-list-parent-item")->value.setInt(paragraph);
    arguments.get("popup-inner-border")->value.setFromCString("LR6");
    arguments.get("popup-result-target-redirect-attr")->value.setFromCString("original-opener");
    arguments.get("popup-text-alignment")->value.setFromCString("left");
    arguments.get("shift-x")->value.setInt(-5);
    // Row positions are in scaled pixels and the popup's shift is not: a row at y 60 with a scale
    // of 1.5 gives 40.
    arguments.get("shift-y")->value.setDouble(mWrapper->paragraph(paragraph).y / visualScale());
    arguments.get("window-alignment")->value.setFromCString("right");
    if (CErrorList* error = runEvent(CString("popup-toggle"), arguments))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

// ---- removing a paragraph -------------------------------------------------------------------

CErrorList* CTextView::removeHoveredParagraph(double x, double y)
{
    // The text mirrors a value list, and the removal has to reach both. Without a list, or with no
    // row under the pointer, nothing is removed.
    mRemoveGlyphPressed = false;
    const int32_t count = mWrapper->paragraphCount();
    const int32_t hover = mWrapper->hoverParagraph() < count ? mWrapper->hoverParagraph() : -1;
    CValueList* list = mValueListSource.resolve();
    if (!list || hover < 0)
        return nullptr;
    CViewArea* viewArea = area();
    const bool scrollable = viewArea && viewArea->isScrollable();
    double width = 0.0;
    double height = 0.0;
    mWrapper->getTextSize(width, height);
    // The scroll offset is a fraction of the text height, so it is turned into pixels while the
    // old height still holds.
    const double position = (scrollable ? viewArea->nodeValue(CViewArea::slotScrollOffsetY) : 0.0) * height;

    // The values are edited in a copy and handed back as a whole once the wrapper has been
    // updated.
    CStringArray items;
    items.assign(list->values());
    if (hover < items.count()) {
        items.removeAt(hover);
        // Keeps the selection on the same item: with row 2 removed, a selection of 5 becomes 4, a
        // selection of 2 is cleared and one of 1 stays.
        const int32_t selected = mWrapper->selectedParagraph();
        if (selected == hover)
            mWrapper->selectParagraph(-1);
        else if (selected > hover)
            mWrapper->selectParagraph(selected - 1);
    }
    mWrapper->removeParagraph(hover);
    mWrapper->setHoverParagraph(-1);
    if (CErrorList* error = list->setValues(items))
        return ZEK_PASS_ON_OBJECT(error, getFullName());

    // The content stays where it was in pixels.
    mWrapper->getTextSize(width, height);
    const double ratio = scrollable ? viewArea->nodeValue(CViewArea::slotRatioY) : 1.0;
    // At an offset of 0.5 in a text 1000 high the position is 500; after a 40 high row goes, 500 /
    // 960 gives about 0.521. The upper limit keeps the view from ending below the text, and an
    // empty text gives 0.
    const double offset = height > 0.0 ? std::max(0.0, std::min(1.0 - ratio, position / height)) : 0.0;
    if (CErrorList* error = setAttrChecked(CString("offset-y"), offset, true))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    if (CErrorList* error = updateScroller())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    // The hover under the pointer is found again after the new layout (prepareDraw).
    const CViewAreaRect& total = totalRect();
    // Stored with the view's position added, since the view may have moved by the time prepareDraw
    // takes its position off again.
    mPendingMouseX = total.x + x;
    mPendingMouseY = total.y + y;
    return nullptr;
}

// ---- rename requests and the edit box's result ----------------------------------------------

CErrorList* CTextView::canRename(int32_t paragraph, bool ask)
{
    // When an event is configured and ask is set, the decision is passed to the target object and
    // no box is requested here, not even if that target cannot be found. Passing false for ask
    // skips the question.
    const CString event = getAttrString("editbox-can-rename-event");
    if (ask && !event.isEmpty()) {
        const CString& targetName = getAttrString("editbox-can-rename-target");
        if (CObject* target = targetName.isEmpty() ? nullptr : findObject(targetName))
            if (CErrorList* error = target->runEvent(event))
                return ZEK_PASS_ON_OBJECT(error, getFullName());
        return nullptr;
    }
    // -1 stands for the paragraph that is selected when the box opens; openEditBox makes that
    // choice.
    mRequestedEditParagraph = paragraph;
    mPendingEditBox = true;
    queueAreaChanged();
    // The box opens now (from an area update, where the paragraph positions are current)
    // rather than at the next frame, and takes the key focus: keys typed right after the
    // click or command that asked for it reach it, even when a busy host hands them over
    // before that frame.
    if (CErrorList* error = updateArea())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CTextView::onEditBoxTimer()
{
    // The timer is still running its own tick at this point, hence the deferred release.
    dropEditDelayTimer(true);
    // The wait belongs to the click that started it. A press since went to whatever it
    // pressed (the delete button, another window) and ends the wait; a modal window that
    // opened meanwhile takes the input, and a rename box opened under it would take the
    // keys and the next press from it.
    CWindowSharedData* shared = windowSharedData();
    // A wait started by press 4 is void once the counter shows 5.
    if (shared && shared->pressNumber != mEditDelayPress)
        return nullptr;
    if (CWindowRenderer* renderer = getWindowRenderer(); renderer && renderer->getAttrBool("is-blocked")) {
        shared->pendingEdit.dropFor(getFullName());
        return nullptr;
    }
    // The box takes the name typed during the wait as it opens (openEditBox).
    if (CErrorList* error = canRename(-1, true))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

// Cuts the wait short. Without typed keys the rename is simply abandoned; with keys the box opens
// at once, and openEditBox hands them over as its first input.
CErrorList* CTextView::pendingEditPressed(int32_t, const CPendingEdit::CKeys& keys)
{
    dropEditDelayTimer(false);
    if (keys.empty())
        return nullptr;
    if (CErrorList* error = canRename(-1, true))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

// Closes the rename box and forgets which paragraph was edited. It may be called with no box open,
// and it then still redraws the area and sends editbox-hidden.
void CTextView::hideEditBox()
{
    if (CObject* box = mEditBoxName.isEmpty() ? nullptr : findObject(mEditBoxName)) {
        // The listener goes before the box does, so a result the box sends while closing is not
        // taken for another edit.
        unlistenObject(mEditBoxName + ".readout", CString("editbox-text-changed"));
        box->releaseChildBridged();
    }
    mEditBoxName = CString();
    mEditedParagraph = -1;
    invalidateArea();
    // There is no return value to pass an error on with, so it is printed and released here.
    CErrorList::printAndRelease(runEventBridged(CString("editbox-hidden"), false));
}

CErrorList* CTextView::onEditBoxTextChanged(CVariantMap& arguments)
{
    // The release of the press that ended the edit (a click on the list) opens nothing;
    // after an edit ended otherwise (Return, Escape, a click elsewhere) the next click
    // on the row is a click like any other.
    const CWindowSharedData* shared = windowSharedData();
    mEditEndingPress = shared && shared->pressedButton != CWindowSharedData::kNoButton ? shared->pressNumber : 0;
    // The box goes first, whatever the result. This resets mEditedParagraph, which is why the
    // index further down is read from the arguments.
    hideEditBox();
    if (arguments.getBool("is-cancelled"))
        return nullptr;
    CString text = arguments.getString("text");
    if (text.isEmpty())
        text = getAttrString("editbox-empty-value");
    // Fields edited by a single or double click rename paragraph 0, as onMousePress requested;
    // otherwise the box reports the index it was opened with.
    const int32_t index = mEditOnDoubleClick || mEditOnSingleClick ? 0 : arguments.getInt("paragraph-index");
    // Confirming an unchanged name sends no change events and leaves the size alone.
    if (text == mWrapper->paragraph(index).displayText)
        return nullptr;
    mWrapper->updateParagraphText(index, text);
    // Size first, then the notification, then the scroller, and the paragraph event last, so its
    // listeners find the new text and layout in place.
    if (CErrorList* error = updateCompactSize())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    if (CErrorList* error = notifyTextChanged())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    invalidateArea();
    if (CErrorList* error = updateScroller())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    CVariantMap changed;
    changed.get("paragraph-index")->value.setInt(index);
    if (CErrorList* error = runEventBridged(CString("paragraph-text-changed"), changed, false))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

// ---- key focus --------------------------------------------------------------------------------

bool CTextView::isVirtualKeyboardShown()
{
    // Without settings the answer is yes, leaving the view's own permission as the deciding
    // condition.
    CGlobalSettings* settings = mGlobalSettings.resolve();
    return !settings || settings->showVirtualKeyboard;
}

CErrorList* CTextView::dropKeyFocus()
{
    if (CWindowRenderer* renderer = getWindowRenderer())
        if (CErrorList* error = renderer->runEvent(CString("focus-lost")))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CTextView::onFocus(CVariantMap& arguments)
{
    mFocused = true;
    // Kept so that onBlur can put the text back when the edit is cancelled.
    mTitleAtFocus = mWrapper->paragraph(0).displayText;
    if (CView* root = rootView())
        listenObject(root->makeFullPath(CString(".window-renderer.cursor-timer")), CString("tick"),
                     CString("cursor-timer"));
    // The layout is brought up to date before the caret is shown, as the caret's place comes from
    // it.
    if (CErrorList* error = updateArea())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    if (mSelectAllOnFocus)
        mWrapper->showCaret(true, true);
    else
        mWrapper->showCaret(arguments.getBool("is-tab"), false);
    if (mVirtualKeyboardAllowed && isVirtualKeyboardShown()) {
        // The keyboard is not opened from here: the flag is picked up by the next area update,
        // when the borders and positions it needs are current.
        mPendingKeyboard = true;
        // Opening the keyboard's popup must not take the focus away.
        if (CWindowRenderer* renderer = getWindowRenderer())
            renderer->setFocusGraceDeadline(getFrameTime() + 0.2);
        queueAreaChanged();
    }
    if (CErrorList* error = runCommand(CString("focus"), &arguments))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

// Runs while the view has the key focus; onFocus subscribes to the timer and onBlur leaves it.
CErrorList* CTextView::onCursorTimer()
{
    mWrapper->blinkCaret();
    return nullptr;
}

CErrorList* CTextView::onBlur()
{
    // The keys went elsewhere (a press on another view or window, the editor left): a
    // rename not open yet (its wait running, or its box due at the next layout) is not
    // wanted any more, nor the keys typed for it.
    dropEditDelayTimer(false);
    if (CWindowSharedData* shared = windowSharedData())
        shared->pendingEdit.dropFor(getFullName());
    // Covers a rename that was requested but whose area update has not come yet.
    mPendingEditBox = false;
    if (mVirtualKeyboardAllowed && isVirtualKeyboardShown()) {
        // The event without arguments closes the keyboard popup that belongs to this focus.
        CVariantMap none;
        if (CErrorList* error = runEvent(CString("popup-toggle"), none))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    }
    mFocused = false;
    mWrapper->hideCaret();
    if (CView* root = rootView())
        unlistenObject(root->makeFullPath(CString(".window-renderer.cursor-timer")), CString("tick"));
    // Read before the blur command runs, so what that command does to the view cannot change how
    // the edit ends.
    const bool cancelled = mWrapper->isCancelled();
    if (CErrorList* error = runCommand(CString("blur"), nullptr))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    // A cancelled edit restores the text from the time of focus and sends no change notification;
    // any other end is reported as a change.
    if (cancelled) {
        if (CErrorList* error = setAttribute(CString("title"), mTitleAtFocus, true))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    } else if (CErrorList* error = notifyTextChanged()) {
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    }
    // An edit box reports its result to its owner this way.
    CVariantMap result;
    // Read after the restore above, so a cancelled edit reports the old text. The index is the
    // attribute the owner passed in when it created the box.
    result.get("text")->value.setFromString(mWrapper->paragraph(0).displayText);
    result.get("paragraph-index")->value.setInt(getAttrInt("paragraph-index"));
    result.get("is-cancelled")->value.setInt(cancelled ? 1 : 0);
    if (CErrorList* error = runEventBridged(CString("editbox-text-changed"), result, false))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CTextView::onKeyPress(CVariantMap& arguments)
{
    // Keys are offered in a fixed order: Enter and Tab, which can move the focus, then the list
    // keys of read-only text, and what is left goes to the wrapper. A branch moved further down
    // would find its key already used.
    const uint32_t code = uint32_t(arguments.getInt("keycode"));
    const bool ctrl = arguments.getBool("is-ctrl");
    const bool shift = arguments.getBool("is-shift");
    // During a click-and-wait rename's wait the keys typed for the name wait for its box
    // (CPendingEdit); a key that moves in the list means the user went on choosing.
    if (mEditDelayTimer && !ctrl && keycode::movesInList(code))
        dropEditDelayTimer(false);
    // Gives up the focus without touching the text; the blur that follows applies it.
    if (code == keycode::kEnter && mAcceptEnter) {
        if (CErrorList* error = changeKeyFocus(CString(), false))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
        return nullptr;
    }
    if (code == keycode::kTab && !ctrl) {
        if (CErrorList* error = focusNextInTabGroup(shift))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
        return nullptr;
    }
    // Combinations with Ctrl bypass the list keys and reach the wrapper, also in read-only text.
    if (mWrapper->isReadOnly() && !ctrl) {
        CErrorList* error = nullptr;
        if (handleListKey(code, error))
            return error ? ZEK_PASS_ON_OBJECT(error, getFullName()) : nullptr;
    }
    bool finished = false;
    mWrapper->onKeyPress(code, ctrl, shift, finished);
    // The key may have changed the text, so the size follows before the focus can leave.
    if (CErrorList* error = updateCompactSize())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    if (finished) {
        // A grace period set when the on-screen keyboard opened would otherwise still protect the
        // focus, so it is ended before the focus is dropped.
        if (CWindowRenderer* renderer = getWindowRenderer())
            renderer->setFocusGraceDeadline(0.0);
        if (CErrorList* error = dropKeyFocus())
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    }
    return nullptr;
}

// Asks the window renderer to move the focus. An empty name takes it away without giving it to
// another view, and without a renderer the call does nothing and reports success.
CErrorList* CTextView::changeKeyFocus(const CString& viewName, bool isTab)
{
    CWindowRenderer* renderer = getWindowRenderer();
    if (!renderer)
        return nullptr;
    CVariantMap arguments;
    arguments.get("key-focus-view")->value.setFromString(viewName);
    arguments.get("is-tab")->value.setInt(isTab ? 1 : 0);
    if (CErrorList* error = renderer->runEvent(CString("change-key-focus"), arguments))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CTextView::focusNextInTabGroup(bool backwards)
{
    CTextView* owner = this;
    const CString& ownerName = getAttrString("temp-editbox-owner");
    if (!ownerName.isEmpty())
        if (auto* found = dynamic_cast<CTextView*>(findObject(ownerName)))
            owner = found;
    CView* taken = nullptr;
    // Fields that are hidden or disabled, themselves or through a parent, are passed over.
    if (CValueList* list = owner->findTabGroupList())
        taken = textfield::nextInTabGroup(*this, *list, owner->getFullName(), backwards, [](CView* view) {
            return view->isAreaEffectivelyVisible() && !CWindowSharedData::isDisabledInTree(view);
        });
    if (!taken) {
        // No other field to move on to: Tab leaves the edit as Return does, and the blur
        // applies the typed text. A list that has the keys keeps them.
        if (mWrapper->isReadOnly())
            return nullptr;
        if (CErrorList* error = changeKeyFocus(CString(), false))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
        return nullptr;
    }
    auto* textView = dynamic_cast<CTextView*>(taken);
    if (textView && (textView->mEditOnDoubleClick || textView->mEditOnSingleClick)) {
        // Its edit opens now and takes the key focus from this one (canRename): keys
        // typed after Tab belong to the next field, not to this edit.
        if (CErrorList* error = textView->canRename(0, true))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
        return nullptr;
    }
    // The Tab flag travels with the request and arrives in the next view's onFocus as is-tab.
    if (CErrorList* error = changeKeyFocus(taken->getFullName(), true))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

// ---- clipboard --------------------------------------------------------------------------------

CErrorList* CTextView::onCopy()
{
    // Copies the whole text, not just the selected part; an existing selection is lost, as it is
    // collapsed afterwards.
    mWrapper->selectAll(false);
    mWrapper->copy();
    mWrapper->collapseSelection(true);
    return nullptr;
}

CErrorList* CTextView::onPaste()
{
    // Pasting replaces the text as a whole: everything is selected and deleted first. The caret is
    // shown for the operation and hidden again, so this works on a view without the key focus.
    mWrapper->showCaret(true, true);
    mWrapper->deleteSelection(true);
    mWrapper->paste();
    mWrapper->hideCaret();
    if (CErrorList* error = notifyTextChanged())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

// ---- wheel and scrolling ----------------------------------------------------------------------

CErrorList* CTextView::onMouseWheel(CVariantMap& arguments)
{
    // Scrolling ends editing. A list that has the keys (read-only text: Up, Down, Home and
    // End move its selection) keeps them: the wheel only scrolls it.
    if (!(mFocused && mWrapper->isReadOnly())) {
        // The grace period ends first, otherwise it could hold back the drop.
        if (CWindowRenderer* renderer = getWindowRenderer())
            renderer->setFocusGraceDeadline(0.0);
        if (CErrorList* error = dropKeyFocus())
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    }
    CViewArea* viewArea = area();
    // Checked after the focus was dropped, so the wheel ends an edit in a view that cannot scroll
    // too.
    if (!viewArea || !viewArea->isScrollable() || initState() < kStateInitChilds)
        return nullptr;
    if (CErrorList* error = forwardMouseWheel(arguments))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    // The rows have moved under a resting pointer. The area is updated first, so the hover below
    // is looked up at the new positions.
    if (CErrorList* error = updateArea())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    CPointD mouse;
    getMousePosition(mouse, false, true);
    const CViewAreaRect& total = totalRect();
    // With the pointer outside the view the hover stays as it is.
    if (mouse.x >= 0.0 && mouse.x < total.width && mouse.y >= 0.0 && mouse.y < total.height)
        mWrapper->onMouseMove(false, mouse.x, mouse.y);
    return nullptr;
}

// Writes the visible share and a valid offset for both axes, then the bar's step and the scroller.
// A clip less than 1 high is skipped, which also keeps the division by its height further down
// valid.
CErrorList* CTextView::updateScrollRatios()
{
    CViewArea* viewArea = area();
    const CViewAreaRect& clip = clipRect();
    if (!mWrapper || !viewArea || !viewArea->isScrollable() || clip.height < 1.0)
        return nullptr;
    double width = 0.0;
    double height = 0.0;
    mWrapper->getTextSize(width, height);
    // The borders scroll along with the text, so they count as content.
    width = roundHalfAway(width + viewArea->nodeValue(CViewArea::slotInnerBorderLeft) +
                          viewArea->nodeValue(CViewArea::slotInnerBorderRight));
    height = roundHalfAway(height + viewArea->nodeValue(CViewArea::slotInnerBorderTop) +
                           viewArea->nodeValue(CViewArea::slotInnerBorderBottom));
    struct Axis
    {
        const char* offset;
        const char* ratio;
        double visible;
        double content;
    };
    const Axis axes[] = {{"offset-x", "ratio-x", clip.width, width}, {"offset-y", "ratio-y", clip.height, height}};
    for (const Axis& axis : axes) {
        const double ratio = clampRatio(axis.visible, axis.content);
        // After the content shrank the old offset may point past its end: 300 visible of 600 gives
        // a ratio of 0.5, so an offset of 0.7 is pulled back to 0.5.
        if (getAttrDouble(axis.offset) > 1.0 - ratio)
            if (CErrorList* error = setAttrChecked(CString(axis.offset), 1.0 - ratio, true))
                return ZEK_PASS_ON_OBJECT(error, getFullName());
        if (CErrorList* error = setAttrChecked(CString(axis.ratio), ratio, true))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    }
    if (CView* bar = getScrollerBarV()) {
        // One text line as a fraction of the visible height.
        double ascent = 0.0;
        double descent = 0.0;
        mWrapper->scaledFontMetrics(ascent, descent);
        // Half the extra line height is rounded and then doubled, so it stays even. With a
        // modifier of 5, scale 1 and font metrics summing to 14.2, the line is 2 * 3 + 15 = 21,
        // and in a view 300 high the step is 0.07.
        const double line = 2.0 * roundHalfAway(mWrapper->lineHeightModifier() * 0.5 * visualScale()) +
                            std::ceil(ascent + descent);
        if (CErrorList* error = bar->setAttrChecked(CString("scroll-step-size"), line / clip.height, true))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    }
    if (CErrorList* error = updateScroller())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

// ---- list keys -------------------------------------------------------------------------------

int32_t CTextView::listKeyTarget(uint32_t code)
{
    // Finds the row a key leads to, or -1 if the selection should stay. The switch picks a target
    // and a search direction; the search then settles on a row that is not disabled.
    const int32_t count = mWrapper->paragraphCount();
    const int32_t selected = mWrapper->selectedParagraph();
    // A page: the rows the list shows whole, less one kept for context.
    const double line = count > 1 ? mWrapper->paragraph(1).y - mWrapper->paragraph(0).y : 0.0;
    // A view 200 high with rows 24 apart shows 8 whole rows, so a page is 7. With fewer than two
    // rows, or a spacing of zero, a page is one row.
    const int32_t page = line > 0.0 ? std::max(1, int32_t(clipRect().height / line) - 1) : 1;
    int32_t target = selected;
    int32_t direction = 1;
    switch (code) {
    // Up from row 0 gives -1, which lies outside the list and ends both searches at once. The page
    // keys clamp their target instead.
    case keycode::kUp: target = selected < 0 ? 0 : selected - 1; direction = -1; break;
    case keycode::kDown: target = selected + 1; break;
    case keycode::kPageUp: target = std::max(0, selected - page); direction = -1; break;
    case keycode::kPageDown: target = std::min(count - 1, selected + page); break;
    case keycode::kHome: target = 0; break;
    case keycode::kEnd: target = count - 1; direction = -1; break;
    default: return -1;
    }
    // Past a disabled paragraph (a heading) in the direction of the move, else back.
    for (const int32_t step : {direction, -direction})
        for (int32_t i = target; i >= 0 && i < count; i += step)
            if (!mWrapper->paragraph(i).disabled)
                return i;
    // Reached for an empty list, for one with nothing but disabled rows, and for a step past
    // either end.
    return -1;
}

// Returns whether the key was used up, which is separate from success: a failure also returns true
// and leaves its error in the parameter. Lists with paragraph selection move the selection; others
// scroll.
bool CTextView::handleListKey(uint32_t code, CErrorList*& error)
{
    error = nullptr;
    const bool selectable = mWrapper->isParagraphSelectionOn();
    // With a result target, moving merely selects and Enter delivers the choice. Without one,
    // every move that changes the selection is reported at once.
    const bool reportsOnReturn = !getAttrString("result-target").isEmpty();
    if (code == keycode::kEnter && selectable && reportsOnReturn) {
        // Enter with nothing selected is still used up, but reports nothing.
        if (mWrapper->selectedParagraph() >= 0)
            error = reportClickResult(mWrapper->selectedParagraph());
        return true;
    }
    if (!keycode::movesInList(code))
        return false;
    CViewArea* viewArea = area();
    const bool scrollable = viewArea && viewArea->isScrollable();
    if (!selectable) {
        if (!scrollable)
            return true;
        const double ratio = viewArea->nodeValue(CViewArea::slotRatioY);
        const double offset = getAttrDouble("offset-y");
        CView* bar = getScrollerBarV();
        // The bar's step is a fraction of the visible height, while the offset is one of the whole
        // content, hence the factor: a step of 0.07 at a ratio of 0.25 moves the offset by 0.0175.
        const double step = (bar ? bar->getAttrDouble("scroll-step-size") : 0.1) * ratio;
        double to = offset;
        switch (code) {
        case keycode::kUp: to = offset - step; break;
        case keycode::kDown: to = offset + step; break;
        case keycode::kPageUp: to = offset - ratio; break;
        case keycode::kPageDown: to = offset + ratio; break;
        case keycode::kHome: to = 0.0; break;
        // End aims past the last valid offset, and scrollListTo limits it to the end of the text.
        default: to = 1.0; break;
        }
        error = scrollListTo(to);
        return true;
    }
    const int32_t target = listKeyTarget(code);
    // No row to go to, or a selection the wrapper did not take: the key is used up without a
    // report or a scroll.
    if (target < 0 || !mWrapper->selectParagraph(target))
        return true;
    if (!reportsOnReturn)
        if ((error = reportClickResult(target)))
            return true;
    if (scrollable) {
        // Scrolled only when the row left the visible part: centred then, as a list that
        // opens shows its selection.
        const CTextWrapper::Paragraph& row = mWrapper->paragraph(target);
        // Visible height divided by ratio is the content height, so this is the top in pixels: an
        // offset of 0.25, a view of 300 and a ratio of 0.5 give 150. A row at 440 that is 20 high
        // ends at 460, below 450, and is scrolled to.
        const double top = getAttrDouble("offset-y") * clipRect().height / viewArea->nodeValue(CViewArea::slotRatioY);
        if (row.y < top || row.y + row.height > top + clipRect().height)
            error = scrollParagraphIntoView(target, 0.0);
    }
    return true;
}

// Accepts any number and limits it to the range from 0 to 1 - ratio. If the view cannot scroll,
// the ratio counts as 1 and the offset becomes 0.
CErrorList* CTextView::scrollListTo(double offset)
{
    CViewArea* viewArea = area();
    const double ratio = viewArea && viewArea->isScrollable() ? viewArea->nodeValue(CViewArea::slotRatioY) : 1.0;
    if (CErrorList* error = setAttrChecked(CString("offset-y"), std::max(0.0, std::min(1.0 - ratio, offset)), true))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    if (CErrorList* error = updateScroller())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CTextView::scrollToParagraph(double skipTop)
{
    return scrollParagraphIntoView(mKeepVisibleParagraph, skipTop);
}

// Centres a paragraph in the visible part as far as the ends of the text allow. A negative index,
// or a view that has no height yet, is ignored.
CErrorList* CTextView::scrollParagraphIntoView(int32_t paragraph, double skipTop)
{
    if (paragraph < 0 || totalRect().height < 1.0)
        return nullptr;
    CViewArea* viewArea = area();
    const double ratio = viewArea && viewArea->isScrollable() ? viewArea->nodeValue(CViewArea::slotRatioY) : 1.0;
    double offset = 1.0 - ratio; // past the last paragraph: the end of the text
    if (paragraph < mWrapper->paragraphCount()) {
        const double y = mWrapper->paragraph(paragraph).y;
        // skipTop acts as a switch here, its size is not used: any value but 0 leaves the offset
        // alone for a paragraph at the very top.
        if (skipTop != 0.0 && y <= 1.0)
            return nullptr;
        // Behind the last paragraph the wrapper gives its fallback with y 0; the paragraph's own
        // top then serves as both edges.
        double next = mWrapper->paragraph(paragraph + 1).y;
        if (next < 1.0)
            next = y;
        double width = 0.0;
        double height = 0.0;
        mWrapper->getTextSize(width, height);
        // Guards the division that follows. For a paragraph from 400 to 420 in a view 300 high and
        // a text 1000 high, the offset is (410 - 150) / 1000 = 0.26.
        if (height <= 0.0)
            return nullptr;
        // The paragraph centred in the visible part.
        offset = std::max(0.0, std::min(1.0 - ratio, ((y + next) * 0.5 - clipRect().height * 0.5) / height));
    }
    if (CErrorList* error = setAttrChecked(CString("offset-y"), offset, true))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    if (CErrorList* error = updateScroller())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

} // namespace zek
