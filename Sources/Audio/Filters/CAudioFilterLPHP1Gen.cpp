// CAudioFilterLPHP1Gen: first-order low-pass and high-pass sections.

#include "Audio/Filters/CAudioFilterLPHP1Gen.h"

#include "Audio/Filters/CDCDAWFilterWorkspace.h"
#include "Audio/Filters/DCDAWFilterKernels.h"
#include "Core/CErrorList.h"

#include <cmath>

namespace zek {

namespace {

// Turns one frequency into a first-order section: generate solves the one-pole coefficient k,
// derives b and a from it by type, and hands them to appendIIRSection with a key and an op entry.
// Key and entry come from two tables indexed by the same type, so their rows must stay in type
// order. The type was range-checked at init, so generate indexes without a check.
constexpr double kPi = 3.14159265358979323846;
// 10^(-3/20): -3 dB.
constexpr double kMinus3dB = 0.7079457843841379;

using dcdaw::kFirstOrderOps;

constexpr uint32_t kKeyByType[CAudioFilterLPHP1Gen::kTypeCount] = {
    CDCDAWFilterWorkspace::kLowPass1,
    CDCDAWFilterWorkspace::kHighPass1,
    CDCDAWFilterWorkspace::kHighPass1Gain,
};

const CDCDAWFilterOps kOpsByType[CAudioFilterLPHP1Gen::kTypeCount] = {
    {&kFirstOrderOps[dcdaw::kFirstOrderInit], &kFirstOrderOps[dcdaw::kFirstOrderUpdate],
     &kFirstOrderOps[dcdaw::kLowPass1], dcdaw::kFirstOrderStateSize},
    {&kFirstOrderOps[dcdaw::kFirstOrderInit], &kFirstOrderOps[dcdaw::kFirstOrderUpdate],
     &kFirstOrderOps[dcdaw::kHighPass1], dcdaw::kFirstOrderStateSize},
    {&kFirstOrderOps[dcdaw::kFirstOrderInit], &kFirstOrderOps[dcdaw::kFirstOrderUpdate],
     &kFirstOrderOps[dcdaw::kHighPass1Gain], dcdaw::kFirstOrderStateSize},
};

} // namespace

CAudioFilterLPHP1Gen::CAudioFilterLPHP1Gen() noexcept
    : CAudioFilterTypedGen(kTypeCount, "@zekstr_CAudioFilterLPHP1Gen_init_InvalidType Invalid filter type '%1' specified.")
{
}

CObject* CAudioFilterLPHP1Gen::create()
{
    return new CAudioFilterLPHP1Gen();
}

void CAudioFilterLPHP1Gen::generate(CAudioFilterDesign& design, const CAudioFilterGenParams& params,
                                    CDCDAWContext* context, double sampleRate) const noexcept
{
    double freq = 0.0;
    if (!params.find("freq", freq) || 2.0 * freq > sampleRate)
        return;
    const double w = 2.0 * kPi * freq / sampleRate;
    const double c = std::cos(w);
    // The non-negative root of k^2 + 2 (1 - c) k - 2 (1 - c) = 0, which is the low-pass power set
    // to 1/2 at w. At a quarter of the rate c = 0, so k = sqrt(3) - 1 = 0.732 and a1 = -0.268.
    const double k = c - 1.0 + std::sqrt((2.0 - c) * (2.0 - c) - 1.0);
    const double a[1] = {k - 1.0};
    double b[2];
    switch (type()) {
    case 0:
        b[0] = k;
        b[1] = 0.0;
        break;
    case 1:
        b[0] = 1.0 - k;
        b[1] = k - 1.0;
        break;
    default: {
        // The gain that brings the type 1 magnitude at w to -3 dB.
        const double m = k - 1.0;
        const double s = std::sin(w) * m;
        const double num = (c * m + (1.0 - k)) * (c * m + (1.0 - k)) + s * s;
        const double den = (c * m + 1.0) * (c * m + 1.0) + s * s;
        // num and den are the squared magnitudes of the type 1 numerator and denominator at w. At
        // a quarter of the rate they are 0.1436 and 1.0718, a magnitude of 0.366, so g = 1.934. At
        // 0 Hz both are 0, g is NaN and appendIIRSection appends nothing.
        const double g = kMinus3dB / std::sqrt(num / den);
        b[0] = (1.0 - k) * g;
        b[1] = g * (k - 1.0);
        break;
    }
    }
    appendIIRSection(design, context, b, 2, a, 1, 1.0, kKeyByType[type()], kOpsByType[type()]);
}

} // namespace zek
