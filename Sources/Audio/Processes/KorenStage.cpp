// Built with -ffp-contract=off (Sources/Audio/CMakeLists.txt): a fused multiply-add in
// either sequence would leave the rest point a rounding step away from zero.

#include "Audio/Processes/KorenStage.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zek {

double CKorenStage::logExpMinusOne(double z) noexcept
{
    const double e = std::exp(z);
    if (e < std::numeric_limits<double>::infinity())
        return std::log(e - 1.0);
    return z + std::log1p(-std::exp(-z));
}

void CKorenStage::update(const CKorenSettings& settings) noexcept
{
    mSettings = settings;
    const CKorenSettings& k = mSettings;
    Coefficients& c = mC;
    // 1/mu first: the rest point needs the new value.
    c.invMu = 1.0 / k.mu;
    c.invX = 1.0 / k.x;
    c.invKP = 1.0 / k.kP;
    c.I0 = (k.Imin + k.Imax) * 0.0005;

    // The rest point, in the order the samples use.
    mE0 = std::exp(std::log(k.kG1 * c.I0) * c.invX);
    const double y0 = logExpMinusOne(mE0 * k.kP / k.Vbias) * c.invKP;
    c.Vg0 = std::sqrt(k.kVB + k.Vbias * k.Vbias) * (y0 - c.invMu);

    c.Vscale = k.mu * k.Vgain * k.voltage;
    c.Iscale = 0.00045 * k.current * (k.Imax - k.Imin);
    c.outScale = -k.mult / (k.voltage * k.Vgain);
    c.kG1 = k.kG1;
    c.kP = k.kP;
    c.kVB = k.kVB;
    c.Vbias = k.Vbias;
    c.levelDependent = k.mode != 0;
}

inline double CKorenStage::sample(const Coefficients& c, double s, double q) noexcept
{
    double a = std::sqrt(q * q + s * s) + 1e-20;
    if (c.levelDependent)
        a = std::max(a, 1.0);
    const double g = 1.0 / a;
    double vp = s * c.Vscale * g + c.Vbias;
    double current = q * c.Iscale * g + c.I0;
    if (!(vp > kMinPlateVoltage))
        vp = kMinPlateVoltage;
    if (!(current > 0.0))
        current = kMinPlateCurrent;
    const double e = std::exp(std::log(current * c.kG1) * c.invX);
    const double y = logExpMinusOne(e * c.kP / vp) * c.invKP - c.invMu;
    return a * c.outScale * (std::sqrt(vp * vp + c.kVB) * y - c.Vg0);
}

double CKorenStage::processSample(double s, double q) const noexcept
{
    return sample(mC, s, q);
}

void CKorenStage::process(const double* s, const double* q, double* out, int32_t count) const noexcept
{
    const Coefficients c = mC;
    for (int32_t n = 0; n < count; ++n)
        out[n] = sample(c, s[n], q[n]);
}

} // namespace zek
