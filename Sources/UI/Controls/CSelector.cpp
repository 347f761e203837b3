#include "UI/Controls/CSelector.h"

#include "Core/CClassInfo.h"

namespace zek {

CView* CSelector::buttonView(int32_t)
{
    return nullptr;
}

CErrorList* CSelector::attrActiveButton(CVariant&)
{
    return nullptr;
}

CErrorList* CSelector::onButtonEnter(CVariantMap&)
{
    return nullptr;
}

CErrorList* CSelector::onButtonExit(CVariantMap&)
{
    return nullptr;
}

CErrorList* CSelector::onButtonCancelledR(CVariantMap&)
{
    return nullptr;
}

CErrorList* CSelector::onButtonPressedR(CVariantMap&)
{
    return nullptr;
}

CErrorList* CSelector::onButtonReleased(CVariantMap&)
{
    return nullptr;
}

CErrorList* CSelector::onButtonReleasedR(CVariantMap&)
{
    return nullptr;
}

CErrorList* CSelector::onButtonXButton(CVariantMap&)
{
    return nullptr;
}

CErrorList* CSelector::onRebuildButtons()
{
    return rebuildButtons();
}

CErrorList* CSelector::rebuildButtons()
{
    return nullptr;
}

void CSelector::registerClass(CClassInfo* info)
{
    CView::registerClass(info);
    info->setAttrHandler("active-button", &forwardAttr<&CSelector::attrActiveButton>);
    info->setEventHandlerWithArgs("button-released", &forwardEventArgs<&CSelector::onButtonReleased>);
    info->setEventHandlerWithArgs("button-enter", &forwardEventArgs<&CSelector::onButtonEnter>);
    info->setEventHandlerWithArgs("button-exit", &forwardEventArgs<&CSelector::onButtonExit>);
    info->setEventHandlerWithArgs("button-cancelled-r", &forwardEventArgs<&CSelector::onButtonCancelledR>);
    info->setEventHandlerWithArgs("button-pressed-r", &forwardEventArgs<&CSelector::onButtonPressedR>);
    info->setEventHandlerWithArgs("button-released-r", &forwardEventArgs<&CSelector::onButtonReleasedR>);
    info->setEventHandlerWithArgs("button-xbutton", &forwardEventArgs<&CSelector::onButtonXButton>);
    info->setEventHandler("rebuild-buttons", &forwardEvent<&CSelector::onRebuildButtons>);
}

// ---- CSelectorFPS ------------------------------------------------------------------------

CErrorList* CSelectorFPS::attrValue(CVariant&)
{
    return nullptr;
}

CObject* CSelectorFPS::create()
{
    return new CSelectorFPS();
}

void CSelectorFPS::registerClass(CClassInfo* info)
{
    CSelector::registerClass(info);
    info->setAttrHandler("value", &forwardAttr<&CSelectorFPS::attrValue>);
}

// ---- CSelectorSharedAttr -------------------------------------------------------------------

CErrorList* CSelectorSharedAttr::attrValue(CVariant&)
{
    return nullptr;
}

CObject* CSelectorSharedAttr::create()
{
    return new CSelectorSharedAttr();
}

void CSelectorSharedAttr::registerClass(CClassInfo* info)
{
    CSelector::registerClass(info);
    info->setAttrHandler("value", &forwardAttr<&CSelectorSharedAttr::attrValue>);
}

} // namespace zek
