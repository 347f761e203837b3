/*
 * Turns drags, wheel turns, scale requests and resets into writes of a parameter's normalized
 * values. A gesture runs beginEdit, then drag or setAbsoluteValue as often as needed, then
 * endEdit; drag computes each result from the start values beginEdit saved, so repeated moves do
 * not pile up rounding. With an update timer the results wait in mPendingValues until a tick or
 * endEdit writes them, otherwise they are written at once. The gesture's audio change opens at its
 * first write and closes in endEdit, while wheel and onScale open and close a change of their own.
 */
#include "UI/Controls/CUIParamController.h"

#include "Audio/CAudioParamInfo.h"
#include "Audio/Converters/CAudioParamConverter.h"
#include "Core/CClassInfo.h"
#include "Core/CErrorList.h"
#include "Core/CStringArray.h"
#include "Core/CVariantMap.h"
#include "Core/Rounding.h"
#include "UI/Controls/CControlSurfaceExtern.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Parameters/CParamBridge.h"
#include "UI/Parameters/CUIParam.h"
#include "UI/Parameters/CValueList.h"
#include "UI/Parameters/FramedHandlers.h"

#include <algorithm>

namespace zek {

namespace {

// A named array, because a string literal cannot be a template argument.
constexpr char kControllerSource[] = "UI/Controls/CUIParamController";

CErrorList* framedController(CErrorList* error, CObject* object, int32_t line)
{
    return framedBy<kControllerSource>(error, object, line);
}

// An integer argument given as text; -1 when missing.
int32_t intEventArgument(CVariantMap& arguments, const char* name)
{
    return arguments.findValue(name) ? arguments.getString(name).toInt(-1) : -1;
}

} // namespace

CUIParamController::CUIParamController() = default;

CUIParamController::~CUIParamController()
{
    mForcedMaster.release();
    mGlobalSettings.release();
    mInterfaceClient.release();
}

CObject* CUIParamController::create()
{
    return new CUIParamController();
}

void CUIParamController::registerClass(CClassInfo* classInfo)
{
    CView::registerClass(classInfo);
    using C = CUIParamController;
    classInfo->setAttrHandler("update-fps", &framedAttrHandler<C, kControllerSource, &C::attrUpdateFps>);
    classInfo->setEventHandlerWithArgs("advance-scale", &framedEventHandler<C, kControllerSource, &C::onAdvanceScale>);
    classInfo->setEventHandlerWithArgs("advance-shift", &framedEventHandler<C, kControllerSource, &C::onAdvanceShift>);
    classInfo->setEventHandler("finish-scale", &framedPlainEventHandler<C, kControllerSource, &C::onFinishScale>);
    classInfo->setEventHandler("finish-shift", &framedPlainEventHandler<C, kControllerSource, &C::onFinishShift>);
    classInfo->setEventHandlerWithArgs("scale", &framedEventHandler<C, kControllerSource, &C::onScale>);
    classInfo->setEventHandlerWithArgs("start-scale", &framedEventHandler<C, kControllerSource, &C::onStartScale>);
    classInfo->setEventHandlerWithArgs("start-shift", &framedEventHandler<C, kControllerSource, &C::onStartShift>);
    // setUpdateFps connects the timer's "tick" to this event name, so the two must stay the same.
    classInfo->setEventHandler("update-timer", &framedPlainEventHandler<C, kControllerSource, &C::onUpdateTimer>);
}

CErrorList* CUIParamController::init()
{
    if (CErrorList* error = CView::init())
        return framedController(error, this, __LINE__);
    mIsAxisZero = getAttrBool("is-axis-zero");
    mIsParamMinMaxEnabled = getAttrBool("is-param-min-max-enabled");
    mUseFirstElementReset = getAttrBool("use-first-element-reset");
    mIsVertical = getAttrBool("is-vertical", true);
    // The attribute defaults to 1: a controller without it still drags.
    mSensitivity = getAttrDouble("sensitivity", 1.0);
    mForcedMaster.init(this, CString(), CString(), this, CString("forced-master-controller"));
    mGlobalSettings.init(this, CString("ui.global-settings"), CString(), this, CString());
    mInterfaceClient.init(this, CString(), CString(), this, CString("interface-client"));
    if (CAudioInterfaceClient* client = mInterfaceClient.resolve())
        mUndoGroup.begin(client);
    return nullptr;
}

// The order matters: endEdit writes pending values and commits through the undo group, the undo
// data is removed while the group still has its id, and only then is the group released.
void CUIParamController::uninit()
{
    endEdit();
    CAudioInterfaceClient* client = mInterfaceClient.resolve();
    if (client && mUndoGroup.undoId() != -1)
        client->removeUndoData(mUndoGroup.undoId());
    mUndoGroup.release();
    CView::uninit();
}

// ---- links ------------------------------------------------------------------------------------

void CUIParamController::resolveLinks()
{
    if (!mControlSurface) {
        CErrorList::printAndRelease(findObjectByAttr(mControlSurface, "control-surface", false));
        if (mControlSurface)
            CErrorList::printAndRelease(setUpdateFps(mControlSurface->getAttrInt("update-fps")));
    }
    if (!mUIParam) {
        CErrorList::printAndRelease(findObjectByAttr(mUIParam, "ui-param", false));
        if (mUIParam)
            mSecondValue = mUIParam->getElementSize() == 2;
    }
    if (!mUIParamCount)
        CErrorList::printAndRelease(findObjectByAttr(mUIParamCount, "ui-param-count", false));
}

int32_t CUIParamController::getEditCount()
{
    resolveLinks();
    if (!mUIParam)
        return 0;
    if (mUIParamCount)
        return roundToInt32(mUIParamCount->getValue(0, -1)[0]);
    return mUIParam->getElementCount(-1);
}

// Both arguments must be given to select a part. Element 2 with count 4 covers 2 to 5, while
// element 2 with count -1 falls back to all editable elements from 0.
void CUIParamController::resolveRange(int32_t element, int32_t count, int32_t& first, int32_t& n)
{
    if (element != -1 && count != -1) {
        first = element;
        n = count;
    } else {
        first = 0;
        n = getEditCount();
    }
}

double CUIParamController::getElementNorm(int32_t element)
{
    return mUIParam ? mUIParam->getNormValue(element, -1)[valueIndex()] : 0.0;
}

double CUIParamController::getElementValue(int32_t element)
{
    return mUIParam ? mUIParam->getValue(element, -1)[valueIndex()] : 0.0;
}

// Without an active parameter that has a bridge and its info, the value counts as continuous. The
// converter at index 0 decides for both values of a two-value element.
bool CUIParamController::isDiscrete()
{
    if (!mUIParam || !mUIParam->isActive() || !mUIParam->bridge() || !mUIParam->bridge()->info())
        return false;
    const CAudioParamConverter* converter = mUIParam->bridge()->info()->converter(0);
    return converter && converter->isDiscrete();
}

// The fixed point of a scale, in normalized units. It is either where display value 0 lies or the
// midpoint of the smallest and largest element: 0.2, 0.3 and 0.8 give 0.5, not their average. All
// editable elements count, even when a gesture covers just some of them.
double CUIParamController::getScaleCentre()
{
    resolveLinks();
    bool axisZero = mIsAxisZero;
    // An "is-axis-zero" on the parameter itself overrides the controller's.
    if (mUIParam && mUIParam->attributes().findValue("is-axis-zero"))
        axisZero = mUIParam->getAttrBool("is-axis-zero");
    if (axisZero) {
        CParamBridge* bridge = mUIParam ? mUIParam->bridge() : nullptr;
        if (!bridge)
            return 0.5;
        return bridge->displayToNorm(bridge->elementSize() >= 2 ? 1 : 0, 0.0);
    }
    const int32_t n = getEditCount();
    if (n < 1)
        return 0.5;
    double smallest = getElementNorm(0);
    double largest = smallest;
    for (int32_t e = 1; e < n; ++e) {
        const double v = getElementNorm(e);
        smallest = std::min(smallest, v);
        largest = std::max(largest, v);
    }
    return (smallest + largest) / 2.0;
}

// ---- gestures ---------------------------------------------------------------------------------

void CUIParamController::beginEdit(uint32_t mode, int32_t element, int32_t count, CUIParamController* master,
                                   bool axisGiven, bool axisVertical)
{
    resolveLinks();
    if (!mUIParam)
        return;
    // A gesture still open (its release never came) is closed, not dropped: otherwise its
    // change and undo entry would stay open on the audio side.
    if (mActive || mChangeBegun)
        endEdit();
    mMode = mode;
    int32_t n = 0;
    resolveRange(element, count, mFirstElement, n);
    // The count may come from a parameter value or an event argument, so a negative one is turned
    // into an empty snapshot, which drag and setAbsoluteValue then ignore.
    mStartValues.setCount(std::max(n, 0));
    for (int32_t i = 0; i < mStartValues.count(); ++i)
        mStartValues[i] = getElementNorm(mFirstElement + i);
    // Taken once per gesture: the drag changes the very elements the centre is computed from, and
    // a fresh centre at each move would drift.
    mScaleCentre = getScaleCentre();
    mRelative = mode != kModeAbsolute;
    // A master passed by the caller wins over the one named by the attribute. The follower's drag
    // state is tied to the master's, and the master's sensitivity replaces its own below.
    mMaster = master ? master : dynamic_cast<CUIParamController*>(mForcedMaster.resolve());
    const bool vertical = axisGiven ? axisVertical : mIsVertical;
    auto* control = dynamic_cast<CWindowLayerView*>(owner());
    CErrorList::printAndRelease(mDragState.beginDrag(control, mMaster ? &mMaster->mDragState : nullptr, vertical,
                                                     mRelative, mRelative));
    // The change is opened by ensureChangeBegun at the first write, so a press and release without
    // a write leaves no undo entry.
    mChangeBegun = false;
    mActive = true;
    CGlobalSettings* settings = mGlobalSettings.resolve();
    const double precision = settings ? settings->dragFactor : 0.0;
    auto* root = dynamic_cast<CView*>(rootView());
    const double pointsPerPixel = root && root->area() ? root->area()->scaleRecord().invSystemScale : 1.0;
    // Without global settings the precision is 0, so the delta stays 0 and dragging does not move
    // the values. With a dragFactor of 0.004, an invSystemScale of 0.5 and a sensitivity of 1, one
    // unit of drag changes the value by 0.002.
    mDragState.factor = precision * pointsPerPixel * (mMaster ? mMaster->mSensitivity : mSensitivity);
    mScaleText = CString("100%");
}

void CUIParamController::drag(bool fine, bool invert, bool limitAtEnds)
{
    if (!mActive || mMode == kModeAbsolute)
        return;
    resolveLinks();
    if (!mUIParam)
        return;
    mDragState.updateDrag(fine, true);
    // A controller with a master leaves the cursor alone, as the drag it follows is the master's.
    if (mRelative && !mMaster)
        mDragState.wrapAroundCursor();
    const CDragInfo::CRecord& record = mDragState.record(0);
    double delta = mDragState.factor * (mDragState.vertical ? record.valueY : record.valueX);
    // The delta is subtracted further down, so this negation makes a growing drag value raise the
    // result when the controller is not vertical.
    if (!mIsVertical)
        delta = -delta;
    if (invert)
        delta = -delta;
    if (mStartValues.count() < 1)
        return;
    // A delta of -0.25 gives factor 1.25 and the text "125%". With centre 0.5, a start value of
    // 0.6 scales to 0.1 x 1.25 + 0.5 = 0.625; in shift mode the same delta gives 0.6 + 0.25 =
    // 0.85.
    const double factor = 1.0 - delta;
    mScaleText = CString::fromInt(roundToInt32(100.0 * factor)) + "%";
    for (int32_t i = 0; i < mStartValues.count(); ++i) {
        const int32_t e = mFirstElement + i;
        double value = 0.0;
        if (mMode == kModeScale) {
            if (mControlSurface && !mControlSurface->acceptsElement(mUIParam, e))
                continue;
            value = (mStartValues[i] - mScaleCentre) * factor + mScaleCentre;
            setScaleReadoutTitle(mScaleText);
        } else {
            value = mStartValues[i] - delta;
        }
        // The margin of 0.0001 keeps rounding at exactly 0 or 1 from counting as an overrun. This
        // limits the drag state, not the value at hand.
        if (limitAtEnds && (value < -0.0001 || value > 1.0001))
            mDragState.limitAtCurrentDelta();
        // One entry per element: several moves between two ticks overwrite each other, and just
        // the latest is written.
        if (mUpdateTimer)
            mPendingValues.findOrInsert(e)->value = value;
        else
            applyDragValue(e, value);
    }
}

void CUIParamController::applyDragValue(int32_t element, double value)
{
    ensureChangeBegun();
    const int32_t vi = valueIndex();
    CParamBridge* bridge = mUIParam->bridge();
    if (bridge && isDiscrete())
        value = bridge->plainToNorm(vi, roundHalfAway(bridge->normToPlain(vi, value)));
    if (mIsParamMinMaxEnabled) {
        // Two-value elements are bounded by the limits of the value the axis edits.
        const int32_t m = mUIParam->getElementSize() >= 2 && mIsVertical ? 1 : 0;
        double lo = mUIParam->getMinValue(m);
        double hi = mUIParam->getMaxValue(m);
        if (bridge) {
            lo = bridge->plainToNorm(m, lo);
            hi = bridge->plainToNorm(m, hi);
        }
        // Unlike std::clamp, which is undefined when the lower bound exceeds the upper, this order
        // then yields hi.
        value = std::min(hi, std::max(lo, value));
    }
    applyElementValue(element, value);
}

// Each element of the gesture gets the same value; the saved start values serve here for their
// count alone.
void CUIParamController::setAbsoluteValue(double value)
{
    resolveLinks();
    if (!mUIParam || !mActive || mMode != kModeAbsolute || mStartValues.count() < 1)
        return;
    for (int32_t i = 0; i < mStartValues.count(); ++i) {
        const int32_t e = mFirstElement + i;
        if (mUpdateTimer) {
            mPendingValues.findOrInsert(e)->value = value;
        } else {
            ensureChangeBegun();
            applyElementValue(e, value);
        }
    }
}

void CUIParamController::endEdit()
{
    // Pending values go first, because writing them may itself open the change that the next step
    // closes. They also still need mMaster, which is cleared at the end.
    if (mUpdateTimer)
        CErrorList::printAndRelease(onUpdateTimer());
    if (mChangeBegun) {
        mUIParam->endChange(true);
        mUndoGroup.commit(CString());
        mChangeBegun = false;
    }
    if (mActive)
        mDragState.endDrag();
    mStartValues.clear();
    mActive = false;
    mMaster = nullptr;
}

void CUIParamController::ensureChangeBegun()
{
    if (mChangeBegun)
        return;
    // The groups are refreshed before the master test and beginChange, which both depend on them.
    // They then stay fixed while the change is open.
    updateActiveGroups();
    // The master's gesture already covers a parameter it edits itself.
    if (mActiveGroups.isEmpty() && mMaster && mMaster->mUIParam && mUIParam &&
        mMaster->mUIParam->bridge() == mUIParam->bridge())
        return;
    mUndoGroup.addParam(mUIParam);
    mUIParam->beginChange(false, -1, &mActiveGroups, true);
    mChangeBegun = true;
}

// Other active groups are moved by the same difference instead of being set to the same value,
// which keeps their offsets: if this group goes from 0.5 to 0.6, one at 0.2 goes to 0.3.
void CUIParamController::applyElementValue(int32_t element, double value)
{
    const int32_t vi = valueIndex();
    CUIParamValue values = mUIParam->getNormValue(element, -1);
    const double old = values[vi];
    values[vi] = value;
    mUIParam->setNormValue(element, -1, values);
    if (mActiveGroups.isEmpty())
        return;
    const double difference = value - old;
    for (int32_t group : mActiveGroups) {
        // This group was already written above; adding the difference again would move it twice.
        if (group == mUIParam->group())
            continue;
        CUIParamValue other = mUIParam->getNormValue(element, group);
        other[vi] += difference;
        mUIParam->setNormValue(element, group, other);
    }
}

void CUIParamController::updateActiveGroups()
{
    // Clearing comes first, so with multi-group editing off, or without a list, writes reach the
    // parameter's own group alone.
    mActiveGroups.clear();
    if (!multiGroupEdit)
        return;
    if (auto* list = dynamic_cast<CValueList*>(findObject(getAttrString("active-audio-groups"))))
        readActiveGroups(*list, nullptr, mActiveGroups);
}

// Each entry has the form name;number with numbers from 1, so "Lead;3" adds group 2. Entries
// without exactly two parts are skipped in both arrays, which keeps names and groups aligned.
// Results are appended, so the caller clears the arrays.
void CUIParamController::readActiveGroups(const CValueList& list, CStringArray* names, CArray<int32_t>& groups)
{
    CStringArray parts;
    for (int32_t i = 0; i < list.fullValues().count(); ++i) {
        list.fullValues()[i].split(parts, ';', true, true);
        if (parts.count() != 2)
            continue;
        if (names)
            names->add(parts[0]);
        groups.add(parts[1].toInt(0) - 1);
    }
}

// Ignored while a gesture has its change open, since the wheel begins and ends one itself. The
// range is used as given: a count of -1 is not widened to all elements, and the loops then touch
// nothing.
void CUIParamController::wheel(int32_t element, int32_t count, bool fine, double delta)
{
    if (mChangeBegun)
        return;
    resolveLinks();
    if (!mUIParam)
        return;
    const int32_t vi = valueIndex();
    double step = 0.0;
    CParamBridge* bridge = mUIParam->bridge();
    // A discrete parameter moves by one plain unit whatever the size of the delta. The unit is
    // measured between plain 0 and 1 (or -1): 0.1 on a linear range of 0 to 10.
    if (bridge && isDiscrete()) {
        // Any delta at or below 0.01 steps down.
        step = bridge->plainToNorm(vi, delta > 0.01 ? 1.0 : -1.0) - bridge->plainToNorm(vi, 0.0);
    } else {
        CGlobalSettings* settings = mGlobalSettings.resolve();
        const double wheelFactor = settings ? settings->mouseWheelFactor : 0.0;
        const double fineFactor = fine ? (settings ? settings->shiftKeyFactor : 0.0) : 1.0;
        // With delta 1, a wheel factor of 0.05 and a shift factor of 0.1, the step is 0.05, or
        // 0.005 when fine. Without settings it is 0.
        step = delta * wheelFactor * fineFactor;
    }
    updateActiveGroups();
    mUIParam->beginChange(true, count == 1 ? element : -1, &mActiveGroups, false);
    for (int32_t e = element; e < element + count; ++e)
        applyElementValue(e, std::clamp(getElementNorm(e) + step, 0.0, 1.0));
    mUIParam->endChange(false);
    // A drag begun before the wheel continues from the new values.
    for (int32_t i = 0; i < mStartValues.count(); ++i) {
        const int32_t e = mFirstElement + i;
        if (e >= element && e < element + count)
            mStartValues[i] += step;
    }
}

// One reset is made per element, or one per element and active group: 2 elements with 3 groups
// make 6 calls.
void CUIParamController::resetToDefault(int32_t element, int32_t count)
{
    resolveLinks();
    if (!mUIParam)
        return;
    int32_t first = 0;
    int32_t n = 0;
    resolveRange(element, count, first, n);
    for (int32_t e = first; e < first + n; ++e) {
        if (mActiveGroups.isEmpty()) {
            mUIParam->resetToDefault(e, true, mUseFirstElementReset, -1, -1);
        } else {
            for (int32_t group : mActiveGroups)
                mUIParam->resetToDefault(e, true, mUseFirstElementReset, group, -1);
        }
    }
}

// Lets another parameter join the undo entry that endEdit commits; with no change open there is
// nothing to join, and the call does nothing.
void CUIParamController::addToUndoGroup(CUIParam* uiParam)
{
    if (mChangeBegun)
        mUndoGroup.addParam(uiParam);
}

// ---- update timer -----------------------------------------------------------------------------

CErrorList* CUIParamController::setUpdateFps(int32_t fps)
{
    if (fps < 1) {
        if (mUpdateTimer) {
            // Stop listening before the timer is destroyed, as its full name is needed here.
            unlistenObject(mUpdateTimer->getFullName(), CString("tick"));
            CObject::destroy(mUpdateTimer);
            mUpdateTimer = nullptr;
        }
        return nullptr;
    }
    // An existing timer just gets the new rate, so its tick connection stays as it is.
    if (mUpdateTimer) {
        CVariant value;
        value.setInt(fps);
        return framedController(mUpdateTimer->setAttribute(CString("fps"), value, true), this, __LINE__);
    }
    CVariantMap arguments;
    // The rate is passed with the creation arguments, so the timer has it from the start.
    arguments.get("fps")->value.setInt(fps);
    CString tag = getAttrString("timer-tag");
    if (tag.isEmpty())
        tag = CString("ui:update-timer");
    CObject* timer = nullptr;
    if (CErrorList* error = createChild(timer, tag, CString("update-timer"), false, &arguments, nullptr)) {
        // A timer that failed its passes is not used: writes stay immediate.
        CObject::destroy(timer);
        return framedController(error, this, __LINE__);
    }
    mUpdateTimer = timer;
    listenObject(mUpdateTimer->getFullName(), CString("tick"), CString("update-timer"));
    return nullptr;
}

CErrorList* CUIParamController::attrUpdateFps(CVariant& value)
{
    if (mControlSurface)
        return nullptr;
    // A value that cannot be read as an integer counts as 0, which removes the timer and makes
    // writes immediate.
    int32_t fps = 0;
    if (!value.readInt(fps))
        fps = 0;
    return setUpdateFps(fps);
}

// Runs on each tick and once more from endEdit. The map is emptied after the pass, so a tick
// without a new move writes nothing.
CErrorList* CUIParamController::onUpdateTimer()
{
    if (mPendingValues.isEmpty() || !mUIParam)
        return nullptr;
    for (auto* node = mPendingValues.first(); node; node = CMap<int32_t, double>::next(node))
        applyDragValue(node->key, node->value);
    mPendingValues.clear();
    return nullptr;
}

// ---- markup events ----------------------------------------------------------------------------

void CUIParamController::beginEditFromEvent(uint32_t mode, CVariantMap& arguments)
{
    // With no master and no axis given, beginEdit falls back to the forced master and
    // "is-vertical". Missing element arguments arrive as -1 and select all elements.
    beginEdit(mode, intEventArgument(arguments, "element"), intEventArgument(arguments, "element-count"), nullptr, false,
              false);
}

CErrorList* CUIParamController::onStartScale(CVariantMap& arguments)
{
    if (!mScaleReadout)
        CErrorList::printAndRelease(findObjectByAttr(mScaleReadout, "scale-readout", false));
    if (mScaleReadout) {
        // The text is reset before the readout is shown, so the percentage of the previous gesture
        // does not appear. An error in either step returns before the gesture begins.
        if (CErrorList* error = mScaleReadout->setAttribute(CString("title"), CString("100%"), true))
            return framedController(error, this, __LINE__);
        if (CErrorList* error = setScaleReadoutHidden(false))
            return framedController(error, this, __LINE__);
    }
    beginEditFromEvent(kModeScale, arguments);
    return nullptr;
}

CErrorList* CUIParamController::onStartShift(CVariantMap& arguments)
{
    beginEditFromEvent(kModeShift, arguments);
    return nullptr;
}

CErrorList* CUIParamController::onAdvanceScale(CVariantMap& arguments)
{
    drag(arguments.getBool("is-shift"), false, false);
    return nullptr;
}

CErrorList* CUIParamController::onAdvanceShift(CVariantMap& arguments)
{
    // The same call as for scaling: the mode stored by the start event decides what the drag does.
    drag(arguments.getBool("is-shift"), false, false);
    return nullptr;
}

CErrorList* CUIParamController::onFinishScale()
{
    // The edit is closed first, so an error while hiding the readout cannot leave the change open.
    endEdit();
    if (mScaleReadout)
        return framedController(setScaleReadoutHidden(true), this, __LINE__);
    return nullptr;
}

CErrorList* CUIParamController::onFinishShift()
{
    endEdit();
    return nullptr;
}

// A complete edit in one event, without a drag or the update timer. With centre 0.5 and scale 1.5,
// 0.4 becomes -0.1 x 1.5 + 0.5 = 0.35. The centre is read before the loop because the writes move
// the extremes it is based on.
CErrorList* CUIParamController::onScale(CVariantMap& arguments)
{
    resolveLinks();
    if (!mUIParam)
        return nullptr;
    const double scale = arguments.getDouble("scale");
    const double centre = getScaleCentre();
    int32_t first = 0;
    int32_t n = 0;
    resolveRange(intEventArgument(arguments, "element"), intEventArgument(arguments, "element-count"), first, n);
    updateActiveGroups();
    mUIParam->beginChange(false, -1, &mActiveGroups, false);
    for (int32_t e = first; e < first + n; ++e)
        applyElementValue(e, (getElementNorm(e) - centre) * scale + centre);
    mUIParam->endChange(false);
    return nullptr;
}

void CUIParamController::setScaleReadoutTitle(const CString& text)
{
    if (mScaleReadout)
        CErrorList::printAndRelease(mScaleReadout->setAttribute(CString("title"), text, true));
}

// Hides or shows the readout's owner, not the readout itself; without an owner nothing happens and
// no error is returned. The caller must have checked mScaleReadout.
CErrorList* CUIParamController::setScaleReadoutHidden(bool hidden)
{
    CObject* shown = mScaleReadout->owner();
    return shown ? shown->setAttribute(CString("is-hidden"), CString(hidden ? "1" : "0"), true) : nullptr;
}

} // namespace zek
