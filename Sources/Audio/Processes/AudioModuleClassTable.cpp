// The class table of the module library's process definitions.

#include "Audio/Processes/AudioModuleClassTable.h"

#include "Audio/Processes/CModBypass.h"
#include "Audio/Processes/CModDecimator.h"
#include "Audio/Processes/CModFilterFIR.h"
#include "Audio/Processes/CModFilterIIR.h"
#include "Audio/Processes/CModGain.h"
#include "Audio/Processes/CModInterpolator.h"
#include "Audio/Processes/CModKoren.h"
#include "Audio/Processes/CModLatencyUniformer.h"
#include "Audio/Processes/CModNode.h"
#include "Audio/Processes/CModOutput.h"
#include "Audio/Processes/CModPhaseInv.h"
#include "Audio/Processes/CModResampler.h"
#include "Core/CClassRegistry.h"

namespace zek {

// The caller gets a bare pointer without a length, so it has to walk the rows until it meets the
// null one. The rows only hold addresses of create functions; no definition is constructed by
// asking for the table.
const CClassTableEntry* audioModuleClassTable()
{
    // Each row pairs a tag with its create function and its register function. A new row must
    // stand before the null row, since a reader that stops there would not reach anything after
    // it.
    static const CClassTableEntry table[] = {
        {"audio:modKoren", CModKorenDef::create, CObject::registerClass},
        {"audio:modGain", CModGainDef::create, CObject::registerClass},
        {"audio:modPhaseInv", CModPhaseInvDef::create, CObject::registerClass},
        {"audio:modBypass", CModBypassDef::create, CObject::registerClass},
        {"audio:modNode", CModNodeDef::create, CObject::registerClass},
        {"audio:modOutput", CModOutputDef::create, CObject::registerClass},
        {"audio:modFilterIIR", CModFilterIIRDef::create, CObject::registerClass},
        {"audio:modFilterFIR", CModFilterFIRDef::create, CObject::registerClass},
        {"audio:modLatencyUniformer", CModLatencyUniformerDef::create, CObject::registerClass},
        {"audio:modInterpolator", CModInterpolatorDef::create, CObject::registerClass},
        {"audio:modDecimator", CModDecimatorDef::create, CObject::registerClass},
        {"audio:modResampler", CModResamplerDef::create, CObject::registerClass},
        {nullptr, nullptr, nullptr},
    };
    // The array is static, so the pointer stays valid after the return, every call yields the same
    // one, and the caller must not free it.
    return table;
}

} // namespace zek
