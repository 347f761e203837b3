#pragma once
// CVariantMap: an ordered map from names to variants. Every object holds one as its
// attribute map, and every event carries its arguments in one.
//
// It is the framework's ordered map (CMap) with CString names, ordered by character
// value in either width (CStringMapOrder.h), and CVariant values. The map owns its names
// and values; destroying it releases every name and every string value (addresses
// carried by values of type other are left alone). A node, and with it its variant,
// keeps its address while its entry is in the map.
//
// The typed getters are the logic of the object's attribute getters (getAttrString,
// getAttrInt, getAttrBool, getAttrDouble), which forward to them with the object's
// attribute map. They never fail and never insert: an absent name, or a value that
// does not convert, gives the default. A successful read stays cached in the value.
//
// Names in look-ups are zero-terminated byte strings (null reads as empty), compared
// with the stored names character by character, so no CString is built to look up.
//
// Threads: no lock, and reading writes the values' conversion caches: one thread uses a
// map at a time. A map handed to another thread is copied first (the copy constructor,
// or copyTree for a subtree).
// Allocation: one pool block per node, taken by get for a new name and by copying.

#include "Core/CMap.h"
#include "Core/CString.h"
#include "Core/CStringMapOrder.h"
#include "Core/CVariant.h"

#include <cstdint>

namespace zek {

class CVariantMap : public CMap<CString, CVariant>
{
public:
    using Base = CMap<CString, CVariant>;

    CVariantMap() noexcept {}
    // A deep copy: every name copied, every value copied as CVariant's copy constructor
    // does (no bookkeeping bits), the tree's shape and colours kept.
    CVariantMap(const CVariantMap& other) : Base() { assign(other); }
    CVariantMap& operator=(const CVariantMap& other)
    {
        assign(other);
        return *this;
    }

    // The entry of that name; a new entry with an empty value (type empty, no flags,
    // empty string) when there is none. Callers work on node->value in place.
    Node* get(const char* name);

    // The value of that name, or null. Never inserts.
    CVariant* findValue(const char* name);

    // The value read as one type; def when the name is absent or the value does not
    // convert. getString returns a reference to the value's cached text, valid while
    // the entry exists and until its value is stored again.
    const CString& getString(const char* name, const CString& def = CString::emptyString());
    int32_t getInt(const char* name, int32_t def = 0);
    bool getBool(const char* name, bool def = false);
    double getDouble(const char* name, double def = 0.0);

    // Inherited: copyTree(source, parent) returns a deep copy of the subtree under
    // source, linked to parent (null for a null source); the caller links it in and
    // keeps the count.
};

} // namespace zek
