#pragma once
// The per-family members of the transform entries, reached through the dispatchers of
// fft/Fft.h (the spectrum products' members are in fft/FftProducts.h). They check their
// arguments in the engine's fixed order. The transforms serve the direct, fixed-size
// complex and middle orders; the large-order road is not built yet and returns
// kFftNotBuilt after the checks and after taking the work buffer, writing nothing.

#include "fft/FftProducts.h"
#include "fft/FftRealSpec.h"

#include <cstdint>

namespace zek {

#define ZEK_FFT_DECLARE_DRIVERS(L)                                                                     \
    int32_t fftForwardReal##L(const double* src, double* dst, const FftRealSpec* spec, uint8_t* work) noexcept; \
    int32_t fftInverseReal##L(const double* src, double* dst, const FftRealSpec* spec, uint8_t* work) noexcept; \
    void* fftAllocWorkBuffer##L(int32_t size) noexcept;                                                \
    void fftFreeWorkBuffer##L(void* block) noexcept;
ZEK_FFT_DECLARE_DRIVERS(_L01)
ZEK_FFT_DECLARE_DRIVERS(_L2)
ZEK_FFT_DECLARE_DRIVERS(_L3)
ZEK_FFT_DECLARE_DRIVERS(_L4)
#undef ZEK_FFT_DECLARE_DRIVERS

} // namespace zek
