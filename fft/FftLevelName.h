#pragma once
// Every level file (*_L01.cpp, *_L2.cpp, *_L3.cpp, *_L4.cpp) opens with the same two
// lines, right after its leading comment and before any include:
//
//   #define ZEK_FFT_SUFFIX _L2            the suffix of the members it defines
//   #define ZEK_FFT_FAMILY kFftFamilyL2   the family whose limits and tables it reads
//
// then includes its shared body (a stub file has nothing else) or, with code of its own,
// this header. From the two, this header makes FFT_L(name), the family's member of
// name (FFT_L(fftRealForward) is fftRealForward_L2 in the L2 files), kFamily and its
// limits kLimits.

#define ZEK_FFT_CAT2(a, b) a##b
#define ZEK_FFT_CAT(a, b) ZEK_FFT_CAT2(a, b)
#define FFT_L(name) ZEK_FFT_CAT(name, ZEK_FFT_SUFFIX)

#ifdef ZEK_FFT_FAMILY
#include "fft/FftLevels.h"

namespace zek {
namespace {

[[maybe_unused]] constexpr FftFamily kFamily = ZEK_FFT_FAMILY;
[[maybe_unused]] constexpr const FftLevelLimits& kLimits = fftLevelLimits[kFamily];

} // namespace
} // namespace zek
#endif
