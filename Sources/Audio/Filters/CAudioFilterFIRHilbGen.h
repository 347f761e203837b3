#pragma once
// CAudioFilterFIRHilbGen ("audio:fltgen-firhilb"): one Hilbert transformer kernel per
// call (the 90-degree phase shifter of a quadrature pair) from the design value "length"
// (seconds). With fs the rate passed in:
//   Lr = fs length                     the window's length in samples, unrounded
//   M  = floor(Lr / 2)
//   B(n) = 0.42 + 0.5 cos(2 pi n / Lr) + 0.08 cos(4 pi n / Lr)     Blackman window
//   h[M + n] = -h[M - n] = B(n) 2 / (pi n) for odd n, 0 for even n and at the centre
// so a kernel of 2M + 1 taps, antisymmetric about the centre tap at M, adding M samples of
// latency. The window's zeros lie at Lr / 2 from the centre, just beyond the outermost
// taps. Its response is -j for positive frequencies, 1 in magnitude except near 0 Hz and
// half the rate, where every Hilbert kernel of finite length falls to 0.
//
// Nothing is appended without "length", for a "length" that is not a positive finite
// number, or for a half length above kMaxFIRHalfLength (or below 0: a negative rate).
// M = 0 appends one zero tap and no latency.
//
// Threads and allocation as every generator (CAudioFilterGen.h); the DCDAW context is
// not used. Cost: two cosines per design (the window's come from recurrences).

#include "Audio/Filters/CAudioFilterGen.h"

namespace zek {

class CAudioFilterFIRHilbGen : public CAudioFilterGen
{
public:
    static CObject* create();

    void generate(CAudioFilterDesign& design, const CAudioFilterGenParams& params, CDCDAWContext* context,
                  double sampleRate) const noexcept override;
};

} // namespace zek
