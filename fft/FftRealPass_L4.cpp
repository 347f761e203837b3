// Real-spectrum post-pass and pre-pass of the L4 family.
#include "fft/FftLevels.h"

#define ZEK_FFT_SUFFIX _L4
namespace zek {
namespace {
constexpr FftFamily kFamily = kFftFamilyL4;
} // namespace
} // namespace zek

#include "fft/FftRealPassBody.inl"
