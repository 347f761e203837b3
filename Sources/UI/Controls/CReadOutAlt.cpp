// CReadOutAlt: data, binding, focus and commit, the mouse, the clipboard events, the
// tab group and the on-screen keyboard (see CReadOutAlt.h).

#include "UI/Controls/CReadOutAlt.h"

#include "Core/CClassInfo.h"
#include "Core/CStringCodePoints.h"
#include "Core/CSystem.h"
#include "Core/CVariantMap.h"
#include "UI/Controls/CReadOut.h"
#include "UI/Controls/ControlEnabled.h"
#include "UI/KeyCodes.h"
#include "UI/Layout/CValueGraph.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Parameters/CUIParam.h"
#include "UI/Parameters/CValueList.h"
#include "UI/Text/TextFieldShared.h"
#include "UI/Views/CViewColorTable.h"
#include "UI/Window/CWindowRenderer.h"
#include "UI/Window/CWindowSharedData.h"

namespace zek {

namespace {

void putAltText(CVariantMap& map, const char* name, const CString& text)
{
    map.get(name)->value.setFromString(text);
}

void putAltInt(CVariantMap& map, const char* name, int32_t value)
{
    map.get(name)->value.setInt(value);
}

} // namespace

namespace {

// Null when the value holds no readable text; attrTitle then empties the field.
const CString* altTextOf(CVariant& value)
{
    const CString* text = nullptr;
    return value.readString(text) ? text : nullptr;
}

} // namespace

CReadOutAlt::CReadOutAlt() = default;

CReadOutAlt::~CReadOutAlt()
{
    // Counterpart of mGlobalSettings.init in init.
    mGlobalSettings.release();
}

CObject* CReadOutAlt::create()
{
    return new CReadOutAlt();
}

void CReadOutAlt::registerClass(CClassInfo* info)
{
    CView::registerClass(info);
    info->setAttrHandler("element", &forwardAttr<&CReadOutAlt::attrElement>);
    info->setAttrHandler("font-name", &forwardAttr<&CReadOutAlt::attrFontName>);
    info->setAttrHandler("text-alignment", &forwardAttr<&CReadOutAlt::attrTextAlignment>);
    info->setAttrHandler("text-alignment-v", &forwardAttr<&CReadOutAlt::attrTextAlignmentV>);
    info->setAttrHandler("text-color", &forwardAttr<&CReadOutAlt::attrTextColor>);
    // onUIParamUpdate only sets the "title" attribute; this handler is what carries the text on to
    // setEditText.
    info->setAttrHandler("title", &forwardAttr<&CReadOutAlt::attrTitle>);
    info->setEventHandler("copy", &forwardEvent<&CReadOutAlt::onCopy>);
    // onFocus has the renderer's "tick" delivered under this event name, so the two strings must
    // stay equal.
    info->setEventHandler("cursor-timer", &forwardEvent<&CReadOutAlt::onCursorTimer>);
    info->setEventHandler("paste", &forwardEvent<&CReadOutAlt::onPaste>);
    info->setEventHandlerWithArgs("virtual-keyboard-press", &forwardEventArgs<&CReadOutAlt::onVirtualKeyboardPress>);
}

CString CReadOutAlt::editTextString() const
{
    // mText holds one entry per code point, so cursor and selection indices count code points, not
    // the bytes of the string built here.
    return stringOfCodePoints(mText);
}

// ---- initialisation -------------------------------------------------------------------------

CErrorList* CReadOutAlt::init()
{
    if (CErrorList* error = CView::init())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    // Any element from 0 up then counts as a change when initChilds calls setElement, which fills
    // the text for the first time.
    mElement = -1;
    // It has the key focus only while it is edited.
    setKeyRole(keycode::CKeyRole::TextEdit);
    mGlobalSettings.init(this, CString("ui.global-settings"), CString(), this, CString());
    mCursorLayer = addDrawLayer();
    mSelectionLayer = addDrawLayer();
    mTextLayer = addDrawLayer();
    // Cleared first so that nothing from an earlier init remains. Entries that isCharacter refuses
    // are dropped, and an empty "accept-chars" leaves the set empty.
    mAccepted.clear();
    for (char32_t c : codePointsOf(getAttrString("accept-chars")))
        if (keycode::isCharacter(uint32_t(c)))
            mAccepted.insert(c);
    mSelectAllOnFocus = getAttrBool("is-select-all-on-focus");
    mKeyboardAllowed = getAttrBool("is-virtual-keyboard-allowed");
    mMaxLength = getAttrInt("max-paragraph-length");
    mWordBreaks = codePointsOf(getAttrString("word-break-chars"));
    const CString sharedAttribute = getAttrString("shared-attribute");
    mSharedBinding = !sharedAttribute.isEmpty();
    if (!getAttrString("bridge").isEmpty() || mSharedBinding) {
        // Shares CReadOut's way of creating the child, so both fields read the same binding
        // attributes; onUIParamRegistered then stores it.
        if (CErrorList* error = CReadOut::createValueParam(*this))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    }
    // The last step of init, so a failure above leaves no entry for this field in the group's
    // list.
    if (CErrorList* error = joinTabGroup())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CReadOutAlt::initChilds()
{
    if (CErrorList* error = CView::initChilds())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    if (CErrorList* error = setElement(getAttrInt("element")))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    // A fixed size is its own compact size.
    for (const char* side : {"width", "height"}) {
        // A width of "120" also becomes "compact-width" "120". The word "compact" is not copied,
        // because it asks for the compact size and is no size itself.
        const CString& value = getAttrString(side);
        if (value != "compact")
            if (CErrorList* error = setAttribute(CString("compact-") + side, value, true))
                return ZEK_PASS_ON_OBJECT(error, getFullName());
    }
    // Marks the colours for re-resolution only when the name changes.
    if (CViewColorTable* table = colorTable())
        table->setSlotName(0, getAttrString("text-color"));
    return nullptr;
}

// Looked up by name on each call, so no pointer to the list is kept that could outlive it.
CValueList* CReadOutAlt::findTabGroupList()
{
    return textfield::findTabGroupList(rootView(), mTabGroupListName);
}

CErrorList* CReadOutAlt::joinTabGroup()
{
    // The text views' list and message: both kinds of field share a group.
    mTabGroupListName = textfield::tabGroupListName(getAttrString("tab-group"));
    // An empty list name means the field belongs to no group, which is not an error.
    if (mTabGroupListName.isEmpty())
        return nullptr;
    if (CErrorList* error = textfield::joinTabGroup(rootView(), mTabGroupListName,
                                                    getAttrString("value-list-manual-tag"), getFullName()))
        return ZEK_PASS_ON(error);
    return nullptr;
}

void CReadOutAlt::notifyOwner()
{
    // The entry was made under this view's full name, so the same name and root view are needed to
    // remove it; this is done before the base class handles the notification.
    textfield::leaveTabGroup(rootView(), mTabGroupListName, getFullName());
    CView::notifyOwner();
}

// ---- binding ----------------------------------------------------------------------------------

void CReadOutAlt::onUIParamRegistered(CUIParam* param)
{
    // Takes whichever param registers, without looking at its name as CReadOut does; a later one
    // replaces it.
    mUIParam = param;
}

void CReadOutAlt::onUIParamActive(CUIParam* param)
{
    if (!param || param != mUIParam)
        return;
    // Activity alone decides the disabled state here; unlike in CReadOut, a negative element does
    // not disable the field.
    const bool active = mUIParam->updateActivity();
    CErrorList::printAndRelease(setDisabled(!active));
}

void CReadOutAlt::onUIParamInactive(CUIParam* param)
{
    onUIParamActive(param);
}

// Reads the param and not mText, so during editing it still gives the value in force. Empty
// without a param or with a negative element.
CString CReadOutAlt::elementText()
{
    CString text;
    if (mUIParam && mElement >= 0)
        mUIParam->getValueText(mElement, text, 0, -1, 0);
    return text;
}

CErrorList* CReadOutAlt::onUIParamUpdate(CUIParam*, int32_t, int32_t)
{
    // No unit is added, unlike in CReadOut: the title becomes the text being edited, and
    // commitText compares that text with elementText.
    CString text = elementText();
    if (text.isEmpty())
        text = getAttrString("default-value");
    if (CErrorList* error = setAttribute(CString("title"), text, true))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CReadOutAlt::setElement(int32_t element)
{
    if (!mUIParam || element == mElement)
        return nullptr;
    // Stored before the two calls below, since the text is read for mElement. Without a UI param
    // the element stays at -1.
    mElement = element;
    onUIParamActive(mUIParam);
    return onUIParamUpdate(mUIParam, 0, 0);
}

CErrorList* CReadOutAlt::attrElement(CVariant& value)
{
    int32_t element = 0;
    // As in CReadOut, a value that is not an integer selects element 0.
    if (!value.readInt(element))
        element = 0;
    return setElement(element);
}

CErrorList* CReadOutAlt::attrTitle(CVariant& value)
{
    const CString* text = altTextOf(value);
    return setEditText(text ? codePointsOf(*text) : std::u32string());
}

void CReadOutAlt::commitText()
{
    if (!mUIParam || mElement < 0)
        return;
    const CString old = elementText();
    // An emptied field submits "default-value": with "0" there, deleting all the text sends "0".
    const CString submitted = mText.empty() ? getAttrString("default-value") : editTextString();
    // Text equal to the param's current text opens no change at all, so leaving or pasting the
    // same value sends nothing.
    if (submitted == old)
        return;
    mUIParam->beginChange(false, -1, nullptr, false);
    mUIParam->setValueText(mElement, submitted, 0);
    mUIParam->endChange(false);
}

// ---- focus --------------------------------------------------------------------------------------

bool CReadOutAlt::isKeyboardOffered()
{
    // Settings that cannot be resolved count as no keyboard offered.
    CGlobalSettings* settings = mGlobalSettings.resolve();
    return mKeyboardAllowed && settings && settings->showVirtualKeyboard;
}

CErrorList* CReadOutAlt::onFocus(CVariantMap& arguments)
{
    // The state onBlur compares with to decide whether there is anything to commit, so it is taken
    // before any editing.
    mTextAtFocus = mText;
    mFocused = true;
    const bool isTab = arguments.getBool("is-tab");
    if (mSelectAllOnFocus || isTab) {
        const int32_t length = int32_t(mText.size());
        // Puts the cursor at the end and selects everything: for "ab12" the cursor is 4 and the
        // selection runs from 0 to 4.
        setCursor(length, 0, length, false);
        // Keeps the mouse press that brought the focus from collapsing this selection;
        // onMouseRelease lifts the guard. Focus by tab has no such press, so there the guard would
        // wrongly block the next click.
        if (!isTab)
            mSelectAllGuard = true;
    }
    // The history starts anew with each focus, so it does not reach back into an earlier edit;
    // index -1 goes with the empty list.
    mHistory.entries.clear();
    mHistory.index = -1;
    mHistoryStartPending = true;
    invalidateArea();
    if (CView* root = rootView())
        listenObject(root->makeFullPath(CString(".window-renderer.cursor-timer")), CString("tick"),
                     CString("cursor-timer"));
    if (isKeyboardOffered()) {
        // Only a request: openVirtualKeyboard clears the flag when it runs.
        mKeyboardRequested = true;
        // The keyboard window taking the native focus must not take the key focus.
        if (CWindowRenderer* renderer = getWindowRenderer())
            renderer->setFocusGraceDeadline(getFrameTime() + 0.2);
        // Focus alone does not move or resize the field, so the area notification is forced before
        // it is queued.
        if (CViewArea* viewArea = area()) {
            viewArea->setForceNotify();
            viewArea->graph().queueAreaChanged(viewArea);
        }
    }
    if (CErrorList* error = runCommand(CString("focus"), &arguments))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CReadOutAlt::onBlur()
{
    if (isKeyboardOffered()) {
        CVariantMap none;
        if (CErrorList* error = runEvent(CString("popup-toggle"), none))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    }
    mFocused = false;
    invalidateArea();
    // Path and event must match those given to listenObject in onFocus, or the timer would go on
    // ticking into a field without focus.
    if (CView* root = rootView())
        unlistenObject(root->makeFullPath(CString(".window-renderer.cursor-timer")), CString("tick"));
    if (CErrorList* error = runCommand(CString("blur"), nullptr))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    // Tested before the reset below, which sets the cursor to -1, the value for no cursor.
    if (mCursor >= 0) {
        mCursorShown = true;
        mCursorHold = true;
    }
    // With all three at -1 there is neither cursor nor selection; both rectangles are then
    // recomputed from these values.
    mCursor = mSelectionStart = mSelectionEnd = -1;
    updateCursorRect(false);
    updateSelectionRect();
    // Copied now because commitText below can bring an update that changes mText, while the event
    // reports the text as typed.
    const CString text = editTextString();
    if (CErrorList* error = setAttribute(CString("title"), text, false))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    // Compares only start and end: typing "123" over "12" and then deleting the "3" commits
    // nothing and sends no event.
    if (mText == mTextAtFocus)
        return nullptr;
    mTextAtFocus = mText;
    commitText();
    CVariantMap result;
    putAltText(result, "text", text);
    putAltInt(result, "paragraph-index", 0);
    putAltInt(result, "is-cancelled", 0);
    // Sent whether or not commitText had something to submit, so a field without a UI param still
    // reports its new text.
    if (CErrorList* error = runEventBridged(CString("editbox-text-changed"), result, false))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CReadOutAlt::endEditing()
{
    // Withdraws the grace period onFocus may have granted (at frame time 10.0 it runs to 10.2)
    // before the focus is given up. The text is not committed here; that is the work of onBlur.
    if (CWindowRenderer* renderer = getWindowRenderer())
        renderer->setFocusGraceDeadline(0.0);
    if (CErrorList* error = dropKeyFocus())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CObject* CReadOutAlt::findWindowObject()
{
    return textfield::findWindowObject(*this);
}

CErrorList* CReadOutAlt::moveFocusInTabGroup(bool backward)
{
    CValueList* list = findTabGroupList();
    if (!list)
        return nullptr;
    // The filter passes over this field and those hidden or disabled. If no other field qualifies,
    // nothing is found and the focus stays where it is.
    CView* found = textfield::nextInTabGroup(*this, *list, getFullName(), backward, [this](CView* view) {
        return view != this && view->isAreaEffectivelyVisible() && isEnabledInViewTree(view);
    });
    CObject* window = findWindowObject();
    if (!found || !window)
        return nullptr;
    CVariantMap arguments;
    putAltText(arguments, "key-focus-view", found->getFullName());
    // The flag onFocus reads to select the whole text even without "is-select-all-on-focus".
    putAltInt(arguments, "is-tab", 1);
    if (CErrorList* error = window->runEvent(CString("change-key-focus"), arguments))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

// ---- mouse -----------------------------------------------------------------------------------------

int32_t CReadOutAlt::indexUnderX(double x) const
{
    // Left edge of the text as scrolled; a point to its left gives index 0.
    const double origin = mTextX + mScrollOffset;
    if (x < origin)
        return 0;
    const int32_t length = int32_t(mText.size());
    // A character gives way to the next index at 60 percent of its width. With the origin at 10
    // and two characters of width 10, the limits are 16 and 26: x 15 gives 0, x 17 gives 1, and x
    // 30 gives the length, 2.
    for (int32_t i = 0; i < length; ++i)
        if (origin + positionAt(i) + 0.6 * (positionAt(i + 1) - positionAt(i)) > x)
            return i;
    return length;
}

CErrorList* CReadOutAlt::onMouseEnter()
{
    mHovered = true;
    invalidateArea();
    return CView::onMouseEnter();
}

CErrorList* CReadOutAlt::onMouseExit()
{
    mHovered = false;
    invalidateArea();
    return CView::onMouseExit();
}

CErrorList* CReadOutAlt::onMousePress(CVariantMap& arguments)
{
    if (CErrorList* error = CView::onMousePress(arguments))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    // Returning before mPressed is set also keeps later moves from selecting text in a disabled
    // field.
    if (!isEnabledInViewTree(this))
        return nullptr;
    mPressed = true;
    if (!mSelectAllGuard) {
        const int32_t length = int32_t(mText.size());
        // A double click selects the whole text, not one word.
        if (arguments.getBool("is-double-click")) {
            setCursor(length, 0, length, false);
        } else {
            const int32_t index = indexUnderX(arguments.getDouble("x"));
            // Cursor and both selection ends coincide; the start is the anchor from which
            // onMouseMove extends the selection.
            setCursor(index, index, index, false);
        }
    }
    mCheckpointPending = true;
    return nullptr;
}

CErrorList* CReadOutAlt::onMouseMove(CVariantMap& arguments)
{
    if (CErrorList* error = CView::onMouseMove(arguments))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    if (!mFocused || !mPressed || mSelectAllGuard)
        return nullptr;
    const int32_t index = indexUnderX(arguments.getDouble("x"));
    // The start stays at the pressed index and the end follows the mouse. Dragging left from 3 to
    // 1 passes start 3 and end 1, so the start can be the larger one.
    setCursor(index, mSelectionStart, index, false);
    return nullptr;
}

CErrorList* CReadOutAlt::onMouseRelease(CVariantMap& arguments)
{
    if (CErrorList* error = CView::onMouseRelease(arguments))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    mPressed = false;
    // Lifted once the focusing click is over, so the next press places the cursor normally.
    mSelectAllGuard = false;
    return nullptr;
}

// ---- clipboard events ------------------------------------------------------------------------------

CErrorList* CReadOutAlt::onCopy()
{
    // Copies the whole text, whatever is selected.
    CSystem::setClipboardText(editTextString());
    return nullptr;
}

CErrorList* CReadOutAlt::onPaste()
{
    // Replaces the whole text instead of inserting at the cursor.
    if (CErrorList* error = setEditText(codePointsOf(CSystem::getClipboardText())))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    // The old indices may lie beyond the end of the new text, so cursor and selection are dropped.
    mCursor = mSelectionStart = mSelectionEnd = -1;
    updateCursorRect(false);
    updateSelectionRect();
    // Submitted at once, without waiting for the field to lose the focus.
    commitText();
    return nullptr;
}

// ---- on-screen keyboard -------------------------------------------------------------------------------

CErrorList* CReadOutAlt::openVirtualKeyboard()
{
    // Cleared before anything can return, so a request is tried once even when no window is found.
    mKeyboardRequested = false;
    CObject* window = findWindowObject();
    if (!window)
        return nullptr;
    // One keyboard per window.
    const CString last = window->getAttrString("last-virtual-keyboard");
    // No recorded name, or a name that no longer finds an object, means there is nothing to close.
    // An error while closing stops the new keyboard from opening.
    if (CObject* keyboard = last.isEmpty() ? nullptr : findObject(last))
        if (CErrorList* error = keyboard->runEvent(CString("close-window")))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    return textfield::openVirtualKeyboard(*this, *window);
}

CErrorList* CReadOutAlt::onVirtualKeyboardPress(CVariantMap& arguments)
{
    return textfield::pressVirtualKeyboardKey(*this, arguments);
}

} // namespace zek
