#pragma once
// CAudioParamConverterEnum ("audio:cvt-enum"): whole-number plain values standing for
// named choices (modes, switches, model selections), on the rounded straight line of
// CAudioParamConverterRound. The display value is the plain value.
//
// Names. The converter's own come from "state-names": entries separated by ';', each a
// long name with an optional short one after '|' ("Off;Low|Lo;Medium"); empty entries
// and parts are dropped, nothing is trimmed, and a short name is cut to its first
// kShortNameLength characters (the long name's, when the entry has no short one). The
// parameter's state names in its information record follow the same layout. Both share
// one index space: with base = the component's minimum rounded, the plain value base + i
// stands for choice i; the converter's names cover i below their count, the record's
// the indices from there up to its own count.
//
// "is-boolean": the words "true"/"false" (and "1"/"0") are read as 1 and 0, absolute
// values.
//
// Both attributes are read by their handlers whenever they are set, markup load
// included. They must not be set again once the converter is in use: the name arrays
// are replaced without regard to readers on other threads.
//
// Threads: as the base (Audio/Converters/CAudioParamConverter.h) once loaded.

#include "Audio/Converters/CAudioParamConverterRound.h"
#include "Core/CStringArray.h"

#include <cstdint>

namespace zek {

class CClassInfo;
class CVariant;

class CAudioParamConverterEnum : public CAudioParamConverterRound
{
public:
    // The most characters of a short name.
    static constexpr int32_t kShortNameLength = 7;

    static CObject* create();
    // The register function of "audio:cvt-enum": the base's events, then the handlers of
    // "is-boolean" (setIsBoolean) and "state-names" (setStateNames). A handler's error
    // comes back with a frame naming this class's source and the object.
    static void registerClass(CClassInfo* classInfo);

    // "is-boolean": the value read as a bool, false when it cannot be. Succeeds.
    [[nodiscard]] virtual CErrorList* setIsBoolean(CVariant& value);
    // "state-names": the value read as text (empty when it cannot be) replaces the long
    // and short names. Succeeds.
    [[nodiscard]] virtual CErrorList* setStateNames(CVariant& value);

    // True, with *result set, when the text names a choice; *result untouched otherwise.
    // The text is trimmed and compared in lower case: with is-boolean "false"/"0" give 0
    // and "true"/"1" give 1; then the long names (the converter's, then the record's
    // beyond them) give base + i; then the short names, against the text's first
    // kShortNameLength characters ("Brightness" matches "Brightn").
    bool matchName(const CString& text, const CAudioParamInfo& info, int32_t base, int32_t* result) const;

    // The text read whole as a 32-bit integer (an absolute plain value, not an index),
    // else matchName with base the rounded minimum; clamped into the range. Neither:
    // the minimum, *ok false.
    double fromText(const CAudioParamInfo& info, int32_t component, const CString& text, bool* ok) const override;
    // As fromText with base 0, unclamped; neither parsed nor matched gives 0.
    double rangeFromText(const CAudioParamInfo& info, int32_t component, const CString& text, bool* ok) const override;
    // The name of the rounded value: the long name, the short one in the short mode, its
    // first 3 characters in the compact mode. Without names on either side the value in
    // decimal; outside the names "Reserve" ("Rsv" compact).
    CString toText(const CAudioParamInfo& info, int32_t component, const CAudioParamData* dataItems, int32_t mode,
                   double value) const override;

    bool isBoolean() const { return mIsBoolean; }
    const CStringArray& names() const { return mNames; }
    const CStringArray& shortNames() const { return mShortNames; }

private:
    bool mIsBoolean = false;
    CStringArray mNames;
    CStringArray mShortNames;
};

} // namespace zek
