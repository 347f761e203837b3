/*
 * Shows and reads plain values as percent, on the inherited straight line. The factor 100 is
 * applied only at the edges, to text and display values; ranges, switch values and the curve stay
 * in plain units.
 */
#include "Audio/Converters/CAudioParamConverterPercent.h"

#include "Audio/CAudioParamInfo.h"

namespace zek {

CObject* CAudioParamConverterPercent::create()
{
    return new CAudioParamConverterPercent();
}

double CAudioParamConverterPercent::fromText(const CAudioParamInfo& info, int32_t component, const CString& text,
                                             bool* ok) const
{
    double value = 0.0;
    // A switch value is already plain, so it returns before the 0.01 scaling.
    if (switchFromText(info, component, text, value, ok))
        return value;
    return scaledFromText(info, component, text, 0.01, ok);
}

double CAudioParamConverterPercent::rangeFromText(const CAudioParamInfo& info, int32_t component, const CString& text,
                                                  bool* ok) const
{
    double value = 0.0;
    if (switchFromText(info, component, text, value, ok))
        return value;
    return scaledFromRangeText(text, 0.01, 0.0, ok);
}

CString CAudioParamConverterPercent::toText(const CAudioParamInfo& info, int32_t, const CAudioParamData*, int32_t mode,
                                            double value) const
{
    CString name;
    // The lookup takes the plain value, so it has to precede the multiplication.
    if (info.findSwitchName(value, name))
        return name;
    const double percent = value * 100.0;
    return mode == kTextCompact ? wholeText(percent) : fixedText(percent, 1);
}

double CAudioParamConverterPercent::normToDisplay(const CAudioParamInfo& info, int32_t component,
                                                  double norm) const noexcept
{
    return normToValue(info, component, norm) * 100.0;
}

double CAudioParamConverterPercent::displayToNorm(const CAudioParamInfo& info, int32_t component,
                                                  double display) const noexcept
{
    // The range is in plain units, so scaling precedes clamping: in a range of 0 to 1, a display
    // of 150 becomes 1.5, then 1, and lands at the top position.
    return valueToNorm(info, component, info.clampToRange(component, display * 0.01));
}

} // namespace zek
