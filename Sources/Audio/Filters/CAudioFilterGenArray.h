#pragma once
// CAudioFilterGenArray ("audio:fltgen-array"): an indexed table of generators from which
// a filter module picks one by the rounded value of a parameter. Its children of class
// CAudioFilterGenArrayItem ("audio:fltgen-array-item") each name a generator ("fltgen",
// required, resolved at init, not owned) and the table index it stands at ("index",
// absent 0). Among items with the same index the later in child order wins; items with
// a negative index and other children are left out; indexes that no item names stay
// empty.
//
// Threads: read-only after initialisation; getGen may be called from any thread.
// Allocation: none after initialisation.

#include "Audio/Filters/CAudioFilterGen.h"
#include "Core/CArray.h"

#include <cstdint>

namespace zek {

class CAudioFilterGenArrayItem : public CObject
{
public:
    static CObject* create();

    // Runs the base init; then the owner must be a CAudioFilterGenArray ("CAudioFilterGenArray
    // class parent expected."), "fltgen" must resolve to a generator (the object model's
    // empty-attribute, not-found and wrong-class errors), and "index" is read.
    [[nodiscard]] CErrorList* init() override;

    CAudioFilterGen* gen() const { return mGen; }
    int32_t index() const { return mIndex; }

private:
    CAudioFilterGen* mGen = nullptr; // not owned
    int32_t mIndex = 0;
};

class CAudioFilterGenArray : public CObject
{
public:
    static CObject* create();

    // Runs the base pass, then enters every item child with an index of 0 or more.
    [[nodiscard]] CErrorList* initChilds() override;

    // The generator of the item at index; null for an index below 0 or beyond the table,
    // or an empty slot.
    CAudioFilterGen* getGen(int32_t index) const noexcept;

    // Slots by index; empty ones null. The items are children, owned as such.
    const CArray<CAudioFilterGenArrayItem*>& items() const { return mItems; }

private:
    CArray<CAudioFilterGenArrayItem*> mItems;
};

} // namespace zek
