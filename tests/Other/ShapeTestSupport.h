#pragma once
// Helpers of the shape and stroke tests: colours of one linear ramp, shape records from
// points, and a drawing compared with the same drawing made without a clip.

#include "Other/CColor.h"
#include "Other/CLinearBitmapShape.h"

#include "ImageTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace zek::test {

using Points = std::vector<CLinearBitmap::CPointF>;

// A linear ramp from black to (r, g, b): shade 255 is the colour itself.
struct CRampColor : CColor
{
    CRampColor(int r, int g, int b, double opacity = 1.0)
    {
        setLinearRamp(r, g, b);
        setOpacity(opacity);
    }
};

inline CLinearBitmap::CShape shapeOf(const Points& points, const CColor& color, double opacity = 1.0)
{
    CLinearBitmap::CShape shape;
    for (const CLinearBitmap::CPointF& p : points)
        shape.points.add(p);
    shape.count = int32_t(points.size());
    shape.color = &color;
    shape.opacity = opacity;
    return shape;
}

inline Bytes pixelBytes(const CLinearBitmap& bitmap, int x, int y)
{
    return Bytes(bitmap.pixelAt(x, y), bitmap.pixelAt(x, y) + 4);
}

// drawn was cleared to zero and drawn into the clip; whole got the same drawing
// without a clip. Inside the clip they must agree, outside it drawn must be untouched.
inline void expectDrawnOnlyInClip(const CLinearBitmap& drawn, const CLinearBitmap& whole,
                                  const CLinearBitmap::CRect& clip)
{
    for (int y = 0; y < int(drawn.height()); ++y) {
        for (int x = 0; x < int(drawn.width()); ++x) {
            const bool inside = x >= clip.x && x < clip.x + clip.width && y >= clip.y && y < clip.y + clip.height;
            ASSERT_EQ(pixelBytes(drawn, x, y), inside ? pixelBytes(whole, x, y) : Bytes(4, 0)) << x << ", " << y;
        }
    }
}

} // namespace zek::test
