// CVariant: stores, classification of text, the conversion table and copying.
#include "Core/CVariant.h"

#include "Core/Rounding.h"

#include <cstdint>

namespace zek {

namespace {

inline bool& asBool(void* field) { return *static_cast<bool*>(field); }
inline double& asDouble(void* field) { return *static_cast<double*>(field); }
inline int32_t& asInt(void* field) { return *static_cast<int32_t*>(field); }
inline CString& asString(void* field) { return *static_cast<CString*>(field); }

// bool ->
bool boolToDouble(const CVariant& v, void* f)
{
    asDouble(f) = v.boolValue() ? 1.0 : 0.0;
    return true;
}
bool boolToInt(const CVariant& v, void* f)
{
    asInt(f) = v.boolValue() ? 1 : 0;
    return true;
}
bool boolToString(const CVariant& v, void* f)
{
    asString(f) = v.boolValue() ? "true" : "false";
    return true;
}

// double ->
bool doubleToBool(const CVariant& v, void* f)
{
    const double x = v.doubleValue();
    // Both comparisons are false for NaN, so it reads as false; 0.4 gives false, -0.5 gives true.
    asBool(f) = x <= -0.5 || x >= 0.5;
    return true;
}
bool doubleToInt(const CVariant& v, void* f)
{
    asInt(f) = roundToInt32(v.doubleValue());
    return true;
}
bool doubleToString(const CVariant& v, void* f)
{
    // The value is scaled to an integer count of ten-thousandths, and the 4 puts the point back:
    // 1.23456 becomes 12345.6, rounds to 12346 and reads "1.2346".
    asString(f) = CString::fromFixedPoint(roundToInt64(v.doubleValue() * 10000.0), 4);
    return true;
}

// int ->
bool intToBool(const CVariant& v, void* f)
{
    asBool(f) = v.intValue() != 0;
    return true;
}
bool intToDouble(const CVariant& v, void* f)
{
    asDouble(f) = double(v.intValue());
    return true;
}
bool intToString(const CVariant& v, void* f)
{
    asString(f) = CString::fromInt(v.intValue());
    return true;
}

// string ->
bool stringToBool(const CVariant& v, void* f)
{
    bool ok = false;
    const bool value = v.stringValue().toBool(false, &ok);
    // On failure the bool field keeps what it held; its valid flag stays clear, so the old value
    // is not taken for a result. stringToInt does the same, while stringToDouble overwrites its
    // field with 0.0.
    if (ok)
        asBool(f) = value;
    return ok;
}
bool stringToDouble(const CVariant& v, void* f)
{
    bool ok = false;
    const double value = v.stringValue().toDouble(&ok);
    asDouble(f) = ok ? value : 0.0;
    return ok;
}
bool stringToInt(const CVariant& v, void* f)
{
    bool ok = false;
    const int32_t value = v.stringValue().toInt(0, &ok);
    if (ok)
        asInt(f) = value;
    return ok;
}

// empty ->
bool emptyToBool(const CVariant&, void* f)
{
    asBool(f) = false;
    return true;
}
bool emptyToDouble(const CVariant&, void* f)
{
    asDouble(f) = 0.0;
    return true;
}
bool emptyToInt(const CVariant&, void* f)
{
    asInt(f) = 0;
    return true;
}
bool emptyToString(const CVariant&, void* f)
{
    asString(f) = "";
    return true;
}

// Fills the row of type other for the four readable targets. convert treats this false and a null
// entry alike, as a failed conversion.
bool fails(const CVariant&, void*) { return false; }

// Rows: the source type; columns: the target type (bool, double, int, string, other,
// empty).
const CVariant::Conversion kConversions[CVariant::kTypeCount][CVariant::kTypeCount] = {
    {nullptr, boolToDouble, boolToInt, boolToString, nullptr, nullptr},
    {doubleToBool, nullptr, doubleToInt, doubleToString, nullptr, nullptr},
    {intToBool, intToDouble, nullptr, intToString, nullptr, nullptr},
    {stringToBool, stringToDouble, stringToInt, nullptr, nullptr, nullptr},
    {fails, fails, fails, fails, nullptr, nullptr},
    {emptyToBool, emptyToDouble, emptyToInt, emptyToString, nullptr, nullptr},
};

} // namespace

CVariant::Conversion CVariant::conversion(Type from, Type to)
{
    // Type is unsigned, so an upper bound on each code is enough to keep the table index in range.
    // convert handles the null result as a failure.
    if (from >= kTypeCount || to >= kTypeCount)
        return nullptr;
    return kConversions[from][to];
}

// Masking out the kept bits matters because the pending link and handler cache start as null here;
// a copied kFlagHandlerCached would declare that null handler valid.
CVariant::CVariant(const CVariant& other)
    : mType(other.mType), mFlags(uint8_t(other.mFlags & ~kFlagsKept))
{
    copyValidFields(other);
}

CVariant& CVariant::operator=(const CVariant& other)
{
    if (this == &other)
        return *this;
    mType = other.mType;
    // Value bits come from the source and bookkeeping bits from this object: source flags 0x24
    // (int, queued) assigned over 0x48 (string, handler cached) give 0x44.
    mFlags = uint8_t((other.mFlags & ~kFlagsKept) | (mFlags & kFlagsKept));
    copyValidFields(other);
    return *this;
}

// Copies just the fields whose valid bit is set in the source, which spares a string copy when no
// text is cached. The caller sets mType and mFlags; a field skipped here keeps its old content and
// is covered by a clear flag.
void CVariant::copyValidFields(const CVariant& other)
{
    if (other.mFlags & kFlagDouble)
        mDouble = other.mDouble;
    if (other.mFlags & kFlagOther)
        mOther = other.mOther;
    if (other.mFlags & kFlagInt)
        mInt = other.mInt;
    if (other.mFlags & kFlagString)
        mString = other.mString;
    if (other.mFlags & kFlagBool)
        mBool = other.mBool;
}

void CVariant::setFromString(const CString& text)
{
    // An int only when the text is exactly how the int would be written back.
    bool parsed = false;
    const int32_t value = text.toInt(0, &parsed);
    // Rendering the parsed int and comparing it with the text is what rejects other spellings:
    // "007" parses as 7, is rendered as "7", differs, and goes on to be kept as a string. Without
    // this the original text could not be read back unchanged.
    if (parsed && CString::compare(CString::fromInt(value), text) == 0) {
        setInt(value);
        return;
    }
    if (text.isEmpty()) {
        setEmpty();
        return;
    }
    // The match is exact, so text such as "True" falls through to the string store and is left for
    // stringToBool to parse on a read.
    if (text.equals("true") || text.equals("false")) {
        mBool = text.equals("true");
        storeType(kTypeBool);
        return;
    }
    mString = text;
    storeType(kTypeString);
}

CVariant& CVariant::setFromCString(const char* text)
{
    setFromString(CString(text));
    return *this;
}

void CVariant::setInt(int32_t value)
{
    // The field is written before storeType marks it valid; storeType also drops the other value
    // flags, so conversions cached from the previous value are not served again.
    mInt = value;
    storeType(kTypeInt);
}

void CVariant::setDouble(double value)
{
    mDouble = value;
    storeType(kTypeDouble);
}

void CVariant::setPointer(void* value)
{
    mOther = value;
    storeType(kTypeOther);
}

// The fields keep their old contents, but with every value flag clear the next read goes through
// the empty row of the table and overwrites the target field.
void CVariant::setEmpty() { storeType(kTypeEmpty); }

// Serves a valid field directly, otherwise looks up the entry for the stored type and lets it
// write into the target's own field. mType does not change, so later conversions still start from
// the stored value and not from a cached one: 0.6 read as int caches 1, yet its string remains
// "0.6000".
bool CVariant::convert(Type target)
{
    const uint8_t flag = flagOf(target);
    // flagOf gives 0 for the empty type and for codes beyond it; type other has a flag, so it
    // needs its own test.
    if (flag == 0 || target == kTypeOther)
        return false;
    if (mFlags & flag)
        return true;
    const Conversion entry = conversion(Type(mType), target);
    void* field = nullptr;
    switch (target) {
    case kTypeBool:
        field = &mBool;
        break;
    case kTypeDouble:
        field = &mDouble;
        break;
    case kTypeInt:
        field = &mInt;
        break;
    default:
        field = &mString;
        break;
    }
    if (!entry || !entry(*this, field))
        return false;
    // Set only after the entry succeeded, since the flag is what makes later reads skip the
    // conversion.
    mFlags = uint8_t(mFlags | flag);
    return true;
}

bool CVariant::readBool(bool& value)
{
    if (!convert(kTypeBool))
        return false;
    value = mBool;
    return true;
}

bool CVariant::readDouble(double& value)
{
    if (!convert(kTypeDouble))
        return false;
    value = mDouble;
    return true;
}

bool CVariant::readInt(int32_t& value)
{
    if (!convert(kTypeInt))
        return false;
    value = mInt;
    return true;
}

// Hands out the address of mString itself, so a numeric value is first rendered into that field
// and the caller copies the text if it must outlast the next store.
bool CVariant::readString(const CString*& value)
{
    if (!convert(kTypeString))
        return false;
    value = &mString;
    return true;
}

} // namespace zek
