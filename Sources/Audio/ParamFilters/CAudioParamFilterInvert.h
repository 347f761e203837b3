#pragma once
// The invert filter ("audio:param-filter-invert"): one source, one destination. Each
// element of the destination is the source's element mirrored in the normalised terms of
// the source's first converter (a logarithmic source gives the logarithmic mirror:
// 200 over 20..20000 gives 2000), or with "is-division" its reciprocal. A source value
// of 0 has no reciprocal: the destination keeps its value there.

#include "Audio/ParamFilters/CAudioParamFilter.h"
#include "Audio/ParamFilters/CAudioParamFilterDef.h"

namespace zek {

class CAudioParamFilterInvert final : public CAudioParamFilterDivisible
{
public:
    ~CAudioParamFilterInvert() override { detach(); }

    int32_t getSrcCount() const override { return 1; }
    int32_t getDstCount() const override { return 1; }

protected:
    int32_t compute(const CParamList& sources, int32_t group, int32_t element, double* out) const override;
};

using CAudioParamFilterInvertDef = CAudioParamFilterDefOf<CAudioParamFilterInvert>;

} // namespace zek
