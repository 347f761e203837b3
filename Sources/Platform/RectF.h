#pragma once
// Rectangles of points as the window back-ends keep invalid and drawn areas: empty when
// either side is not positive (NaN included).

#include "Platform/WindowSystem.h"

namespace zek::platform {

bool isEmptyRect(const CRectF& r);
// The bounding box of both; an empty side gives the other.
CRectF uniteRects(const CRectF& a, const CRectF& b);
// The common part; all zeros when they do not overlap.
CRectF intersectRects(const CRectF& a, const CRectF& b);

} // namespace zek::platform
