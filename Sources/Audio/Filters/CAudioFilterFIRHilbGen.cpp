// CAudioFilterFIRHilbGen: Blackman-windowed Hilbert transformer kernels.

#include "Audio/Filters/CAudioFilterFIRHilbGen.h"

#include <cmath>
#include <cstdint>

namespace zek {

namespace {

constexpr double kPi = 3.14159265358979323846;

// cos(n x) for n = 0, 1, 2, ... by cos(n x) = 2 cos(x) cos((n - 1) x) - cos((n - 2) x).
class CCosineSequence
{
public:
    explicit CCosineSequence(double x) noexcept : mTwoCos(2.0 * std::cos(x)), mBefore(0.5 * mTwoCos) {}

    // cos(n x) for the next n, starting from n = 1.
    double next() noexcept
    {
        const double value = mTwoCos * mNow - mBefore;
        mBefore = mNow;
        mNow = value;
        return value;
    }

private:
    double mTwoCos;
    // cos((n - 1) x), starting with cos(-x), and cos(n x), starting with cos(0).
    double mBefore;
    double mNow = 1.0;
};

} // namespace

CObject* CAudioFilterFIRHilbGen::create()
{
    return new CAudioFilterFIRHilbGen();
}

void CAudioFilterFIRHilbGen::generate(CAudioFilterDesign& design, const CAudioFilterGenParams& params, CDCDAWContext*,
                                      double sampleRate) const noexcept
{
    double length = 0.0;
    if (!params.find("length", length) || !isPositiveFinite(length))
        return;
    const double windowLength = sampleRate * length;
    const int32_t halfLength = firHalfLength(0.5 * windowLength);
    if (halfLength < 0)
        return;

    // The kernel comes zeroed: the centre and every even distance from it stay 0.
    double* taps = appendFIRKernel(design, halfLength);
    if (halfLength == 0)
        return;
    CCosineSequence cos1(2.0 * kPi / windowLength);
    CCosineSequence cos2(4.0 * kPi / windowLength);
    for (int32_t n = 1; n <= halfLength; ++n) {
        const double window = 0.42 + 0.5 * cos1.next() + 0.08 * cos2.next();
        if (n % 2 == 0)
            continue;
        const double tap = window * (1.0 / kPi) * 2.0 / double(n);
        taps[halfLength + n] = tap;
        taps[halfLength - n] = -tap;
    }
}

} // namespace zek
