#pragma once
// The FIR kernels of the filter generators designed again from their formulas alone, in
// long double, as independent references (header only):
//  - exactI0: the modified Bessel function I0 summed from its power series (the
//    generator uses a polynomial approximation);
//  - kaiserLowPassTaps: the Kaiser-windowed sinc low-pass of half length
//    floor(rate^2 length / (8 freq)), window parameter beta taken as given;
//  - hilbertTap and hilbertTaps: the ideal Hilbert term 2 / (pi n) of odd n under a
//    Blackman window of length rate x length, antisymmetric about the centre.

#include <cmath>
#include <vector>

namespace zek::test {

constexpr long double kPiL = 3.141592653589793238462643383279502884L;

// I0(x) = sum over k of ((x / 2)^k / k!)^2, summed until the terms no longer count.
inline long double exactI0(long double x)
{
    const long double quarterSquare = x * x / 4.0L;
    long double term = 1.0L;
    long double sum = 1.0L;
    for (int k = 1; term > sum * 1e-22L; ++k) {
        term *= quarterSquare / ((long double)k * k);
        sum += term;
    }
    return sum;
}

inline std::vector<long double> kaiserLowPassTaps(long double rate, long double length, long double freq,
                                                  long double beta)
{
    const long double halfLengthReal = rate * rate * length / (8.0L * freq);
    const int halfLength = int(std::floor(halfLengthReal));
    const long double w = 2.0L * kPiL * freq / rate;
    std::vector<long double> taps(size_t(2 * halfLength + 1));
    taps[size_t(halfLength)] = w / kPiL;
    for (int n = 1; n <= halfLength; ++n) {
        const long double t = n / halfLengthReal;
        const long double window = exactI0(beta * std::sqrt(1.0L - t * t)) / exactI0(beta);
        const long double tap = std::sin(n * w) / (kPiL * n) * window;
        taps[size_t(halfLength + n)] = tap;
        taps[size_t(halfLength - n)] = tap;
    }
    return taps;
}

inline long double hilbertTap(long double windowLength, int n)
{
    if (n % 2 == 0)
        return 0.0L;
    const long double window = 0.42L + 0.5L * std::cos(2.0L * kPiL * n / windowLength) +
                               0.08L * std::cos(4.0L * kPiL * n / windowLength);
    return window * 2.0L / (kPiL * n);
}

inline std::vector<long double> hilbertTaps(long double rate, long double length)
{
    const long double windowLength = rate * length;
    const int halfLength = int(std::floor(0.5L * windowLength));
    std::vector<long double> taps(size_t(2 * halfLength + 1), 0.0L);
    for (int n = 1; n <= halfLength; ++n) {
        taps[size_t(halfLength + n)] = hilbertTap(windowLength, n);
        taps[size_t(halfLength - n)] = -taps[size_t(halfLength + n)];
    }
    return taps;
}

} // namespace zek::test
