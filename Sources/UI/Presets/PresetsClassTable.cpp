#include "UI/Presets/PresetsClassTable.h"

#include "Core/CClassRegistry.h"
#include "UI/Presets/CDynListValueList.h"

namespace zek {

const CClassTableEntry* presetsClassTable()
{
    static const CClassTableEntry table[] = {
        {"ui:dynlist-value-list", &CDynListValueList::create, &CDynListValueList::registerClass},
        {nullptr, nullptr, nullptr},
    };
    return table;
}

} // namespace zek
