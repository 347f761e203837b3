#pragma once
// CButton ("ui:button-base"): the clickable control, a CFrame that draws its background
// as a frame, or as a picture button one image-set frame instead. What a click does is
// the markup's: the button keeps the input state as view states ("pushed", "hover",
// "hover pushed", "active", "temp-pushed") and attributes, and runs the command lists
// bound to the mouse events ("mouse-press", "mouse-release", "mouse-cancel", their "-r"
// variants, "mouse-enter", "mouse-exit", "mouse-xbutton-release").
//
// Bindings:
//  - ".ui-param-activity" (optional "ui:ui-param" child): "is-active" is written to it as
//    the plain value 1.0 or 0.0, one undo step per change; a value update from it sets
//    "is-active" without writing back (v rounded half away from zero, active when v != 0);
//  - "shared-attribute": toggled between "true" and "false" by "shared-attr-toggle";
//  - "item-list" (a dynamic list, or a value list wrapped in one): the button becomes a
//    selector that cycles a list of one or two items on "popup-toggle-check-release",
//    opens its popup for longer lists on "popup-toggle-check-press", and steps with the
//    wheel and the extra mouse buttons. Every choice leaves as "popup-result" raised on
//    the button itself ("index"; from stepping also "combine-changes" and "text"). The
//    item in effect comes in through "selected-item" and "title", which the button only
//    reads; it writes "is-item-list-empty" and "is-value-undefined".
//
// Disabled: one rule, applied whenever any of its inputs changes (the "is-disabled"
// attribute, the activity parameter's activity, the list): disabled when "is-disabled"
// is set, or the activity parameter is present and inactive, or the list is empty.
//
// Press: "pushed" is shown while the pointer is over a pressed button; leaving it clears
// "hover pushed" and reports onPushedChanged(false) while the press goes on, coming back
// restores both. A press whose command list opened the button's popup sets no "pushed".
// Shadow: "is-shadow-hidden" = "ui-style-shadow-hidden", or pushed, or active unless a
// checkbox.
//
// runCommandList runs the view's markup commands of the event (CViewBaseState::
// runCommand); isPopupOpen reads the view's popup record. View states go
// through the view's "set-state" and "unset-state" events (UI/Controls/ViewStateEvents.h).
//
// Errors come back framed with UI/Controls/CButton and the button's full name.
// Threads: the UI thread; draw of a picture button on render threads, reading only what
// prepareDraw and onViewAreaUpdate prepared.

#include "Core/CSharedAttribute.h"
#include "Core/CTarget.h"
#include "UI/Controls/CFrame.h"
#include "UI/Parameters/CUIParamUpdateHandler.h"
#include "UI/Parameters/CUIParamViewOwner.h"
#include "UI/Presets/CDynList.h"
#include "UI/Window/CGlobalSettings.h"

#include <cstdint>

namespace zek {

class CUIParam;

// The update handler writes a view owner's disabled state at each activity check; the
// button answers with its own rule instead of the handler's. A separate base keeps the
// handler's setDisabled apart from the view's.
class CButtonDisabledRule : public CUIParamViewOwner
{
public:
    bool isDisabledByMarkup() final { return disabledAttribute(); }
    [[nodiscard]] CErrorList* setDisabled(bool) final { return applyDisabledRule(); }

protected:
    virtual bool disabledAttribute() = 0;
    [[nodiscard]] virtual CErrorList* applyDisabledRule() = 0;
};

class CButton : public CFrame, public CUIParamUpdateHandler, public CButtonDisabledRule
{
public:
    static constexpr const char* kStateChanged = "state-changed";
    static constexpr const char* kPopupResult = "popup-result";
    static constexpr const char* kPopupToggle = "popup-toggle";

    CButton();
    ~CButton() override;

    static CObject* create();
    static void registerClass(CClassInfo* classInfo);

    // CFrame::init, the shared attribute, "ui.global-settings" (required), the activity
    // parameter, the flags, the item list, the undefined state.
    [[nodiscard]] CErrorList* init() override;

    // ---- view slots --------------------------------------------------------------------
    [[nodiscard]] CErrorList* attrIsDisabled(CVariant& value) override;
    [[nodiscard]] CErrorList* onMouseCancel() override;
    [[nodiscard]] CErrorList* onMouseCancelR() override;
    [[nodiscard]] CErrorList* onMouseEnterTop() override;
    [[nodiscard]] CErrorList* onMouseExitTop() override;
    [[nodiscard]] CErrorList* onMousePress(CVariantMap& arguments) override;
    [[nodiscard]] CErrorList* onMousePressR(CVariantMap& arguments) override;
    [[nodiscard]] CErrorList* onMouseRelease(CVariantMap& arguments) override;
    [[nodiscard]] CErrorList* onMouseReleaseR(CVariantMap& arguments) override;
    [[nodiscard]] CErrorList* onMouseWheel(CVariantMap& arguments) override;
    [[nodiscard]] CErrorList* onMouseXbuttonRelease(CVariantMap& arguments) override;
    [[nodiscard]] CErrorList* onPopupClosed() override;
    [[nodiscard]] CErrorList* onPopupToggle(CVariantMap& arguments) override;
    [[nodiscard]] CErrorList* onViewAreaUpdate(const CViewAreaRect& total, const CViewAreaRect& clip) override;
    [[nodiscard]] CErrorList* draw(CRenderJob* job) override;
    bool prepareDraw() override;
    CErrorList* updateCompactSize() override;

    // ---- own slots -----------------------------------------------------------------------
    [[nodiscard]] virtual CErrorList* attrImageSetIndex(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrIsItemListEmpty(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrIsActive(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrIsTempPushed(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrSelectedItem(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrTitle(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrUiStyleShadowHidden(CVariant& value);
    [[nodiscard]] virtual CErrorList* onItemListUpdated();
    [[nodiscard]] virtual CErrorList* onPopupToggleCheckPress(CVariantMap& arguments);
    [[nodiscard]] virtual CErrorList* onPopupToggleCheckRelease();
    [[nodiscard]] virtual CErrorList* onSharedAttrToggle();
    // A value update of a registered UI parameter (the activity parameter here).
    [[nodiscard]] CErrorList* onUIParamIdUpdate(const CUIParamUpdateRecord& record) override;
    // Moves the selection by step to the next available item, wrapping; raises
    // "popup-result" when it found one other than the current.
    [[nodiscard]] virtual CErrorList* stepSelectedItem(int32_t step, bool combine);
    // The pushed look taken (true) or left (false); nothing here.
    [[nodiscard]] virtual CErrorList* onPushedChanged(bool pushedLook);

    // ---- operations ----------------------------------------------------------------------
    // The one place "is-active" changes: shadow, the activity parameter (when writeParam),
    // the view state "active", "state-changed". Nothing when unchanged.
    [[nodiscard]] CErrorList* setActive(bool active, bool writeParam);
    [[nodiscard]] CErrorList* updateShadow(bool pushedLook);
    // Applies the disabled rule (see the file comment) with the "is-disabled" value given.
    [[nodiscard]] CErrorList* updateDisabled(bool disabledAttribute);
    // "is-value-undefined" and "is-item-list-empty" from the list and the title.
    [[nodiscard]] CErrorList* updateUndefinedState();

    // ---- state ---------------------------------------------------------------------------
    bool isActive() const { return mIsActive; }
    bool isPushed() const { return mIsPushed; }
    bool isPicture() const { return mIsPicture; }
    bool isCheckbox() const { return mIsCheckbox; }
    bool isInverse() const { return mIsInverse; }
    int32_t picAlignH() const { return mPicAlignH; }
    int32_t picAlignV() const { return mPicAlignV; }
    int32_t imageSetIndex() const { return mImageSetIndex; }
    CLinearBitmap::CPoint picturePosition() const { return mPicturePosition; }
    // The activity parameter while the handler is in registration mode and active.
    CUIParam* activityParam();
    // The item list, resolved (null when there is none).
    CDynListObject* itemList();
    // The number of items of list 0 of the item list (0 without one).
    int32_t itemCount();

protected:
    // Runs the markup commands bound to an event name (arguments may be null).
    [[nodiscard]] virtual CErrorList* runCommandList(const char* eventName, CVariantMap* arguments);
    // The view has its popup open (a local popup recorded whose window still exists).
    virtual bool isPopupOpen();

    bool disabledAttribute() override { return getAttrBool("is-disabled"); }
    [[nodiscard]] CErrorList* applyDisabledRule() override;

    ZEK_VIEW_TABLE_FORWARDERS(CButton)

private:
    // A press (left or right): isPushed, the command list, the pushed look.
    [[nodiscard]] CErrorList* press(const char* commandList, CVariantMap* arguments);
    // A release or cancel: isPushed cleared, the command list, the released look.
    [[nodiscard]] CErrorList* letGo(const char* commandList, CVariantMap* arguments);
    // The item's text, empty outside the list.
    CString itemText(int32_t index);

    CTarget<CGlobalSettings*> mGlobalSettings;
    CPreparedImage mPictureImage;
    int32_t mPicAlignH = 0;
    int32_t mPicAlignV = 0;
    int32_t mImageSetIndex = 0;
    bool mIsActive = false;
    bool mIsInverse = false;
    bool mIsCheckbox = false;
    bool mIsMouseWheelDisabled = false;
    bool mIsPicture = false;
    bool mIsPushed = false;
    bool mIsRightClickAllowed = false;
    bool mIsTempPushed = false;
    bool mIsXButtonAllowed = false;
    CTarget<CDynListObject*> mItemList;
    CLinearBitmap::CPoint mPicturePosition = {};
    CTarget<CSharedAttribute*> mSharedAttribute;
    int32_t mActivityParamId = -1;
};

} // namespace zek
