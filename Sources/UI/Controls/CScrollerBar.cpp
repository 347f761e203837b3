#include "UI/Controls/CScrollerBar.h"

#include "Core/CClassInfo.h"

namespace zek {

CScrollerBar::CScrollerBar() = default;

CObject* CScrollerBar::create()
{
    return new CScrollerBar();
}

CErrorList* CScrollerBar::attrScrollStepSize(CVariant&)
{
    return nullptr;
}

CErrorList* CScrollerBar::onChangeRatioBy(CVariantMap&)
{
    return nullptr;
}

CErrorList* CScrollerBar::onScrollStart(CVariantMap&)
{
    return nullptr;
}

CErrorList* CScrollerBar::onScrollStop()
{
    return nullptr;
}

CErrorList* CScrollerBar::onScrollTimer()
{
    return nullptr;
}

CErrorList* CScrollerBar::onScrolledViewChanged()
{
    return nullptr;
}

CErrorList* CScrollerBar::onSwitchSnapshot()
{
    return nullptr;
}

CErrorList* CScrollerBar::onUpdateScroller()
{
    return nullptr;
}

void CScrollerBar::registerClass(CClassInfo* info)
{
    CView::registerClass(info);
    info->setAttrHandler("scroll-step-size", &forwardAttr<&CScrollerBar::attrScrollStepSize>);
    info->setEventHandlerWithArgs("change-ratio-by", &forwardEventArgs<&CScrollerBar::onChangeRatioBy>);
    info->setEventHandlerWithArgs("scroll-start", &forwardEventArgs<&CScrollerBar::onScrollStart>);
    info->setEventHandler("scroll-stop", &forwardEvent<&CScrollerBar::onScrollStop>);
    info->setEventHandler("scroll-timer", &forwardEvent<&CScrollerBar::onScrollTimer>);
    info->setEventHandler("scrolled-view-changed", &forwardEvent<&CScrollerBar::onScrolledViewChanged>);
    info->setEventHandler("switch-snapshot", &forwardEvent<&CScrollerBar::onSwitchSnapshot>);
    info->setEventHandler("update-scroller", &forwardEvent<&CScrollerBar::onUpdateScroller>);
}

} // namespace zek
