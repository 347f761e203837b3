// The oversampling bypass: a switch from two mode values.

#include "Audio/ParamFilters/CAudioParamFilterBypassOS.h"

#include "Audio/CAudioParamChange.h"
#include "Core/Rounding.h"

namespace zek {

void CAudioParamFilterBypassOS::apply(const CParamList& sources, const CParamList& destinations,
                                      const CAudioParamChange& change, const CAudioParamChangeContext& context)
{
    // Changes of other groups end here with the destination untouched; a layout change passes
    // although its group number is above 0.
    if (change.group > 0 && change.group != CAudioParamChange::kLayoutGroup)
        return;
    const int32_t a = roundToInt32(valueOf(sources.records[0], 0, 0));
    const int32_t b = roundToInt32(valueOf(sources.records[1], 0, 0));
    double bypass = 0.0;
    // A negative B with a nonzero A matches neither branch and keeps the 0.0 set above. A = 1.4
    // and B = 2 round to 1 and 2, giving 1.
    if (a == 0)
        bypass = b == 0 ? 1.0 : 0.0;
    else if (b >= 0)
        bypass = a == 1 ? 1.0 : 0.0;
    applySwitch(destinations.records[0], change.group, bypass, change, context);
}

} // namespace zek
