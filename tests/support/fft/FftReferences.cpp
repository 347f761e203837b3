#include "support/fft/FftReferences.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace zek::test {

// e^(sign 2 pi i a/n) in long double, with a reduced modulo n first.
void unitRoot(int64_t a, int64_t n, int sign, long double& re, long double& im)
{
    const long double angle = 2 * kPiL * (long double)(a % n) / (long double)n;
    re = cosl(angle);
    im = sign * sinl(angle);
}

// Complex DFT of m interleaved points, sign -1 forward, +1 inverse.
std::vector<long double> referenceComplexDft(const double* z, int64_t m, int sign)
{
    std::vector<long double> out(size_t(2 * m), 0.0L);
    for (int64_t k = 0; k < m; ++k) {
        long double re = 0, im = 0;
        for (int64_t j = 0; j < m; ++j) {
            long double wr, wi;
            unitRoot(j * k, m, sign, wr, wi);
            re += z[2 * j] * wr - z[2 * j + 1] * wi;
            im += z[2 * j] * wi + z[2 * j + 1] * wr;
        }
        out[size_t(2 * k)] = re;
        out[size_t(2 * k + 1)] = im;
    }
    return out;
}

// Forward real DFT of n samples, in the packed layout.
std::vector<long double> referenceForwardReal(const double* x, int64_t n)
{
    std::vector<long double> out(size_t(n), 0.0L);
    for (int64_t k = 0; k <= n / 2; ++k) {
        long double re = 0, im = 0;
        for (int64_t j = 0; j < n; ++j) {
            long double wr, wi;
            unitRoot(j * k, n, -1, wr, wi);
            re += x[j] * wr;
            im += x[j] * wi;
        }
        if (k == 0)
            out[0] = re;
        else if (k == n / 2)
            out[1] = re;
        else {
            out[size_t(2 * k)] = re;
            out[size_t(2 * k + 1)] = im;
        }
    }
    if (n == 1)
        out.resize(1);
    return out;
}

// Inverse real DFT (unnormalised) of a packed spectrum of n doubles.
std::vector<long double> referenceInverseReal(const double* packed, int64_t n)
{
    std::vector<long double> out(size_t(n), 0.0L);
    if (n == 1) {
        out[0] = packed[0];
        return out;
    }
    for (int64_t j = 0; j < n; ++j) {
        long double sum = packed[0] + ((j % 2) ? -1.0L : 1.0L) * packed[1];
        for (int64_t k = 1; k < n / 2; ++k) {
            long double wr, wi;
            unitRoot(j * k, n, 1, wr, wi);
            sum += 2 * (packed[2 * k] * wr - packed[2 * k + 1] * wi);
        }
        out[size_t(j)] = sum;
    }
    return out;
}

// The largest error against the reference, relative to the reference's largest magnitude.
double relativeError(const double* got, const std::vector<long double>& want)
{
    long double peak = 0, err = 0;
    for (size_t i = 0; i < want.size(); ++i) {
        peak = std::max(peak, fabsl(want[i]));
        err = std::max(err, fabsl((long double)got[i] - want[i]));
    }
    return peak > 0 ? double(err / peak) : double(err);
}

std::vector<double> randomValues(int64_t count, uint32_t seed)
{
    // The top 53 bits of each draw, scaled exactly onto [-1, 1). Not
    // uniform_real_distribution: its canonical draw takes two logl calls per value
    // where the library is not optimised (the sanitizer builds), a third of the time of
    // the tests of 2^24 samples.
    std::mt19937_64 gen(seed);
    std::vector<double> v(static_cast<size_t>(count));
    for (double& x : v)
        x = double(gen() >> 11) * 0x1p-52 - 1.0;
    return v;
}

// Complex DFT of m interleaved points, sign -1 forward, +1 inverse, unnormalised.
std::vector<long double> referenceComplex(const double* z, int64_t m, int sign)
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
std::vector<long double> referenceRealForward(const double* x, int64_t n)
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
std::vector<long double> referenceRealInverse(const double* packed, int64_t n)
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
