#pragma once
// The class table of the filter generators, for the application's start-up to register
// (Audio/CAudioStaticInit.cpp):
//   "audio:fltgen-firlp"        CAudioFilterFIRLPGen
//   "audio:fltgen-firhilb"      CAudioFilterFIRHilbGen
//   "audio:fltgen-lphp1"        CAudioFilterLPHP1Gen
//   "audio:fltgen-magnus"       CAudioFilterMagnusGen
//   "audio:fltgen-rbj"          CAudioFilterRBJGen
//   "audio:fltgen-bypass"       CAudioFilterBypassGen
//   "audio:fltgen-serial"       CAudioFilterSerialGen
//   "audio:fltgen-serial-item"  CAudioFilterSerialGenItem
//   "audio:fltgen-array"        CAudioFilterGenArray
//   "audio:fltgen-array-item"   CAudioFilterGenArrayItem
// Every tag uses the common register function (CObject::registerClass).

namespace zek {

struct CClassTableEntry;

// The table, ending with the null entry.
const CClassTableEntry* audioFilterClassTable();

} // namespace zek
