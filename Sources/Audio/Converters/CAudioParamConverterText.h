#pragma once
// CAudioParamConverterText ("audio:cvt-text"): string parameters, whose value is the id
// of a string data item of the parameter (Audio/CAudioParamData.h). The text is the
// item's; typed text is stored as an item by the parameter itself, so the converter reads
// none. Curves are the base's straight line.
//
// Threads: as the base (Audio/Converters/CAudioParamConverter.h); toText reads the data
// items passed in, which the caller keeps from changing meanwhile.

#include "Audio/Converters/CAudioParamConverter.h"

namespace zek {

class CAudioParamConverterText : public CAudioParamConverter
{
public:
    static CObject* create();

    // 0, *ok true, whatever the text.
    double fromText(const CAudioParamInfo& info, int32_t component, const CString& text, bool* ok) const override;
    // 0, *ok true, whatever the text.
    double rangeFromText(const CAudioParamInfo& info, int32_t component, const CString& text, bool* ok) const override;
    // The text of the string item whose id is the rounded value; empty when dataItems is
    // null or holds no such string item. Every mode alike.
    CString toText(const CAudioParamInfo& info, int32_t component, const CAudioParamData* dataItems, int32_t mode,
                   double value) const override;
};

} // namespace zek
