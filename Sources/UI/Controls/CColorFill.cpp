#include "UI/Controls/CColorFill.h"

#include "UI/Views/CRenderJob.h"

namespace zek {

namespace {

// Shade 255 of a ramp is the colour itself.
constexpr uint32_t kFullShade = 255;

} // namespace

CColorFill::CColorFill() = default;

// The colour frees its shade table with itself.
CColorFill::~CColorFill() = default;

CObject* CColorFill::create()
{
    return new CColorFill();
}

CErrorList* CColorFill::draw(CRenderJob* job)
{
    const CColor* color = getAttrString("color").isEmpty() ? &mFillColor : getSlotColor(0);
    fillRect(job, 1, color, kFullShade);
    return nullptr;
}

} // namespace zek
