#pragma once
// Size query and set-up of a real transform, one member per variant family. Reached
// through the dispatchers of fft/Fft.h; called directly only by tests. Any thread; no
// state beyond the caller's memory.

#include "fft/FftRealSpec.h"

#include <cstdint>

namespace zek {

#define ZEK_FFT_DECLARE_SETUP(L)                                                                       \
    int32_t fftGetSizeReal##L(int32_t order, int32_t flag, int32_t hint, int32_t* specSize,            \
                              int32_t* initBufferSize, int32_t* workBufferSize) noexcept;              \
    void fftGetSizeLarge##L(int32_t h, int32_t* specSize, int32_t* initBufferSize,                     \
                            int32_t* workBufferSize) noexcept;                                         \
    void fftGetSizeLargeLevel##L(int32_t h, int32_t depth, int64_t* rows, int64_t* scratch) noexcept;  \
    int32_t fftInitReal##L(FftRealSpec** spec, int32_t order, int32_t flag, int32_t hint,              \
                           uint8_t* specMemory, uint8_t* initBuffer) noexcept;
ZEK_FFT_DECLARE_SETUP(_L01)
ZEK_FFT_DECLARE_SETUP(_L2)
ZEK_FFT_DECLARE_SETUP(_L3)
ZEK_FFT_DECLARE_SETUP(_L4)
#undef ZEK_FFT_DECLARE_SETUP

} // namespace zek
