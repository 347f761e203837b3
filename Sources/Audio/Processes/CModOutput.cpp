#include "Audio/Processes/CModOutput.h"

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioProcessContext.h"

namespace zek {

void CModOutput::update()
{
    if (layoutChanged() && context() && context()->env)
        context()->env->latency = inputLatency();
}

CObject* CModOutputDef::create()
{
    return new CModOutputDef();
}

CAudioProcessBase* CModOutputDef::createProcess()
{
    return new CModOutput();
}

} // namespace zek
