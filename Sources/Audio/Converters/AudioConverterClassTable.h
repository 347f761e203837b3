#pragma once
// The class table of the value converters, for the application's start-up to register
// (Audio/CAudioStaticInit.cpp):
//   "audio:cvt-bw"       CAudioParamConverterBW
//   "audio:cvt-enum"     CAudioParamConverterEnum (its own register function: the
//                        "is-boolean" and "state-names" handlers)
//   "audio:cvt-freq"     CAudioParamConverterFreq
//   "audio:cvt-gain"     CAudioParamConverterGain
//   "audio:cvt-percent"  CAudioParamConverterPercent
//   "audio:cvt-real"     CAudioParamConverterReal
//   "audio:cvt-text"     CAudioParamConverterText
//   "audio:cvt-time"     CAudioParamConverterTime
// Every other tag uses the common register function (CObject::registerClass).

namespace zek {

struct CClassTableEntry;

// The table, ending with the null entry.
const CClassTableEntry* audioConverterClassTable();

} // namespace zek
