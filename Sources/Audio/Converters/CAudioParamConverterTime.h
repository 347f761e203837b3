#pragma once
// CAudioParamConverterTime ("audio:cvt-time"): times shown in a display unit: display =
// plain / "scale" (with plain seconds, "scale" 0.001 shows milliseconds).
//
// Attributes (read by init):
//  - "scale" (required, above 0): plain units per display unit;
//  - "is-log": logarithmic curve exp(ln min + ln(max / min) * norm) (the range must then
//    be positive; that is not checked);
//  - "is-exact": without "is-log", the straight line, and fixed decimals in the text;
//    with neither, the quadratic curve min + (max - min) * norm^2, finer near min;
//  - "is-precise": one decimal more in the text outside the compact mode.
//
// Text of d display units (r = |d| rounded):
//   compact   |d| below 0.05: "0"; r <= 9: one decimal; r <= 999: whole; from 1000 the
//             thousands (value * 0.001 / scale) with one decimal below r = 10000, whole
//             from there, followed by '*' (1500 gives "1.5*", 25000 "25*")
//   others    exact, or r <= 9: 2 + p decimals; r from 10 to 99: 1 + p decimals; r above
//             99: whole, or one decimal with "is-precise" (p = 1 with "is-precise")
//
// Threads: as the base (Audio/Converters/CAudioParamConverter.h).

#include "Audio/Converters/CAudioParamConverter.h"

#include <cstdint>

namespace zek {

class CAudioParamConverterTime : public CAudioParamConverter
{
public:
    static CObject* create();

    // CObject::init, then the four attributes. Fails with "Invalid scale %1 specified."
    // for a scale of 0 or less, a missing one included; %1 is the scale with four
    // decimals ("0.0000"). The values read stay stored.
    [[nodiscard]] CErrorList* init() override;

    // The number of display units times scale, clamped; the minimum with *ok false when
    // it does not parse.
    double fromText(const CAudioParamInfo& info, int32_t component, const CString& text, bool* ok) const override;
    // The number (0 when it does not parse) times scale, unclamped.
    double rangeFromText(const CAudioParamInfo& info, int32_t component, const CString& text, bool* ok) const override;
    CString toText(const CAudioParamInfo& info, int32_t component, const CAudioParamData* dataItems, int32_t mode,
                   double value) const override;

    // The curve of the flags (file comment).
    double normToValue(const CAudioParamInfo& info, int32_t component, double norm) const noexcept override;
    // Its inverse: ln(value / min) / ln(max / min) for the logarithmic curve; else
    // u = (value - min) / (max - min), and sqrt(|u|) for the quadratic curve.
    double valueToNorm(const CAudioParamInfo& info, int32_t component, double value) const noexcept override;
    // normToValue / scale.
    double normToDisplay(const CAudioParamInfo& info, int32_t component, double norm) const noexcept override;
    // display * scale, clamped into the range, then valueToNorm.
    double displayToNorm(const CAudioParamInfo& info, int32_t component, double display) const noexcept override;

    bool isLog() const { return mIsLog; }
    double scale() const { return mScale; }
    bool isExact() const { return mIsExact; }
    // 0 or 1.
    int32_t isPrecise() const { return mIsPrecise; }

private:
    bool mIsLog = false;
    double mScale = 0.0;
    bool mIsExact = false;
    int32_t mIsPrecise = 0;
};

} // namespace zek
