#pragma once
// CAudioFilterMagnusGen ("audio:fltgen-magnus"): one magnitude-matched biquad per call
// from "freq" (Hz), "gain" (linear) and "bw" (octaves). Instead of letting the bilinear
// transform squeeze the response towards half the rate, each design fixes the gain at
// half the rate to that of the analog prototype and solves the rest around it.
//   "type" 0  peaking, solved from the band centre and lower edge     (solvePeak)
//          1  peaking, frequencies relative to half the rate          (solvePeakEdge)
//          2  peaking, standard parametric form with matched Nyquist  (solvePeakWidth)
//          3  band-pass, unity at "freq", numerator scaled by "gain"  (designBandPass)
//          4  band-pass, unity at "freq"                               (designBandPass2)
//          5  band-pass, unity at "freq"                               (designBandPass3)
// Peaking types have gain "gain" at "freq" and 1 far from it; a gain within 0.001 of 1
// is designed as 0.999 (the solvers divide by gain^2 - 1). Band-pass types have zero
// gain at DC. Every section runs on the general biquad op set (key 11, shared with the
// RBJ generator).
//
// Nothing is appended when a value is missing, for a "freq" above half the rate
// (exactly half is accepted), or when the coefficients are not finite (a "gain" of 0, a
// negative "bw", ...). Init fails for a "type" outside 0 .. 5.
//
// Threads and allocation as every generator (CAudioFilterGen.h).

#include "Audio/Filters/CAudioFilterGen.h"

#include <cstdint>

namespace zek {

class CAudioFilterMagnusGen : public CAudioFilterTypedGen
{
public:
    static constexpr int32_t kTypeCount = 6;

    CAudioFilterMagnusGen() noexcept;

    static CObject* create();

    void generate(CAudioFilterDesign& design, const CAudioFilterGenParams& params, CDCDAWContext* context,
                  double sampleRate) const noexcept override;
};

} // namespace zek
