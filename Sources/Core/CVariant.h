#pragma once
// CVariant: the value type of the object model. Every attribute of an object and every
// argument of an event is one.
//
// A variant holds one value of one of six types (bool, double, int, string, other,
// empty) and converts it on demand into the four readable types (bool, double, int,
// string). Every type has its own field; a conversion that succeeds is written into the
// field of the target type and stays there, its valid flag set, until the next store.
// So each conversion is computed once per stored value and readers are served from the
// variant's own fields (string reads hand out a reference to the cached text).
//
// Text is classified when it is stored (setFromString): text that is exactly the
// decimal rendering of a 32-bit integer becomes an int, "true" and "false" become
// bools, the empty text becomes empty, anything else (numbers with a fraction
// included) stays a string and is parsed when it is read as a number.
//
// Conversions (source in rows; "fails" leaves nothing cached, so the next read tries
// again):
//   bool   -> double 1.0 or 0.0; int 1 or 0; string "true" or "false"
//   double -> bool: true when |x| >= 0.5 (NaN false); int: rounded half away from
//             zero, clamped to the 32-bit range (NaN gives 0); string: fixed point
//             with exactly four decimals ("0.5000"), the value times 10000 rounded
//             half away from zero and clamped to the 64-bit range (NaN gives 0.0000)
//   int    -> bool: value != 0; double: exact; string: decimal text
//   string -> bool, int, double: CString::toBool, toInt, toDouble; fails when the text
//             does not parse (a failed double read leaves 0.0 in the double field)
//   other  -> fails for every type (read it with pointer())
//   empty  -> false, 0.0, 0 and the empty text
//
// Threads: no lock. Reading writes the conversion cache, so even two readers of one
// variant must not run at the same time.
// Allocation: only the string field allocates, from the pool, for text longer than the
// string's inline buffer. Numeric reads never allocate.

#include "Core/CString.h"

#include <cstdint>

namespace zek {

class CVariant
{
public:
    // The type codes, also the conversion order that indexes the conversion table.
    enum Type : uint8_t
    {
        kTypeBool = 0,
        kTypeDouble = 1,
        kTypeInt = 2,
        kTypeString = 3,
        kTypeOther = 4,
        kTypeEmpty = 5,
    };
    static constexpr int kTypeCount = 6;

    // Flag bits: one "field valid" bit per type (bit = 1 << type, the empty type has
    // none), and two bits kept for the owning object's attribute bookkeeping, which no
    // store and no copy changes.
    enum Flag : uint8_t
    {
        kFlagBool = 0x01,
        kFlagDouble = 0x02,
        kFlagInt = 0x04,
        kFlagString = 0x08,
        kFlagOther = 0x10,
        kFlagQueued = 0x20,       // queued in the owner's list of values waiting for init
        kFlagHandlerCached = 0x40, // the attribute handler has been looked up
        kFlagsKept = kFlagQueued | kFlagHandlerCached,
        kFlagsValues = kFlagBool | kFlagDouble | kFlagInt | kFlagString | kFlagOther,
    };

    // One entry of the conversion table: converts source's value and writes it into
    // field, which points to a bool, double, int32_t or CString according to the target
    // type; returns false when the value does not convert.
    using Conversion = bool (*)(const CVariant& source, void* field);

    // Empty: type empty, no flags, an empty string value. Never allocates.
    CVariant() noexcept {}
    // A copy of the value and of its valid conversions; the copy belongs to no pending
    // list, has no handler looked up and has neither bookkeeping bit.
    CVariant(const CVariant& other);
    // Takes the source's type, value and valid conversions; keeps its own bookkeeping
    // bits, pending link and handler cache. When the source's string field is not valid,
    // this variant's string field keeps its old (now stale) text.
    CVariant& operator=(const CVariant& other);
    ~CVariant() = default;

    // Stores text, classified: an int when the text is exactly the decimal rendering of
    // a 32-bit integer ("42", "-7"; not "007", "+5", "-0", " 5", "0x10"); empty for the
    // empty text; the bool true or false for exactly "true" or "false"; otherwise a copy
    // of the text as a string. Either character width.
    void setFromString(const CString& text);
    // setFromString of an 8-bit string made from the bytes (null reads as empty).
    CVariant& setFromCString(const char* text);
    // Typed stores. Each sets the type, writes that type's field and leaves that type's
    // flag as the only valid one (bookkeeping bits kept). setEmpty writes no field.
    void setInt(int32_t value);
    void setDouble(double value);
    void setPointer(void* value);
    void setEmpty();

    Type type() const { return Type(mType); }
    uint8_t flags() const { return mFlags; }
    bool isEmpty() const { return mType == kTypeEmpty; }
    // True when the field of type t holds the current value (own type or cached).
    bool isValid(Type t) const { return (mFlags & flagOf(t)) != 0; }

    // Makes the field of target valid: true at once when it is, else converts through
    // the conversion table and, on success, sets target's flag. target is bool, double,
    // int or string; other and empty never convert.
    bool convert(Type target);
    // Reads through convert. On success value is set (for strings: a pointer to the
    // cached text, valid until the variant is stored again or destroyed); on failure
    // value is left alone.
    bool readBool(bool& value);
    bool readDouble(double& value);
    bool readInt(int32_t& value);
    bool readString(const CString*& value);
    // The carried address when the type is other, else null. No conversion, no caching.
    void* pointer() const { return mType == kTypeOther ? mOther : nullptr; }

    // The raw fields, whether valid or not (check isValid first).
    bool boolValue() const { return mBool; }
    double doubleValue() const { return mDouble; }
    int32_t intValue() const { return mInt; }
    const CString& stringValue() const { return mString; }

    // The shared conversion table entry from one type to another; null on the diagonal
    // and in the columns other and empty (nothing converts into its own type, into
    // other or into empty).
    static Conversion conversion(Type from, Type to);

    // Attribute bookkeeping of the owning object: the next value in its list of values
    // waiting for its initialisation (meaningful while kFlagQueued is set), and the
    // attribute handler found for this value's name (meaningful while
    // kFlagHandlerCached is set). Neither is ever copied.
    CVariant* pendingLink() const { return mPendingLink; }
    void setPendingLink(CVariant* next) { mPendingLink = next; }
    void setQueued(bool queued) { setKeptFlag(kFlagQueued, queued); }
    const void* handlerCache() const { return mHandlerCache; }
    void setHandlerCache(const void* handler)
    {
        mHandlerCache = handler;
        setKeptFlag(kFlagHandlerCached, true);
    }
    void clearHandlerCache() { setKeptFlag(kFlagHandlerCached, false); }

private:
    static constexpr uint8_t flagOf(Type t) { return t < kTypeEmpty ? uint8_t(1u << t) : uint8_t(0); }
    void storeType(Type t)
    {
        mType = t;
        mFlags = uint8_t((mFlags & kFlagsKept) | flagOf(t));
    }
    void setKeptFlag(uint8_t bit, bool on) { mFlags = on ? uint8_t(mFlags | bit) : uint8_t(mFlags & ~bit); }
    void copyValidFields(const CVariant& other);

    // Field order is part of the framework's layout.
    CVariant* mPendingLink = nullptr;
    const void* mHandlerCache = nullptr;
    double mDouble = 0.0;
    void* mOther = nullptr;
    int32_t mInt = 0;
    CString mString;
    bool mBool = false; // one byte, 0 or 1
    uint8_t mType = kTypeEmpty;
    uint8_t mFlags = 0;
};

} // namespace zek
