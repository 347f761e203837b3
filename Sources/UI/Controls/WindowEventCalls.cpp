/*
 * Asks a window to stay on screen or to update its scale, preferring the handler its class
 * registers and calling the renderer directly only when there is none, so the work is not done
 * twice. A null window counts as success.
 */
#include "UI/Controls/WindowEventCalls.h"

#include "Core/CObject.h"
#include "UI/Window/CWindowRenderer.h"

namespace zek {

namespace {

bool handlesEvent(CObject* object, const char* eventName)
{
    const CClassInfo::EventMap* events = object->classEventHandlers();
    return events && events->find(CString(eventName));
}

} // namespace

CErrorList* constrainWindow(CObject* window)
{
    if (!window)
        return nullptr;
    if (handlesEvent(window, "constrain-window"))
        return window->runEvent(CString("constrain-window"));
    if (auto* renderer = dynamic_cast<CWindowRenderer*>(window))
        return renderer->constrainToScreen();
    return nullptr;
}

CErrorList* updateWindowScale(CObject* window, int32_t mode)
{
    if (!window)
        return nullptr;
    if (handlesEvent(window, "update-window-scale")) {
        CVariantMap arguments;
        arguments.get("mode")->value.setInt(mode);
        return window->runEvent(CString("update-window-scale"), arguments);
    }
    // Mode 1 has no renderer call to stand in for it, so without a handler it ends as success.
    if (auto* renderer = dynamic_cast<CWindowRenderer*>(window); renderer && mode == 2)
        return renderer->updateVisualScale(false);
    return nullptr;
}

} // namespace zek
