/*
 * Pairs the markup tag of each basic control with the function that creates the object and the
 * function that registers its class. A caller gets a bare pointer and no length, so it has to read
 * entries up to the one whose tag is null. Two tags may share one class, as "ui:frame-base" and
 * "ui:shadow" do, and are then told apart by tag alone.
 */
#include "UI/Controls/ControlsClassTable.h"

#include "Core/CClassRegistry.h"
#include "UI/Controls/CButton.h"
#include "UI/Controls/CButtonAB.h"
#include "UI/Controls/CCaption.h"
#include "UI/Controls/CColorFill.h"
#include "UI/Controls/CColorPicker.h"
#include "UI/Controls/CFrame.h"
#include "UI/Controls/CGradientBase.h"
#include "UI/Controls/CHistory.h"
#include "UI/Controls/CLastCheckDate.h"
#include "UI/Controls/CMouseMoveNotifier.h"
#include "UI/Controls/CPicture.h"
#include "UI/Controls/CScrollerBar.h"
#include "UI/Controls/CSelector.h"
#include "UI/Controls/CSelectorScale.h"
#include "UI/Controls/CSpotlight.h"
#include "UI/Controls/CStatusLineController.h"
#include "UI/Controls/CWinDrag.h"

namespace zek {

const CClassTableEntry* controlsClassTable()
{
    // Static, so the returned pointer stays valid after the call. The third column has to name the
    // function that sets the class's own events: "copy-to-clipboard" is set only by
    // CWinErrorMessage::registerClass, while CWinDrag, which declares none, uses that of CFrame. A
    // class that gains a registerClass needs its row changed too.
    static const CClassTableEntry table[] = {
        {"ui:frame-base", &CFrame::create, &CFrame::registerClass},
        {"ui:shadow", &CFrame::create, &CFrame::registerClass},
        {"ui:caption", &CCaption::create, &CCaption::registerClass},
        {"ui:last-check-date", &CLastCheckDate::create, &CLastCheckDate::registerClass},
        {"ui:color-fill", &CColorFill::create, &CView::registerClass},
        {"ui:color-picker", &CColorPicker::create, &CColorPicker::registerClass},
        {"ui:gradient-base", &CGradientBase::create, &CView::registerClass},
        {"ui:spotlight-base", &CSpotlightBase::create, &CView::registerClass},
        {"ui:scroller-bar", &CScrollerBar::create, &CScrollerBar::registerClass},
        {"ui:picture", &CPicture::create, &CView::registerClass},
        {"ui:selector-fps", &CSelectorFPS::create, &CSelectorFPS::registerClass},
        {"ui:selector-shared-attr", &CSelectorSharedAttr::create, &CSelectorSharedAttr::registerClass},
        {"ui:status-line-controller", &CStatusLineController::create, &CFrame::registerClass},
        {"ui:selector-scale", &CSelectorScale::create, &CSelectorScale::registerClass},
        {"ui:win-error-message", &CWinErrorMessage::create, &CWinErrorMessage::registerClass},
        {"ui:win-confirmation", &CWinConfirmation::create, &CWinConfirmation::registerClass},
        {"ui:window-drag", &CWinDrag::create, &CFrame::registerClass},
        {"ui:mouse-move-notifier", &CMouseMoveNotifier::create, &CView::registerClass},
        {"ui:button-base", &CButton::create, &CButton::registerClass},
        {"ui:button-ab", &CButtonAB::create, &CButtonAB::registerClass},
        {"ui:history", &CHistory::create, &CHistory::registerClass},
        {nullptr, nullptr, nullptr},
    };
    return table;
}

} // namespace zek
