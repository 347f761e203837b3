// CKnob: data, markup binding and the UI parameter (see CKnob.h); the drawing is in
// CKnobDrawing.cpp.

#include "UI/Controls/CKnob.h"

#include "Core/CClassInfo.h"
#include "Core/CStringArray.h"
#include "UI/Colors/CColorSwatch.h"
#include "UI/Controls/CMultiChangeDisplay.h"
#include "UI/Controls/CUIParamController.h"
#include "UI/Parameters/CUIParam.h"
#include "UI/Parameters/CValueList.h"
#include "UI/Views/CViewColorTable.h"
#include "UI/Window/CGlobalSettings.h"

#include <cmath>

namespace zek {

namespace {

// Two displayed values count as one when they differ by at most this share of their
// magnitudes (2^-52): a round trip through the parameter may change the last bits.
constexpr double kSameValueEps = 2.220446049250313e-16;

} // namespace

CKnob::CKnob() = default;

CKnob::~CKnob()
{
    // The subscription is undone with the window name stored when it was made, so it does not
    // depend on which window the knob belongs to now.
    if (mRenderListening)
        unlistenObject(mRenderWindow, "render");
    // The array owns the heap-allocated references, not the knobs they point to, so only the
    // references are deleted.
    for (CTarget<CKnob*>* link : mLinkedKnobs)
        delete link;
    mLinkedKnobs.clear();
    mMultiChangeDisplay.release();
    mLabelValues.release();
    mMaxLabelView.release();
    mMinLabelView.release();
    mGlobalSettings.release();
    mColorSwatch.release();
}

CObject* CKnob::create()
{
    return new CKnob();
}

void CKnob::registerClass(CClassInfo* info)
{
    CView::registerClass(info);
    // init reads "element" once; this handler takes the later changes, which also have to update
    // the disabled state and the shown value.
    info->setAttrHandler("element", &forwardAttr<&CKnob::setElement>);
    info->setEventHandler("knob-label-values-change", &forwardEvent<&CKnob::onKnobLabelValuesChange>);
    info->setEventHandlerWithArgs("adjust-value", &forwardEventArgs<&CKnob::onAdjustValue>);
    info->setEventHandler("readout-enter", &forwardEvent<&CKnob::onReadoutEnter>);
    info->setEventHandler("readout-exit", &forwardEvent<&CKnob::onReadoutExit>);
    info->setEventHandler("window-render", &forwardEvent<&CKnob::onWindowRender>);
}

CErrorList* CKnob::init()
{
    if (CErrorList* error = CView::init())
        return ZEK_PASS_ON_OBJECT(error, getFullName());

    // The swatch's path comes from the knob's own attribute, while the global settings below use a
    // fixed path.
    mColorSwatch.init(this, CString(), CString(), this, CString("color-swatch"));
    mColorSwatch.setRequired(true);
    mGlobalSettings.init(this, CString("ui.global-settings"), CString(), this, CString());
    mGlobalSettings.setRequired(true);
    mReadoutHover = false;
    mLinkedDragActive = false;

    mLinkInverted = getAttrBool("is-link-inversed");
    mShowLabelsOnHover = getAttrBool("is-knob-labels");
    mCenterXFraction = getAttrDouble("center-x");
    mCenterYFraction = getAttrDouble("center-y");
    mZoneStart = getAttrDouble("zone-start");
    mZoneEnd = getAttrDouble("zone-end");
    mInnerRadiusFraction = getAttrDouble("inner-radius");
    mOuterRadiusFraction = getAttrDouble("outer-radius");
    mColorIndex = getAttrInt("color-index");
    // Stored directly instead of through setElement. The disabled state that follows from it is
    // applied at the end of initChilds.
    mElement = getAttrInt("element");

    mMinLabelView.init(this, CString(), CString(), this, CString("knob-path-label-min"));
    mMaxLabelView.init(this, CString(), CString(), this, CString("knob-path-label-max"));
    mLabelValues.init(this, CString(), CString(), this, CString("knob-path-label-values"));
    // The listener covers later changes of the list; the direct call that follows covers a list
    // that already holds its texts.
    mLabelValues.listen(CString(CValueList::kValuesChanged), CString("knob-label-values-change"));
    if (CErrorList* error = onKnobLabelValuesChange())
        return ZEK_PASS_ON_OBJECT(error, getFullName());

    mUseKnobPointerColor = getAttrBool("is-use-knob-pointer-color");
    nameColorSlot(0, CString());
    nameColorSlot(1, CString("Indicator"));
    if (mUseKnobPointerColor) {
        // Slot 2 gets no name on this path. The stamp goes back to its initial value, and the slot
        // is filled at the first paint.
        mPointerColorStamp = UINT32_MAX;
    } else {
        CString name("/");
        // If the swatch does not resolve, the name stays a bare "/".
        if (CColorSwatch* swatch = mColorSwatch.resolve())
            name = name + swatch->colorAt(mColorIndex);
        nameColorSlot(kPointerSlot, name);
    }
    nameColorSlot(3, CString("/RulerLabelText"));
    nameColorSlot(4, CString("/KnobHoverGlow"));
    return nullptr;
}

void CKnob::nameColorSlot(int32_t index, const CString& name)
{
    // Without a colour table the name is dropped without an error.
    if (CViewColorTable* table = colorTable())
        table->setSlotName(index, name);
}

CErrorList* CKnob::initChilds()
{
    if (CErrorList* error = CView::initChilds())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    if (CErrorList* error = findObjectChecked(mController, CString(".ui-param-controller")))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    mMultiChangeDisplay.init(this, CString(), CString(), this, CString("multichange-display"));
    // Applies the element read by init, together with the activity of the UI parameter if one has
    // registered by now.
    if (CErrorList* error = updateDisabledState())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

// ---- the UI parameter -----------------------------------------------------------------------

void CKnob::onUIParamRegistered(CUIParam* param)
{
    // The pointer kept here is what the later callbacks compare their parameter with, so
    // notifications from other parameters fall through.
    if (param && param->getName() == "ui-param")
        mUIParam = param;
}

void CKnob::onUIParamActive(CUIParam* param)
{
    if (param != mUIParam)
        return;
    // This callback returns nothing, so an error cannot be passed on and is printed and released
    // instead.
    CErrorList::printAndRelease(updateDisabledState());
}

void CKnob::onUIParamInactive(CUIParam* param)
{
    // Both notifications can share one path because updateDisabledState asks the parameter for its
    // activity again instead of relying on which callback ran.
    onUIParamActive(param);
}

CErrorList* CKnob::updateDisabledState()
{
    // A negative element disables the knob without asking the parameter. With a valid element and
    // no parameter yet, the knob stays enabled.
    const bool disabled = mElement < 0 || (mUIParam && !mUIParam->updateActivity());
    if (CErrorList* error = setDisabled(disabled))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

bool CKnob::coversElement(int32_t element, int32_t first, int32_t count)
{
    // First 4 with count 3 covers elements 4, 5 and 6, while a count of 0 or less covers every
    // element. The 64-bit sum keeps first + count from overflowing near the int32 limit.
    return count <= 0 || (element >= first && int64_t(element) <= int64_t(first) + count - 1);
}

bool CKnob::isSameValue(double shown, double v)
{
    // The tolerance grows with the values: around 0.5 it is about 2.2e-16. Two zeros give 0 <= 0,
    // so the comparison must include equality. The initial -1.0 differs from any value in 0..1,
    // which lets the first update through.
    return std::fabs(v - shown) <= (std::fabs(shown) + std::fabs(v)) * kSameValueEps;
}

CErrorList* CKnob::onUIParamUpdate(CUIParam* param, int32_t first, int32_t count)
{
    // The sign test comes first because the element is used as an index into the parameter just
    // below.
    if (mElement < 0 || !param || param != mUIParam || !coversElement(mElement, first, count))
        return nullptr;
    const double v = mUIParam->getNormValue(mElement, -1)[0];
    // The displayed value is left alone when the change is too small, so later values are still
    // compared with the one last accepted and small steps cannot add up unnoticed.
    if (isSameValue(mDisplayedValue, v))
        return nullptr;
    mDisplayedValue = v;
    invalidateArea();
    return nullptr;
}

CErrorList* CKnob::setElement(CVariant& value)
{
    int32_t element = 0;
    // A value that cannot be read as an integer selects element 0; it does not disable the knob.
    if (!value.readInt(element))
        element = 0;
    if (element == mElement)
        return nullptr;
    mElement = element;
    if (CErrorList* error = updateDisabledState())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    // A count of 0 passes the range filter for whatever element was just stored. The call does
    // nothing while no parameter has registered or the element is negative.
    if (CErrorList* error = onUIParamUpdate(mUIParam, 0, 0))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CKnob::onKnobLabelValuesChange()
{
    CValueList* values = mLabelValues.resolve();
    CView* minimum = mMinLabelView.resolve();
    CView* maximum = mMaxLabelView.resolve();
    // Missing views or a list of another length are not errors: the titles keep their old texts
    // until the next change of the list.
    if (!values || !minimum || !maximum || values->values().count() != 2)
        return nullptr;
    // The first text belongs to the minimum and the second to the maximum, so the order within the
    // list matters.
    if (CErrorList* error = minimum->setAttribute(CString("title"), values->values()[0], true))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    if (CErrorList* error = maximum->setAttribute(CString("title"), values->values()[1], true))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

} // namespace zek
