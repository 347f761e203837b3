/*
 * Implements a logarithmic curve between normalised positions and plain values, optionally split
 * at a threshold position that stands for the plain value 1. init reads the power and the
 * threshold, and both directions of the mapping then depend on them. The two directions must be
 * changed together, since each undoes the other's segment choice and bend.
 */
#include "Audio/Converters/CAudioParamConverterLog.h"

#include "Audio/CAudioParamInfo.h"

#include <cmath>

namespace zek {

namespace {

// An attribute's number: the text read whole, or def when it is absent or not a number.
double attrNumber(const CString& text, double def)
{
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok ? value : def;
}

} // namespace

CErrorList* CAudioParamConverterLog::init()
{
    if (CErrorList* error = CObject::init())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    const CString powerText = getAttrString("scale-power");
    mScalePower = attrNumber(powerText, 1.0);
    // Written as a negated comparison so that NaN fails too.
    if (!(mScalePower > 0.0))
        return ZEK_ERROR_OBJECT(getFullName(),
                                "@zekstr_CAudioParamConverterLog_init_InvalidScalePower Invalid 'scale-power' attribute value %1 specified.",
                                powerText);
    const CString thresholdText = getAttrString("scale-threshold");
    mScaleThreshold = attrNumber(thresholdText, -1.0);
    if (mScaleThreshold > 1.0)
        return ZEK_ERROR_OBJECT(getFullName(),
                                "@zekstr_CAudioParamConverterLog_init_InvalidScaleThreshold Invalid 'scale-threshold' attribute value %1 specified.",
                                thresholdText);
    return nullptr;
}

bool CAudioParamConverterLog::hasUnitPower() const noexcept
{
    // The tolerance grows with the power and covers only rounding noise; for a power this close to
    // 1 both directions skip pow.
    return std::fabs(mScalePower - 1.0) <= (std::fabs(mScalePower) + 1.0) * 2.2204461e-16;
}

double CAudioParamConverterLog::normToValue(const CAudioParamInfo& info, int32_t component, double norm) const noexcept
{
    const double threshold = mScaleThreshold;
    double lo = info.minValue(component);
    double hi = info.maxValue(component);
    double u = norm;
    // With threshold 0.5 and a range of 0.01 to 4, position 0.75 lies halfway up this segment and
    // gives exp(ln 4 * 0.5) = 2. Position 0.25 is halfway up the lower one and gives 0.1 with
    // power 1.
    if (threshold > 0.0 && norm >= threshold) {
        // The upper segment is never bent. A threshold of exactly 1 leaves it no width:
        // its one point is the plain value 1.
        lo = 1.0;
        u = threshold < 1.0 ? (norm - threshold) / (1.0 - threshold) : 0.0;
    } else {
        if (threshold > 0.0) {
            hi = 1.0;
            u = norm / threshold;
        }
        if (!hasUnitPower())
            u = std::pow(u, 1.0 / mScalePower);
    }
    // Equal steps of u multiply the value by equal factors: from 20 to 20000, u = 1/3 gives 200.
    return std::exp(std::log(lo) + std::log(hi / lo) * u);
}

double CAudioParamConverterLog::valueToNorm(const CAudioParamInfo& info, int32_t component, double value) const noexcept
{
    const double threshold = mScaleThreshold;
    const double min = info.minValue(component);
    const double max = info.maxValue(component);
    // The upper segment starts at ln 1 = 0, so no minimum is needed: in the range 0.01 to 4 with
    // threshold 0.5, 2 gives 0.5 + 0.5 * ln 2 / ln 4 = 0.75.
    if (threshold > 0.0 && value >= 1.0)
        return threshold + (1.0 - threshold) * std::log(value) / std::log(max);
    double u;
    if (threshold > 0.0)
        u = std::log(value / min) / std::log(1.0 / min);
    else
        u = std::log(value / min) / std::log(max / min);
    // The bend applies to the position within the segment, before scaling by the threshold. pow
    // needs u at or above 0 for a fractional power, so value must not lie below min.
    if (!hasUnitPower())
        u = std::pow(u, mScalePower);
    return threshold > 0.0 ? threshold * u : u;
}

} // namespace zek
