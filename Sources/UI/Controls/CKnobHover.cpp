// CKnob: hover, the glow fade and the value labels shown on hover (see CKnob.h).

#include "UI/Controls/CKnob.h"

#include "Core/CVariantMap.h"
#include "UI/Controls/CKnobLabels.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Window/CGlobalSettings.h"

#include <algorithm>
#include <cmath>

namespace zek {

CErrorList* CKnob::onMouseEnter()
{
    if (isEnabledInTree()) {
        // Hover waits for the next move, which knows where the pointer is.
        bindLinkedKnobs();
        return nullptr;
    }
    if (mHover) {
        mHover = false;
        updateHoverGlow();
        if (CErrorList* error = updateKnobLabels())
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    }
    return nullptr;
}

CErrorList* CKnob::onMouseExit()
{
    if (mHover) {
        mHover = false;
        updateHoverGlow();
    }
    if (CErrorList* error = updateKnobLabels())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    if (isEnabledInTree())
        bindLinkedKnobs();
    return nullptr;
}

CErrorList* CKnob::onReadoutEnter()
{
    mReadoutHover = true;
    updateHoverGlow();
    if (CErrorList* error = updateKnobLabels())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CKnob::onReadoutExit()
{
    mReadoutHover = false;
    updateHoverGlow();
    if (CErrorList* error = updateKnobLabels())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CKnob::onWindowRender()
{
    if (mGlowRunning)
        updateHoverGlow();
    return nullptr;
}

void CKnob::updateHoverGlow()
{
    const double now = getFrameTime();
    // The glow goes out while the pointer is over the knob's own read-out.
    const bool target = mHover && !mReadoutHover;
    if (target != mGlowTarget || mGlowStart < 0.0) {
        mGlowTarget = target;
        // Back-dated by the part already done, so a reversed fade goes on from here.
        mGlowStart = now - (1.0 - std::fabs((target ? 1.0 : 0.0) - mGlowLevel)) * kGlowFadeSeconds;
    }
    const double t = std::clamp((now - mGlowStart) / kGlowFadeSeconds, 0.0, 1.0);
    mGlowLevel = target ? t : 1.0 - t;
    invalidateArea();
    mGlowRunning = std::fabs(t - 1.0) > (std::fabs(t) + 1.0) * 2.220446049250313e-16;
    updateRenderListening();
}

void CKnob::updateRenderListening()
{
    if (mGlowRunning && !mRenderListening) {
        // The knob's own window renders it: a knob in a helper window follows that one.
        CObject* root = rootView();
        mRenderWindow = root ? root->getAttrString("window") : CString();
        listenObject(mRenderWindow, "render", "window-render");
        mRenderListening = true;
    } else if (!mGlowRunning && mRenderListening) {
        unlistenObject(mRenderWindow, "render");
        mRenderListening = false;
    }
}

CErrorList* CKnob::updateKnobLabels()
{
    if ((!mHover && !mReadoutHover) || !isEnabledInTree()) {
        if (mLabelsView) {
            // Released, not hidden: the next hover makes them anew.
            mLabelsView->releaseChildBridged();
            mLabelsView = nullptr;
        }
        mLabelsShown = false;
        return nullptr;
    }
    CGlobalSettings* settings = mGlobalSettings.resolve();
    if (!mShowLabelsOnHover || mLabelsShown || !settings || !settings->showKnobLabels)
        return nullptr;
    if (!mLabelsView) {
        CVariantMap attributes;
        attributes.get("bridge")->value.setFromString(getAttrString("bridge"));
        attributes.get("group-selector")->value.setFromString(getAttrString("group-selector"));
        attributes.get("knob-label-count")->value.setInt(getAttrInt("knob-label-count"));
        CKnobLabels* made = nullptr;
        CErrorList* error = createChild(made, getAttrString("knob-labels-tag"), CString("knob-labels"), true,
                                        &attributes, nullptr);
        if (error) {
            // A half-made view is not kept: the next hover tries again.
            if (made)
                made->releaseChildBridged();
            return ZEK_PASS_ON_OBJECT(error, getFullName());
        }
        mLabelsView = made;
        if (!mLabelsView)
            return nullptr;
        if (CErrorList* layoutError = updateArea())
            return ZEK_PASS_ON_OBJECT(layoutError, getFullName());
    }
    CViewArea* knobArea = area();
    CViewArea* labelsArea = mLabelsView->area();
    if (knobArea && labelsArea) {
        const CViewAreaRect& k = knobArea->totalRect();
        const CViewAreaRect& l = labelsArea->totalRect();
        labelsArea->setOuterBorderLeft(CKnobLabels::snapPosition(k.x + k.width / 2.0 - l.width / 2.0) - k.x);
        labelsArea->setOuterBorderTop(CKnobLabels::snapPosition(k.y + k.height / 2.0 - l.height / 2.0) - k.y);
    }
    // The view state "show" fades the labels in from the template's opacity.
    if (CErrorList* error = mLabelsView->setStates(CString("show"), false))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    if (CErrorList* error = mLabelsView->onScaleValuesChange())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    mLabelsShown = true;
    return nullptr;
}

} // namespace zek
