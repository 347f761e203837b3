// The multiply filter: product or quotient of two parameters.

#include "Audio/ParamFilters/CAudioParamFilterMult.h"

namespace zek {

int32_t CAudioParamFilterMult::compute(const CParamList& sources, int32_t group, int32_t element, double* out) const
{
    const double a = valueOf(sources.records[0], group, element);
    const double b = valueOf(sources.records[1], group, element);
    if (!isDivision()) {
        out[0] = a * b;
        return 1;
    }
    if (b == 0.0)
        return 0;
    out[0] = a / b;
    return 1;
}

} // namespace zek
