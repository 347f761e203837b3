/*
 * Converts times between norm, plain value, display units and text, on a curve picked by the flags
 * and with fewer decimals as the number grows. init must succeed first: the text and display
 * conversions multiply or divide by the scale, which starts at 0. The display conversions go
 * through the norm functions, so they follow whichever curve is set.
 */
#include "Audio/Converters/CAudioParamConverterTime.h"

#include "Audio/CAudioParamInfo.h"
#include "Core/CErrorList.h"
#include "Core/Rounding.h"

#include <cmath>

namespace zek {

CObject* CAudioParamConverterTime::create()
{
    return new CAudioParamConverterTime();
}

CErrorList* CAudioParamConverterTime::init()
{
    if (CErrorList* error = CObject::init())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    mIsLog = getAttrBool("is-log");
    mScale = getAttrDouble("scale", 0.0);
    mIsExact = getAttrBool("is-exact");
    mIsPrecise = getAttrBool("is-precise") ? 1 : 0;
    // Negated so that a NaN scale fails as well.
    if (!(mScale > 0.0))
        return ZEK_ERROR_OBJECT(getFullName(), "@zekstr_CAudioParamConverterTime_init_InvalidScale Invalid scale %1 specified.",
                                fixedText(mScale, 4));
    return nullptr;
}

double CAudioParamConverterTime::fromText(const CAudioParamInfo& info, int32_t component, const CString& text,
                                          bool* ok) const
{
    return scaledFromText(info, component, text, mScale, ok);
}

double CAudioParamConverterTime::rangeFromText(const CAudioParamInfo&, int32_t, const CString& text, bool* ok) const
{
    return scaledFromRangeText(text, mScale, 0.0, ok);
}

CString CAudioParamConverterTime::toText(const CAudioParamInfo&, int32_t, const CAudioParamData*, int32_t mode,
                                         double value) const
{
    const double display = value / mScale;
    const double magnitude = std::fabs(display);
    // Decimals are chosen from the rounded magnitude: compact mode shows 9.6 as 10, while 9.4
    // keeps its decimal.
    const int32_t rounded = roundToInt32(magnitude);
    if (mode == kTextCompact) {
        if (roundHalfAway(magnitude * 10.0) <= 0.0)
            return wholeText(display);
        if (rounded <= 9)
            return fixedText(display, 1);
        if (rounded <= 999)
            return wholeText(display);
        // Thousands of display units, marked by '*' in place of a unit prefix.
        const double thousands = value * 0.001 / mScale;
        // The limit is still in display units, so 10000 here means ten thousands.
        return (rounded < 10000 ? fixedText(thousands, 1) : wholeText(thousands)) + "*";
    }
    if (!mIsExact && rounded > 9) {
        if (rounded > 99)
            return mIsPrecise ? fixedText(display, 1) : wholeText(display);
        // The flag is held as 0 or 1 so that it adds to the count: 12.34 shows one decimal, or two
        // when precise.
        return fixedText(display, mIsPrecise + 1);
    }
    return fixedText(display, mIsPrecise + 2);
}

double CAudioParamConverterTime::normToValue(const CAudioParamInfo& info, int32_t component, double norm) const noexcept
{
    // The logarithmic flag wins over the exact one for the curve; the exact flag then still fixes
    // the decimals in toText.
    if (mIsExact && !mIsLog)
        return CAudioParamConverter::normToValue(info, component, norm);
    const double min = info.minValue(component);
    const double max = info.maxValue(component);
    if (mIsLog)
        return std::exp(std::log(min) + std::log(max / min) * norm);
    // On 0..100 a norm of 0.5 gives 25, and valueToNorm takes the root of 0.25 to get back to 0.5.
    return min + (max - min) * norm * norm;
}

double CAudioParamConverterTime::valueToNorm(const CAudioParamInfo& info, int32_t component, double value) const noexcept
{
    if (mIsLog) {
        const double min = info.minValue(component);
        return std::log(value / min) / std::log(info.maxValue(component) / min);
    }
    const double u = CAudioParamConverter::valueToNorm(info, component, value);
    // Without the magnitude a negative u would make the root NaN.
    return mIsExact ? u : std::sqrt(std::fabs(u));
}

double CAudioParamConverterTime::normToDisplay(const CAudioParamInfo& info, int32_t component,
                                               double norm) const noexcept
{
    return normToValue(info, component, norm) / mScale;
}

double CAudioParamConverterTime::displayToNorm(const CAudioParamInfo& info, int32_t component,
                                               double display) const noexcept
{
    // Clamping comes before the curve, so a display number past either end lands on that end's
    // norm.
    return valueToNorm(info, component, info.clampToRange(component, display * mScale));
}

} // namespace zek
