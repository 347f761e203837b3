#pragma once
// CAudioParamConverterReal ("audio:cvt-real"): plain numbers on the straight line. The
// display value is the plain value.
//
// Attribute "decimals" (read by init): decimals of the text outside the compact mode, 0
// to 10, 0 when absent.
//
// Threads: as the base (Audio/Converters/CAudioParamConverter.h).

#include "Audio/Converters/CAudioParamConverter.h"

#include <cstdint>

namespace zek {

class CAudioParamConverterReal : public CAudioParamConverter
{
public:
    static CObject* create();

    // CObject::init, then "decimals". Fails with "Invalid decimals %1 specified." (%1
    // the attribute's text) outside 0..10; the value stays stored.
    [[nodiscard]] CErrorList* init() override;

    // The number, clamped; the minimum with *ok false when it does not parse.
    double fromText(const CAudioParamInfo& info, int32_t component, const CString& text, bool* ok) const override;
    // The number, unclamped; 0 when it does not parse.
    double rangeFromText(const CAudioParamInfo& info, int32_t component, const CString& text, bool* ok) const override;
    // Compact: whole from a magnitude of 9.95 up, one decimal below. Other modes:
    // "decimals" decimals, whole for 0.
    CString toText(const CAudioParamInfo& info, int32_t component, const CAudioParamData* dataItems, int32_t mode,
                   double value) const override;

    int32_t decimals() const { return mDecimals; }

private:
    int32_t mDecimals = 0;
};

} // namespace zek
