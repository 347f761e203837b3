#pragma once
// CAudioParamConverterBW ("audio:cvt-bw"): bandwidths on a quadratic curve, so that the
// steps are finest near the minimum: plain = min + (max - min) * norm^2. The display
// value is the plain value. Text with two decimals, three in the precise mode.
//
// Threads: as the base (Audio/Converters/CAudioParamConverter.h).

#include "Audio/Converters/CAudioParamConverter.h"

namespace zek {

class CAudioParamConverterBW : public CAudioParamConverter
{
public:
    static CObject* create();

    // The number, clamped; the minimum with *ok false when it does not parse.
    double fromText(const CAudioParamInfo& info, int32_t component, const CString& text, bool* ok) const override;
    // The number, unclamped; 0.001 when it does not parse.
    double rangeFromText(const CAudioParamInfo& info, int32_t component, const CString& text, bool* ok) const override;
    CString toText(const CAudioParamInfo& info, int32_t component, const CAudioParamData* dataItems, int32_t mode,
                   double value) const override;

    // min + (max - min) * norm^2.
    double normToValue(const CAudioParamInfo& info, int32_t component, double norm) const noexcept override;
    // sqrt(|(value - min) / (max - min)|): a value beyond either end still gives a
    // defined position (beyond 1, or mirrored above 0).
    double valueToNorm(const CAudioParamInfo& info, int32_t component, double value) const noexcept override;
};

} // namespace zek
