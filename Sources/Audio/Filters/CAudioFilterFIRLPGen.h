#pragma once
// CAudioFilterFIRLPGen ("audio:fltgen-firlp"): one linear-phase low-pass kernel per call,
// a Kaiser-windowed sinc, from the design values "length" (seconds), "freq" (the cut-off,
// Hz) and "beta" (the window's shape). With fs the rate passed in:
//   Mreal = fs fs 0.125 length / freq   half length, unrounded; M = floor(Mreal)
//   w     = 2 pi freq / fs
//   W(n)  = I0(beta sqrt(1 - (n / Mreal)^2)) / I0(beta)
//   h[M] = w / pi,   h[M - n] = h[M + n] = sin(n w) / (pi n) W(n),   n = 1 .. M
// so a kernel of 2M + 1 taps, centre tap at M, adding M samples of latency. At a cut-off
// of a quarter of the rate the kernel is "length" long; lower cut-offs lengthen it in
// proportion. "beta" is limited to 1 .. 350 (the upper limit first, then the lower one).
// The taps are returned as designed: the DC gain is not normalised.
//
// Nothing is appended when a value is missing (they are read in the order "length",
// "freq", "beta"), for a "length" or "freq" that is not a positive finite number, for a
// half length above kMaxFIRHalfLength, or when the taps would not be finite (a "beta"
// that is NaN, a rate of 0). M = 0 appends the one tap w / pi and no latency.
//
// Threads and allocation as every generator (CAudioFilterGen.h); the DCDAW context is
// not used. Cost: one sine and one cosine per design (the sines of n w come from a
// recurrence), one kaiserI0 per tap.

#include "Audio/Filters/CAudioFilterGen.h"

namespace zek {

class CAudioFilterFIRLPGen : public CAudioFilterGen
{
public:
    static CObject* create();

    void generate(CAudioFilterDesign& design, const CAudioFilterGenParams& params, CDCDAWContext* context,
                  double sampleRate) const noexcept override;

    // The modified Bessel function of the first kind of order zero at |x|, by the classic
    // two-branch polynomial approximation (below 3.75 in (x / 3.75)^2, from 3.75 on
    // exp(x) / sqrt(x) times a polynomial in 3.75 / x): within about 5e-7 of I0, relative.
    static double kaiserI0(double x) noexcept;
};

} // namespace zek
