#pragma once
// CReadOut ("ui:readout"): a text view that shows one element of a parameter as its
// display text and lets the user change it by typing (the text view's own editing or
// its edit box), by dragging on it and with the wheel.
//
// Children made in init from run-time templates (a missing template fails init with the
// object model's "NoTemplate" message):
//  - "ui-param" from "ui-param-tag" when "bridge" or "shared-attribute" is set (bound to
//    the bridge and "group-selector", or to the shared attribute, whose attribute
//    "shared-attribute-name" it then follows);
//  - "ui-param-controller" from "ui-param-controller-tag" with "needs-ui-param-controller"
//    ("is-vertical-controller", "update-fps");
//  - "ui-param-def" from "ui-param-tag" when "bridge-def" is set: the default text.
//
// Shown text: the element's display text (with the converter's unit after a blank, as
// converters leave it out); when that is empty "default-value"; when that
// is empty too, the default UI param's text of the element. A negative "element" (the
// start, -1) or an inactive value UI param disables the view.
//
// Typed text (notifyTextChanged): the current value's text is put back at once, then
// the new text (empty: "default-value") is submitted in one change unless it equals the
// current text; an accepted change comes back as an update in the converter's format,
// text that does not parse changes nothing. Without a value UI param the view keeps the
// typed text unless it is bound to a shared attribute.
//
// Gestures: press, move and release drive the controller in shift mode unless
// "is-ui-param-controller-drag-disabled"; the wheel always steps. The text view's own
// handler of each mouse event runs afterwards.
//
// Threads: the UI thread.

#include "Core/CString.h"
#include "UI/Parameters/CUIParamUpdateHandler.h"
#include "UI/Text/CTextView.h"

#include <cstdint>

namespace zek {

class CUIParam;
class CUIParamController;

class CReadOut : public CTextView, public CUIParamUpdateHandler
{
public:
    CReadOut();
    ~CReadOut() override;

    [[nodiscard]] CErrorList* init() override;
    [[nodiscard]] CErrorList* initChilds() override;

    // Shows element e (nothing without a value UI param or when e is the element shown):
    // the disabled state and the text follow at once.
    [[nodiscard]] CErrorList* setElement(int32_t element);
    // "element" (registered): setElement with the attribute's integer.
    [[nodiscard]] virtual CErrorList* attrElement(CVariant& value);

    // The user changed the text: submits it to the value UI param.
    [[nodiscard]] CErrorList* notifyTextChanged() override;

    [[nodiscard]] CErrorList* onMouseMove(CVariantMap& arguments) override;
    [[nodiscard]] CErrorList* onMousePress(CVariantMap& arguments) override;
    [[nodiscard]] CErrorList* onMouseRelease(CVariantMap& arguments) override;
    [[nodiscard]] CErrorList* onMouseWheel(CVariantMap& arguments) override;

    // While an edit box open over the whole field ("is-editbox-full") edits its text, the
    // field's own text and highlights give way to it: the box shows the typed text on the
    // field's background alone. Decided in prepareDraw, read by draw.
    bool prepareDraw() override;
    [[nodiscard]] CErrorList* draw(CRenderJob* job) override;

    int32_t element() const { return mElement; }
    CUIParam* valueParam() const { return mValueParam; }
    CUIParam* defaultParam() const { return mDefaultParam; }
    CUIParamController* controller() const { return mController; }
    bool isDragDisabled() const { return mDragDisabled; }

    // The child "ui-param" of a read-out field (this one or an editable one) from its
    // "ui-param-tag", bound by its "bridge" and "group-selector" or "shared-attribute"
    // (and "shared-attribute-name").
    [[nodiscard]] static CErrorList* createValueParam(CObject& field);

    static CObject* create();
    static void registerClass(CClassInfo* classInfo);

protected:
    ZEK_VIEW_TABLE_FORWARDERS(CReadOut)

    void onUIParamRegistered(CUIParam* param) override;
    void onUIParamActive(CUIParam* param) override;
    void onUIParamInactive(CUIParam* param) override;
    [[nodiscard]] CErrorList* onUIParamUpdate(CUIParam* param, int32_t first, int32_t count) override;

private:
    // Disabled while the element is negative or the value UI param is inactive.
    [[nodiscard]] CErrorList* updateDisabledState();
    // The element's display text from the value UI param; empty without one.
    CString currentValueText();
    // currentValueText with the unit of the parameter's converter after a blank.
    CString shownValueText();
    // The default UI param's text of the element; empty without one.
    CString defaultValueText();
    [[nodiscard]] CErrorList* setTitle(const CString& text);
    // The children of init (see the file comment).
    [[nodiscard]] CErrorList* createController();
    [[nodiscard]] CErrorList* createDefaultParam();

    CString mValueText;
    bool mCoveredByEditBox = false; // the last prepareDraw found a full edit box open
    int32_t mElement = -1;
    bool mSharedBinding = false;
    bool mDragDisabled = false;
    CUIParam* mValueParam = nullptr;             // a child
    CUIParam* mDefaultParam = nullptr;           // a child
    CUIParamController* mController = nullptr;   // a child
};

} // namespace zek
