#pragma once
// The class table of the parameter interface's markup objects, for the application's
// start-up to register (Audio/CAudioStaticInit.cpp):
//   "other:param-interface-base-connector-uni"    CParamInterfaceBaseConnectorUni
//   "other:param-interface-client-connector-uni"  CParamInterfaceClientConnectorUni

namespace zek {

struct CClassTableEntry;

// The table, ending with the null entry.
const CClassTableEntry* otherParamInterfaceClassTable();

} // namespace zek
