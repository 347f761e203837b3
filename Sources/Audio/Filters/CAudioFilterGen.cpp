// Filter generators: the records, the base and the bypass generator.

#include "Audio/Filters/CAudioFilterGen.h"

#include "Audio/Filters/CDCDAWFilterWorkspace.h"
#include "Core/CErrorList.h"

#include <cassert>
#include <cmath>

namespace zek {

bool CAudioFilterGenParams::find(const char* name, double& value) const noexcept
{
    if (!names)
        return false;
    const NameMap::Node* node = names->find(name);
    if (!node || node->value < 0 || node->value >= valueCount)
        return false;
    value = values[node->value];
    return true;
}

CAudioFilterSection* CAudioFilterDesign::appendSection()
{
    auto* section = new CAudioFilterSection();
    sections.add(section);
    return section;
}

void CAudioFilterDesign::clear() noexcept
{
    for (CAudioFilterSection* section : sections)
        delete section;
    sections.clear();
    latency = 0;
}

CErrorList* CAudioFilterTypedGen::init()
{
    if (CErrorList* error = CAudioFilterGen::init())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    const int32_t type = getAttrInt("type");
    // Taken as unsigned, a negative type is out of range as well. The type in use stays
    // valid: the designs index tables by it.
    if (uint32_t(type) >= uint32_t(mTypeCount))
        return ZEK_ERROR_OBJECT(getFullName(), mInvalidTypeMessage, getAttrString("type"));
    mType = type;
    return nullptr;
}

void CAudioFilterGen::appendIIRSection(CAudioFilterDesign& design, CDCDAWContext* context, const double* b,
                                       int bCount, const double* a, int aCount, double a0, uint32_t key,
                                       const CDCDAWFilterOps& entry) noexcept
{
    double divided[5];
    const int count = bCount + aCount;
    assert(count <= 5);
    for (int i = 0; i < count; ++i) {
        divided[i] = (i < bCount ? b[i] : a[i - bCount]) / a0;
        // A design that breaks down (a band edge at half the rate, a zero gain, a
        // negative width) must not reach a filter: it would fill it with NaN for good.
        if (!std::isfinite(divided[i]))
            return;
    }
    CAudioFilterSection* section = design.appendSection();
    for (int i = 0; i < bCount; ++i)
        section->b.add(divided[i]);
    for (int i = bCount; i < count; ++i)
        section->a.add(divided[i]);
    if (context)
        section->ops = CDCDAWFilterWorkspace::get(context)->findOrAddOps(key, entry);
}

bool CAudioFilterGen::isPositiveFinite(double value) noexcept
{
    return std::isfinite(value) && value > 0.0;
}

int32_t CAudioFilterGen::firHalfLength(double halfLengthReal) noexcept
{
    // Written so that NaN fails as well.
    if (!(halfLengthReal >= 0.0 && halfLengthReal < double(kMaxFIRHalfLength) + 1.0))
        return -1;
    return int32_t(std::floor(halfLengthReal));
}

double* CAudioFilterGen::appendFIRKernel(CAudioFilterDesign& design, int32_t halfLength) noexcept
{
    assert(halfLength >= 0 && halfLength <= kMaxFIRHalfLength);
    const int tapCount = 2 * halfLength + 1;
    CAudioFilterSection* section = design.appendSection();
    // Exactly the taps: a kernel is copied and transformed whole, so slack only costs.
    section->b.setCapacity(tapCount);
    section->b.setCount(tapCount);
    design.latency += halfLength;
    return section->b.data();
}

CObject* CAudioFilterBypassGen::create()
{
    return new CAudioFilterBypassGen();
}

void CAudioFilterBypassGen::generate(CAudioFilterDesign&, const CAudioFilterGenParams&, CDCDAWContext*,
                                     double) const noexcept
{
}

} // namespace zek
