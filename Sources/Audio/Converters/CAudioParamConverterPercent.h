#pragma once
// CAudioParamConverterPercent ("audio:cvt-percent"): plain values (0..1, or any range)
// on the straight line, shown and typed as percent: display = plain * 100. A
// parameter's first switch pair is shown and accepted as its name (CAudioParamInfo::
// findSwitchValue, findSwitchName).
//
// Threads: as the base (Audio/Converters/CAudioParamConverter.h).

#include "Audio/Converters/CAudioParamConverter.h"

namespace zek {

class CAudioParamConverterPercent : public CAudioParamConverter
{
public:
    static CObject* create();

    // The first switch value for the first switch name; else the number of percent
    // (no "%") times 0.01, clamped; the minimum with *ok false when it does not parse.
    double fromText(const CAudioParamInfo& info, int32_t component, const CString& text, bool* ok) const override;
    // As fromText, unclamped; a text that does not parse gives 0.
    double rangeFromText(const CAudioParamInfo& info, int32_t component, const CString& text, bool* ok) const override;
    // The first switch name for a value near the first switch value; else the percent,
    // whole in the compact mode, with one decimal in the others.
    CString toText(const CAudioParamInfo& info, int32_t component, const CAudioParamData* dataItems, int32_t mode,
                   double value) const override;

    // The straight line's plain value times 100.
    double normToDisplay(const CAudioParamInfo& info, int32_t component, double norm) const noexcept override;
    // display * 0.01, clamped into the range, on the straight line.
    double displayToNorm(const CAudioParamInfo& info, int32_t component, double display) const noexcept override;
};

} // namespace zek
