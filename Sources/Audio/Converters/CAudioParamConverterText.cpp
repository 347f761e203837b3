/*
 * Shows a parameter value as text by looking it up as an id among the parameter's string items.
 * The opposite direction ignores its input and reports success, so a true *ok says nothing about
 * the text.
 */
#include "Audio/Converters/CAudioParamConverterText.h"

#include "Audio/CAudioParamData.h"
#include "Core/Rounding.h"

namespace zek {

CObject* CAudioParamConverterText::create()
{
    return new CAudioParamConverterText();
}

double CAudioParamConverterText::fromText(const CAudioParamInfo&, int32_t, const CString&, bool* ok) const
{
    if (ok)
        *ok = true;
    return 0.0;
}

double CAudioParamConverterText::rangeFromText(const CAudioParamInfo& info, int32_t component, const CString& text,
                                               bool* ok) const
{
    return fromText(info, component, text, ok);
}

CString CAudioParamConverterText::toText(const CAudioParamInfo&, int32_t, const CAudioParamData* dataItems, int32_t,
                                         double value) const
{
    // Rounding absorbs a fractional value: 2.6 looks up id 3.
    return dataItems ? dataItems->getString(roundToInt32(value)) : CString();
}

} // namespace zek
