#pragma once
// The class table of the module library's process definitions, for the application's
// start-up to register (Audio/CAudioStaticInit.cpp):
//   "audio:modKoren"       CModKorenDef
//   "audio:modGain"        CModGainDef
//   "audio:modPhaseInv"    CModPhaseInvDef
//   "audio:modBypass"      CModBypassDef
//   "audio:modNode"        CModNodeDef
//   "audio:modOutput"      CModOutputDef
//   "audio:modFilterIIR"   CModFilterIIRDef
//   "audio:modFilterFIR"   CModFilterFIRDef
// Every tag uses the common register function (CObject::registerClass).

namespace zek {

struct CClassTableEntry;

// The table, ending with the null entry.
const CClassTableEntry* audioModuleClassTable();

} // namespace zek
