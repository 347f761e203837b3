#pragma once
// CAudioFilterLPHP1Gen ("audio:fltgen-lphp1"): one first-order section per call from the
// design value "freq" (Hz), built around the one-pole low-pass s += k (x - s) whose
// magnitude at "freq" is 1/sqrt(2):
//   "type" 0  low-pass   k / (1 - (1 - k) z^-1)                          op set 9
//          1  high-pass  1 - low-pass                                     op set 10
//          2  the high-pass scaled to exactly -3 dB at "freq"             op set 16
// with k = cos w - 1 + sqrt((2 - cos w)^2 - 1), w = 2 pi freq / rate; k runs from 0 at
// 0 Hz to 2 sqrt(2) - 2 at half the rate. The section holds b = (b0, b1), a = (a1):
//   0: (k, 0), (k - 1)    1: (1 - k, k - 1), (k - 1)    2: type 1's b times the gain
// from which the first-order init op recovers k = a1 + 1 and g = b1 / a1.
//
// Nothing is appended without "freq" or for a "freq" above half the rate (exactly half
// is accepted). Init fails for a "type" outside 0 .. 2.
//
// Threads and allocation as every generator (CAudioFilterGen.h).

#include "Audio/Filters/CAudioFilterGen.h"

#include <cstdint>

namespace zek {

class CAudioFilterLPHP1Gen : public CAudioFilterTypedGen
{
public:
    static constexpr int32_t kTypeCount = 3;

    CAudioFilterLPHP1Gen() noexcept;

    static CObject* create();

    void generate(CAudioFilterDesign& design, const CAudioFilterGenParams& params, CDCDAWContext* context,
                  double sampleRate) const noexcept override;
};

} // namespace zek
