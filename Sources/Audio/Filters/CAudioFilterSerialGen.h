#pragma once
// CAudioFilterSerialGen ("audio:fltgen-serial"): a cascade of generators. Its children
// of class CAudioFilterSerialGenItem ("audio:fltgen-serial-item") each name a generator
// and how to adjust the caller's design values for it; generate calls the items'
// generators in child order on the one design, so their sections follow one another and
// their latencies add up.
//
// Item attributes:
//   "fltgen"      path of the item's generator (required; resolved at init, not owned)
//   "adjust"      factors, separated by ",": value j is multiplied by factor j
//   "adjust-pow"  exponents, separated by ",": value j is raised to exponent j first
// Empty parts are skipped; a part that is not a number counts as 1.0, and so does every
// position beyond the list. The lists go by the caller's value order (the index its
// name map gives), not by name: item generator j sees pow(value[j], pow[j]) * adjust[j]
// under the caller's names.
//
// Threads and allocation as every generator (CAudioFilterGen.h); generate takes a pool
// block for the adjusted values when the caller passes more than eight.

#include "Audio/Filters/CAudioFilterGen.h"
#include "Core/CArray.h"

namespace zek {

class CAudioFilterSerialGenItem : public CObject
{
public:
    static CObject* create();

    // Runs the base init, resolves "fltgen" (the object model's empty-attribute, not-found
    // and wrong-class errors) and reads "adjust" and "adjust-pow".
    [[nodiscard]] CErrorList* init() override;

    const CAudioFilterGen* gen() const { return mGen; }
    const CArray<double>& adjust() const { return mAdjust; }
    const CArray<double>& adjustPow() const { return mAdjustPow; }

private:
    CAudioFilterGen* mGen = nullptr; // not owned
    CArray<double> mAdjust;
    CArray<double> mAdjustPow;
};

class CAudioFilterSerialGen : public CAudioFilterGen
{
public:
    static CObject* create();

    // Runs the base pass, then takes every child that is an item, in child order.
    [[nodiscard]] CErrorList* initChilds() override;

    void generate(CAudioFilterDesign& design, const CAudioFilterGenParams& params, CDCDAWContext* context,
                  double sampleRate) const noexcept override;

    const CArray<CAudioFilterSerialGenItem*>& items() const { return mItems; }

private:
    CArray<CAudioFilterSerialGenItem*> mItems; // children, not owned here
};

} // namespace zek
