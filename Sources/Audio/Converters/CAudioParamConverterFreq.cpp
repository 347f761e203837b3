/*
 * Reads and writes frequencies in Hz, with the curve itself inherited. Both parsing methods try
 * the parameter's switch name first, then split off a thousands suffix and leave the number to the
 * shared helpers, which apply the factor. Output checks for the switch name in the same way before
 * choosing decimals and unit by magnitude.
 */
#include "Audio/Converters/CAudioParamConverterFreq.h"

#include "Audio/CAudioParamInfo.h"
#include "Core/Rounding.h"

namespace zek {

namespace {

// The number part of a frequency text and its factor: a last 'k' or 'K' stands for
// thousands.
CString numberPart(const CString& text, double& factor)
{
    // An empty text gives -1 here, which skips the suffix test and leaves the text to the number
    // parser.
    const int32_t last = text.length() - 1;
    if (last >= 0 && (text.charAt(last) == 'k' || text.charAt(last) == 'K')) {
        factor = 1000.0;
        return text.mid(0, last);
    }
    factor = 1.0;
    return text;
}

} // namespace

CObject* CAudioParamConverterFreq::create()
{
    return new CAudioParamConverterFreq();
}

double CAudioParamConverterFreq::fromText(const CAudioParamInfo& info, int32_t component, const CString& text,
                                          bool* ok) const
{
    double value = 0.0;
    // The whole text is compared before any suffix is removed, so a switch name ending in "k"
    // stays intact.
    if (switchFromText(info, component, text, value, ok))
        return value;
    double factor = 1.0;
    const CString number = numberPart(text, factor);
    return scaledFromText(info, component, number, factor, ok);
}

double CAudioParamConverterFreq::rangeFromText(const CAudioParamInfo& info, int32_t component, const CString& text,
                                               bool* ok) const
{
    double value = 0.0;
    if (switchFromText(info, component, text, value, ok))
        return value;
    double factor = 1.0;
    const CString number = numberPart(text, factor);
    return scaledFromRangeText(number, factor, 0.0, ok);
}

CString CAudioParamConverterFreq::toText(const CAudioParamInfo& info, int32_t, const CAudioParamData*, int32_t mode,
                                         double value) const
{
    CString name;
    if (info.findSwitchName(value, name))
        return name;
    return formatFrequency(value, mode);
}

CString CAudioParamConverterFreq::formatFrequency(double hz, int32_t mode)
{
    // Limits are tested on rounded figures so that rounding cannot add a digit: 9.96 Hz gives 100
    // tenths and is written "10" in the compact mode, not "10.0".
    const int32_t tenths = roundToInt32(hz * 10.0);
    const double khz = hz * 0.001;
    if (mode == kTextCompact) {
        if (tenths <= 99)
            return fixedText(hz, 1);
        if (tenths <= 9999)
            return wholeText(hz);
        if (tenths > 99999)
            return wholeText(khz) + "k";
        return fixedText(khz, 1) + "k";
    }
    if (mode == kTextPrecise)
        return fixedText(hz, 2);
    if (tenths <= 999)
        return fixedText(hz, 1);
    if (roundToInt64(hz) <= 999)
        return wholeText(hz);
    // 9996 Hz divided by 10 rounds to 1000, so it becomes "10.0k"; 9994 Hz rounds to 999 and keeps
    // two decimals as "9.99k".
    if (roundToInt64(hz / 10.0) > 999)
        return fixedText(khz, 1) + "k";
    return fixedText(khz, 2) + "k";
}

} // namespace zek
