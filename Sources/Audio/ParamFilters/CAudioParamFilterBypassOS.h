#pragma once
// The oversampling bypass ("audio:param-filter-bypass-os"): two sources, one destination.
// With A and B the first values (group 0, element 0) of the two sources rounded half
// away from zero:
//   A = 0:               1 when B = 0, else 0
//   A = 1, B >= 0:       1
//   A other, B >= 0:     0
//   A != 0, B < 0:       0
// written to the destination's element 0 of the triggering change's group. Only changes
// of group 0 and layout records (9999) are evaluated.

#include "Audio/ParamFilters/CAudioParamFilter.h"
#include "Audio/ParamFilters/CAudioParamFilterDef.h"

namespace zek {

class CAudioParamFilterBypassOS final : public CAudioParamFilter
{
public:
    ~CAudioParamFilterBypassOS() override { detach(); }

    int32_t getSrcCount() const override { return 2; }
    int32_t getDstCount() const override { return 1; }

protected:
    void apply(const CParamList& sources, const CParamList& destinations, const CAudioParamChange& change,
               const CAudioParamChangeContext& context) override;
};

using CAudioParamFilterBypassOSDef = CAudioParamFilterDefOf<CAudioParamFilterBypassOS>;

} // namespace zek
