#pragma once
// CAudioParamConverterLog: the logarithmic curve, base of the frequency and gain
// converters. Abstract: the text operations are the concrete class's.
//
// Attributes (read by init):
//  - "scale-power" p (default 1; absent or not a number counts as 1; 0 or below fails):
//    bends the curve, normalised u becoming u^(1/p) on the way to plain values;
//  - "scale-threshold" t (default -1; absent or not a number counts as -1; above 1
//    fails; 0 or below means none): with a threshold, the normalised position t maps to
//    the plain value 1 (0 dB for a gain), the lower segment runs logarithmically from
//    min to 1 (bent by p), the upper one from 1 to max (not bent).
// The range must be positive (with a threshold, min below 1 and max above 1); that is
// not checked here.
//
// Threads: as the base (Audio/Converters/CAudioParamConverter.h).

#include "Audio/Converters/CAudioParamConverter.h"

namespace zek {

class CAudioParamConverterLog : public CAudioParamConverter
{
public:
    // CObject::init, then the two attributes. Fails with "Invalid 'scale-power' attribute
    // value %1 specified." for a power of 0 or below (the threshold is then not read), or
    // "Invalid 'scale-threshold' attribute value %1 specified." for a threshold above 1;
    // %1 is the attribute's text, and the value stays stored.
    [[nodiscard]] CErrorList* init() override;

    // With lo, hi the plain ends of the segment that norm falls in and u its position in
    // it: exp(ln lo + ln(hi / lo) * u).
    double normToValue(const CAudioParamInfo& info, int32_t component, double norm) const noexcept override;
    // The inverse of normToValue (not clamped).
    double valueToNorm(const CAudioParamInfo& info, int32_t component, double value) const noexcept override;

    double scalePower() const { return mScalePower; }
    double scaleThreshold() const { return mScaleThreshold; }

private:
    bool hasUnitPower() const noexcept;

    double mScalePower = 1.0;
    double mScaleThreshold = -1.0;
};

} // namespace zek
