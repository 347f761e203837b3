#pragma once
// The FFT engine's public operations: a double-precision real FFT of N = 2^order points,
// order 0 to 28. Each is a dispatcher that jumps to the member of the CPU level fixed by
// cpuInit (fft/Cpu.h) at start-up; until then level 0 serves.
//
// Set-up (size query, init) runs on any thread and allocates nothing. The transforms and
// products take no lock and allocate nothing when given a work buffer: safe on the audio
// thread, and any number may share one record at once, each with its own work buffer.
// Every call returns a status of fft/FftStatus.h.

#include "fft/FftRealSpec.h"
#include "fft/FftStatus.h"

#include <cstdint>

namespace zek {

// Byte sizes of the set-up memory, the init buffer (needed only during fftInitReal) and
// the work buffer, each with the slack to align the block to 64 bytes itself.
int32_t fftGetSizeReal(int32_t order, int32_t flag, int32_t hint, int32_t* specSize, int32_t* initBufferSize,
                       int32_t* workBufferSize) noexcept;

// Writes the record and its tables into specMemory; *spec points at it on success.
// initBuffer may be null for orders up to 10.
int32_t fftInitReal(FftRealSpec** spec, int32_t order, int32_t flag, int32_t hint, uint8_t* specMemory,
                    uint8_t* initBuffer) noexcept;

// N real samples to the packed spectrum [X0, X(N/2), re X1, im X1, ...] and back. src may
// equal dst. A null work buffer makes the call allocate one when the order needs it.
int32_t fftForwardReal(const double* src, double* dst, const FftRealSpec* spec, uint8_t* workBuffer) noexcept;
int32_t fftInverseReal(const double* src, double* dst, const FftRealSpec* spec, uint8_t* workBuffer) noexcept;

// dst = src1 * src2 bin by bin on packed spectra of len doubles (an odd len has no Nyquist
// term: element 0 is real, the rest complex); dst may equal either source.
// srcDst += src1 * src2 over len complex numbers (the caller handles DC and Nyquist).
int32_t fftMulPacked(const double* src1, const double* src2, double* dst, int32_t len) noexcept;
int32_t fftAddProductComplex(const double* src1, const double* src2, double* srcDst, int32_t len) noexcept;

// The dispatch tables, five slots indexed by the CPU level (slots 0 and 1 both L01).
using FftGetSizeRealFn = int32_t (*)(int32_t, int32_t, int32_t, int32_t*, int32_t*, int32_t*) noexcept;
using FftInitRealFn = int32_t (*)(FftRealSpec**, int32_t, int32_t, int32_t, uint8_t*, uint8_t*) noexcept;
using FftTransformFn = int32_t (*)(const double*, double*, const FftRealSpec*, uint8_t*) noexcept;
using FftProductFn = int32_t (*)(const double*, const double*, double*, int32_t) noexcept;
extern const FftGetSizeRealFn fftGetSizeRealTable[5];
extern const FftInitRealFn fftInitRealTable[5];
extern const FftTransformFn fftForwardRealTable[5];
extern const FftTransformFn fftInverseRealTable[5];
extern const FftProductFn fftMulPackedTable[5];
extern const FftProductFn fftAddProductComplexTable[5];

} // namespace zek
