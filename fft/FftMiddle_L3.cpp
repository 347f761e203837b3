// Middle-order complex transform of the L3 family.
#include "fft/FftLevels.h"

#define ZEK_FFT_SUFFIX _L3
namespace zek {
namespace {
constexpr FftFamily kFamily = kFftFamilyL3;
} // namespace
} // namespace zek

#include "fft/FftMiddleSse.inl"
