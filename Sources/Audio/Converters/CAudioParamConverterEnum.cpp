/*
 * Translates between whole-number plain values and named choices. Attribute handlers fill a list
 * of long names and a parallel list of short ones; these are then consulted together with the
 * names in the parameter's record. Typed text is tried as an integer first and goes to matchName
 * only when that fails. Output runs the other way: the rounded value less the rounded minimum is
 * an index, looked up first in the converter's names and then in the record's.
 */
#include "Audio/Converters/CAudioParamConverterEnum.h"

#include "Audio/CAudioParamInfo.h"
#include "Core/CClassInfo.h"
#include "Core/CErrorList.h"
#include "Core/CVariant.h"
#include "Core/Rounding.h"

namespace zek {

namespace {

// The handlers name this class's source in their frame, so that a failing attribute is
// traced to the converter and not to the generic handler adapter.
template <CErrorList* (CAudioParamConverterEnum::*Set)(CVariant&)>
[[nodiscard]] CErrorList* enumAttrHandler(CObject* object, CVariant& value)
{
    // The static cast is unchecked, so the handler must only be registered for objects of this
    // class, as registerClass does.
    if (CErrorList* error = (static_cast<CAudioParamConverterEnum*>(object)->*Set)(value))
        return ZEK_PASS_ON_OBJECT(error, object->getFullName());
    return nullptr;
}

// Index of the first entry from start whose lower-case form equals text, or -1.
int32_t findLowered(const CStringArray& names, int32_t start, const CString& text)
{
    for (int32_t i = start; i < names.count(); ++i) {
        // Only the stored name is lowered here, so the caller must pass text that is already in
        // lower case. With duplicate names the lowest index wins.
        if (names[i].toLower() == text)
            return i;
    }
    return -1;
}

const char* reserveText(int32_t mode)
{
    return mode == CAudioParamConverter::kTextCompact ? "Rsv" : "Reserve";
}

} // namespace

CObject* CAudioParamConverterEnum::create()
{
    return new CAudioParamConverterEnum();
}

void CAudioParamConverterEnum::registerClass(CClassInfo* classInfo)
{
    CObject::registerClass(classInfo);
    classInfo->setAttrHandler("is-boolean", &enumAttrHandler<&CAudioParamConverterEnum::setIsBoolean>);
    classInfo->setAttrHandler("state-names", &enumAttrHandler<&CAudioParamConverterEnum::setStateNames>);
}

CErrorList* CAudioParamConverterEnum::setIsBoolean(CVariant& value)
{
    bool flag = false;
    // The read has to succeed before flag counts, so an unreadable value switches an earlier true
    // back to false.
    mIsBoolean = value.readBool(flag) && flag;
    return nullptr;
}

CErrorList* CAudioParamConverterEnum::setStateNames(CVariant& value)
{
    const CString* text = nullptr;
    const CString names = value.readString(text) ? *text : CString();
    names.split(mNames, ';', true, true);
    // The loop below appends exactly one short name per long name, so starting empty keeps both
    // arrays on the same index and drops the names of an earlier call.
    mShortNames.clear();
    CStringArray parts;
    for (int32_t i = 0; i < mNames.count(); ++i) {
        mNames[i].split(parts, '|', true, true);
        // "Low|Lo" becomes the long name "Low" and the short name "Lo"; parts after the second are
        // ignored. With fewer than two parts the entry stays as it is and its beginning serves as
        // the short name.
        if (parts.count() >= 2) {
            mNames[i] = parts[0];
            mShortNames.add(parts[1].mid(0, kShortNameLength));
        } else {
            mShortNames.add(mNames[i].mid(0, kShortNameLength));
        }
    }
    return nullptr;
}

bool CAudioParamConverterEnum::matchName(const CString& text, const CAudioParamInfo& info, int32_t base,
                                         int32_t* result) const
{
    const CString wanted = text.trim().toLower();
    // These words give absolute values without base, so "true" is 1 even where the minimum is 5;
    // fromText then clamps it to 5.
    if (mIsBoolean) {
        if (wanted == "false" || wanted == "0") {
            *result = 0;
            return true;
        }
        if (wanted == "true" || wanted == "1") {
            *result = 1;
            return true;
        }
    }
    // Typed text is looked for among all the record's names after the converter's own,
    // whatever index they stand at (toText shows the converter's below its count).
    int32_t index = findLowered(mNames, 0, wanted);
    if (index < 0)
        index = findLowered(info.stateNames(), 0, wanted);
    if (index < 0) {
        // Stored short names of the converter were cut to this length, so the typed text is cut
        // alike before comparing. Long names come first because different long names can share the
        // same beginning.
        const CString prefix = wanted.mid(0, kShortNameLength);
        index = findLowered(mShortNames, 0, prefix);
        if (index < 0)
            index = findLowered(info.shortStateNames(), 0, prefix);
    }
    if (index < 0)
        return false;
    *result = base + index;
    // The index counts from the first choice, so with base 10 the third name (index 2) gives 12.
    return true;
}

double CAudioParamConverterEnum::fromText(const CAudioParamInfo& info, int32_t component, const CString& text,
                                          bool* ok) const
{
    const int32_t base = roundToInt32(info.minValue(component));
    bool understood = false;
    // A number is the plain value itself and not an index: with a range of 10 to 14, "12" is the
    // third choice, while "2" is clamped to 10.
    int32_t value = text.toInt(base, &understood);
    if (!understood)
        understood = matchName(text, info, base, &value);
    if (ok)
        *ok = understood;
    return info.clampToRange(component, double(value));
}

double CAudioParamConverterEnum::rangeFromText(const CAudioParamInfo& info, int32_t, const CString& text,
                                               bool* ok) const
{
    bool understood = false;
    // Names resolve to their bare index here, as no minimum is added.
    int32_t value = text.toInt(0, &understood);
    if (!understood)
        understood = matchName(text, info, 0, &value);
    if (ok)
        *ok = understood;
    return double(value);
}

CString CAudioParamConverterEnum::toText(const CAudioParamInfo& info, int32_t component, const CAudioParamData*,
                                         int32_t mode, double value) const
{
    const int32_t n = roundToInt32(value);
    if (mNames.isEmpty() && info.stateNames().isEmpty())
        return CString::fromInt(n);
    // 64-bit, so that a value far below a large base cannot wrap.
    const int64_t k = int64_t(n) - int64_t(roundToInt32(info.minValue(component)));
    const CStringArray* longNames = nullptr;
    const CStringArray* shortNames = nullptr;
    // The index is not restarted for the record's names: with two own names and four in the
    // record, k = 2 shows the record's third name, and its first two stay hidden.
    if (k >= 0 && k < mNames.count()) {
        longNames = &mNames;
        shortNames = &mShortNames;
    } else if (k >= 0 && k < info.stateNames().count()) {
        longNames = &info.stateNames();
        shortNames = &info.shortStateNames();
    }
    if (!longNames)
        return CString(reserveText(mode));
    const int32_t index = int32_t(k);
    // The short list is checked by its own count, since the record's may be shorter than its long
    // one; a missing short name gives an empty text.
    if (mode == kTextShort)
        return index < shortNames->count() ? (*shortNames)[index] : CString();
    if (mode == kTextCompact)
        return index < shortNames->count() ? (*shortNames)[index].mid(0, 3) : CString();
    return (*longNames)[index];
}

} // namespace zek
