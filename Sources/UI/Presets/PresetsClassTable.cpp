/*
 * Maps markup class names to the functions that create and register their classes, as a static
 * table read up to its null entry.
 */
#include "UI/Presets/PresetsClassTable.h"

#include "Core/CClassRegistry.h"
#include "UI/Presets/CDynListPresets.h"
#include "UI/Presets/CDynListValueList.h"
#include "UI/Presets/CDynListWhatsNew.h"
#include "UI/Presets/CPluginControl.h"
#include "UI/Presets/CPresetManager.h"
#include "UI/Presets/CQuickPresetSelector.h"

namespace zek {

const CClassTableEntry* presetsClassTable()
{
    // Static, so the returned pointer stays valid after the call. New rows go before the null
    // entry, since no count is returned. The row that uses CObject::registerClass adds no handlers
    // of its own.
    static const CClassTableEntry table[] = {
        {"ui:dynlist-value-list", &CDynListValueList::create, &CDynListValueList::registerClass},
        {"ui:dynlist-presets", &CDynListPresets::create, &CDynListPresets::registerClass},
        {"ui:plugin-control", &CPluginControl::create, &CPluginControl::registerClass},
        {"ui:preset-manager", &CPresetManager::create, &CPresetManager::registerClass},
        {"ui:quick-preset-selector", &CQuickPresetSelector::create, &CQuickPresetSelector::registerClass},
        {"ui:dynlist-whats-new", &CDynListWhatsNew::create, &CObject::registerClass},
        {nullptr, nullptr, nullptr},
    };
    return table;
}

} // namespace zek
