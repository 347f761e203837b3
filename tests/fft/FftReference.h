#pragma once
// References for the transform tests at every size: the long-double DFT of
// FftTransformTestSupport.h for small sizes (it is O(n^2)), FFTW's long-double transforms
// above them. Both are independent of the engine.

#include "FftTransformTestSupport.h"

#include <fftw3.h>

#include <vector>

namespace zek::test {

// Sizes up to this use the long-double DFT sum, larger ones FFTW in long double.
inline constexpr int64_t kDirectReferenceMax = 512;

// Complex DFT of m interleaved points, sign -1 forward, +1 inverse, unnormalised.
inline std::vector<long double> referenceComplex(const double* z, int64_t m, int sign)
{
    if (m <= kDirectReferenceMax)
        return referenceComplexDft(z, m, sign);
    fftwl_complex* buffer = fftwl_alloc_complex(size_t(m));
    fftwl_plan plan = fftwl_plan_dft_1d(int(m), buffer, buffer, sign < 0 ? FFTW_FORWARD : FFTW_BACKWARD, FFTW_ESTIMATE);
    for (int64_t j = 0; j < m; ++j) {
        buffer[j][0] = z[2 * j];
        buffer[j][1] = z[2 * j + 1];
    }
    fftwl_execute(plan);
    std::vector<long double> out(size_t(2 * m));
    for (int64_t k = 0; k < m; ++k) {
        out[size_t(2 * k)] = buffer[k][0];
        out[size_t(2 * k + 1)] = buffer[k][1];
    }
    fftwl_destroy_plan(plan);
    fftwl_free(buffer);
    return out;
}

// Forward real DFT of n samples in the packed layout [X0, X(n/2), re X1, im X1, ...].
inline std::vector<long double> referenceRealForward(const double* x, int64_t n)
{
    if (n <= kDirectReferenceMax)
        return referenceForwardReal(x, n);
    long double* in = fftwl_alloc_real(size_t(n));
    fftwl_complex* out = fftwl_alloc_complex(size_t(n / 2 + 1));
    fftwl_plan plan = fftwl_plan_dft_r2c_1d(int(n), in, out, FFTW_ESTIMATE);
    for (int64_t j = 0; j < n; ++j)
        in[j] = x[j];
    fftwl_execute(plan);
    std::vector<long double> spectrum(static_cast<size_t>(n));
    spectrum[0] = out[0][0];
    spectrum[1] = out[n / 2][0];
    for (int64_t k = 1; k < n / 2; ++k) {
        spectrum[size_t(2 * k)] = out[k][0];
        spectrum[size_t(2 * k + 1)] = out[k][1];
    }
    fftwl_destroy_plan(plan);
    fftwl_free(out);
    fftwl_free(in);
    return spectrum;
}

// Inverse real DFT (unnormalised) of a packed spectrum of n doubles.
inline std::vector<long double> referenceRealInverse(const double* packed, int64_t n)
{
    if (n <= kDirectReferenceMax)
        return referenceInverseReal(packed, n);
    fftwl_complex* in = fftwl_alloc_complex(size_t(n / 2 + 1));
    long double* out = fftwl_alloc_real(size_t(n));
    fftwl_plan plan = fftwl_plan_dft_c2r_1d(int(n), in, out, FFTW_ESTIMATE);
    in[0][0] = packed[0];
    in[0][1] = 0;
    in[n / 2][0] = packed[1];
    in[n / 2][1] = 0;
    for (int64_t k = 1; k < n / 2; ++k) {
        in[k][0] = packed[2 * k];
        in[k][1] = packed[2 * k + 1];
    }
    fftwl_execute(plan);
    std::vector<long double> samples(out, out + n);
    fftwl_destroy_plan(plan);
    fftwl_free(out);
    fftwl_free(in);
    return samples;
}

} // namespace zek::test
