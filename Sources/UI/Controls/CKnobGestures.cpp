// CKnob: the mouse gestures, linked knobs, group values and "adjust-value" (see CKnob.h).

#include "UI/Controls/CKnob.h"

#include "Core/CStringArray.h"
#include "Core/CVariantMap.h"
#include "UI/Controls/CMultiChangeDisplay.h"
#include "UI/Controls/ControlEnabled.h"
#include "UI/Controls/CUIParamController.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Parameters/CParamBridge.h"
#include "UI/Parameters/CParamGroupSelector.h"
#include "UI/Parameters/CUIParam.h"
#include "UI/Window/CGlobalSettings.h"

#include <cmath>
#include <numbers>

namespace zek {

namespace {

// The "button" argument of a move is compared with these character codes, while "is-button-l" and
// "is-button-r" tell which buttons are down at the same time.
constexpr int32_t kButtonLeft = 'L';
constexpr int32_t kButtonRight = 'R';

// The first entry of group g, or -1.
int32_t findEntry(const CKnob::CGroupValues& set, int32_t group)
{
    return set.entryGroups.find(group);
}

} // namespace

bool CKnob::isEnabledInTree()
{
    return isEnabledInViewTree(this);
}

// ---- radial position ------------------------------------------------------------------------

double CKnob::angleOf(double x, double y, double centerX, double centerY)
{
    // atan2 gives -pi to pi, so dividing by a full turn and adding 0.5 yields 0 to 1. A point
    // right of the centre gives 0.5, one straight towards smaller y 0.25, one towards larger y
    // 0.75. The seam where 1 meets 0 lies straight left.
    return std::atan2(y - centerY, x - centerX) / (2.0 * std::numbers::pi) + 0.5;
}

double CKnob::radialValueAt(double a, double s, double e)
{
    const double span = e + 1.0 - s;
    // In the gap between end and start the nearer end wins. With s = 0.9 and e = 0.6 the middle is
    // 0.75, so 0.7 gives 1 and 0.8 gives 0.
    if (e < a && a < s)
        return a <= (s + e) / 2.0 ? 1.0 : 0.0;
    // a = e is the range's end (1), not a point before its start.
    if (a <= e)
        return (a + 1.0 - s) / span;
    return (a - s) / span;
}

double CKnob::radialValue(double x, double y) const
{
    return radialValueAt(angleOf(x, y, mCenterX, mCenterY), mZoneStart, mZoneEnd);
}

// ---- press, move, release -------------------------------------------------------------------

CErrorList* CKnob::onMousePress(CVariantMap& arguments)
{
    return pressAt(arguments, false);
}

CErrorList* CKnob::onMousePressR(CVariantMap& arguments)
{
    return pressAt(arguments, true);
}

// Starts the gesture for both buttons. The distance from the centre picks the inner disc (linear
// drag) or the ring around it (radial if the settings say so), then linked knobs are started and
// the multi-change display is brought in line with alt.
CErrorList* CKnob::pressAt(CVariantMap& arguments, bool alwaysLink)
{
    if (!isEnabledInTree())
        return nullptr;
    const double x = arguments.getDouble("x");
    const double y = arguments.getDouble("y");
    const bool doubleClick = arguments.getBool("is-double-click");
    const bool fromLevelMeter = arguments.getBool("is-from-level-meter");
    const bool levelMeterVertical = arguments.getBool("is-level-meter-vertical");
    // Kept for the whole gesture: onMouseMove needs the state at the press, not the current one,
    // to choose the direction of the linked knobs.
    mCtrlAtPress = arguments.getBool("is-ctrl");
    // Alt edits every shown group, which a single-group parameter does not have.
    bool alt = arguments.getBool("is-alt");
    if (mUIParam && mUIParam->bridge() && mUIParam->updateActivity() && mUIParam->bridge()->isSingleGroup())
        alt = false;
    const bool link = alwaysLink || mCtrlAtPress;

    // Squared distances are compared, so no root is needed. With radii 20 and 30, a press 15 right
    // and 20 down gives 625, between 400 and 900, so it hits the ring. A press from the level
    // meter counts as inner wherever it lands.
    const double d2 = (x - mCenterX) * (x - mCenterX) + (y - mCenterY) * (y - mCenterY);
    if (d2 < mInnerRadius * mInnerRadius || fromLevelMeter) {
        beginDrag(true, doubleClick, alt, nullptr, fromLevelMeter, levelMeterVertical, x, y);
        // Has to follow beginDrag, which clears mLinkedDragActive, binds the linked knobs and sets
        // the drag mode that is handed on to them.
        setLinkedDrag(link, doubleClick, alt, x, y);
    } else if (d2 < mOuterRadius * mOuterRadius) {
        beginDrag(false, doubleClick, alt, nullptr, false, levelMeterVertical, x, y);
        setLinkedDrag(link, doubleClick, alt, x, y);
    }
    // Even a press outside the disc shows or hides the display as alt says.
    if (CErrorList* error = showMultiChangeDisplay(alt))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    if (CErrorList* error = updateMultiChangeDisplay())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

// Opens the edit on this knob's controller and records the start values. It never starts linked
// knobs itself, so two knobs that name each other do not start one another in a loop.
void CKnob::beginDrag(bool inner, bool doubleClick, bool alt, CKnob* master, bool fromLevelMeter,
                      bool levelMeterVertical, double x, double y)
{
    // A knob driven by a master takes part even while it is disabled itself.
    if (!isEnabledInTree() && !master)
        return;
    if (mElement < 0 || !mController)
        return;
    if (doubleClick) {
        // A double click only resets the value and leaves mDragMode as it was, so it starts no
        // drag for later moves to continue.
        mController->resetToDefault(mElement, 1);
    } else {
        // These values are the base of each later delta. Without alt only the active group is
        // recorded; with alt the other shown groups can be recorded too.
        collectValues(mStartValues, !alt);
        CGlobalSettings* settings = mGlobalSettings.resolve();
        if (!inner && settings && settings->radialKnobMode) {
            mDragMode = kDragRadial;
            mController->beginEdit(CUIParamController::kModeAbsolute, mElement, 1, nullptr, fromLevelMeter,
                                   levelMeterVertical);
            // The value jumps to the pressed angle at once, without waiting for the first move.
            mController->setAbsoluteValue(radialValue(x, y));
        } else {
            mDragMode = kDragLinear;
            if (CViewArea* viewArea = area()) {
                // endDrag compares this position with the one at release to find out how far the
                // layout moved the knob.
                mDragStartX = viewArea->totalRect().x;
                mDragStartY = viewArea->totalRect().y;
            }
            mController->beginEdit(CUIParamController::kModeShift, mElement, 1,
                                   master ? master->mController : nullptr, fromLevelMeter, levelMeterVertical);
        }
    }
    // The flag must start false, or the setLinkedDrag(true) that follows would return early and
    // the linked knobs would not begin.
    mLinkedDragActive = false;
    mPreviousInvert = false;
    bindLinkedKnobs();
}

// Acts only when the linked state changes, so onMouseMove can call it at every move. That is how
// pressing or releasing ctrl in mid-drag links or unlinks the other knobs while this knob's own
// drag goes on.
void CKnob::setLinkedDrag(bool enable, bool doubleClick, bool alt, double x, double y)
{
    if (enable) {
        if (mLinkedDragActive)
            return;
        mLinkedDragActive = true;
        // The base is taken anew at the moment of linking, so linked knobs do not jump. If this
        // knob went from 10 to 14 before ctrl was pressed, 14 becomes the start and the first
        // linked delta counts from there.
        collectValues(mStartValues, !alt);
        CArray<CKnob*> linked;
        resolvedLinkedKnobs(linked);
        // The inner flag is derived from the mode, so the linked knobs follow a linear drag with a
        // linear one. Passing this as master lets disabled ones join.
        for (CKnob* other : linked)
            other->beginDrag(mDragMode == kDragLinear, doubleClick, alt, this, false, false, x, y);
        return;
    }
    if (!mLinkedDragActive)
        return;
    CArray<CKnob*> linked;
    resolvedLinkedKnobs(linked);
    for (CKnob* other : linked)
        other->endDrag();
    mLinkedDragActive = false;
}

CErrorList* CKnob::onMouseMove(CVariantMap& arguments)
{
    if (!isEnabledInTree())
        return nullptr;
    const double x = arguments.getDouble("x");
    const double y = arguments.getDouble("y");
    const bool fromLevelMeter = arguments.getBool("is-from-level-meter");
    const double dx = x - mCenterX;
    const double dy = y - mCenterY;
    // Hover holds during a drag even when the pointer leaves the disc, so the glow and labels do
    // not flicker while the value changes.
    const bool hover = mDragMode != kDragNone || fromLevelMeter || dx * dx + dy * dy < mOuterRadius * mOuterRadius;
    if (hover != mHover) {
        mHover = hover;
        invalidateArea();
        updateHoverGlow();
        if (CErrorList* error = updateKnobLabels())
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    }
    if (mDragMode == kDragNone || !mController)
        return nullptr;

    const int32_t button = arguments.getInt("button");
    const bool buttonL = arguments.getBool("is-button-l");
    const bool buttonR = arguments.getBool("is-button-r");
    const bool shift = arguments.getBool("is-shift");
    const bool ctrl = button == kButtonRight || arguments.getBool("is-ctrl");
    const bool multi = mController->multiGroupEdit;
    // Only a right-button drag can invert. Ctrl at the press flips the direction set by
    // mLinkInverted: with both true or both false the linked knobs move the same way, otherwise
    // the opposite way.
    const bool linkInvert = button == kButtonRight && (mCtrlAtPress != mLinkInverted);
    bool invert = false;
    if (fromLevelMeter) {
        const bool inverse = arguments.getBool("is-level-meter-inverse");
        // A vertical meter uses its inverse flag as it is, a horizontal one uses the opposite.
        invert = arguments.getBool("is-level-meter-vertical") ? inverse : !inverse;
    }
    // A change of direction needs a new base. Linking is switched off first because switching it
    // on while already active would return before the start values are collected again. The call
    // after this block then sets the link state that ctrl really asks for.
    if (invert != mPreviousInvert) {
        setLinkedDrag(false, false, multi, x, y);
        setLinkedDrag(true, false, multi, x, y);
        mPreviousInvert = invert;
    }
    setLinkedDrag(ctrl, false, multi, x, y);
    // Linked knobs show their displays while they follow a shown one.
    if (CMultiChangeDisplay* display = mMultiChangeDisplay.resolve())
        if (CErrorList* error = showLinkedMultiChangeDisplays(display->isShown() && mLinkedDragActive))
            return ZEK_PASS_ON_OBJECT(error, getFullName());

    if (mDragMode == kDragLinear) {
        // Besides shift, holding the other mouse button as well makes the drag fine.
        const bool fine = shift || (button == kButtonLeft && buttonR) || (button == kButtonRight && buttonL);
        mController->drag(fine, invert, !mLinkedDragActive);
    } else {
        mController->setAbsoluteValue(radialValue(x, y));
    }

    // Read after the controller has moved the value, so it covers this move too. It is the total
    // since the start values were taken, not the step since the last move.
    double delta = getDragDelta();
    if (multi)
        applyDelta(getDragDelta());
    if (mLinkedDragActive && !mLinkedKnobs.isEmpty()) {
        // Negated only after this knob's own groups have taken the delta: +3 here becomes -3 on
        // the linked knobs alone.
        if (linkInvert)
            delta = -delta;
        CArray<CKnob*> linked;
        resolvedLinkedKnobs(linked);
        for (CKnob* other : linked) {
            // Joined to the undo group before its values are written, since applyDelta writes
            // inside the running gesture and opens no change of its own.
            mController->addToUndoGroup(other->mUIParam);
            other->applyDelta(delta);
        }
    }
    if (CErrorList* error = updateMultiChangeDisplay())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    if (CErrorList* error = updateLinkedMultiChangeDisplays())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

// A knob disabled after the press still ends what the press started: otherwise the
// change and its undo entry stay open on the audio side, the cursor stays hidden and the
// display keeps the controller's multi-group editing on.
bool CKnob::isPressPending()
{
    if (mDragMode != kDragNone)
        return true;
    // An alt press outside the disc shows the display without starting a drag, so the drag mode
    // alone does not tell whether something is left to end.
    CMultiChangeDisplay* display = mMultiChangeDisplay.resolve();
    return display && display->isShown();
}

CErrorList* CKnob::onMouseRelease(CVariantMap&)
{
    if (!isEnabledInTree() && !isPressPending())
        return nullptr;
    endDrag();
    if (CErrorList* error = showMultiChangeDisplay(false))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    // Goes through the resolved links and not through mLinkedDragActive, which endDrag has already
    // cleared.
    if (CErrorList* error = showLinkedMultiChangeDisplays(false))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CKnob::onMouseReleaseR(CVariantMap& arguments)
{
    if (!isEnabledInTree() && !isPressPending())
        return nullptr;
    if (CErrorList* error = onMouseRelease(arguments))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CKnob::onMouseCancel()
{
    if (!isPressPending())
        return nullptr;
    // An empty map is enough because onMouseRelease does not read its arguments.
    CVariantMap none;
    if (CErrorList* error = onMouseRelease(none))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CKnob::onMouseCancelR()
{
    return onMouseCancel();
}

void CKnob::endDrag()
{
    // Cleared first, so whatever is called from here on sees the knob as no longer dragged.
    mDragMode = kDragNone;
    if (mController) {
        // The cursor returns to the same spot of the knob even when the layout moved it.
        if (CViewArea* viewArea = area()) {
            // If the area's left edge was at 100 at the press and is at 130 now, the reference
            // point moves 30 to the right.
            mController->dragState().referencePoint.x += viewArea->totalRect().x - mDragStartX;
            mController->dragState().referencePoint.y += viewArea->totalRect().y - mDragStartY;
        }
        mController->endEdit();
    }
    // endDrag returns nothing, so an error is printed and released here instead of being passed
    // on.
    CErrorList::printAndRelease(onUIParamUpdate(mUIParam, 0, 0));
    if (mLinkedDragActive) {
        CArray<CKnob*> linked;
        resolvedLinkedKnobs(linked);
        for (CKnob* other : linked)
            other->endDrag();
        mLinkedDragActive = false;
        mPreviousInvert = false;
    }
}

// Needs no drag and no start values: each controller steps its own element. With ctrl the linked
// knobs get the same delta, never an inverted one.
CErrorList* CKnob::onMouseWheel(CVariantMap& arguments)
{
    if (!isEnabledInTree() || mElement < 0)
        return nullptr;
    const bool fine = arguments.getBool("is-shift");
    const double delta = arguments.getDouble("delta");
    if (mController)
        mController->wheel(mElement, 1, fine, delta);
    // The wheel may be the first gesture on this knob, so the links are bound before they are
    // resolved.
    bindLinkedKnobs();
    if (arguments.getBool("is-ctrl")) {
        CArray<CKnob*> linked;
        resolvedLinkedKnobs(linked);
        for (CKnob* other : linked)
            if (other->mController)
                other->mController->wheel(other->mElement, 1, fine, delta);
    }
    return nullptr;
}

CErrorList* CKnob::onAdjustValue(CVariantMap& arguments)
{
    if (!isEnabledInTree() || !mUIParam || !mUIParam->updateActivity())
        return nullptr;
    bool ok = false;
    const double delta = arguments.getString("delta").toDouble(&ok);
    // Unreadable, zero, infinite and NaN deltas are dropped before a change is opened, so they
    // leave none behind.
    if (!ok || delta == 0.0 || !std::isfinite(delta))
        return nullptr;
    CGroupValues set;
    collectValues(set, false);
    for (double& value : set.entryValues)
        value -= delta;
    // No gesture is running here, so applyValues opens and closes the change itself.
    applyValues(set, false);
    return nullptr;
}

// ---- group values ---------------------------------------------------------------------------

void CKnob::collectValues(CGroupValues& set, bool currentOnly)
{
    // Cleared before the checks, so a knob without a usable parameter yields an empty set.
    // getDragDelta then finds no entry and returns 0, and applyValues has nothing to write.
    set.clear();
    if (!mUIParam || mElement < 0 || !mUIParam->groupSelector() || !mUIParam->updateActivity())
        return;
    CParamGroupSelector* selector = mUIParam->groupSelector();
    if (!currentOnly) {
        CParamBridge* allChannels = nullptr;
        CErrorList::printAndRelease(findObjectByAttr(allChannels, CString("show-all-channels-bridge"), false));
        double switchValue[CUIParamValue::kSlots] = {0.0, 0.0, 0.0, 0.0};
        // All active groups are collected only if the bridge exists, returns a value and that
        // value is at least 0.5. Otherwise the single active group below is used.
        if (allChannels && allChannels->getElementValues(0, 0, switchValue) > 0 && switchValue[0] >= 0.5) {
            CArray<int32_t> active;
            selector->getActiveGroups(active);
            for (int32_t group : active) {
                // Values are kept in display units, so one delta means the same shown amount in
                // each group whatever its starting point.
                const double v = mUIParam->normToDisplay(0, mUIParam->getNormValue(mElement, group)[0]);
                if (set.groups.find(group) < 0)
                    set.groups.add(group);
                set.entryGroups.add(group);
                set.entryValues.add(v);
            }
            return;
        }
    }
    // groups stays empty on this path, which makes applyValues pass null to beginChange instead of
    // a list.
    set.entryGroups.add(selector->getActiveGroup());
    set.entryValues.add(mUIParam->normToDisplay(0, mUIParam->getNormValue(mElement, -1)[0]));
}

void CKnob::applyValues(const CGroupValues& set, bool insideGesture)
{
    if (!mUIParam || mElement < 0 || !mUIParam->updateActivity())
        return;
    // Inside a gesture the controller's edit is already open, so only a stand-alone call brackets
    // its writes with beginChange and endChange.
    if (!insideGesture)
        mUIParam->beginChange(false, -1, set.groups.isEmpty() ? nullptr : &set.groups, false);
    for (int32_t i = 0; i < set.entryGroups.count(); ++i) {
        CUIParamValue value;
        value[0] = mUIParam->displayToNorm(0, set.entryValues[i]);
        mUIParam->setNormValue(mElement, set.entryGroups[i], value);
    }
    if (!insideGesture)
        mUIParam->endChange(false);
}

double CKnob::getDragDelta()
{
    if (!mUIParam || !mUIParam->groupSelector() || !mUIParam->updateActivity())
        return 0.0;
    CGroupValues now;
    collectValues(now, false);
    // Only the active group is measured, and callers spread its change over the rest: a start of
    // 10 and a current 12.5 give 2.5. If the active group has no start value, for example after a
    // switch during the drag, the result is 0.
    const int32_t group = mUIParam->groupSelector()->getActiveGroup();
    const int32_t start = findEntry(mStartValues, group);
    const int32_t fresh = findEntry(now, group);
    if (start < 0 || fresh < 0)
        return 0.0;
    return now.entryValues[fresh] - mStartValues.entryValues[start];
}

void CKnob::applyDelta(double delta)
{
    // Works on a copy of the start values, never on the current ones, so repeated moves do not add
    // up. From a start of 10, deltas of 1 and then 3 give 11 and then 13, not 14.
    CGroupValues set = mStartValues;
    for (double& value : set.entryValues)
        value += delta;
    applyValues(set, true);
}

// ---- linked knobs ---------------------------------------------------------------------------

void CKnob::bindLinkedKnobs()
{
    // Links are made once and then kept. While the list is empty each call tries again.
    if (!mLinkedKnobs.isEmpty())
        return;
    const CString text = getAttrString("linked-knob");
    if (text.isEmpty() || !owner())
        return;
    CStringArray parts;
    text.split(parts, ' ', true, true);
    for (int32_t i = 0; i < parts.count(); ++i) {
        const CString& part = parts[i];
        const CString full = owner()->makeFullPath(part) + ".knob-base";
        // Knobs that move together can share one attribute text naming the whole set. Without this
        // test a knob would link to itself and begin its own drag twice.
        if (full == getFullName())
            continue;
        auto* link = new CTarget<CKnob*>();
        link->init(this, full, CString(), this, CString());
        link->setRequired(true);
        mLinkedKnobs.add(link);
    }
}

void CKnob::resolvedLinkedKnobs(CArray<CKnob*>& out)
{
    // Links are resolved at each use, and one whose knob cannot be found is left out without an
    // error.
    out.clear();
    for (CTarget<CKnob*>* link : mLinkedKnobs)
        if (CKnob* other = link->resolve())
            out.add(other);
}

// ---- multi-change display -------------------------------------------------------------------

namespace {

// Display offsets (markup pixels above the knob's top) that clear the value labels.
constexpr int32_t kDisplayOffsetWithLabels = -62;
constexpr int32_t kDisplayOffsetPlain = -50;

} // namespace

CErrorList* CKnob::showMultiChangeDisplay(bool shown)
{
    CMultiChangeDisplay* display = mMultiChangeDisplay.resolve();
    if (!display)
        return nullptr;
    if (shown) {
        CGlobalSettings* settings = mGlobalSettings.resolve();
        const int32_t offset =
            settings && settings->showKnobLabels ? kDisplayOffsetWithLabels : kDisplayOffsetPlain;
        // Set before the display is shown, so that it appears in its place at once. Without
        // settings the plain offset is used.
        if (CErrorList* error = display->setAttrChecked(CString("offset-y"), offset, true))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    }
    if (CErrorList* error = display->setShown(shown))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CKnob::updateMultiChangeDisplay()
{
    if (CMultiChangeDisplay* display = mMultiChangeDisplay.resolve())
        if (CErrorList* error = display->update())
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CKnob::showLinkedMultiChangeDisplays(bool shown)
{
    CArray<CKnob*> linked;
    resolvedLinkedKnobs(linked);
    for (CKnob* other : linked)
        if (CErrorList* error = other->showMultiChangeDisplay(shown))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CKnob::updateLinkedMultiChangeDisplays()
{
    CArray<CKnob*> linked;
    resolvedLinkedKnobs(linked);
    for (CKnob* other : linked)
        if (CErrorList* error = other->updateMultiChangeDisplay())
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

} // namespace zek
