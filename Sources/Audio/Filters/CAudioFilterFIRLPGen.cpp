// CAudioFilterFIRLPGen: Kaiser-windowed sinc low-pass kernels.

#include "Audio/Filters/CAudioFilterFIRLPGen.h"

#include <cmath>
#include <cstdint>

namespace zek {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kMinBeta = 1.0;
constexpr double kMaxBeta = 350.0;

} // namespace

CObject* CAudioFilterFIRLPGen::create()
{
    return new CAudioFilterFIRLPGen();
}

double CAudioFilterFIRLPGen::kaiserI0(double x) noexcept
{
    const double ax = std::fabs(x);
    if (ax < 3.75) {
        double y = ax * 0.26666666666666666;
        y *= y;
        return 1.0 +
               y * (3.5156229 + y * (3.0899424 + y * (1.2067492 + y * (0.2659732 + y * (0.0360768 + y * 0.0045813)))));
    }
    const double y = 3.75 / ax;
    return std::exp(ax) / std::sqrt(ax) *
           (0.39894228 +
            y * (0.01328592 +
                 y * (0.00225319 +
                      y * (-0.00157565 +
                           y * (0.00916281 + y * (-0.02057706 + y * (0.02635537 + y * (-0.01647633 + y * 0.00392377))))))));
}

void CAudioFilterFIRLPGen::generate(CAudioFilterDesign& design, const CAudioFilterGenParams& params, CDCDAWContext*,
                                    double sampleRate) const noexcept
{
    double length = 0.0;
    double freq = 0.0;
    double beta = 0.0;
    if (!params.find("length", length) || !params.find("freq", freq) || !params.find("beta", beta))
        return;
    if (!isPositiveFinite(length) || !isPositiveFinite(freq) || std::isnan(beta))
        return;
    // In this order: where Mreal is close to a whole number another order could round to
    // another half length, and so to another latency.
    const double halfLengthReal = sampleRate * sampleRate * 0.125 * length / freq;
    const int32_t halfLength = firHalfLength(halfLengthReal);
    const double w = 2.0 * kPi * freq / sampleRate;
    if (halfLength < 0 || !std::isfinite(w))
        return;
    double limitedBeta = beta > kMaxBeta ? kMaxBeta : beta;
    limitedBeta = limitedBeta < kMinBeta ? kMinBeta : limitedBeta;

    double* taps = appendFIRKernel(design, halfLength);
    // W(0) is I0(beta) / I0(beta), exactly 1.
    taps[halfLength] = w / kPi;
    const double i0Beta = kaiserI0(limitedBeta);
    // sin(n w) = 2 cos(w) sin((n - 1) w) - sin((n - 2) w), from sin(0) and sin(-w).
    const double twoCos = 2.0 * std::cos(w);
    double sinBefore = -std::sin(w);
    double sinNow = 0.0;
    for (int32_t n = 1; n <= halfLength; ++n) {
        const double sinNext = twoCos * sinNow - sinBefore;
        sinBefore = sinNow;
        sinNow = sinNext;
        // t runs over the unrounded half length: the outermost taps lie just inside the
        // window's edge unless Mreal is a whole number.
        const double t = double(n) / halfLengthReal;
        const double inside = 1.0 - t * t;
        const double window = inside < 0.0 ? 0.0 : kaiserI0(limitedBeta * std::sqrt(inside)) / i0Beta;
        const double tap = sinNow / (kPi * double(n)) * window;
        taps[halfLength + n] = tap;
        taps[halfLength - n] = tap;
    }
}

} // namespace zek
