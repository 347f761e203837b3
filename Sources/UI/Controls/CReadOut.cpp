// CReadOut (see CReadOut.h).

#include "UI/Controls/CReadOut.h"

#include "Core/CClassInfo.h"
#include "Core/CVariantMap.h"
#include "Audio/CAudioParamInfo.h"
#include "Audio/Converters/CAudioParamConverter.h"
#include "UI/Controls/CUIParamController.h"
#include "UI/Parameters/CParamBridge.h"
#include "UI/Parameters/CUIParam.h"

namespace zek {

namespace {

// Callers start from an empty map, so get must yield an entry for a new name: its result is
// dereferenced without a check.
void putReadOutArg(CVariantMap& map, const char* name, const CString& text)
{
    map.get(name)->value.setFromString(text);
}

} // namespace

CReadOut::CReadOut() = default;

// The UI params and the controller are children of this view and are not deleted here.
CReadOut::~CReadOut() = default;

CObject* CReadOut::create()
{
    return new CReadOut();
}

void CReadOut::registerClass(CClassInfo* info)
{
    CTextView::registerClass(info);
    info->setAttrHandler("element", &forwardAttr<&CReadOut::attrElement>);
}

// ---- initialisation -------------------------------------------------------------------------

CErrorList* CReadOut::init()
{
    if (CErrorList* error = CTextView::init())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    // Start from -1 so that setElement in initChilds sees element 0 as a change and fills in the
    // text; starting at 0 it would return early.
    mElement = -1;
    mDragDisabled = getAttrBool("is-ui-param-controller-drag-disabled");
    // Kept for notifyTextChanged, which uses it to decide whether an unbound field may keep typed
    // text.
    mSharedBinding = !getAttrString("shared-attribute").isEmpty();
    if (!getAttrString("bridge").isEmpty() || mSharedBinding) {
        if (CErrorList* error = createValueParam(*this))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
        // Comes after createValueParam because the controller is given the full name of
        // mValueParam, which onUIParamRegistered has to have set by then.
        if (getAttrBool("needs-ui-param-controller"))
            if (CErrorList* error = createController())
                return ZEK_PASS_ON_OBJECT(error, getFullName());
    }
    if (!getAttrString("bridge-def").isEmpty())
        if (CErrorList* error = createDefaultParam())
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

// Static and working on a plain CObject, so CReadOutAlt can create its value UI param the same
// way. The created pointer is dropped here; a field gets hold of its param through
// onUIParamRegistered.
CErrorList* CReadOut::createValueParam(CObject& field)
{
    const CString sharedAttribute = field.getAttrString("shared-attribute");
    CVariantMap attributes;
    putReadOutArg(attributes, "bridge", field.getAttrString("bridge"));
    putReadOutArg(attributes, "group-selector", field.getAttrString("group-selector"));
    putReadOutArg(attributes, "shared-attribute", sharedAttribute);
    const CString& attributeName = field.getAttrString("shared-attribute-name");
    if (!attributeName.isEmpty())
        putReadOutArg(attributes, "shared-attribute-value", CString("{*/") + sharedAttribute + " " + attributeName + "}");
    CUIParam* made = nullptr;
    CErrorList* error =
        field.createChild(made, field.getAttrString("ui-param-tag"), CString("ui-param"), true, &attributes, nullptr);
    return error ? ZEK_PASS_ON(error) : nullptr;
}

CErrorList* CReadOut::createController()
{
    // Without a registered value UI param there is nothing to control; that is not an error, and
    // mController stays null.
    if (!mValueParam)
        return nullptr;
    CVariantMap attributes;
    attributes.get("is-vertical")->value.setInt(getAttrBool("is-vertical-controller") ? 1 : 0);
    putReadOutArg(attributes, "ui-param", mValueParam->getFullName());
    attributes.get("update-fps")->value.setDouble(getAttrDouble("update-fps"));
    CObject* made = nullptr;
    if (CErrorList* error = createChild(made, getAttrString("ui-param-controller-tag"), CString("ui-param-controller"),
                                        true, &attributes, nullptr))
        return ZEK_PASS_ON(error);
    // A child of another class leaves mController null, and the mouse handlers then skip the
    // controller.
    mController = dynamic_cast<CUIParamController*>(made);
    return nullptr;
}

// Uses the same template tag as the value UI param but the name "ui-param-def", by which
// onUIParamRegistered tells the two apart. No shared attribute is passed, so the default text
// comes from "bridge-def" alone.
CErrorList* CReadOut::createDefaultParam()
{
    CVariantMap attributes;
    putReadOutArg(attributes, "bridge", getAttrString("bridge-def"));
    putReadOutArg(attributes, "group-selector", getAttrString("group-selector"));
    CUIParam* made = nullptr;
    CErrorList* error =
        createChild(made, getAttrString("ui-param-tag"), CString("ui-param-def"), true, &attributes, nullptr);
    return error ? ZEK_PASS_ON(error) : nullptr;
}

CErrorList* CReadOut::initChilds()
{
    if (CErrorList* error = CTextView::initChilds())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    // With a value UI param and an element of 0 or more, this first call sets both the disabled
    // state and the shown text.
    if (CErrorList* error = setElement(getAttrInt("element")))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    // A plain text field: an empty one shows "default-value".
    if (!mValueParam && getAttrString("title").isEmpty() && !getAttrString("default-value").isEmpty())
        return setTitle(getAttrString("default-value"));
    return nullptr;
}

// ---- the UI parameters --------------------------------------------------------------------

void CReadOut::onUIParamRegistered(CUIParam* param)
{
    if (!param)
        return;
    // The child's name decides its role, so these names must match those passed to createChild.
    // Other names are ignored.
    const CString& name = param->getName();
    if (name == "ui-param")
        mValueParam = param;
    else if (name == "ui-param-def")
        mDefaultParam = param;
}

void CReadOut::onUIParamActive(CUIParam* param)
{
    // Activity of the default UI param does not matter here. The callback returns nothing, so an
    // error is printed and released on the spot.
    if (param && param == mValueParam)
        CErrorList::printAndRelease(updateDisabledState());
}

void CReadOut::onUIParamInactive(CUIParam* param)
{
    // One handler serves both directions because updateDisabledState asks the param for its
    // present activity instead of relying on which callback ran.
    onUIParamActive(param);
}

CErrorList* CReadOut::updateDisabledState()
{
    const bool active = mValueParam && mValueParam->updateActivity();
    // Without a value UI param only the element counts: element 2 with no param is enabled,
    // element 2 with an inactive param is disabled, and element -1 is disabled either way.
    const bool disabled = mElement < 0 || (mValueParam && !active);
    if (CErrorList* error = setDisabled(disabled))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CString CReadOut::currentValueText()
{
    CString text;
    if (mValueParam && mElement >= 0)
        mValueParam->getValueText(mElement, text, 0, -1, 0);
    return text;
}

CString CReadOut::shownValueText()
{
    // Text "3.5" with label "dB" becomes "3.5 dB". Empty text gets no unit, so the emptiness tests
    // in onUIParamUpdate still reach the fallbacks. A missing bridge, info or converter leaves the
    // plain text.
    CString text = currentValueText();
    // Converters leave their unit out of the text; it is shown beside the value.
    const CParamBridge* bridge = mValueParam ? mValueParam->bridge() : nullptr;
    const CAudioParamInfo* info = bridge ? bridge->info() : nullptr;
    const CAudioParamConverter* converter = info ? info->converter(0) : nullptr;
    if (!text.isEmpty() && converter && !converter->label().isEmpty())
        text = text + " " + converter->label();
    return text;
}

CString CReadOut::defaultValueText()
{
    CString text;
    if (mDefaultParam && mElement >= 0)
        mDefaultParam->getValueText(mElement, text, 0, -1, 0);
    return text;
}

CErrorList* CReadOut::setTitle(const CString& text)
{
    if (CErrorList* error = setAttribute(CString("title"), text, true))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

// Ignores which elements changed and rebuilds the text of mElement, which is why setElement can
// call it with the range 0, 0.
CErrorList* CReadOut::onUIParamUpdate(CUIParam*, int32_t, int32_t)
{
    mValueText = shownValueText();
    if (mValueText.isEmpty())
        mValueText = getAttrString("default-value");
    if (mValueText.isEmpty())
        mValueText = defaultValueText();
    return setTitle(mValueText);
}

CErrorList* CReadOut::setElement(int32_t element)
{
    if (!mValueParam || element == mElement)
        return nullptr;
    // Stored first, because both the disabled state and the text below are worked out from
    // mElement.
    mElement = element;
    if (CErrorList* error = updateDisabledState())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return onUIParamUpdate(mValueParam, 0, 0);
}

CErrorList* CReadOut::attrElement(CVariant& value)
{
    int32_t element = 0;
    // A value that is not an integer selects element 0, not the disabled state of -1.
    if (!value.readInt(element))
        element = 0;
    return setElement(element);
}

// ---- typed text ------------------------------------------------------------------------------

CErrorList* CReadOut::notifyTextChanged()
{
    CTextWrapper* text = wrapper();
    // Only the first paragraph counts, and it is copied before setTitle can replace the text. No
    // wrapper or no paragraph reads as empty, which submits "default-value".
    const CString typed = text && text->paragraphCount() > 0 ? text->paragraph(0).displayText : CString();
    if (mValueParam) {
        const CString old = currentValueText();
        const CString oldShown = shownValueText();
        const CString submitted = typed.isEmpty() ? getAttrString("default-value") : typed;
        // The current value, properly formatted, goes back on screen first; an accepted
        // change then arrives as an update.
        const CString shown = old.isEmpty() && mDefaultParam ? defaultValueText() : oldShown;
        // Has to come before the change is sent; afterwards it could put the old value back over
        // the accepted one.
        if (CErrorList* error = setTitle(shown))
            return error;
        // The value's text as shown, with or without its unit, sends nothing.
        if (submitted != old && submitted != oldShown) {
            // The test above compares characters, not numbers: with "3.5 dB" on screen, typing
            // "3.50" is still sent. Keep beginChange and endChange paired, with no return between
            // them.
            mValueParam->beginChange(false, -1, nullptr, false);
            mValueParam->setValueText(mElement, submitted, 0);
            mValueParam->endChange(false);
        }
    } else if (!mSharedBinding) {
        // With a shared attribute but no value UI param neither branch runs, and the title stays
        // as it is.
        if (CErrorList* error = setTitle(typed))
            return error;
    }
    if (CErrorList* error = CTextView::notifyTextChanged())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

// ---- gestures ------------------------------------------------------------------------------------

CErrorList* CReadOut::onMousePress(CVariantMap& arguments)
{
    // Starts the edit on the element shown at the press; onMouseRelease ends it.
    if (mController && !mDragDisabled)
        mController->beginEdit(CUIParamController::kModeShift, mElement, 1, nullptr, false, false);
    if (CErrorList* error = CTextView::onMousePress(arguments))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CReadOut::onMouseMove(CVariantMap& arguments)
{
    // This class keeps no pressed flag, so with dragging enabled each move it receives goes to the
    // controller.
    if (mController && !mDragDisabled)
        mController->drag(arguments.getBool("is-shift"), false, true);
    if (CErrorList* error = CTextView::onMouseMove(arguments))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CReadOut::onMouseRelease(CVariantMap& arguments)
{
    // The same test as in onMousePress, on members set during init, so an edit begun there is also
    // ended here.
    if (mController && !mDragDisabled)
        mController->endEdit();
    if (CErrorList* error = CTextView::onMouseRelease(arguments))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CReadOut::onMouseWheel(CVariantMap& arguments)
{
    // Needs no beginEdit: the element travels with the step.
    if (mController)
        mController->wheel(mElement, 1, arguments.getBool("is-shift"), arguments.getDouble("delta"));
    if (CErrorList* error = CTextView::onMouseWheel(arguments))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

// ---- drawing ------------------------------------------------------------------------------------

bool CReadOut::prepareDraw()
{
    // Both conditions are needed: an edit box that is open but not full leaves the field's own
    // text drawn.
    mCoveredByEditBox = !editBoxName().isEmpty() && getAttrBool("is-editbox-full");
    return CTextView::prepareDraw();
}

CErrorList* CReadOut::draw(CRenderJob* job)
{
    // Null means success here; skipping the text is the normal result while the box covers the
    // field.
    if (mCoveredByEditBox)
        return nullptr;
    return CTextView::draw(job);
}

} // namespace zek
