#pragma once
// CAudioFilterRBJGen ("audio:fltgen-rbj"): one biquad per call from "freq" (Hz), "gain"
// (linear amplitude, 1 for 0 dB) and "bw", after the Audio EQ Cookbook (RBJ) for types 0
// to 8, plus two forms of our own:
//   0 low-pass      3 band-pass, peak gain Q   6 peaking      9  all-pass of pole radius r
//   1 high-pass     4 notch                    7 low shelf    10 (-cos w, 2, -cos w) over
//   2 band-pass 0dB 5 all-pass                 8 high shelf      the cookbook denominator
//
// How "bw" is read (w = 2 pi freq / rate, A = sqrt(gain), r = "bw"):
//   "is-gain-q"  the gain is the quality factor: alpha = sin w / (2 gain), r = gain
//   "is-q"       "bw" is the quality factor: alpha = sin w / (2 bw)
//   otherwise    "bw" is a bandwidth in octaves: alpha = sin w sinh(ln 2 / 2 bw w / sin w),
//                or without the w / sin w correction with "is-type2"
// The shelves use S2 = 2 sqrt(A) alpha. "is-inverted" negates b of types 0 and 1.
//
// The numerator shape picks the op set: types 0 low-pass (12), 1 high-pass (13), 2 and 3
// band-pass (14), 4 notch (15), all others the general biquad (11, shared with the
// Magnus generator).
//
// Nothing is appended when a value is missing, for a "freq" above half the rate
// (exactly half is accepted), or when the coefficients are not finite (the octave form
// at exactly half the rate, a gain of 0 for the types that divide by it, a "bw" of 0
// with "is-q" or for type 9). Init fails for a "type" outside 0 .. 10.
//
// Threads and allocation as every generator (CAudioFilterGen.h).

#include "Audio/Filters/CAudioFilterGen.h"

#include <cstdint>

namespace zek {

class CAudioFilterRBJGen : public CAudioFilterTypedGen
{
public:
    static constexpr int32_t kTypeCount = 11;

    CAudioFilterRBJGen() noexcept;

    static CObject* create();

    // Runs the base init, which reads "type", then "is-q", "is-type2", "is-inverted" and
    // "is-gain-q" (absent: false).
    [[nodiscard]] CErrorList* init() override;

    void generate(CAudioFilterDesign& design, const CAudioFilterGenParams& params, CDCDAWContext* context,
                  double sampleRate) const noexcept override;

private:
    bool mIsQ = false;
    bool mIsType2 = false;
    bool mIsInverted = false;
    bool mIsGainQ = false;
};

} // namespace zek
