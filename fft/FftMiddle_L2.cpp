// Middle-order complex transform of the L2 family.
#include "fft/FftLevels.h"

#define ZEK_FFT_SUFFIX _L2
namespace zek {
namespace {
constexpr FftFamily kFamily = kFftFamilyL2;
} // namespace
} // namespace zek

#include "fft/FftMiddleSse.inl"
