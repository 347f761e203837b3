#pragma once
// Denormal-prevention noise: tiny pseudo-random values, below 2^-42 (about 2.3e-13) in
// magnitude, that stand in for silence so that recursive filters downstream never decay
// into denormal numbers. The host wrapper fills missing inputs with it; modules fill
// their silent outputs with it instead of zeros.
//
// The generator has three 64-bit words a, b, c (arithmetic modulo 2^64). One step:
//   m = (2b + 1) x a;  r = m with its 32-bit halves swapped;
//   c += 0xAAAAAAAAAAAAAAAA + r;  b += 0x5555555555555555 + m;
//   the output word is r XOR b (the new b);  a = m XOR c (the new c).
// The output word gives four 16-bit parts u, lowest first, each the value
// u x 2^-57 - 2^-42 (from -2^-42 up to 2^-42 - 2^-57). A buffer of n samples takes
// ceil(n / 4) steps, sample i part i mod 4 of step i / 4; the parts of the last step that
// no sample takes are dropped.
//
// Threads: a state belongs to its one owner; no lock. No allocation; audio thread safe.

#include <cstdint>

namespace zek {

struct CDenormNoiseState
{
    uint64_t a = 0;
    uint64_t b = 0;
    uint64_t c = 0;
};

// A module instance's state, derived from one value c of the process-wide seed counter
// (K = 0xAAAAAAAAAAAAAAAA, L = 0x5555555555555555, rotl swaps the 32-bit halves):
//   s = c + 1; r = rotl(s); m1 = (2c + K + 3)((r + K) ^ s); s1 = rotl(m1) + r; a1 = c + m1;
//   m2 = (2a1 + L + 2)((s1 + L - 1) ^ m1); s2 = s1 + rotl(m2) - 2; a2 = a1 + m2;
//   m3 = (2a2 + 1)(m2 ^ s2); s3 = rotl(m3) + s2 + K; a3 = a2 + m3 + L;
//   m4 = (2a3 + 1)(m3 ^ s3); s4 = rotl(m4) + s3 + K; a4 = a3 + m4 + L;
//   state (a, b, c) = (m4 ^ s4, a4, s4).
CDenormNoiseState noiseStateFromCounter(uint64_t c) noexcept;

// Fills count samples (nothing for a count of 0 or less) and advances the state.
void fillDenormNoise(CDenormNoiseState& state, double* samples, int32_t count) noexcept;
// destination[i] = source[i] + the noise value fillDenormNoise would store there, with
// the same steps (destination may be source for the f64 form).
void addDenormNoise(CDenormNoiseState& state, const double* source, double* destination, int32_t count) noexcept;
void addDenormNoiseFloat(CDenormNoiseState& state, const float* source, double* destination, int32_t count) noexcept;

} // namespace zek
