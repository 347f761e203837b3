#pragma once
// CScrollerBar ("ui:scroller-bar"): the bar that scrolls another view ("scrolled-view")
// and may be bound to a UI parameter. This file holds the class's markup binding and
// constructed state; the bar's drawing and input come with the bar itself, so every
// handler here accepts its name and does nothing yet.
//
// Threads: the UI thread.

#include "Core/CTarget.h"
#include "UI/Parameters/CUIParamUpdateHandler.h"
#include "UI/Views/CView.h"
#include "UI/Window/CDragInfo.h"
#include "UI/Window/CUpdateTimer.h"

namespace zek {

class CScrollerBar : public CView, public CUIParamUpdateHandler
{
public:
    CScrollerBar();

    // ---- own slots, in the order of the markup binding --------------------------------
    [[nodiscard]] virtual CErrorList* attrScrollStepSize(CVariant& value);
    // The argument "delta" changes the visible ratio.
    [[nodiscard]] virtual CErrorList* onChangeRatioBy(CVariantMap& arguments);
    [[nodiscard]] virtual CErrorList* onScrollStart(CVariantMap& arguments);
    [[nodiscard]] virtual CErrorList* onScrollStop();
    [[nodiscard]] virtual CErrorList* onScrollTimer();
    [[nodiscard]] virtual CErrorList* onScrolledViewChanged();
    [[nodiscard]] virtual CErrorList* onSwitchSnapshot();
    [[nodiscard]] virtual CErrorList* onUpdateScroller();

    double visibleRatio() const { return mVisibleRatio; }

    static CObject* create();
    static void registerClass(CClassInfo* classInfo);

protected:
    ZEK_VIEW_TABLE_FORWARDERS(CScrollerBar)

private:
    CDragInfo mDragInfo;
    CTarget<CView*> mScrolledView;        // "scrolled-view", change event "scrolled-view-changed"
    CTarget<CUpdateTimer*> mScrollTimer;  // "scroll-timer", bound at initChilds
    bool mIsResizeable = false;
    bool mIsShowRealRange = false;
    bool mIsSnapshotsEnabled = false;
    bool mIsVertical = false;
    double mVisibleRatio = 1.0;
};

} // namespace zek
