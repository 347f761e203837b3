#pragma once
// The group-solo bypass ("audio:param-filter-bypass-group-solo"): one source, one
// destination. The destination's group 0, element 0 is 1 while no group of the source
// is soloed and 0 as soon as one is: a group whose first value is 0.5 or more (NaN is
// not). Every change of the source re-reads all its groups, whatever it changed.

#include "Audio/ParamFilters/CAudioParamFilter.h"
#include "Audio/ParamFilters/CAudioParamFilterDef.h"

namespace zek {

class CAudioParamFilterBypassGroupSolo final : public CAudioParamFilter
{
public:
    ~CAudioParamFilterBypassGroupSolo() override { detach(); }

    int32_t getSrcCount() const override { return 1; }
    int32_t getDstCount() const override { return 1; }

protected:
    void apply(const CParamList& sources, const CParamList& destinations, const CAudioParamChange& change,
               const CAudioParamChangeContext& context) override;
};

using CAudioParamFilterBypassGroupSoloDef = CAudioParamFilterDefOf<CAudioParamFilterBypassGroupSolo>;

} // namespace zek
