#pragma once
// CKorenStage: the arithmetic of the triode stage, apart from the module that feeds it.
//
// Koren's triode model gives the plate current for plate voltage Vp and grid voltage Vg:
//   E1 = (Vp / kP) ln(1 + exp(kP (1/mu + Vg / sqrt(kVB + Vp^2)))),  I = E1^x / kG1.
// Solved for the grid voltage:
//   Vg = (ln(exp(kP E1 / Vp) - 1) / kP - 1/mu) sqrt(kVB + Vp^2),  E1 = (kG1 I)^(1/x).
// The in-phase part of the normalised signal pair (s, q) swings the plate voltage about
// Vbias, the quadrature part the plate current about the mean of Imin and Imax; the
// output is the grid voltage this needs, less the one at rest (Vg0), scaled back by the
// pair's envelope A:
//   A = sqrt(q^2 + s^2) + 1e-20, raised to 1 in level-dependent mode;
//   Vp = s Vscale / A + Vbias,  I = q Iscale / A + I0;
//   out = A outScale (sqrt(Vp^2 + kVB) Y - Vg0),  Y = ln(exp(E kP / Vp) - 1) / kP - 1/mu.
// The rest point and the samples go through one sequence of operations, so (0, 0)
// gives exactly 0.
//
// Guards: where the plate voltage comes out at or below zero (or not a number) the model
// has no solution (no grid voltage gives a current there): such a sample is taken at the
// rest point (Vbias, I0) and gives 0. A positive plate voltage is floored at
// kMinPlateVoltage, the plate current at kMinPlateCurrent, and ln(exp(z) - 1) is taken
// as z + log1p(-exp(-z)) where exp(z) overflows (large kP E1 against a small plate
// voltage, reached at the ends of the parameter ranges). Everywhere else the values are
// those of the plain formula, bit for bit. Near a plate voltage of zero the solution
// itself grows without bound (about sqrt(kVB) E1 / Vp): that is the model's, and stays.
//
// A block runs in passes over chunks of its samples (envelope and operating point, the
// logarithms, the exponentials, the output) at the processor's width
// (KorenKernels.h). Paths:
//   kScalar  the baseline with the C library's exp and log; bit for bit the per-sample
//            formula above, the reference of the other path and the only one on
//            processors without AVX2;
//   kAvx2    four lanes with glibc's vector exp and log (within 4 ulps each; 2.6 and 1.4
//            measured); the output stays within 1e-11 of the scalar path's relative to
//            the output's scale A |outScale| or the output, the larger (5.6e-12 measured
//            over the range corners and a sweep: where E kP / Vp is small, exp(z) - 1
//            cancels and carries the exponential's error up, on both paths alike).
// A stage takes the process's default path (the widest the processor runs) when it is
// made; its rest point is computed on its own path, so (0, 0) gives exactly 0 on each.
//
// Threads: one owner; update and process on the audio thread. No allocation.

#include "Audio/Processes/KorenKernels.h"

#include <cstdint>

namespace zek {

// The thirteen values the stage is set up from, with the defaults of an unbound stage.
struct CKorenSettings
{
    double mu = 58.5;       // amplification factor
    double x = 1.23;        // exponent
    double kG1 = 659.0;
    double kP = 267.0;
    double kVB = 1849.0;
    double Imin = 0.5;      // lower plate current, mA
    double Imax = 5.5;      // upper plate current, mA
    double Vbias = 180.0;   // plate voltage at rest, V
    double Vgain = 1.0;     // plate swing factor
    double mult = 0.5;      // output factor, linear
    int32_t mode = 0;       // 0 level-independent ("Omni"), otherwise level-dependent
    double voltage = 0.5;   // plate swing scale, linear
    double current = 0.5;   // current swing scale, linear
};

class CKorenStage
{
public:
    static constexpr double kMinPlateVoltage = kKorenMinPlateVoltage;  // V
    static constexpr double kMinPlateCurrent = kKorenMinPlateCurrent;  // A

    enum class Path
    {
        kScalar,
        kAvx2,
    };

    // Set up from the defaults, on the default path.
    CKorenStage() noexcept;

    // The widest path this processor runs.
    static Path widestPath() noexcept;
    // The path new stages take: widestPath() unless set. setDefaultPath is for tests and
    // benchmarks, on one thread while no stage is being made; a path the processor does
    // not run is taken as kScalar.
    static Path defaultPath() noexcept;
    static void setDefaultPath(Path path) noexcept;

    // Runs this stage on path (kScalar where the processor does not run it); the rest
    // point is recomputed on it.
    void setPath(Path path) noexcept;
    Path path() const noexcept { return mPath; }

    // Recomputes every coefficient from the values.
    void update(const CKorenSettings& settings) noexcept;

    // One output sample for the pair (s, q), on the stage's path.
    double processSample(double s, double q) const noexcept;
    // out[n] for s[n], q[n]; out may be s or q.
    void process(const double* s, const double* q, double* out, int32_t count) const noexcept;

    const CKorenSettings& settings() const noexcept { return mSettings; }
    double restCurrent() const noexcept { return mC.I0; }       // I0, A
    double restE() const noexcept { return mE0; }               // E1 at rest
    double restGridVoltage() const noexcept { return mC.Vg0; }  // Vg0, V
    double voltageScale() const noexcept { return mC.Vscale; }  // V per unit of s
    double currentScale() const noexcept { return mC.Iscale; }  // A per unit of q
    double outputScale() const noexcept { return mC.outScale; }

    // The samples a pass covers at most (its scratch lives on the stack).
    static constexpr int32_t kChunk = kKorenChunk;

private:
    void computeRestPoint() noexcept;

    CKorenSettings mSettings;
    double mE0 = 0.0;
    KorenCoefficients mC{};
    Path mPath = Path::kScalar;
    const KorenKernels* mKernels = nullptr;
};

} // namespace zek
