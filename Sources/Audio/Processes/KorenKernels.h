#pragma once
// The triode stage's block kernels (KorenStage.h), one source (KorenKernelsBody.inl) built
// at two widths, chosen once by the stage:
//  - scalar (KorenKernels.cpp): the baseline instruction set and the C library's exp and
//    log; built for every processor and the reference the other width is checked
//    against;
//  - AVX2 (KorenKernels_Avx2.cpp, built with -mavx2): the same passes at four lanes, with
//    glibc's vector maths library (libmvec) through the x86-64 vector function ABI
//    (_ZGVdN4v_exp, _ZGVdN4v_log); called only where korenAvx2Available() says so.
// Both widths run the same operations in the same order without fused multiply-adds, so
// they differ only by their exp and log. Square roots and divisions are correctly
// rounded at every width.
//
// Accuracy of exp and log: glibc promises libmvec's functions within 4 ulps of the exact
// result; against long double the tests measure at most 2.6 ulps for exp and 1.4 for log
// at this width (glibc 2.36), and 0.5 for the scalar functions
// (tests/Audio/Processes/KorenStageTest.cpp). Special values follow the scalar
// functions: exp overflows to +inf, log(+inf) is +inf.
//
// Threads: any; no state. No allocation (scratch of kKorenChunk samples on the stack).

#include <cstdint>

namespace zek {

// What a sample of the stage reads (KorenStage.h names them).
struct KorenCoefficients
{
    double invMu, invX, invKP, I0, Vg0, Vscale, Iscale, outScale, kG1, kP, kVB, Vbias;
    bool levelDependent;
};

// The floors of a positive plate voltage (V) and of the plate current (A).
inline constexpr double kKorenMinPlateVoltage = 1e-10;
inline constexpr double kKorenMinPlateCurrent = 1e-10;

// The samples a pass covers at most.
inline constexpr int32_t kKorenChunk = 256;

struct KorenKernels
{
    // out[n] for the pairs (s[n], q[n]); out may be s or q.
    void (*process)(const KorenCoefficients& c, const double* s, const double* q, double* out,
                    int32_t count) noexcept;
    // The grid voltages sqrt(vp^2 + kVB) Y for the plate voltages vp[n] and the products
    // kG1 I in work[n], into work; count at most kKorenChunk.
    void (*gridVoltages)(const KorenCoefficients& c, const double* vp, double* work, int32_t count) noexcept;
    // In place over count values.
    void (*exp)(double* values, int32_t count) noexcept;
    void (*log)(double* values, int32_t count) noexcept;
};

// True when the processor and the operating system run AVX2 (the FFT engine's
// detection, fft/Cpu.h); detected once.
bool korenAvx2Available() noexcept;

extern const KorenKernels kKorenScalar;
// Only where korenAvx2Available().
extern const KorenKernels kKorenAvx2;

} // namespace zek
