// The class table of the parameter filters' definitions.

#include "Audio/ParamFilters/AudioParamFilterClassTable.h"

#include "Audio/ParamFilters/CAudioParamFilterBypassGroupSolo.h"
#include "Audio/ParamFilters/CAudioParamFilterBypassOS.h"
#include "Audio/ParamFilters/CAudioParamFilterInvert.h"
#include "Audio/ParamFilters/CAudioParamFilterMult.h"
#include "Core/CClassRegistry.h"

namespace zek {

// The table has static storage, so the caller may keep the pointer and must not free it.
const CClassTableEntry* audioParamFilterClassTable()
{
    // Each row holds a tag, the function that creates the definition and the one that registers
    // it. No count is returned, so the null row marks the end and new rows belong before it.
    static const CClassTableEntry table[] = {
        {"audio:param-filter-bypass-group-solo", CAudioParamFilterBypassGroupSoloDef::create, CObject::registerClass},
        {"audio:param-filter-bypass-os", CAudioParamFilterBypassOSDef::create, CObject::registerClass},
        {"audio:param-filter-invert", CAudioParamFilterInvertDef::create, CObject::registerClass},
        {"audio:param-filter-mult", CAudioParamFilterMultDef::create, CObject::registerClass},
        {nullptr, nullptr, nullptr},
    };
    return table;
}

} // namespace zek
