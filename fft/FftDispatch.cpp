/*
 * Routes the public real-transform and spectrum-product calls to the variant family that suits the
 * CPU. Each entry indexes its own five-slot table with cpuLevel and returns the chosen member's
 * status unchanged. Arguments are not checked here, and cpuLevel must lie in 0 to 4.
 */
#include "fft/Fft.h"

#include "fft/Cpu.h"
#include "fft/FftDrivers.h"
#include "fft/FftProducts.h"
#include "fft/FftSetup.h"

namespace zek {

// Slots follow fftFamilyOfLevel: levels 0 and 1 share L01, so level 3 picks the _L3 member.
#define ZEK_FFT_TABLE(name) {name##_L01, name##_L01, name##_L2, name##_L3, name##_L4}

const FftGetSizeRealFn fftGetSizeRealTable[5] = ZEK_FFT_TABLE(fftGetSizeReal);
const FftInitRealFn fftInitRealTable[5] = ZEK_FFT_TABLE(fftInitReal);
const FftTransformFn fftForwardRealTable[5] = ZEK_FFT_TABLE(fftForwardReal);
const FftTransformFn fftInverseRealTable[5] = ZEK_FFT_TABLE(fftInverseReal);
const FftProductFn fftMulPackedTable[5] = ZEK_FFT_TABLE(fftMulPacked);
const FftProductFn fftAddProductComplexTable[5] = ZEK_FFT_TABLE(fftAddProductComplex);

#undef ZEK_FFT_TABLE

int32_t fftGetSizeReal(int32_t order, int32_t flag, int32_t hint, int32_t* specSize, int32_t* initBufferSize,
                       int32_t* workBufferSize) noexcept
{
    return fftGetSizeRealTable[cpuLevel](order, flag, hint, specSize, initBufferSize, workBufferSize);
}

int32_t fftInitReal(FftRealSpec** spec, int32_t order, int32_t flag, int32_t hint, uint8_t* specMemory,
                    uint8_t* initBuffer) noexcept
{
    // The size query, this set-up and the later transforms must see the same cpuLevel, since order
    // limits differ by family: order 7 is within halfSizeMax at L4 (7) but beyond it at L2 (6).
    return fftInitRealTable[cpuLevel](spec, order, flag, hint, specMemory, initBuffer);
}

int32_t fftForwardReal(const double* src, double* dst, const FftRealSpec* spec, uint8_t* workBuffer) noexcept
{
    return fftForwardRealTable[cpuLevel](src, dst, spec, workBuffer);
}

int32_t fftInverseReal(const double* src, double* dst, const FftRealSpec* spec, uint8_t* workBuffer) noexcept
{
    return fftInverseRealTable[cpuLevel](src, dst, spec, workBuffer);
}

int32_t fftMulPacked(const double* src1, const double* src2, double* dst, int32_t len) noexcept
{
    return fftMulPackedTable[cpuLevel](src1, src2, dst, len);
}

int32_t fftAddProductComplex(const double* src1, const double* src2, double* srcDst, int32_t len) noexcept
{
    // srcDst is both input and output.
    return fftAddProductComplexTable[cpuLevel](src1, src2, srcDst, len);
}

} // namespace zek
