// CAudioFilterSerialGen: generators in cascade with adjusted design values.

#include "Audio/Filters/CAudioFilterSerialGen.h"

#include "Core/CErrorList.h"
#include "Core/CStringArray.h"

#include <cmath>

namespace zek {

namespace {

// The numbers of a list separated by ",", empty parts skipped, others not a number 1.0.
void readFactorList(const CString& text, CArray<double>& out)
{
    CStringArray parts;
    // An empty part takes no position, so later numbers move up: "2,,3" gives 2 for value 0 and 3
    // for value 1. Leaving a value unchanged needs an explicit 1.
    text.split(parts, ',', true, true);
    for (int i = 0; i < parts.count(); ++i) {
        bool ok = false;
        const double value = parts[i].toDouble(&ok);
        out.add(ok ? value : 1.0);
    }
}

} // namespace

CObject* CAudioFilterSerialGenItem::create()
{
    return new CAudioFilterSerialGenItem();
}

CErrorList* CAudioFilterSerialGenItem::init()
{
    if (CErrorList* error = CObject::init())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    if (CErrorList* error = findObjectByAttr(mGen, "fltgen", true))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    readFactorList(getAttrString("adjust"), mAdjust);
    readFactorList(getAttrString("adjust-pow"), mAdjustPow);
    return nullptr;
}

CObject* CAudioFilterSerialGen::create()
{
    return new CAudioFilterSerialGen();
}

CErrorList* CAudioFilterSerialGen::initChilds()
{
    if (CErrorList* error = CAudioFilterGen::initChilds())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    for (int i = 0; i < childCount(); ++i) {
        // Children of other classes are passed over without an error.
        if (auto* item = dynamic_cast<CAudioFilterSerialGenItem*>(childAt(i)))
            mItems.add(item);
    }
    return nullptr;
}

void CAudioFilterSerialGen::generate(CAudioFilterDesign& design, const CAudioFilterGenParams& params,
                                     CDCDAWContext* context, double sampleRate) const noexcept
{
    // A negative count becomes 0, so the items still run, with no values.
    const int32_t count = params.valueCount > 0 ? params.valueCount : 0;
    // One buffer serves all items. Each item refills it from params.values, so adjustments do not
    // compound along the cascade.
    CArray<double> adjusted;
    adjusted.setCount(count);
    for (const CAudioFilterSerialGenItem* item : mItems) {
        const CAudioFilterGen* gen = item->gen();
        if (!gen)
            continue; // an item whose init did not run
        const CArray<double>& factors = item->adjust();
        const CArray<double>& exponents = item->adjustPow();
        for (int32_t j = 0; j < count; ++j) {
            // Both defaults are 1, so a value beyond the lists passes through unchanged; list
            // entries beyond count are ignored.
            const double exponent = j < exponents.count() ? exponents[j] : 1.0;
            const double factor = j < factors.count() ? factors[j] : 1.0;
            // The power comes before the factor: value 4, exponent 0.5 and factor 3 give 2 * 3 =
            // 6. A negative value with a fractional exponent gives NaN.
            adjusted[j] = std::pow(params.values[j], exponent) * factor;
        }
        // The copy keeps the caller's other fields; its values pointer is good only until the next
        // item overwrites the buffer.
        CAudioFilterGenParams itemParams = params;
        itemParams.valueCount = count;
        itemParams.values = adjusted.data();
        gen->generate(design, itemParams, context, sampleRate);
    }
}

} // namespace zek
