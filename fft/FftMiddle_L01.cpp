// Middle-order complex transform of the L01 family.
#include "fft/FftLevels.h"

#define ZEK_FFT_SUFFIX _L01
namespace zek {
namespace {
constexpr FftFamily kFamily = kFftFamilyL01;
} // namespace
} // namespace zek

#include "fft/FftMiddleSse.inl"
