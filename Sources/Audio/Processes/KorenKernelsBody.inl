// The triode stage's passes, included once per width by KorenKernels.cpp and
// KorenKernels_Avx2.cpp, each of which first defines, in an anonymous namespace,
//   void vectorExp(double* values, int32_t count) noexcept;
//   void vectorLog(double* values, int32_t count) noexcept;
// and names its table with ZEK_KOREN_KERNELS. Everything here stays in that file's
// anonymous namespace and calls no inline function of a library header (no std::max,
// no std::numeric_limits), so no code of one width lands in the other.
//
// A block runs in chunks of kKorenChunk samples, each in passes: the envelope and the
// operating point; ln(kG1 I); E = exp(that / x); z = E kP / Vp; exp(z) - 1; its logarithm
// (z + log1p(-exp(-z)) where exp(z) overflowed); the grid voltage; the output. The
// operations and their order are those of the per-sample formula in KorenStage.h.

#include <cmath>

namespace {

void gridVoltages(const zek::KorenCoefficients& c, const double* vp, double* work, int32_t count) noexcept
{
    vectorLog(work, count);
    for (int32_t n = 0; n < count; ++n)
        work[n] *= c.invX;
    vectorExp(work, count);
    double z[zek::kKorenChunk];
    for (int32_t n = 0; n < count; ++n) {
        z[n] = work[n] * c.kP / vp[n];
        work[n] = z[n];
    }
    vectorExp(work, count);
    for (int32_t n = 0; n < count; ++n)
        work[n] -= 1.0;
    vectorLog(work, count);
    // z > 0 (E, kP and the plate voltage are), so exp(z) - 1 >= 0 and its logarithm is
    // +inf exactly where exp(z) overflowed.
    int32_t overflowed = 0;
    for (int32_t n = 0; n < count; ++n)
        overflowed |= work[n] == HUGE_VAL;
    if (overflowed) {
        for (int32_t n = 0; n < count; ++n)
            if (work[n] == HUGE_VAL)
                work[n] = z[n] + std::log1p(-std::exp(-z[n]));
    }
    for (int32_t n = 0; n < count; ++n)
        work[n] = std::sqrt(vp[n] * vp[n] + c.kVB) * (work[n] * c.invKP - c.invMu);
}

void process(const zek::KorenCoefficients& c, const double* s, const double* q, double* out,
             int32_t count) noexcept
{
    double a[zek::kKorenChunk];
    double vp[zek::kKorenChunk];
    double work[zek::kKorenChunk];
    const bool levelDependent = c.levelDependent;
    for (int32_t start = 0; start < count; start += zek::kKorenChunk) {
        const int32_t n = count - start < zek::kKorenChunk ? count - start : zek::kKorenChunk;
        // s and q are read before out is written, so out may be either.
        for (int32_t i = 0; i < n; ++i) {
            const double si = s[start + i];
            const double qi = q[start + i];
            double envelope = std::sqrt(qi * qi + si * si) + 1e-20;
            envelope = (levelDependent & (envelope < 1.0)) ? 1.0 : envelope;
            const double g = 1.0 / envelope;
            double plate = si * c.Vscale * g + c.Vbias;
            double current = qi * c.Iscale * g + c.I0;
            // No solution at or below zero: the rest point, whose output is 0. A positive
            // plate voltage is floored, as is the current.
            const bool solvable = plate > 0.0;
            plate = !solvable ? c.Vbias : plate > zek::kKorenMinPlateVoltage ? plate : zek::kKorenMinPlateVoltage;
            current = !solvable ? c.I0 : current > 0.0 ? current : zek::kKorenMinPlateCurrent;
            a[i] = envelope;
            vp[i] = plate;
            work[i] = current * c.kG1;
        }
        gridVoltages(c, vp, work, n);
        for (int32_t i = 0; i < n; ++i)
            out[start + i] = a[i] * c.outScale * (work[i] - c.Vg0);
    }
}

} // namespace

namespace zek {

const KorenKernels ZEK_KOREN_KERNELS = {process, gridVoltages, vectorExp, vectorLog};

} // namespace zek
