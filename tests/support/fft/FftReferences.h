#pragma once
// The references of the FFT tests, independent of the engine: long-double DFT sums for
// small sizes (O(n^2)) and FFTW's long-double transforms above them. Compiled once in a
// support library at the build's optimisation level: the test programs' own sources are
// compiled unoptimised in the sanitizer builds, where these loops would dominate the
// tests' time.

#include <cstdint>
#include <vector>

namespace zek::test {

constexpr long double kPiL = 3.141592653589793238462643383279502884L;

// Sizes up to this use the long-double DFT sum, larger ones FFTW in long double.
constexpr int64_t kDirectReferenceMax = 512;

// e^(sign 2 pi i a/n) in long double, with a reduced modulo n first.
void unitRoot(int64_t a, int64_t n, int sign, long double& re, long double& im);

// Complex DFT of m interleaved points, sign -1 forward, +1 inverse.
std::vector<long double> referenceComplexDft(const double* z, int64_t m, int sign);

// Forward real DFT of n samples, in the packed layout.
std::vector<long double> referenceForwardReal(const double* x, int64_t n);

// Inverse real DFT (unnormalised) of a packed spectrum of n doubles.
std::vector<long double> referenceInverseReal(const double* packed, int64_t n);

// The largest error against the reference, relative to the reference's largest magnitude.
double relativeError(const double* got, const std::vector<long double>& want);

// count values drawn evenly from [-1, 1) by a generator seeded with seed.
std::vector<double> randomValues(int64_t count, uint32_t seed);

// Complex DFT of m interleaved points, sign -1 forward, +1 inverse, unnormalised.
std::vector<long double> referenceComplex(const double* z, int64_t m, int sign);

// Forward real DFT of n samples in the packed layout [X0, X(n/2), re X1, im X1, ...].
std::vector<long double> referenceRealForward(const double* x, int64_t n);

// Inverse real DFT (unnormalised) of a packed spectrum of n doubles.
std::vector<long double> referenceRealInverse(const double* packed, int64_t n);

} // namespace zek::test
