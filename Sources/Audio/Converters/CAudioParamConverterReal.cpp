/*
 * Handles plain real numbers whose text is the value itself, on the inherited straight line. init
 * reads and checks the decimals, which toText uses outside the compact mode; parsing does not
 * depend on them.
 */
#include "Audio/Converters/CAudioParamConverterReal.h"

#include "Core/CErrorList.h"
#include "Core/Rounding.h"

#include <cmath>

namespace zek {

CObject* CAudioParamConverterReal::create()
{
    return new CAudioParamConverterReal();
}

CErrorList* CAudioParamConverterReal::init()
{
    if (CErrorList* error = CObject::init())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    // The value is stored before the check, so a failed init leaves the rejected number in the
    // field.
    mDecimals = getAttrInt("decimals", 0);
    // Unsigned, so that negative counts fail too.
    if (uint32_t(mDecimals) > 10)
        return ZEK_ERROR_OBJECT(getFullName(), "@zekstr_CAudioParamConverterReal_init_InvalidDecimals Invalid decimals %1 specified.",
                                getAttrString("decimals"));
    return nullptr;
}

double CAudioParamConverterReal::fromText(const CAudioParamInfo& info, int32_t component, const CString& text,
                                          bool* ok) const
{
    return scaledFromText(info, component, text, 1.0, ok);
}

double CAudioParamConverterReal::rangeFromText(const CAudioParamInfo&, int32_t, const CString& text, bool* ok) const
{
    return scaledFromRangeText(text, 1.0, 0.0, ok);
}

CString CAudioParamConverterReal::toText(const CAudioParamInfo&, int32_t, const CAudioParamData*, int32_t mode,
                                         double value) const
{
    // The limit is tested on rounded tenths, sign ignored: 9.94 gives 99 and shows "9.9", while
    // 9.96 gives 100 and shows "10" instead of "10.0".
    if (mode == kTextCompact)
        return roundHalfAway(std::fabs(value) * 10.0) >= 100.0 ? wholeText(value) : fixedText(value, 1);
    return mDecimals > 0 ? fixedText(value, mDecimals) : wholeText(value);
}

} // namespace zek
