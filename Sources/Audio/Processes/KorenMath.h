#pragma once
// The exponentials and logarithms of the triode stage (KorenStage.h), over arrays, in
// place, at the two widths the stage chooses between once:
//  - scalar: the C library's exp and log, sample by sample; built for every processor
//    and the reference the vector width is checked against;
//  - AVX2: glibc's vector maths library (libmvec) through the x86-64 vector function
//    ABI, four lanes a call (_ZGVdN4v_exp, _ZGVdN4v_log); built for AVX2 in its own file
//    (KorenMath_Avx2.cpp) and called only where korenAvx2Available() says so.
//
// Accuracy: glibc promises libmvec's functions within 4 ulps of the exact result; against
// long double the tests measure at most 2.6 ulps for exp and 1.4 for log at this width
// (glibc 2.36), and 0.5 for the scalar functions
// (tests/Audio/Processes/KorenStageTest.cpp).
// Special values follow the scalar functions: exp overflows to +inf, log(+inf) is +inf.
//
// Threads: any; no state. No allocation.

#include <cstdint>

namespace zek {

// True when the processor and the operating system run AVX2 (the FFT engine's
// detection, fft/Cpu.h); detected once.
bool korenAvx2Available() noexcept;

void korenExpScalar(double* values, int32_t count) noexcept;
void korenLogScalar(double* values, int32_t count) noexcept;

// Only where korenAvx2Available().
void korenExpAvx2(double* values, int32_t count) noexcept;
void korenLogAvx2(double* values, int32_t count) noexcept;

} // namespace zek
