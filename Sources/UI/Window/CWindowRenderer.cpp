#include "UI/Window/CWindowRenderer.h"

namespace zek {

CErrorList* CWindowRenderer::onContentReady()
{
    return nullptr;
}

CErrorList* CWindowRenderer::onUpdateWindowBounds()
{
    return nullptr;
}

CErrorList* CWindowRenderer::onUpdateWindowOrigin()
{
    return nullptr;
}

CErrorList* CWindowRenderer::onMoveMouseCursor(CVariantMap&)
{
    return nullptr;
}

CObject* CWindowRenderer::create()
{
    return new CWindowRenderer();
}

void CWindowRenderer::registerClass(CClassInfo* info)
{
    CObject::registerClass(info);
    info->setEventHandler("content-ready", &eventHandler<CWindowRenderer, &CWindowRenderer::onContentReady>);
    info->setEventHandler("update-window-bounds", &eventHandler<CWindowRenderer, &CWindowRenderer::onUpdateWindowBounds>);
    info->setEventHandler("update-window-origin", &eventHandler<CWindowRenderer, &CWindowRenderer::onUpdateWindowOrigin>);
    info->setEventHandlerWithArgs("move-mouse-cursor",
                                  &eventHandlerWithArgs<CWindowRenderer, &CWindowRenderer::onMoveMouseCursor>);
}

} // namespace zek
