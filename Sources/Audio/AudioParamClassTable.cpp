// The class table of the parameter model's objects.

#include "Audio/AudioParamClassTable.h"

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamRemapDef.h"
#include "Audio/CAudioParamSharedStorage.h"
#include "Core/CClassRegistry.h"

namespace zek {

const CClassTableEntry* audioParamClassTable()
{
    static const CClassTableEntry table[] = {
        {"audio:param-collector", CAudioParamCollector::create, CObject::registerClass},
        {"audio:audio-env", CAudioEnv::create, CObject::registerClass},
        {"audio:param-remap", CAudioParamRemapDef::create, CObject::registerClass},
        {"audio:param-shared-storage", CAudioParamSharedStorage::create, CObject::registerClass},
        {nullptr, nullptr, nullptr},
    };
    return table;
}

} // namespace zek
