/*
 * Presents linear gain factors as levels in dB. Text and display values pass through exp on the
 * way in and log on the way out, while positions come from the inherited logarithmic curve. Ranges
 * are held as factors, so clamping happens after the conversion from dB.
 */
#include "Audio/Converters/CAudioParamConverterGain.h"

#include "Audio/CAudioParamInfo.h"
#include "Core/CErrorList.h"
#include "Core/Rounding.h"

#include <cmath>

namespace zek {

CObject* CAudioParamConverterGain::create()
{
    return new CAudioParamConverterGain();
}

CErrorList* CAudioParamConverterGain::init()
{
    // The curve's attributes are checked first; if they fail, "decimals" is not read and keeps its
    // earlier value.
    if (CErrorList* error = CAudioParamConverterLog::init())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    mDecimals = getAttrInt("decimals", 0);
    // Unsigned, so that negative counts fail too.
    if (uint32_t(mDecimals) > 10)
        return ZEK_ERROR_OBJECT(getFullName(),
                                "@zekstr_CAudioParamConverterGain_init_InvalidDecimals Invalid 'decimals' attribute value %1 specified.",
                                getAttrString("decimals"));
    return nullptr;
}

double CAudioParamConverterGain::fromText(const CAudioParamInfo& info, int32_t component, const CString& text,
                                          bool* ok) const
{
    bool parsed = false;
    const double db = text.toDouble(&parsed);
    if (ok)
        *ok = parsed;
    // "-6" gives exp(-6 / 8.686), about 0.501, and that factor is what gets clamped.
    return parsed ? info.clampToRange(component, std::exp(db / kDbPerNeper)) : info.minValue(component);
}

double CAudioParamConverterGain::rangeFromText(const CAudioParamInfo&, int32_t, const CString& text, bool* ok) const
{
    // The fallback 0.0 is a level, not a factor, so it has to pass through exp as well.
    return std::exp(scaledFromRangeText(text, 1.0, 0.0, ok) / kDbPerNeper);
}

CString CAudioParamConverterGain::toText(const CAudioParamInfo&, int32_t, const CAudioParamData*, int32_t mode,
                                         double value) const
{
    // The logarithm below is minus infinity for 0 and NaN for negative factors, so both are
    // answered before it.
    if (value <= 0.0)
        return CString("-inf");
    const double db = kDbPerNeper * std::log(value);
    if (mode == kTextCompact) {
        const double magnitude = std::fabs(db);
        // The upper limit is tested after rounding: 9.94 dB gives 99 and shows "9.9", while 9.96
        // dB gives 100 and is written whole as "10".
        if (roundHalfAway(magnitude * 100.0) >= 1.0 && roundHalfAway(magnitude * 10.0) < 100.0)
            return fixedText(db, 1);
        return wholeText(db);
    }
    if (mode == kTextPrecise)
        return fixedText(db, 2);
    return mDecimals > 0 ? fixedText(db, mDecimals) : wholeText(db);
}

double CAudioParamConverterGain::normToDisplay(const CAudioParamInfo& info, int32_t component,
                                               double norm) const noexcept
{
    return kDbPerNeper * std::log(normToValue(info, component, norm));
}

double CAudioParamConverterGain::displayToNorm(const CAudioParamInfo& info, int32_t component,
                                               double display) const noexcept
{
    // Clamping comes before the curve because valueToNorm takes a logarithm: a display value of
    // minus infinity gives the factor 0, which is raised to the minimum first.
    return valueToNorm(info, component, info.clampToRange(component, std::exp(display / kDbPerNeper)));
}

} // namespace zek
