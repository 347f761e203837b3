/*
 * Flips a two-way state on mouse release and mirrors it in this button, an optional second button
 * and two labels. Child setup, release, parameter updates and the copy button's ready event all go
 * through setABState, which stores the state, tells the parameter and the plug-in control if
 * asked, and ends in showState. init binds the copy button, so it has to run before initChilds
 * makes the first display.
 */
#include "UI/Controls/CButtonAB.h"

#include "Core/CClassInfo.h"
#include "Core/CErrorList.h"
#include "Core/Rounding.h"
#include "UI/Controls/ViewStateEvents.h"
#include "UI/Parameters/CUIParam.h"
#include "UI/Parameters/FramedHandlers.h"
#include "UI/Presets/CPluginControl.h"

namespace zek {

namespace {

constexpr char kButtonABSource[] = "UI/Controls/CButtonAB";

// Several methods return straight through this without testing the error first, so a null error
// has to come back as null.
CErrorList* framedAB(CErrorList* error, CObject* object, int32_t line)
{
    return framedBy<kButtonABSource>(error, object, line);
}

} // namespace

CButtonAB::CButtonAB() = default;

CButtonAB::~CButtonAB()
{
    // Runs while the object is still a complete CButtonAB; the member itself is destroyed only
    // after this body.
    mCopyButton.release();
}

CObject* CButtonAB::create()
{
    return new CButtonAB();
}

void CButtonAB::registerClass(CClassInfo* info)
{
    CButton::registerClass(info);
    // The name must match the last argument of listenObject in init, or a late copy button never
    // reaches the handler.
    info->setEventHandler("copy-button-ready",
                          &framedPlainEventHandler<CButtonAB, kButtonABSource, &CButtonAB::onCopyButtonReady>);
}

CErrorList* CButtonAB::init()
{
    if (CErrorList* error = CButton::init())
        return framedAB(error, this, __LINE__);
    allowAbsent = true;
    // The id serves twice: setABState finds the parameter's node by it, and onUIParamIdUpdate
    // picks out this parameter's records.
    mAbStateParamId = registerUIParam(CString(".ui-param-ab-state"), true);
    mCopyButton.init(this, CString(), CString(), this, CString("copy-button-path"));
    if (!mCopyButton.resolve()) {
        const CString& path = getAttrString("copy-button-path");
        // An empty path means there is no copy button to wait for.
        if (!path.isEmpty())
            listenObject(makeFullPath(path), CString("view-ready"), CString("copy-button-ready"));
    }
    return framedAB(findObjectChecked(mPluginControl, CString("ui.plugin-control")), this, __LINE__);
}

CErrorList* CButtonAB::initChilds()
{
    if (CErrorList* error = CButton::initChilds())
        return framedAB(error, this, __LINE__);
    if (CErrorList* error = findObjectChecked(mLabels, CString(".labels")))
        return framedAB(error, this, __LINE__);
    if (CErrorList* error = findObjectChecked(mLabelA, CString(".labels.a")))
        return framedAB(error, this, __LINE__);
    if (CErrorList* error = findObjectChecked(mLabelB, CString(".labels.b")))
        return framedAB(error, this, __LINE__);
    // Passing the current state changes and notifies nothing, so this only runs showState, now
    // that both labels are there to be coloured.
    return setABState(mIsStateA, false);
}

CErrorList* CButtonAB::setABState(bool stateA, bool notify)
{
    if (stateA != mIsStateA) {
        // Stored before anyone is told: if the parameter write below comes back through
        // onUIParamIdUpdate, it finds the state equal and only displays it again.
        mIsStateA = stateA;
        if (notify) {
            if (isRegistrationMode() && CUIParamUpdateHandler::isActive()) {
                const RegistrationMap::Node* node = registrations().find(mAbStateParamId);
                // Without a node or parameter the value is dropped quietly, and "on-ab" still
                // runs.
                if (node && node->value.param) {
                    CUIParamValue value;
                    value[0] = stateA ? 0.0 : 1.0;
                    node->value.param->setValue(0, -1, value);
                }
            }
            if (mPluginControl) {
                if (CErrorList* error = mPluginControl->runEvent(CString("on-ab")))
                    return framedAB(error, this, __LINE__);
            }
        }
    }
    return showState();
}

CErrorList* CButtonAB::showState()
{
    const bool stateB = !mIsStateA;
    if (CErrorList* error = switchViewStates(this, "b-state", stateB))
        return framedAB(error, this, __LINE__);
    if (CButton* copy = mCopyButton.resolve()) {
        if (CErrorList* error = switchViewStates(copy, "b-state", stateB))
            return framedAB(error, this, __LINE__);
    }
    // A state set before initChilds has found the labels still switches the view states above; the
    // colours follow with the first display.
    if (!mLabelA || !mLabelB)
        return nullptr;
    const CString selection("Selection");
    const CString other("ButtonAB");
    if (CErrorList* error = mLabelA->setAttribute(CString("color"), mIsStateA ? selection : other, true))
        return framedAB(error, this, __LINE__);
    return framedAB(mLabelB->setAttribute(CString("color"), mIsStateA ? other : selection, true), this, __LINE__);
}

CErrorList* CButtonAB::onMouseRelease(CVariantMap& arguments)
{
    // From A, !true asks for B, so 1.0 goes to the parameter. An error here keeps CButton's
    // handling from running.
    if (CErrorList* error = setABState(!mIsStateA, true))
        return framedAB(error, this, __LINE__);
    return framedAB(CButton::onMouseRelease(arguments), this, __LINE__);
}

CErrorList* CButtonAB::onUIParamIdUpdate(const CUIParamUpdateRecord& record)
{
    if (CErrorList* error = CButton::onUIParamIdUpdate(record))
        return framedAB(error, this, __LINE__);
    if (record.id != mAbStateParamId || !record.param)
        return nullptr;
    // Rounding absorbs small deviations: 0.2 becomes 0 and shows A, 0.8 becomes 1 and shows B.
    // Passing false keeps the value from being sent back to its source.
    const int32_t state = roundToInt32(record.param->getValue(0, -1)[0]);
    return setABState(state == 0, false);
}

CErrorList* CButtonAB::onPushedChanged(bool pushed)
{
    // The pushed look can change before initChilds has found the labels.
    if (!mLabels || !mLabelA || !mLabelB)
        return nullptr;
    const CString border(pushed ? "LT1 BR-1" : "");
    if (CErrorList* error = mLabelA->setAttribute(CString("outer-border"), border, true))
        return framedAB(error, this, __LINE__);
    return framedAB(mLabelB->setAttribute(CString("outer-border"), border, true), this, __LINE__);
}

CErrorList* CButtonAB::onCopyButtonReady()
{
    return setABState(mIsStateA, false);
}

} // namespace zek
