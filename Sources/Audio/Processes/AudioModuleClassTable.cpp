// The class table of the module library's process definitions.

#include "Audio/Processes/AudioModuleClassTable.h"

#include "Audio/Processes/CModFilterIIR.h"
#include "Audio/Processes/CModNode.h"
#include "Audio/Processes/CModOutput.h"
#include "Core/CClassRegistry.h"

namespace zek {

const CClassTableEntry* audioModuleClassTable()
{
    static const CClassTableEntry table[] = {
        {"audio:modNode", CModNodeDef::create, CObject::registerClass},
        {"audio:modOutput", CModOutputDef::create, CObject::registerClass},
        {"audio:modFilterIIR", CModFilterIIRDef::create, CObject::registerClass},
        {nullptr, nullptr, nullptr},
    };
    return table;
}

} // namespace zek
