/*
 * Maps normalised positions to plain values along a square curve and back, and reads and writes
 * the plain number as text. Parsing goes to the shared scaled helpers with factor 1, so only the
 * curve and the decimals are decided here.
 */
#include "Audio/Converters/CAudioParamConverterBW.h"

#include "Audio/CAudioParamInfo.h"

#include <cmath>

namespace zek {

CObject* CAudioParamConverterBW::create()
{
    return new CAudioParamConverterBW();
}

double CAudioParamConverterBW::fromText(const CAudioParamInfo& info, int32_t component, const CString& text,
                                        bool* ok) const
{
    return scaledFromText(info, component, text, 1.0, ok);
}

double CAudioParamConverterBW::rangeFromText(const CAudioParamInfo&, int32_t, const CString& text, bool* ok) const
{
    return scaledFromRangeText(text, 1.0, 0.001, ok);
}

CString CAudioParamConverterBW::toText(const CAudioParamInfo&, int32_t, const CAudioParamData*, int32_t mode,
                                       double value) const
{
    return fixedText(value, mode == kTextPrecise ? 3 : 2);
}

double CAudioParamConverterBW::normToValue(const CAudioParamInfo& info, int32_t component, double norm) const noexcept
{
    const double min = info.minValue(component);
    return min + (info.maxValue(component) - min) * norm * norm;
}

double CAudioParamConverterBW::valueToNorm(const CAudioParamInfo& info, int32_t component, double value) const noexcept
{
    // The base's straight-line position is the square of the wanted one. In a range of 0 to 2, 0.5
    // lies at 0.25, giving 0.5, which normToValue turns back into 0.5. Without fabs a value below
    // the minimum would give NaN.
    return std::sqrt(std::fabs(CAudioParamConverter::valueToNorm(info, component, value)));
}

} // namespace zek
