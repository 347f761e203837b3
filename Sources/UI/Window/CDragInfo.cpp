/*
 * Turns pointer movement during a drag into steps and running values, kept in one or more records.
 * beginDrag registers the drag with the input device's list and fixes the reference point; each
 * updateDrag measures the movement since currentPosition and passes it through locks and limits;
 * endDrag unregisters, resets the records and gives the cursor back. Limits and additional records
 * belong to one drag, so they must be set after beginDrag, and results must be read before
 * endDrag.
 */
#include "UI/Window/CDragInfo.h"

#include "Core/CErrorList.h"
#include "Core/CObject.h"

#include <cmath>

namespace zek {

CDragInfo::CDragInfo()
{
    // Record 0 exists from here on, and resetRecords puts it back. updateDrag and
    // limitAtCurrentDelta index it without a check.
    mRecords.add(new CRecord());
}

CDragInfo::~CDragInfo()
{
    // Must come first: it takes this object out of the device's drag list, which would otherwise
    // keep a dangling pointer, and shows a hidden cursor again.
    endDrag();
    for (CRecord* record : mRecords)
        delete record;
}

CDragInfo::CRecord& CDragInfo::addRecord()
{
    // The record stays owned by this object and is deleted by the next beginDrag or endDrag, so
    // the reference must not be kept beyond the drag.
    return *mRecords.add(new CRecord());
}

void CDragInfo::resetRecords()
{
    for (CRecord* record : mRecords)
        delete record;
    mRecords.clear();
    mRecords.add(new CRecord());
}

void CDragInfo::clearLimits()
{
    hasMinimumX = hasMinimumY = hasMaximumX = hasMaximumY = false;
    minimumX = minimumY = maximumX = maximumY = 0.0;
}

bool CDragInfo::tabletMode()
{
    CGlobalSettings* settings = mSettings.resolve();
    return settings && settings->tabletMode;
}

double CDragInfo::shiftKeyFactor()
{
    CGlobalSettings* settings = mSettings.resolve();
    return settings ? settings->shiftKeyFactor : 1.0;
}

CHIDInfo* CDragInfo::hidInfo()
{
    return view ? view->getHIDInfo() : nullptr;
}

// Pointer position relative to the window, in scaled pixels: dragX 500 with the window at 300 and
// scale 2 gives 400. Without a view or input device it is (0, 0).
CPointD CDragInfo::getMousePos()
{
    CHIDInfo* hid = hidInfo();
    if (!hid)
        return {};
    const CPointD window = view->getWindowPosition();
    const double scale = view->getSystemScale();
    return {(hid->dragX - window.x) * scale, (hid->dragY - window.y) * scale};
}

CErrorList* CDragInfo::beginDrag(CWindowLayerView* dragged, CDragInfo* parentDrag, bool isVertical, bool hide,
                                 bool restore)
{
    clearLimits();
    view = dragged;
    factor = 1.0;
    softLimits = false;
    restoreCursor = restore;
    vertical = isVertical;
    parent = parentDrag;
    hideCursor = hide;
    resetRecords();
    if (view)
        mSettings.init(view->viewObject(), "ui.global-settings", CString(), nullptr, CString());
    // A child drag shares its parent's reference point, so both measure from the same spot.
    referencePoint = parent ? parent->referencePoint : getMousePos();
    if (CHIDInfo* hid = hidInfo())
        if (hid->drags.find(this) < 0)
            hid->drags.add(this);
    currentPosition = referencePoint;
    active = true;
    return nullptr;
}

// Applies one step to a record. Soft limits shorten the step by looking at the raw total, which
// runs on past the limit; hard limits leave the step alone and clamp the value afterwards.
void CDragInfo::applyStep(CRecord& r)
{
    r.rawTotalX += r.stepX;
    r.rawTotalY += r.stepY;
    r.accumulatedX += r.stepX;
    r.accumulatedY += r.stepY;
    if (softLimits) {
        // With maximum 100 and both value and raw total at 90, a step of 30 makes the raw total
        // 120 and is cut to 10, so the value stops at 100. Moving back by 10 leaves the raw total
        // at 110, still over, and the value stays.
        if (hasMaximumX && r.rawTotalX > maximumX)
            r.stepX = std::max(0.0, maximumX - r.valueX);
        if (hasMaximumY && r.rawTotalY > maximumY)
            r.stepY = std::max(0.0, maximumY - r.valueY);
        if (hasMinimumX && r.rawTotalX < minimumX)
            r.stepX = std::min(0.0, minimumX - r.valueX);
        if (hasMinimumY && r.rawTotalY < minimumY)
            r.stepY = std::min(0.0, minimumY - r.valueY);
    }
    // A lock overrides the step and the soft limits, but the raw total above has already taken the
    // movement in. Hard limits further down still clamp the locked value.
    if (lockX) {
        r.stepX = 0.0;
        r.valueX = r.lockValueX;
        r.accumulatedX = r.lockAccumulatedX;
    }
    if (lockY) {
        r.stepY = 0.0;
        r.valueY = r.lockValueY;
        r.accumulatedY = r.lockAccumulatedY;
    }
    r.valueX += r.stepX;
    r.valueY += r.stepY;
    if (!softLimits) {
        if (hasMinimumX && r.valueX < minimumX)
            r.valueX = minimumX;
        if (hasMinimumY && r.valueY < minimumY)
            r.valueY = minimumY;
        if (hasMaximumX && r.valueX > maximumX)
            r.valueX = maximumX;
        if (hasMaximumY && r.valueY > maximumY)
            r.valueY = maximumY;
    }
}

void CDragInfo::updateDrag(bool precise, bool usePointerScale)
{
    if (!active)
        return;
    if (parent) {
        // The parent's step is taken as its own applyStep left it, already shortened by soft
        // limits or a lock, so the parent must be updated first.
        mRecords[0]->stepX = parent->mRecords[0]->stepX;
        mRecords[0]->stepY = parent->mRecords[0]->stepY;
        currentPosition = parent->currentPosition;
    } else {
        double f = precise ? shiftKeyFactor() : 1.0;
        if (usePointerScale && view)
            f *= view->getWindowPointerScale();
        const CPointD p = getMousePos();
        for (CRecord* r : mRecords) {
            r->stepX = r->multiplierX * (p.x - currentPosition.x) * f;
            r->stepY = r->multiplierY * (p.y - currentPosition.y) * f;
        }
        // Moved on only after the loop, since each record measures from the previous position.
        currentPosition = p;
    }
    for (CRecord* r : mRecords)
        applyStep(*r);
    // The flag makes sure the cursor is hidden once, to be matched by the single showCursor(true)
    // in endDrag.
    if (hideCursor && !cursorHidden && !tabletMode() && view) {
        view->showCursor(false);
        cursorHidden = true;
    }
}

void CDragInfo::endDrag()
{
    if (!active)
        return;
    if (CHIDInfo* hid = hidInfo()) {
        const int at = hid->drags.find(this);
        if (at >= 0)
            hid->drags.removeAt(at);
    }
    parent = nullptr;
    resetRecords();
    if (restoreCursor && !tabletMode() && view) {
        // Hidden before the jump to the reference point and shown again after it, so the jump
        // itself is not seen.
        if (hideCursor && !cursorHidden) {
            view->showCursor(false);
            cursorHidden = true;
        }
        view->moveMouseCursor(referencePoint);
    }
    if (cursorHidden && view) {
        view->showCursor(true);
        cursorHidden = false;
    }
    active = false;
}

// Sets soft limits on the drag's own axis and clears those of the other. They bound the movement
// since the drag began, not a position.
void CDragInfo::setLimits(double low, double high)
{
    softLimits = true;
    clearLimits();
    if (vertical) {
        minimumY = low;
        maximumY = high;
        hasMinimumY = hasMaximumY = true;
    } else {
        minimumX = low;
        maximumX = high;
        hasMinimumX = hasMaximumX = true;
    }
}

// Makes the current value of record 0 a hard stop in its direction and leaves the other way open:
// 35 becomes the maximum, -20 the minimum. A value of 0 becomes the minimum.
void CDragInfo::limitAtCurrentDelta()
{
    softLimits = false;
    clearLimits();
    const double d = vertical ? mRecords[0]->valueY : mRecords[0]->valueX;
    if (d > 0.0) {
        (vertical ? maximumY : maximumX) = d;
        (vertical ? hasMaximumY : hasMaximumX) = true;
    } else {
        (vertical ? minimumY : minimumX) = d;
        (vertical ? hasMinimumY : hasMinimumX) = true;
    }
}

void CDragInfo::setLimitsToBounds(const CRectD& bounds, const CRectD& item)
{
    softLimits = false;
    hasMinimumX = hasMinimumY = hasMaximumX = hasMaximumY = true;
    // Limits are offsets from the item's present place and let it move until it just touches the
    // bounds from outside. Bounds from 0 to 500 and an item at 100, 50 wide, give -150 to 400.
    minimumX = bounds.x - item.x - item.width;
    minimumY = bounds.y - item.y - item.height;
    maximumX = bounds.x + bounds.width - item.x;
    maximumY = bounds.y + bounds.height - item.y;
}

void CDragInfo::centerCursorOn(const CRectD& rect)
{
    if (!view || tabletMode())
        return;
    view->moveMouseCursorInView({rect.x + rect.width / 2.0, rect.y + rect.height / 2.0});
    // Read again so that endDrag and getDistanceFromReference use the new spot.
    referencePoint = getMousePos();
}

void CDragInfo::restoreCursorPos()
{
    if (!active || !view || tabletMode())
        return;
    if (hideCursor && !cursorHidden) {
        view->showCursor(false);
        cursorHidden = true;
    }
    view->moveMouseCursor(referencePoint);
}

void CDragInfo::wrapAroundCursor()
{
    if (!active || !view || tabletMode())
        return;
    CObject* renderer = view->getWindowRenderer();
    if (!renderer)
        return;
    CErrorList::printAndRelease(renderer->runEvent("wrap-around-mouse-cursor"));
    // Takes the position after the jump as the new start, or the next updateDrag would count the
    // wrap as movement.
    currentPosition = getMousePos();
}

double CDragInfo::getDistanceFromReference()
{
    if (!view)
        return 0.0;
    const CPointD p = getMousePos();
    return std::hypot(referencePoint.x - p.x, referencePoint.y - p.y);
}

void CDragInfo::handleHIDInfoUpdate()
{
    // Moves the starting point without making a step, so the change in position up to here does
    // not reach the records.
    currentPosition = getMousePos();
}

} // namespace zek
