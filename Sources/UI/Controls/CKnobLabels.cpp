/*
 * Builds one caption per text of a value list and places the captions on an arc around the
 * parent's centre. Two paths meet in updateLabels: a list event marks the labels dirty, so they
 * are rebuilt and then placed, while a layout normally only places them again. init has to run
 * before initChilds, because the first build already needs to know whether small circles are used.
 * The index in mLabels is also the index of the text, so positions without a caption hold null.
 */
#include "UI/Controls/CKnobLabels.h"

#include "Core/CClassInfo.h"
#include "Core/CStringArray.h"
#include "Core/Rounding.h"
#include "UI/Controls/CCaption.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Parameters/CValueList.h"

#include <cmath>
#include <numbers>

namespace zek {

namespace {

// The arc: from 0.15 of a turn past straight down, 0.7 of a turn long.
constexpr double kLabelArcStart = 0.15;
// Added to the start this ends at 0.85 of a turn, which leaves 0.3 of a turn open at the bottom.
constexpr double kLabelArcLength = 0.7;
// With small circles only every third position has a label.
constexpr int32_t kSmallCircleStep = 3;

} // namespace

CKnobLabels::CKnobLabels() = default;

CKnobLabels::~CKnobLabels()
{
    mScaleList.release();
}

CObject* CKnobLabels::create()
{
    return new CKnobLabels();
}

void CKnobLabels::registerClass(CClassInfo* info)
{
    CView::registerClass(info);
    // The event name must match the one initChilds hands to listen, or list changes would not
    // reach the labels.
    info->setEventHandler("scale-values-change", &forwardEvent<&CKnobLabels::onScaleValuesChange>);
}

double CKnobLabels::snapPosition(double value)
{
    // The first rounding pulls values just below a half onto it, so tiny differences do not change
    // the pixel: 10.4972 * 128 is rounded to 1344, which is 10.5 and gives 11, where plain
    // rounding would give 10.
    return roundHalfAway(roundHalfAway(value * 128.0) / 128.0);
}

CErrorList* CKnobLabels::init()
{
    if (CErrorList* error = CPicture::init())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    // Without a parent both fractions stay 0.
    if (CView* parent = parentView()) {
        mCenterX = parent->getAttrDouble("center-x");
        mCenterY = parent->getAttrDouble("center-y");
    }
    mLabelRadius = getAttrDouble("label-radius");
    mUseSmallCircles = getAttrBool("use-small-circles");
    return nullptr;
}

CErrorList* CKnobLabels::initChilds()
{
    if (CErrorList* error = CView::initChilds())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    mScaleList.init(this, CString(".scale"), CString(), this, CString());
    mScaleList.listen(CString(CValueList::kValuesChanged), CString("scale-values-change"));
    // Called once by hand, so the texts already in the list get labels without waiting for a
    // change.
    if (CErrorList* error = onScaleValuesChange())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CKnobLabels::onScaleValuesChange()
{
    // The flag stays set while the list or the parent is missing, so a later layout can still do
    // the build.
    mLabelsDirty = true;
    if (CErrorList* error = updateLabels())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CKnobLabels::onViewAreaUpdate(const CViewAreaRect& total, const CViewAreaRect& clip)
{
    if (CErrorList* error = CPicture::onViewAreaUpdate(total, clip))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    if (CErrorList* error = updateLabels())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CKnobLabels::draw(CRenderJob* job)
{
    if (mUseSmallCircles)
        return nullptr;
    if (CErrorList* error = CPicture::draw(job))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CKnobLabels::updateLabels()
{
    const CValueList* values = mScaleList.resolve();
    if (!values || !parentView())
        return nullptr;
    if (mLabelsDirty) {
        mLabelsDirty = false;
        if (CErrorList* error = rebuildLabels(*values))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    }
    placeLabels();
    return nullptr;
}

CErrorList* CKnobLabels::rebuildLabels(const CValueList& values)
{
    const CStringArray& texts = values.values();
    const int32_t wanted = texts.count();
    // The surplus captions are released before the array is cut, since cutting it drops the
    // pointers to them. Positions without a caption are null and skipped.
    for (int32_t i = wanted; i < mLabels.count(); ++i)
        if (mLabels[i])
            mLabels[i]->releaseChildBridged();
    if (mLabels.count() > wanted)
        mLabels.setCount(wanted);
    const CString tag = getAttrString("label-tag");
    while (mLabels.count() < wanted) {
        CCaption* label = nullptr;
        // The count is the position about to be added. With small circles and 7 texts, captions
        // are made at 0, 3 and 6, and null is stored at the others.
        if (!mUseSmallCircles || mLabels.count() % kSmallCircleStep == 0) {
            if (CErrorList* error = createChild(label, tag, CString("label"), true, nullptr, nullptr))
                return ZEK_PASS_ON_OBJECT(error, getFullName());
        }
        mLabels.add(label);
    }
    for (int32_t i = 0; i < mLabels.count(); ++i)
        if (mLabels[i])
            if (CErrorList* error = mLabels[i]->setAttribute(CString("title"), texts[i], true))
                return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

// Relies on updateLabels having checked that there is a parent view.
void CKnobLabels::placeLabels()
{
    const int32_t n = mLabels.count();
    if (n == 0)
        return;
    const CView* parent = parentView();
    const CViewAreaRect& p = parent->totalRect();
    const CViewAreaRect& own = totalRect();
    // The borders set below count from this view's own corner, so the parent's centre is converted
    // to that origin first.
    const double cx = snapPosition(p.x - own.x + p.width * mCenterX);
    const double cy = snapPosition(p.y - own.y + p.height * mCenterY);
    const double radius = mLabelRadius * windowScale();
    for (int32_t i = 0; i < n; ++i) {
        CCaption* label = mLabels[i];
        if (!label || !label->area())
            continue;
        // One label sits straight up; the count is that of the labels, so that a list
        // changed without its event cannot make a division by zero.
        const double t = n == 1 ? 0.5 : double(i) / double(n - 1);
        // The offsets are subtracted below, so an angle of 90 degrees is straight up. t = 0 gives
        // 54 - 90 = -36 degrees, lower left; t = 1 gives 216, lower right.
        const double a = 2.0 * std::numbers::pi * (kLabelArcStart + kLabelArcLength * t) - std::numbers::pi / 2.0;
        double w = 0.0;
        double h = 0.0;
        label->measureText(w, h, true);
        // Half the text size is added so that the caption's middle, not its corner, lies on the
        // arc. At t = 0 with radius 50 and width 20 this is 40.45 + 10, snapped to 50, which puts
        // the middle 40 left of the centre.
        const double dx = snapPosition(std::cos(a) * radius + w / 2.0);
        const double dy = snapPosition(std::sin(a) * radius + h / 2.0);
        label->area()->setOuterBorderLeft(cx - dx);
        label->area()->setOuterBorderTop(cy - dy);
    }
}

} // namespace zek
