#pragma once
// The multiply filter ("audio:param-filter-mult"): two sources, one destination. Each
// element of the destination is the product of the sources' elements at the same group
// and element, or with "is-division" the first divided by the second. A second source
// of 0 has no quotient: the destination keeps its value there.

#include "Audio/ParamFilters/CAudioParamFilter.h"
#include "Audio/ParamFilters/CAudioParamFilterDef.h"

namespace zek {

class CAudioParamFilterMult final : public CAudioParamFilterDivisible
{
public:
    ~CAudioParamFilterMult() override { detach(); }

    int32_t getSrcCount() const override { return 2; }
    int32_t getDstCount() const override { return 1; }

protected:
    int32_t compute(const CParamList& sources, int32_t group, int32_t element, double* out) const override;
};

using CAudioParamFilterMultDef = CAudioParamFilterDefOf<CAudioParamFilterMult>;

} // namespace zek
