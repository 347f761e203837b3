#pragma once
// The class table of the parameter model's objects, for the application's start-up to
// register (Audio/CAudioStaticInit.cpp):
//   "audio:param-collector"  CAudioParamCollector
//   "audio:audio-env"        CAudioEnv
//   "audio:param-remap"      CAudioParamRemapDef
//   "audio:param-shared-storage"  CAudioParamSharedStorage
// Every tag uses the common register function (CObject::registerClass).

namespace zek {

struct CClassTableEntry;

// The table, ending with the null entry.
const CClassTableEntry* audioParamClassTable();

} // namespace zek
