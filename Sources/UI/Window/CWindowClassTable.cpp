#include "UI/Window/CWindowClassTable.h"

#include "Core/CClassRegistry.h"
#include "UI/Window/CGlobalSettings.h"
#include "UI/Window/CIntervalTimer.h"
#include "UI/Window/CWindowRenderer.h"

namespace zek {

const CClassTableEntry* windowClassTable()
{
    static const CClassTableEntry table[] = {
        {"ui:global-settings", &CGlobalSettings::create, &CGlobalSettings::registerClass},
        {"ui:interval-timer", &CIntervalTimer::create, &CIntervalTimer::registerClass},
        {"ui:window-renderer", &CWindowRenderer::create, &CWindowRenderer::registerClass},
        {nullptr, nullptr, nullptr},
    };
    return table;
}

} // namespace zek
