#pragma once
// CAudioParamConverterFreq ("audio:cvt-freq"): frequencies in Hz on the logarithmic
// curve ("scale-power", "scale-threshold" as CAudioParamConverterLog reads them). The
// display value is the plain value.
//
// Text: one or two decimals below 100 Hz, whole numbers up to about 1 kHz, thousands
// with the suffix "k" above (formatFrequency). Typed text is a number of Hz, or of kHz
// with a last character 'k' or 'K' right after the number ("2k"; "2 k" is not read).
// A parameter's first switch pair (CAudioParamInfo::findSwitchValue, findSwitchName) is
// shown and accepted as its name: with the pair 0/"Off", 0.004 shows "Off" and "Off"
// (exactly so, "off" is no name) reads as 0.
//
// Threads: as the base (Audio/Converters/CAudioParamConverter.h).

#include "Audio/Converters/CAudioParamConverterLog.h"

namespace zek {

class CAudioParamConverterFreq : public CAudioParamConverterLog
{
public:
    static CObject* create();

    // The first switch value for the first switch name; else the number (times 1000 with
    // the suffix), clamped; the minimum with *ok false when it does not parse.
    double fromText(const CAudioParamInfo& info, int32_t component, const CString& text, bool* ok) const override;
    // As fromText, unclamped; a text that does not parse gives 0.
    double rangeFromText(const CAudioParamInfo& info, int32_t component, const CString& text, bool* ok) const override;
    // The first switch name for a value near the first switch value, else
    // formatFrequency.
    CString toText(const CAudioParamInfo& info, int32_t component, const CAudioParamData* dataItems, int32_t mode,
                   double value) const override;

    // The text of a frequency in Hz; with t = hz * 10 rounded:
    //   compact   t <= 99: one decimal; t <= 9999: whole; t > 99999: kHz whole + "k";
    //             otherwise kHz with one decimal + "k"
    //   precise   two decimals, never "k"
    //   others    t <= 999: one decimal; hz rounds to at most 999: whole; hz / 10 rounds
    //             above 999: kHz with one decimal + "k"; otherwise kHz with two decimals
    //             + "k"
    // kHz is hz * 0.001. 1000 Hz: "1.0k" compact, "1.00k" standard; 22050 Hz: "22k",
    // "22.1k"; 3.333 Hz: "3.3", "3.33" precise.
    static CString formatFrequency(double hz, int32_t mode);
};

} // namespace zek
