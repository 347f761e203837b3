/*
 * Pairs each markup class name of the window layer with the function that creates its object and
 * the one that fills in its class info.
 */
#include "UI/Window/CWindowClassTable.h"

#include "Core/CClassRegistry.h"
#include "UI/Window/CGlobalSettings.h"
#include "UI/Window/CIntervalTimer.h"
#include "UI/Window/CURLOpener.h"
#include "UI/Window/CUpdateTimer.h"
#include "UI/Window/CUpdateTimerGroup.h"
#include "UI/Window/CWindowCloser.h"
#include "UI/Window/CWindowOpener.h"
#include "UI/Window/CWindowRenderer.h"
#include "UI/Window/CWindowSharedData.h"

namespace zek {

const CClassTableEntry* windowClassTable()
{
    // Static, so the returned pointer stays valid after the call. The caller gets no count: the
    // entry of null pointers marks the end and has to stay last. The shared data is listed with
    // CObject::registerClass and so registers nothing beyond the base class.
    static const CClassTableEntry table[] = {
        {"ui:global-settings", &CGlobalSettings::create, &CGlobalSettings::registerClass},
        {"ui:interval-timer", &CIntervalTimer::create, &CIntervalTimer::registerClass},
        {"ui:update-timer", &CUpdateTimer::create, &CUpdateTimer::registerClass},
        {"ui:update-timer-group", &CUpdateTimerGroup::create, &CUpdateTimerGroup::registerClass},
        {"ui:url-opener", &CURLOpener::create, &CURLOpener::registerClass},
        {"ui:window-closer", &CWindowCloser::create, &CWindowCloser::registerClass},
        {"ui:window-opener", &CWindowOpener::create, &CWindowOpener::registerClass},
        {"ui:window-renderer", &CWindowRenderer::create, &CWindowRenderer::registerClass},
        {"ui:window-shared-data", &CWindowSharedData::create, &CObject::registerClass},
        {nullptr, nullptr, nullptr},
    };
    return table;
}

} // namespace zek
