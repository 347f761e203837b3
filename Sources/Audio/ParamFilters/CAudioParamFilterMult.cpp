// The multiply filter: product or quotient of two parameters.

#include "Audio/ParamFilters/CAudioParamFilterMult.h"

#include "Core/CErrorList.h"

namespace zek {

CErrorList* CAudioParamFilterMult::init(CAudioParamFilterDef* definition, CAudioParamCollector* collector,
                                        const CStringArray& sourceNames, const CStringArray& destinationNames)
{
    if (CErrorList* error = CAudioParamFilter::init(definition, collector, sourceNames, destinationNames))
        return ZEK_PASS_ON(error);
    mIsDivision = definition && definition->getAttrBool("is-division");
    return nullptr;
}

int32_t CAudioParamFilterMult::compute(const CParamList& sources, int32_t group, int32_t element, double* out) const
{
    const double a = valueOf(sources.records[0], group, element);
    const double b = valueOf(sources.records[1], group, element);
    if (!mIsDivision) {
        out[0] = a * b;
        return 1;
    }
    if (b == 0.0)
        return 0;
    out[0] = a / b;
    return 1;
}

CObject* CAudioParamFilterMultDef::create()
{
    return new CAudioParamFilterMultDef();
}

CAudioParamFilter* CAudioParamFilterMultDef::createFilter()
{
    return new CAudioParamFilterMult();
}

} // namespace zek
