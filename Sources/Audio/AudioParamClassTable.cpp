// The class table of the parameter model's objects.

#include "Audio/AudioParamClassTable.h"

#include "Audio/CAudioCCTable.h"
#include "Audio/CAudioEnv.h"
#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioInterfaceBase.h"
#include "Audio/CAudioInterfaceClient.h"
#include "Audio/CAudioParamAllocDef.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioParamRemapDef.h"
#include "Audio/CAudioParamSharedStorage.h"
#include "Audio/CAudioProcessBypassStateDef.h"
#include "Audio/CAudioProcessDef.h"
#include "Audio/CAudioProcessLinkDef.h"
#include "Audio/CAudioVizCollector.h"
#include "Core/CClassRegistry.h"

namespace zek {

const CClassTableEntry* audioParamClassTable()
{
    static const CClassTableEntry table[] = {
        {"audio:param-collector", CAudioParamCollector::create, CObject::registerClass},
        {"audio:audio-env", CAudioEnv::create, CObject::registerClass},
        {"audio:param", CAudioParamDef::create, CObject::registerClass},
        {"audio:param-alloc", CAudioParamAllocDef::create, CObject::registerClass},
        {"audio:ext-param", CAudioExtParam::create, CObject::registerClass},
        {"audio:ext-param-list", CAudioExtParamList::create, CObject::registerClass},
        {"audio:cctable", CAudioCCTable::create, CObject::registerClass},
        {"audio:viz-collector", CAudioVizCollector::create, CObject::registerClass},
        {"audio:param-remap", CAudioParamRemapDef::create, CObject::registerClass},
        {"audio:param-shared-storage", CAudioParamSharedStorage::create, CObject::registerClass},
        {"audio:process-def", CAudioProcessDef::create, CObject::registerClass},
        {"audio:process-link", CAudioProcessLinkDef::create, CObject::registerClass},
        {"audio:process-bypass-state", CAudioProcessBypassStateDef::create, CObject::registerClass},
        {"audio:param-registry", CAudioParamRegistry::create, CObject::registerClass},
        {"audio:interface-base", CAudioInterfaceBase::create, CAudioInterfaceBase::registerClass},
        {"audio:interface-client", CAudioInterfaceClient::create, CAudioInterfaceClient::registerClass},
        {nullptr, nullptr, nullptr},
    };
    return table;
}

} // namespace zek
