// The invert filter: the normalised mirror, or the reciprocal.

#include "Audio/ParamFilters/CAudioParamFilterInvert.h"

#include "Audio/CAudioParamInfo.h"
#include "Audio/Converters/CAudioParamConverter.h"

namespace zek {

int32_t CAudioParamFilterInvert::compute(const CParamList& sources, int32_t group, int32_t element, double* out) const
{
    const CParamRecord& source = sources.records[0];
    const double value = valueOf(source, group, element);
    if (isDivision()) {
        // Returning 0 leaves out unwritten, which is how the destination keeps its value.
        if (value == 0.0)
            return 0;
        out[0] = 1.0 / value;
        return 1;
    }
    const CAudioParamConverter* converter = source.info ? source.info->converter(0) : nullptr;
    if (!converter)
        return 0;
    // The mirror is taken on the 0 to 1 scale and converted back: 200 over a logarithmic 20..20000
    // is 1/3, mirrored to 2/3, which is 2000.
    out[0] = converter->normToValue(*source.info, 0, 1.0 - converter->valueToNorm(*source.info, 0, value));
    return 1;
}

} // namespace zek
