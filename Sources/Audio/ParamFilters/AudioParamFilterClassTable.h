#pragma once
// The class table of the parameter filters' definitions, for the application's start-up
// to register (Audio/CAudioStaticInit.cpp):
//   "audio:param-filter-bypass-group-solo"  CAudioParamFilterBypassGroupSoloDef
//   "audio:param-filter-bypass-os"          CAudioParamFilterBypassOSDef
//   "audio:param-filter-invert"             CAudioParamFilterInvertDef
//   "audio:param-filter-mult"               CAudioParamFilterMultDef
// Every tag uses the common register function (CObject::registerClass).

namespace zek {

struct CClassTableEntry;

// The table, ending with the null entry.
const CClassTableEntry* audioParamFilterClassTable();

} // namespace zek
