/*
 * Combines rectangles through their edges: origins and sizes become left, bottom, right and top,
 * and differences of those give the resulting size.
 */
#include "Platform/RectF.h"

#include <algorithm>

namespace zek::platform {

bool isEmptyRect(const CRectF& r)
{
    // NaN > 0.0 is false, so the negated test catches NaN, which width <= 0.0 would miss.
    return !(r.width > 0.0) || !(r.height > 0.0);
}

CRectF uniteRects(const CRectF& a, const CRectF& b)
{
    if (isEmptyRect(a))
        return b;
    if (isEmptyRect(b))
        return a;
    const double left = std::min(a.x, b.x);
    const double bottom = std::min(a.y, b.y);
    const double right = std::max(a.x + a.width, b.x + b.width);
    const double top = std::max(a.y + a.height, b.y + b.height);
    return {left, bottom, right - left, top - bottom};
}

CRectF intersectRects(const CRectF& a, const CRectF& b)
{
    const double left = std::max(a.x, b.x);
    const double bottom = std::max(a.y, b.y);
    const double right = std::min(a.x + a.width, b.x + b.width);
    const double top = std::min(a.y + a.height, b.y + b.height);
    // Touching edges are no overlap: x spans 0..10 and 10..20 give left 10, right 10.
    if (right <= left || top <= bottom)
        return {};
    return {left, bottom, right - left, top - bottom};
}

} // namespace zek::platform
