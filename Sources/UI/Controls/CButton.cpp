/*
 * Turns mouse, popup, parameter and item-list events into a button's look, its attributes and the
 * markup command lists it runs. mIsPushed follows the press and mIsActive the on/off value;
 * updateShadow combines both with the style's setting. Changes of the on/off value meet in
 * setActive, whether they come from an attribute, a popup or the activity parameter, and the
 * inputs that can disable the button meet in updateDisabled. List and title changes run
 * updateUndefinedState, while a choice leaves as a "popup-result" event instead of being stored
 * here. init has to run first, as it reads the flags and binds the targets.
 */
#include "UI/Controls/CButton.h"

#include "Core/CClassInfo.h"
#include "Core/CErrorList.h"
#include "Core/CSharedAttribute.h"
#include "Core/CStringArray.h"
#include "Core/CVariantMap.h"
#include "Core/Rounding.h"
#include "UI/Controls/ViewStateEvents.h"
#include "UI/Parameters/CUIParam.h"
#include "UI/Parameters/CValueList.h"
#include "UI/Parameters/FramedHandlers.h"
#include "UI/Presets/CDynList.h"
#include "UI/Presets/DynListBinding.h"
#include "UI/Window/CGlobalSettings.h"

namespace zek {

namespace {

constexpr char kButtonSource[] = "UI/Controls/CButton";

// Callers pass known errors as well as raw results, so a null (success) has to come through as
// null.
CErrorList* framedButton(CErrorList* error, CObject* object, int32_t line)
{
    return framedBy<kButtonSource>(error, object, line);
}

// The variant holds the text "true" or "false", the same two texts that onSharedAttrToggle stores.
CVariant buttonBool(bool value)
{
    CVariant out;
    out.setFromCString(value ? "true" : "false");
    return out;
}

// "center" -> 0, the far keyword -> 1, any other text -> -1; the comparison is exact.
int32_t buttonPictureAlignment(const CString& text, const char* far)
{
    if (text == "center")
        return 0;
    return text == far ? 1 : -1;
}

} // namespace

CButton::CButton() = default;

CButton::~CButton()
{
    // Released in the body, while the CFrame part and the other members of this object still
    // exist.
    mSharedAttribute.release();
    mItemList.release();
    mGlobalSettings.release();
}

CObject* CButton::create()
{
    return new CButton();
}

void CButton::registerClass(CClassInfo* info)
{
    CFrame::registerClass(info);
    using C = CButton;
    // The wrapper has to match the handler's signature: framedEventHandler for events that take
    // arguments, framedPlainEventHandler for those that take none. "is-disabled" is not in this
    // list because attrIsDisabled overrides a slot of the view.
    info->setAttrHandler("image-set-index", &framedAttrHandler<C, kButtonSource, &C::attrImageSetIndex>);
    info->setAttrHandler("is-active", &framedAttrHandler<C, kButtonSource, &C::attrIsActive>);
    info->setAttrHandler("is-item-list-empty", &framedAttrHandler<C, kButtonSource, &C::attrIsItemListEmpty>);
    info->setAttrHandler("is-temp-pushed", &framedAttrHandler<C, kButtonSource, &C::attrIsTempPushed>);
    info->setAttrHandler("selected-item", &framedAttrHandler<C, kButtonSource, &C::attrSelectedItem>);
    info->setAttrHandler("title", &framedAttrHandler<C, kButtonSource, &C::attrTitle>);
    info->setAttrHandler("ui-style-shadow-hidden", &framedAttrHandler<C, kButtonSource, &C::attrUiStyleShadowHidden>);
    info->setEventHandler("item-list-updated", &framedPlainEventHandler<C, kButtonSource, &C::onItemListUpdated>);
    info->setEventHandlerWithArgs("popup-toggle-check-press",
                                  &framedEventHandler<C, kButtonSource, &C::onPopupToggleCheckPress>);
    info->setEventHandler("popup-toggle-check-release",
                          &framedPlainEventHandler<C, kButtonSource, &C::onPopupToggleCheckRelease>);
    info->setEventHandler("shared-attr-toggle", &framedPlainEventHandler<C, kButtonSource, &C::onSharedAttrToggle>);
}

CErrorList* CButton::init()
{
    if (CErrorList* error = CFrame::init())
        return framedButton(error, this, __LINE__);
    mSharedAttribute.init(this, CString(), CString(), this, CString("shared-attribute"));
    mGlobalSettings.init(this, CString("ui.global-settings"), CString(), this, CString());
    mGlobalSettings.setRequired(true);
    // The id is needed before the last step of init: a change of "is-item-list-empty" leads to
    // updateDisabled, which looks the parameter up by it.
    mActivityParamId = registerUIParam(CString(".ui-param-activity"), false);
    mIsMouseWheelDisabled = getAttrBool("is-mouse-wheel-disabled");
    mIsPicture = getAttrBool("is-picture");
    mIsXButtonAllowed = getAttrBool("is-x-button-allowed");
    // Without a picture both alignments keep their default 0, which stands for centred.
    if (mIsPicture) {
        mPicAlignH = buttonPictureAlignment(getAttrString("pic-alignment-h"), "right");
        mPicAlignV = buttonPictureAlignment(getAttrString("pic-alignment-v"), "bottom");
    }
    mIsInverse = getAttrBool("is-inverse");
    mIsCheckbox = getAttrBool("is-checkbox");
    mIsRightClickAllowed = getAttrBool("is-right-click-allowed");
    // Bound before updateUndefinedState, which asks for the list to decide whether it is empty.
    if (CErrorList* error = bindDynamicList(this, mItemList, "item-list", "item-list-updated", false))
        return framedButton(error, this, __LINE__);
    return framedButton(updateUndefinedState(), this, __LINE__);
}

// ---- bindings ---------------------------------------------------------------------------------

CUIParam* CButton::activityParam()
{
    // Stricter than the lookup in updateDisabled, which asks for registration mode alone.
    // setActive therefore writes to the parameter only while the handler is active too.
    if (!isRegistrationMode() || !CUIParamUpdateHandler::isActive())
        return nullptr;
    const RegistrationMap::Node* node = registrations().find(mActivityParamId);
    return node ? node->value.param : nullptr;
}

CDynListObject* CButton::itemList()
{
    return mItemList.resolve();
}

int32_t CButton::itemCount()
{
    CDynListObject* list = itemList();
    if (!list)
        return 0;
    // The titles are fetched anew at each call, so the count follows a list that changes between
    // two calls.
    CStringArray titles;
    list->getListItems(0, titles);
    return titles.count();
}

CString CButton::itemText(int32_t index)
{
    CDynListObject* list = itemList();
    return list ? list->getItemTitle(0, index) : CString();
}

// ---- active, shadow, disabled ---------------------------------------------------------------

CErrorList* CButton::setActive(bool active, bool writeParam)
{
    // Ends the chain when an attribute, a popup event or the parameter repeats the value already
    // in effect.
    if (mIsActive == active)
        return nullptr;
    // Stored before anything else runs: updateShadow reads it, and if the parameter write below
    // comes back as an update, onUIParamIdUpdate finds no difference and stops.
    mIsActive = active;
    if (CErrorList* error = updateShadow(mIsPushed))
        return framedButton(error, this, __LINE__);
    if (CUIParam* param = writeParam ? activityParam() : nullptr) {
        // One undo step on the audio side when the parameter is bound to one.
        param->beginChange(false, -1, nullptr, false);
        CUIParamValue value;
        value[0] = active ? 1.0 : 0.0;
        param->setValue(0, -1, value);
        param->endChange(false);
    }
    // Only the look is inverted. With "is-inverse" set, an inactive button shows the view state
    // "active", while mIsActive and the parameter keep the plain value.
    if (CErrorList* error = switchViewStates(this, "active", mIsActive != mIsInverse))
        return framedButton(error, this, __LINE__);
    // Raised last, so that listeners find the shadow, the parameter and the view state already
    // changed.
    return framedButton(runEventBridged(CString(kStateChanged), false), this, __LINE__);
}

// The pushed look is an argument because it can differ from mIsPushed: onMouseExitTop passes false
// while the press is still going on.
CErrorList* CButton::updateShadow(bool pushedLook)
{
    // An active checkbox keeps its shadow unless it is pushed or the style hides it; any other
    // active button loses it.
    const bool hidden = getAttrBool("ui-style-shadow-hidden") || pushedLook || (mIsActive && !mIsCheckbox);
    return framedButton(setAttribute(CString("is-shadow-hidden"), buttonBool(hidden), true), this, __LINE__);
}

CErrorList* CButton::updateDisabled(bool disabledAttribute)
{
    // One rule for every input: the markup's flag, an activity parameter that is there
    // but inactive, an empty list. The handler's own write comes here too (see
    // applyDisabledRule), so no input undoes another's disabling.
    bool disabled = disabledAttribute;
    // The parameter is asked only when the flag has not already decided. A parameter that is not
    // registered or not resolved leaves the button enabled as far as this step goes.
    if (!disabled && isRegistrationMode()) {
        const RegistrationMap::Node* node = registrations().find(mActivityParamId);
        if (node && node->value.param)
            disabled = !node->value.param->updateActivity();
    }
    if (!disabled)
        disabled = getAttrBool("is-item-list-empty");
    // The call names its class on purpose. The setDisabled of CButtonDisabledRule leads through
    // applyDisabledRule back to this method and would recurse without end.
    return framedButton(CViewBasePlacement::setDisabled(disabled), this, __LINE__);
}

CErrorList* CButton::applyDisabledRule()
{
    // No new flag is at hand here, so it is read back from the attribute; attrIsDisabled passes on
    // the value it was given.
    return updateDisabled(disabledAttribute());
}

CErrorList* CButton::attrIsDisabled(CVariant& value)
{
    bool disabled = false;
    value.readBool(disabled);
    return updateDisabled(disabled);
}

// ---- attribute handlers ---------------------------------------------------------------------

CErrorList* CButton::attrImageSetIndex(CVariant& value)
{
    int32_t index = 0;
    value.readInt(index);
    mImageSetIndex = index;
    // The index chooses the image and, in onViewAreaUpdate, its position. A frame button uses
    // neither.
    if (mIsPicture)
        invalidateArea();
    return nullptr;
}

CErrorList* CButton::attrIsItemListEmpty(CVariant&)
{
    // The argument is ignored because updateDisabled reads "is-item-list-empty" itself. The
    // attribute must therefore hold its new value before this handler runs.
    return updateDisabled(getAttrBool("is-disabled"));
}

CErrorList* CButton::attrIsActive(CVariant& value)
{
    bool active = false;
    value.readBool(active);
    // A change through the attribute is written to the parameter, unlike one that arrives in
    // onUIParamIdUpdate.
    return setActive(active, true);
}

CErrorList* CButton::attrIsTempPushed(CVariant& value)
{
    bool tempPushed = false;
    value.readBool(tempPushed);
    if (tempPushed == mIsTempPushed)
        return nullptr;
    mIsTempPushed = tempPushed;
    return framedButton(switchViewStates(this, "temp-pushed", tempPushed), this, __LINE__);
}

CErrorList* CButton::attrSelectedItem(CVariant&)
{
    return updateUndefinedState();
}

CErrorList* CButton::attrTitle(CVariant&)
{
    // updateUndefinedState reads "title" from the attributes, so the new title has to be stored
    // before this handler runs.
    return updateUndefinedState();
}

CErrorList* CButton::attrUiStyleShadowHidden(CVariant&)
{
    return updateShadow(mIsPushed);
}

// ---- events -----------------------------------------------------------------------------------

CErrorList* CButton::onSharedAttrToggle()
{
    CSharedAttribute* shared = mSharedAttribute.resolve();
    if (!shared)
        return nullptr;
    bool current = false;
    // The shared object names the attribute to toggle in its own "attribute" attribute.
    CVariantMap::Node* value = shared->attributes().find(shared->getAttrString("attribute"));
    // A missing, unreadable or false value counts as false. The first toggle of an unset attribute
    // thus stores "true" and the next one "false".
    const bool isTrue = value && value->value.readBool(current) && current;
    return framedButton(shared->storeValue(CString(isTrue ? "false" : "true")), this, __LINE__);
}

CErrorList* CButton::onUIParamIdUpdate(const CUIParamUpdateRecord& record)
{
    // Updates of other registered parameters, and records without a parameter, are left alone.
    if (record.id != mActivityParamId || !record.param)
        return nullptr;
    // Rounded before the test: 0.4 becomes 0 and is inactive, 0.5 becomes 1 and is active.
    const bool active = roundToInt32(record.param->getValue(0, -1)[0]) != 0;
    if (active == mIsActive)
        return nullptr;
    // Set with false as the last argument and followed by a direct setActive, because attrIsActive
    // would pass writeParam as true and send the value back to its source.
    if (CErrorList* error = setAttribute(CString("is-active"), buttonBool(active), false))
        return framedButton(error, this, __LINE__);
    // Not written back: the change came from the parameter.
    return setActive(active, false);
}

CErrorList* CButton::onPushedChanged(bool)
{
    return nullptr;
}

CErrorList* CButton::onPopupToggle(CVariantMap& arguments)
{
    // The base handles the toggle first, so the test below sees the popup's new state. Closing is
    // dealt with in onPopupClosed.
    if (CErrorList* error = CFrame::onPopupToggle(arguments))
        return framedButton(error, this, __LINE__);
    if (!isPopupOpen())
        return nullptr;
    if (CErrorList* error = setAttribute(CString("is-active"), buttonBool(true), true))
        return framedButton(error, this, __LINE__);
    // Opening the popup ends the press. press() tests this flag after its command list and then
    // leaves out the pushed look.
    mIsPushed = false;
    if (CErrorList* error = switchViewStates(this, "pushed", false))
        return framedButton(error, this, __LINE__);
    if (CErrorList* error = onPushedChanged(false))
        return framedButton(error, this, __LINE__);
    return updateShadow(false);
}

CErrorList* CButton::onPopupClosed()
{
    if (CErrorList* error = CFrame::onPopupClosed())
        return framedButton(error, this, __LINE__);
    // The counterpart of onPopupToggle: "is-active" follows the popup, whatever it was before the
    // popup opened.
    return framedButton(setAttribute(CString("is-active"), buttonBool(false), true), this, __LINE__);
}

// ---- mouse ------------------------------------------------------------------------------------

CErrorList* CButton::press(const char* commandList, CVariantMap* arguments)
{
    // Set before the commands run, so that a popup opened by one of them can clear it again.
    // Setting it afterwards would undo that and leave the button looking pressed.
    mIsPushed = true;
    if (CErrorList* error = runCommandList(commandList, arguments))
        return framedButton(error, this, __LINE__);
    // A command opened the button's popup, which ended the press.
    if (!mIsPushed)
        return nullptr;
    if (CErrorList* error = switchViewStates(this, "pushed", true))
        return framedButton(error, this, __LINE__);
    if (CErrorList* error = onPushedChanged(true))
        return framedButton(error, this, __LINE__);
    return updateShadow(true);
}

CErrorList* CButton::letGo(const char* commandList, CVariantMap* arguments)
{
    // Cleared before the commands run. A release command that changes "is-active" reaches
    // updateShadow(mIsPushed) through setActive and must find the press over.
    mIsPushed = false;
    if (CErrorList* error = runCommandList(commandList, arguments))
        return framedButton(error, this, __LINE__);
    if (CErrorList* error = switchViewStates(this, "pushed", false))
        return framedButton(error, this, __LINE__);
    if (CErrorList* error = onPushedChanged(false))
        return framedButton(error, this, __LINE__);
    return updateShadow(false);
}

CErrorList* CButton::onMousePress(CVariantMap&)
{
    return press("mouse-press", nullptr);
}

CErrorList* CButton::onMousePressR(CVariantMap&)
{
    // The release and cancel handlers test the same flag, so a right press that was ignored here
    // is not followed by a release command.
    return mIsRightClickAllowed ? press("mouse-press-r", nullptr) : nullptr;
}

CErrorList* CButton::onMouseRelease(CVariantMap&)
{
    return letGo("mouse-release", nullptr);
}

CErrorList* CButton::onMouseReleaseR(CVariantMap&)
{
    return mIsRightClickAllowed ? letGo("mouse-release-r", nullptr) : nullptr;
}

CErrorList* CButton::onMouseCancel()
{
    // Leaves the same state behind as a release but runs "mouse-cancel", so commands bound to
    // "mouse-release" stay out of an aborted click.
    return letGo("mouse-cancel", nullptr);
}

CErrorList* CButton::onMouseCancelR()
{
    return mIsRightClickAllowed ? letGo("mouse-cancel-r", nullptr) : nullptr;
}

CErrorList* CButton::onMouseEnterTop()
{
    if (isDisabledInChain())
        return nullptr;
    // Leaving the button does not clear mIsPushed, so a pointer that returns during the press gets
    // the pushed look back here.
    if (mIsPushed) {
        if (CErrorList* error = switchViewStates(this, "hover pushed", true))
            return framedButton(error, this, __LINE__);
        if (CErrorList* error = onPushedChanged(true))
            return framedButton(error, this, __LINE__);
        // Returned as it is, because updateShadow has already framed the error.
        if (CErrorList* error = updateShadow(true))
            return error;
    } else if (CErrorList* error = switchViewStates(this, "hover", true)) {
        return framedButton(error, this, __LINE__);
    }
    return framedButton(runCommandList("mouse-enter", nullptr), this, __LINE__);
}

CErrorList* CButton::onMouseExitTop()
{
    if (isDisabledInChain())
        return nullptr;
    // Only the look is dropped. mIsPushed stays true, so the press can go on until letGo or an
    // opening popup ends it.
    if (mIsPushed) {
        if (CErrorList* error = switchViewStates(this, "hover pushed", false))
            return framedButton(error, this, __LINE__);
        if (CErrorList* error = onPushedChanged(false))
            return framedButton(error, this, __LINE__);
        if (CErrorList* error = updateShadow(false))
            return error;
    } else if (CErrorList* error = switchViewStates(this, "hover", false)) {
        return framedButton(error, this, __LINE__);
    }
    return framedButton(runCommandList("mouse-exit", nullptr), this, __LINE__);
}

CErrorList* CButton::onMouseWheel(CVariantMap& arguments)
{
    if (mIsMouseWheelDisabled)
        return nullptr;
    // A missing "ui.global-settings" has been reported by its target: no wheel on lists.
    CGlobalSettings* settings = mGlobalSettings.resolve();
    if (!settings || !settings->isMouseWheelOnLists)
        return nullptr;
    double delta = 0.0;
    CVariant* given = arguments.findValue("delta");
    // Only a readable negative delta counts as down. A missing, unreadable or zero delta is
    // treated as up.
    const bool down = given && given->readDouble(delta) && delta < 0.0;
    CVariantMap xbutton;
    // The wheel is turned into an extra mouse button: a delta of -1 becomes button 1 and steps to
    // the next item, a delta of 1 becomes button 2 and steps back.
    xbutton.get("xbutton")->value.setInt(down ? 1 : 2);
    // Going through this handler means that the wheel also runs the "mouse-xbutton-release"
    // commands and steps only when "is-x-button-allowed" is set.
    return onMouseXbuttonRelease(xbutton);
}

CErrorList* CButton::onMouseXbuttonRelease(CVariantMap& arguments)
{
    // The wheel's flag covers the real extra buttons as well, including their command list.
    if (mIsMouseWheelDisabled)
        return nullptr;
    // Runs before the test of mIsXButtonAllowed, so the markup gets the event even where stepping
    // is switched off.
    if (CErrorList* error = runCommandList("mouse-xbutton-release", &arguments))
        return framedButton(error, this, __LINE__);
    if (!mIsXButtonAllowed)
        return nullptr;
    switch (arguments.getInt("xbutton", 0)) {
    case 1:
        return stepSelectedItem(1, true);
    case 2:
        return stepSelectedItem(-1, true);
    default:
        return nullptr;
    }
}

CErrorList* CButton::runCommandList(const char* eventName, CVariantMap* arguments)
{
    return runCommand(CString(eventName), arguments);
}

bool CButton::isPopupOpen()
{
    const CString* window = localPopupWindow();
    return CView::isPopupOpen() && window && findObject(*window);
}

// ---- the item list ----------------------------------------------------------------------------

CErrorList* CButton::updateUndefinedState()
{
    bool empty = false;
    // Without a list, empty stays false; otherwise a plain button would be disabled by the rule in
    // updateDisabled.
    if (itemList()) {
        const int32_t count = itemCount();
        // A single entry holding the empty-value text counts as an empty list; with two or more
        // entries the texts are not looked at.
        empty = count == 0 || (count == 1 && itemText(0) == CValueList::kEmptyValue);
    }
    const CString& title = getAttrString("title");
    // The title affects only "is-value-undefined". With the title "?" and three items the value is
    // undefined, but the list is not empty and the button is not disabled by it.
    const bool undefined = title == CValueList::kEmptyValue || title == "?";
    if (CErrorList* error = setAttribute(CString("is-value-undefined"), buttonBool(undefined || empty), true))
        return framedButton(error, this, __LINE__);
    return framedButton(setAttribute(CString("is-item-list-empty"), buttonBool(empty), true), this, __LINE__);
}

CErrorList* CButton::onItemListUpdated()
{
    return updateUndefinedState();
}

CErrorList* CButton::onPopupToggleCheckPress(CVariantMap& arguments)
{
    // Lists of up to two items are left to onPopupToggleCheckRelease. Its test for more than 2 is
    // the other half of this one, so the two limits have to change together. A button without a
    // list goes on and opens its popup.
    if (itemList() && itemCount() < 3)
        return nullptr;
    // The event is a toggle, so raising it on an open popup could close it.
    if (isPopupOpen())
        return nullptr;
    return framedButton(runEvent(CString(kPopupToggle), arguments), this, __LINE__);
}

CErrorList* CButton::onPopupToggleCheckRelease()
{
    if (!itemList())
        return nullptr;
    const int32_t count = itemCount();
    if (count > 2)
        return nullptr;
    // Next index with wrap: with two items, 0 gives 1, and 1 gives 0 because 2 is not below the
    // count.
    const int32_t next = getAttrInt("selected-item") + 1 < count ? getAttrInt("selected-item") + 1 : 0;
    if (!CValueList::isItemAvailable(itemText(next)))
        return nullptr;
    CVariantMap arguments;
    arguments.get("index")->value.setInt(next);
    return framedButton(runEvent(CString(kPopupResult), arguments), this, __LINE__);
}

CErrorList* CButton::stepSelectedItem(int32_t step, bool combine)
{
    CDynListObject* list = itemList();
    if (!list)
        return nullptr;
    const int32_t start = getAttrInt("selected-item");
    int32_t i = start;
    // One try per item, so the search ends after a full round even when no item qualifies. An
    // empty list gives no tries and leaves found false.
    int32_t tries = itemCount();
    bool found = false;
    CString text;
    while (tries > 0) {
        i += step;
        // Both ends wrap: with four items, stepping back from 0 gives -1 and then 3, and stepping
        // on from 3 gives 4 and then 0.
        if (i < 0)
            i = itemCount() - 1;
        if (i >= itemCount())
            i = 0;
        text = itemText(i);
        // Checked items are passed over as well as unavailable ones.
        if (!list->isItemChecked(0, i) && CValueList::isItemAvailable(text)) {
            found = true;
            break;
        }
        --tries;
    }
    // A full round ends on the start item, which can itself pass the test above. Comparing with
    // start keeps that from being reported as a new choice.
    if (!found || i == start)
        return nullptr;
    CVariantMap arguments;
    arguments.get("combine-changes")->value.setInt(combine ? 1 : 0);
    arguments.get("index")->value.setInt(i);
    arguments.get("text")->value.setFromString(text);
    return framedButton(runEvent(CString(kPopupResult), arguments), this, __LINE__);
}

// ---- picture buttons ----------------------------------------------------------------------------

CErrorList* CButton::onViewAreaUpdate(const CViewAreaRect& total, const CViewAreaRect& clip)
{
    if (CErrorList* error = CFrame::onViewAreaUpdate(total, clip))
        return framedButton(error, this, __LINE__);
    // The position is worked out here, after the base has taken the new area, and kept in
    // mPicturePosition; draw does no layout of its own.
    if (mIsPicture)
        getAlignedImageCoords(mImageSetIndex, true, mPicAlignH, mPicAlignV, 1, mPicturePosition);
    return nullptr;
}

bool CButton::prepareDraw()
{
    if (!mIsPicture)
        return CFrame::prepareDraw();
    // Prepares the image for the current index in mPictureImage, which draw then hands to
    // drawImageLayer.
    drawImageSetRange(mPictureImage, mImageSetIndex, true, false, nullptr, 1.0);
    return true;
}

CErrorList* CButton::draw(CRenderJob* job)
{
    if (!mIsPicture)
        return CFrame::draw(job);
    drawImageLayer(job, mPictureImage, mPicturePosition, 1, false, false);
    return nullptr;
}

CErrorList* CButton::updateCompactSize()
{
    if (!mIsPicture)
        return CFrame::updateCompactSize();
    double width = 0.0;
    double height = 0.0;
    // A picture button takes its compact size from the image of the current index instead of from
    // the frame's rules.
    getImageSetRange(mImageSetIndex, true, width, height, false);
    if (CErrorList* error = setAttrChecked(CString("compact-width"), width, true))
        return framedButton(error, this, __LINE__);
    // Set after the width, so an error there leaves the height as it was.
    return framedButton(setAttrChecked(CString("compact-height"), height, true), this, __LINE__);
}

} // namespace zek
