#include "UI/Controls/CSelectorScale.h"

#include "Core/CClassInfo.h"

namespace zek {

CSelectorScale::CSelectorScale() = default;

CObject* CSelectorScale::create()
{
    return new CSelectorScale();
}

CErrorList* CSelectorScale::attrScale(CVariant&)
{
    return nullptr;
}

CErrorList* CSelectorScale::attrScale2(CVariant&)
{
    return nullptr;
}

CErrorList* CSelectorScale::attrScaleUsesr(CVariant&)
{
    return nullptr;
}

CErrorList* CSelectorScale::onSelectScale(CVariantMap&)
{
    return nullptr;
}

void CSelectorScale::registerClass(CClassInfo* info)
{
    CView::registerClass(info);
    info->setAttrHandler("scale", &forwardAttr<&CSelectorScale::attrScale>);
    info->setAttrHandler("scale2", &forwardAttr<&CSelectorScale::attrScale2>);
    info->setAttrHandler("scale-usesr", &forwardAttr<&CSelectorScale::attrScaleUsesr>);
    info->setEventHandlerWithArgs("select-scale", &forwardEventArgs<&CSelectorScale::onSelectScale>);
}

} // namespace zek
