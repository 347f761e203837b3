// Built with -ffp-contract=off (Sources/Audio/CMakeLists.txt): a fused multiply-add in
// either sequence would leave the rest point a rounding step away from zero.

#include "Audio/Processes/KorenStage.h"

#include "Audio/Processes/KorenMath.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace zek {

namespace {

// The path set for new stages; none set: the widest.
bool gDefaultPathSet = false;
CKorenStage::Path gDefaultPath = CKorenStage::Path::kScalar;

} // namespace

CKorenStage::Path CKorenStage::widestPath() noexcept
{
    return korenAvx2Available() ? Path::kAvx2 : Path::kScalar;
}

CKorenStage::Path CKorenStage::defaultPath() noexcept
{
    return gDefaultPathSet ? gDefaultPath : widestPath();
}

void CKorenStage::setDefaultPath(Path path) noexcept
{
    gDefaultPathSet = true;
    gDefaultPath = path == Path::kAvx2 && !korenAvx2Available() ? Path::kScalar : path;
}

CKorenStage::CKorenStage() noexcept
{
    setPath(defaultPath());
    update(CKorenSettings{});
}

void CKorenStage::setPath(Path path) noexcept
{
    if (path == Path::kAvx2 && korenAvx2Available()) {
        mPath = Path::kAvx2;
        mMath = {korenExpAvx2, korenLogAvx2};
    } else {
        mPath = Path::kScalar;
        mMath = {korenExpScalar, korenLogScalar};
    }
    computeRestPoint();
}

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
    c.invMu = 1.0 / k.mu;
    c.invX = 1.0 / k.x;
    c.invKP = 1.0 / k.kP;
    c.I0 = (k.Imin + k.Imax) * 0.0005;
    c.Vscale = k.mu * k.Vgain * k.voltage;
    c.Iscale = 0.00045 * k.current * (k.Imax - k.Imin);
    c.outScale = -k.mult / (k.voltage * k.Vgain);
    c.kG1 = k.kG1;
    c.kP = k.kP;
    c.kVB = k.kVB;
    c.Vbias = k.Vbias;
    c.levelDependent = k.mode != 0;
    computeRestPoint();
}

void CKorenStage::computeRestPoint() noexcept
{
    if (!mMath.exp)
        return;
    // E1 at rest, for the accessor.
    mE0 = std::exp(std::log(mC.kG1 * mC.I0) * mC.invX);
    // Through the samples' own passes, so that the rest pair's grid voltage is this one.
    double work = mC.I0 * mC.kG1;
    const double vp = mC.Vbias;
    gridVoltages(mC, mMath, &vp, &work, 1);
    mC.Vg0 = work;
}

void CKorenStage::gridVoltages(const Coefficients& c, const Math& math, const double* vp, double* work,
                               int32_t count) noexcept
{
    // E = exp(ln(I kG1) / x).
    math.log(work, count);
    for (int32_t n = 0; n < count; ++n)
        work[n] *= c.invX;
    math.exp(work, count);
    // ln(exp(z) - 1) with z = E kP / vp: the plain formula, then z + log1p(-exp(-z))
    // where exp(z) overflowed.
    double z[kChunk];
    for (int32_t n = 0; n < count; ++n) {
        z[n] = work[n] * c.kP / vp[n];
        work[n] = z[n];
    }
    math.exp(work, count);
    for (int32_t n = 0; n < count; ++n)
        work[n] -= 1.0;
    math.log(work, count);
    for (int32_t n = 0; n < count; ++n) {
        double y = work[n];
        if (!(y < std::numeric_limits<double>::infinity()))
            y = z[n] + std::log1p(-std::exp(-z[n]));
        work[n] = std::sqrt(vp[n] * vp[n] + c.kVB) * (y * c.invKP - c.invMu);
    }
}

double CKorenStage::processSample(double s, double q) const noexcept
{
    double out = 0.0;
    process(&s, &q, &out, 1);
    return out;
}

void CKorenStage::process(const double* s, const double* q, double* out, int32_t count) const noexcept
{
    const Coefficients c = mC;
    double a[kChunk];
    double vp[kChunk];
    double work[kChunk];
    for (int32_t start = 0; start < count; start += kChunk) {
        const int32_t n = std::min(kChunk, count - start);
        // The envelope and the operating point; s and q are read before out is written,
        // so out may be either.
        for (int32_t i = 0; i < n; ++i) {
            const double si = s[start + i];
            const double qi = q[start + i];
            double envelope = std::sqrt(qi * qi + si * si) + 1e-20;
            if (c.levelDependent)
                envelope = std::max(envelope, 1.0);
            const double g = 1.0 / envelope;
            double plate = si * c.Vscale * g + c.Vbias;
            double current = qi * c.Iscale * g + c.I0;
            if (!(plate > 0.0)) {
                // No solution: the rest point, whose output is 0.
                plate = c.Vbias;
                current = c.I0;
            } else if (!(plate > kMinPlateVoltage)) {
                plate = kMinPlateVoltage;
            }
            if (!(current > 0.0))
                current = kMinPlateCurrent;
            a[i] = envelope;
            vp[i] = plate;
            work[i] = current * c.kG1;
        }
        gridVoltages(c, mMath, vp, work, n);
        for (int32_t i = 0; i < n; ++i)
            out[start + i] = a[i] * c.outScale * (work[i] - c.Vg0);
    }
}

} // namespace zek
