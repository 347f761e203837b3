// The group-solo bypass: 1 while no channel group is soloed.

#include "Audio/ParamFilters/CAudioParamFilterBypassGroupSolo.h"

#include "Audio/CAudioParamStorage.h"

namespace zek {

void CAudioParamFilterBypassGroupSolo::apply(const CParamList& sources, const CParamList& destinations,
                                             const CAudioParamChange& change, const CAudioParamChangeContext& context)
{
    const CAudioParamStorage& solo = *sources.records[0].values;
    double bypass = 1.0;
    for (int32_t g = 0; g < solo.groupCount(); ++g) {
        // The element count is tested first, so an empty group is skipped without reading a first
        // value. First values of 0.0, 0.5 and 1.0 end the loop at the second group; a source
        // without groups leaves 1.
        if (solo.elementCount(g) > 0 && solo.groupValues(g)[0] >= 0.5) {
            bypass = 0.0;
            break;
        }
    }
    applySwitch(destinations.records[0], 0, bypass, change, context);
}

} // namespace zek
