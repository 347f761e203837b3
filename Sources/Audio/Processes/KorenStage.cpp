// Built with -ffp-contract=off (Sources/Audio/CMakeLists.txt): a fused multiply-add in
// either sequence would leave the rest point a rounding step away from zero.

#include "Audio/Processes/KorenStage.h"

#include <cmath>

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
        mKernels = &kKorenAvx2;
    } else {
        mPath = Path::kScalar;
        mKernels = &kKorenScalar;
    }
    computeRestPoint();
}

void CKorenStage::update(const CKorenSettings& settings) noexcept
{
    mSettings = settings;
    const CKorenSettings& k = mSettings;
    KorenCoefficients& c = mC;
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
    if (!mKernels)
        return;
    // E1 at rest, for the accessor.
    mE0 = std::exp(std::log(mC.kG1 * mC.I0) * mC.invX);
    // Through the samples' own passes, so that the rest pair's grid voltage is this one.
    double work = mC.I0 * mC.kG1;
    const double vp = mC.Vbias;
    mKernels->gridVoltages(mC, &vp, &work, 1);
    mC.Vg0 = work;
}

double CKorenStage::processSample(double s, double q) const noexcept
{
    double out = 0.0;
    mKernels->process(mC, &s, &q, &out, 1);
    return out;
}

void CKorenStage::process(const double* s, const double* q, double* out, int32_t count) const noexcept
{
    mKernels->process(mC, s, q, out, count);
}

} // namespace zek
