#pragma once
// CAudioParamConverterGain ("audio:cvt-gain"): linear gain factors (1 = 0 dB) on the
// logarithmic curve ("scale-power", "scale-threshold" as CAudioParamConverterLog reads
// them; with a threshold its position is 0 dB). Display values and text are levels in
// dB: dB = kDbPerNeper * ln(factor), factor = exp(dB / kDbPerNeper). Switch pairs are
// not used.
//
// Attribute "decimals" (read by init): decimals of the standard text, 0 to 10, 0 when
// absent.
//
// A factor of 0 or below has no level: its text is "-inf" in every mode. Ranges made
// from definitions are positive, but change records are not clamped, so one can reach
// toText.
//
// Threads: as the base (Audio/Converters/CAudioParamConverter.h).

#include "Audio/Converters/CAudioParamConverterLog.h"

#include <cstdint>

namespace zek {

class CAudioParamConverterGain : public CAudioParamConverterLog
{
public:
    // 20 / ln 10: dB per unit of the natural logarithm of a factor.
    static constexpr double kDbPerNeper = 8.685889638065037;

    static CObject* create();

    // The logarithmic converter's init, then "decimals". Fails with "Invalid 'decimals'
    // attribute value %1 specified." (%1 the attribute's text) outside 0..10; the value
    // stays stored.
    [[nodiscard]] CErrorList* init() override;

    // The text read whole as dB, as a factor clamped into the range; the minimum with
    // *ok false when it does not parse (a unit such as "dB" is not read).
    double fromText(const CAudioParamInfo& info, int32_t component, const CString& text, bool* ok) const override;
    // The factor of the dB text, unclamped; a text that does not parse gives 1 (0 dB).
    double rangeFromText(const CAudioParamInfo& info, int32_t component, const CString& text, bool* ok) const override;
    // The level in dB: compact with one decimal for levels of magnitude 0.005 up to
    // below 9.95 and whole otherwise (12.4 dB gives "12"); precise with two decimals;
    // every other mode with "decimals" decimals, whole for 0.
    CString toText(const CAudioParamInfo& info, int32_t component, const CAudioParamData* dataItems, int32_t mode,
                   double value) const override;

    // The level in dB of the logarithmic curve's factor.
    double normToDisplay(const CAudioParamInfo& info, int32_t component, double norm) const noexcept override;
    // The factor of the level, clamped into the range, on the logarithmic curve.
    double displayToNorm(const CAudioParamInfo& info, int32_t component, double display) const noexcept override;

    int32_t decimals() const { return mDecimals; }

private:
    int32_t mDecimals = 0;
};

} // namespace zek
