/*
 * Supplies the straight-line mapping between normalised, plain and display values, and the number
 * and text helpers that concrete converters share. The display operations go through the virtual
 * normToValue and valueToNorm, so a class that overrides just those two with another curve gets
 * matching display conversions. The range is read from the record on each call.
 */
#include "Audio/Converters/CAudioParamConverter.h"

#include "Audio/CAudioParamInfo.h"
#include "Core/Rounding.h"

#include <algorithm>

namespace zek {

CErrorList* CAudioParamConverter::initChilds()
{
    if (CErrorList* error = CObject::initChilds())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    mLabel = getAttrString("label");
    mIsDiscrete = getAttrBool("is-discrete");
    return nullptr;
}

double CAudioParamConverter::normToValue(const CAudioParamInfo& info, int32_t component, double norm) const noexcept
{
    const double min = info.minValue(component);
    return min + norm * (info.maxValue(component) - min);
}

double CAudioParamConverter::valueToNorm(const CAudioParamInfo& info, int32_t component, double value) const noexcept
{
    const double min = info.minValue(component);
    // A reversed range works because both signs flip: min 10, max 0 and value 4 give -6 / -10 =
    // 0.6.
    return (value - min) / (info.maxValue(component) - min);
}

double CAudioParamConverter::normToDisplay(const CAudioParamInfo& info, int32_t component, double norm) const noexcept
{
    return normToValue(info, component, norm);
}

double CAudioParamConverter::displayToNorm(const CAudioParamInfo& info, int32_t component,
                                           double display) const noexcept
{
    // The clamp comes first because valueToNorm does not limit its result: in a range of 0 to 10,
    // a display value of 12 would otherwise give 1.2 instead of 1.
    return valueToNorm(info, component, info.clampToRange(component, display));
}

double CAudioParamConverter::powerOfTen(int32_t decimals) noexcept
{
    static constexpr double kPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10};
    // The clamp keeps the index inside the table: -2 gives 1 and 12 gives 1e10.
    return kPowers[std::clamp(decimals, 0, 10)];
}

CString CAudioParamConverter::fixedText(double value, int32_t decimals)
{
    // The clamped count must serve both the scaling and fromFixed, or the point would land in the
    // wrong place: 3.14159 with 2 becomes 314, then "3.14".
    decimals = std::clamp(decimals, 1, 10);
    return CString::fromFixed(roundToInt64(value * powerOfTen(decimals)), decimals);
}

CString CAudioParamConverter::wholeText(double value)
{
    return CString::fromInt64(roundToInt64(value));
}

double CAudioParamConverter::scaledFromText(const CAudioParamInfo& info, int32_t component, const CString& text,
                                            double factor, bool* ok)
{
    bool parsed = false;
    const double number = text.toDouble(&parsed);
    if (ok)
        *ok = parsed;
    // The factor is applied before the clamp because the range is in plain units: "2" with factor
    // 1000 is held against the range as 2000.
    return parsed ? info.clampToRange(component, number * factor) : info.minValue(component);
}

double CAudioParamConverter::scaledFromRangeText(const CString& text, double factor, double fallback, bool* ok)
{
    bool parsed = false;
    const double number = text.toDouble(&parsed);
    if (ok)
        *ok = parsed;
    return parsed ? number * factor : fallback;
}

bool CAudioParamConverter::switchFromText(const CAudioParamInfo& info, int32_t component, const CString& text,
                                          double& value, bool* ok)
{
    // A local receives the lookup, so the caller's value stays untouched when the name does not
    // match.
    double switchValue = 0.0;
    if (!info.findSwitchValue(text, switchValue))
        return false;
    value = info.clampToRange(component, switchValue);
    if (ok)
        *ok = true;
    return true;
}

} // namespace zek
