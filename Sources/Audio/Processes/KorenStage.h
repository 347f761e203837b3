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
// Guards: the plate voltage is floored at kMinPlateVoltage (at or below zero the
// logarithm has no real value), the plate current at kMinPlateCurrent, and ln(exp(z) - 1)
// is taken as z + log1p(-exp(-z)) where exp(z) overflows (large kP E1 against a small
// plate voltage, reached at the ends of the parameter ranges). Everywhere else the
// values are those of the plain formula, bit for bit.
//
// Threads: one owner; update and process on the audio thread. No allocation.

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
    static constexpr double kMinPlateVoltage = 1e-10;  // V
    static constexpr double kMinPlateCurrent = 1e-10;  // A

    // Set up from the defaults.
    CKorenStage() noexcept { update(CKorenSettings{}); }

    // Recomputes every coefficient from the values.
    void update(const CKorenSettings& settings) noexcept;

    // One output sample for the pair (s, q).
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

    // ln(exp(z) - 1): the plain formula wherever exp(z) is finite, z + log1p(-exp(-z))
    // beyond. Finite for finite z from about 1e-16 up (the stage's ranges keep z above
    // 1e-10).
    static double logExpMinusOne(double z) noexcept;

private:
    // What a sample reads, copied into a local by the loops.
    struct Coefficients
    {
        double invMu, invX, invKP, I0, Vg0, Vscale, Iscale, outScale, kG1, kP, kVB, Vbias;
        bool levelDependent;
    };
    static double sample(const Coefficients& c, double s, double q) noexcept;

    CKorenSettings mSettings;
    double mE0 = 0.0;
    Coefficients mC{};
};

} // namespace zek
