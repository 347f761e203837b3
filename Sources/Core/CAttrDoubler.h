#pragma once
// CAttrDoubler: the markup object "core:attr-doubler". It copies its own "value"
// attribute onto one attribute of several other objects, so that one setting drives
// many: whatever sets the doubler's "value" (markup, a live reference, code) sets the
// same value on every target.
//
// Attributes:
//   "target"  the target objects: paths separated by blanks, each resolved with
//             findObject from the doubler; read once, in init
//   "attr"    the name of the attribute set on every target; read at every pass, but
//             only when the doubler had an "attr" at init (one first set later is never
//             seen, and every pass then sets an empty name, which does nothing)
//   "value"   the value passed on, as text, by its handler
//
// A "value" set while loading is passed on after init, when the targets are known; a
// later one set with callNow passes at once. Each target receives the text, expands and
// classifies it again, runs its own handler at once and tells its own subscribers. A
// path named twice sets its object twice per pass. A "value" that reaches the doubler
// again while it is passing one on (a doubler among its own targets, doublers feeding
// each other) is stored but not passed on again.
//
// Lifetime: the doubler does not own its targets; they must outlive it (or the doubler
// must no longer be set once one of them is destroyed).
// Threads: the thread that owns the tree; nothing is locked.

#include "Core/CArray.h"
#include "Core/CObject.h"

namespace zek {

class CClassInfo;
class CErrorList;
class CVariant;

class CAttrDoubler : public CObject
{
public:
    CAttrDoubler() noexcept = default;
    ~CAttrDoubler() override = default;

    // The create and register functions of "core:attr-doubler": the register function
    // enters the base's events and the "value" handler (onValue).
    static CObject* create();
    static void registerClass(CClassInfo* classInfo);

    // Runs the base init, then resolves "target" and keeps the "attr" record. Errors:
    // "No target objects specified." (no path), "Target object '<path>' not found." (the
    // targets found before it stay).
    [[nodiscard]] CErrorList* init() override;
    // Sets the current "value" text on the "attr" attribute of every target, in order,
    // handlers at once. The first error is returned; later targets are not set.
    [[nodiscard]] virtual CErrorList* onValue();

    // The resolved targets, in the order written.
    const CArray<CObject*>& targets() const { return mTargets; }

private:
    [[nodiscard]] static CErrorList* valueHandler(CObject* object, CVariant& value);

    CArray<CObject*> mTargets;        // not owned
    CVariant* mAttrName = nullptr;    // the "attr" record at init; null: the empty name
    bool mPassing = false;            // onValue is passing a value on
};

} // namespace zek
