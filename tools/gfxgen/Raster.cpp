/*
 * Draws anti-aliased vector shapes onto small floating-point canvases and turns the result into
 * 8-bit pixels. A shape is a callable giving a signed distance to its edge, negative inside, and
 * the combinators wrap shapes in further callables, so nothing is rasterised until a canvas
 * paints. Painting turns the distance at each pixel into an alpha, which composite() blends over
 * what is already there, so the order of paint calls matters. Colours are held on a 0 to 255 scale
 * and alpha on 0 to 1, without premultiplication; rounding to bytes waits until bytes() is called.
 */
#include "tools/gfxgen/Raster.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace zek::gfxgen {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Half the diagonal of a pixel: a centre this far from the edge decides the pixel.
constexpr double kHalfDiagonal = 0.7072;
// Samples per axis, so an edge pixel gets 64 samples and its coverage moves in steps of 1/64.
constexpr int kSamples = 8;

double length(double x, double y)
{
    return std::sqrt(x * x + y * y);
}

double segmentDistance(double px, double py, double ax, double ay, double bx, double by)
{
    const double dx = bx - ax;
    const double dy = by - ay;
    const double lengthSquared = dx * dx + dy * dy;
    // A segment of zero length falls back to t = 0, which measures the distance to point a and
    // avoids dividing by zero. The clamp below keeps the nearest point between the ends, which is
    // what rounds the ends of capsule().
    double t = lengthSquared > 0.0 ? ((px - ax) * dx + (py - ay) * dy) / lengthSquared : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return length(px - (ax + t * dx), py - (ay + t * dy));
}

// Degrees reduced to [0, 360).
double wrapDegrees(double degrees)
{
    // fmod keeps the sign of its input: -30 stays -30 here and becomes 330 below.
    double wrapped = std::fmod(degrees, 360.0);
    if (wrapped < 0.0)
        wrapped += 360.0;
    return wrapped;
}

} // namespace

uint8_t toByte(double value)
{
    // Rounds halves up, so 127.5 gives 128, and clamps before the cast because converting an
    // out-of-range double to uint8_t is undefined.
    return uint8_t(std::clamp(std::floor(value + 0.5), 0.0, 255.0));
}

// ---- shapes -------------------------------------------------------------------------

Shape roundBox(double x0, double y0, double x1, double y1, double radius)
{
    const double cx = 0.5 * (x0 + x1);
    const double cy = 0.5 * (y0 + y1);
    // Half extents of the box shrunk by the radius; the lambda grows it back, which rounds the
    // corners. For x from 0 to 10 and radius 2, hx is 3, so at x = 10 on the middle row qx is 2
    // and the distance is 2 - 2 = 0.
    const double hx = 0.5 * (x1 - x0) - radius;
    const double hy = 0.5 * (y1 - y0) - radius;
    return [=](double x, double y) {
        const double qx = std::fabs(x - cx) - hx;
        const double qy = std::fabs(y - cy) - hy;
        // The first term measures points outside the shrunken box, the second is negative only
        // within it; at most one of them is non-zero.
        return length(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - radius;
    };
}

Shape disc(double cx, double cy, double radius)
{
    return [=](double x, double y) { return length(x - cx, y - cy) - radius; };
}

Shape ring(double cx, double cy, double inner, double outer)
{
    // The ring is a band around its middle circle: with inner 4 and outer 6, a point 4.5 from the
    // centre gives 0.5 - 1 = -0.5, which is inside.
    const double middle = 0.5 * (inner + outer);
    const double half = 0.5 * (outer - inner);
    return [=](double x, double y) { return std::fabs(length(x - cx, y - cy) - middle) - half; };
}

Shape capsule(double ax, double ay, double bx, double by, double halfWidth)
{
    return [=](double x, double y) { return segmentDistance(x, y, ax, ay, bx, by) - halfWidth; };
}

Shape convexPolygon(std::vector<double> xy)
{
    const size_t n = xy.size() / 2;
    // Twice the signed area; only its sign is used, to tell the winding, so the vertices may be
    // given in either direction.
    double area = 0.0;
    for (size_t i = 0; i < n; ++i) {
        const size_t j = (i + 1) % n;
        area += xy[2 * i] * xy[2 * j + 1] - xy[2 * j] * xy[2 * i + 1];
    }
    // Outward normals of the edges, unit length, with the line's offset.
    std::vector<double> edges;
    for (size_t i = 0; i < n; ++i) {
        const size_t j = (i + 1) % n;
        const double ex = xy[2 * j] - xy[2 * i];
        const double ey = xy[2 * j + 1] - xy[2 * i + 1];
        const double len = length(ex, ey);
        double nx = ey / len;
        double ny = -ex / len;
        if (area < 0.0) {
            nx = -nx;
            ny = -ny;
        }
        edges.push_back(nx);
        edges.push_back(ny);
        edges.push_back(nx * xy[2 * i] + ny * xy[2 * i + 1]);
    }
    return [edges = std::move(edges)](double x, double y) {
        // Largest signed distance to any edge line, negative only when the point is behind all of
        // them. Beyond a corner this is less than the true distance, which coverage() tolerates.
        double distance = -1e300;
        for (size_t e = 0; e < edges.size(); e += 3)
            distance = std::max(distance, edges[e] * x + edges[e + 1] * y - edges[e + 2]);
        return distance;
    };
}

Shape arc(double cx, double cy, double radius, double halfWidth, double from, double to)
{
    // Angles are in degrees and grow towards smaller y. The arc runs from `from` down to `to`, so
    // `from` should be the larger: 90 to 0 has a span of 90.
    const double span = std::max(0.0, from - to);
    const double fromRad = from * kPi / 180.0;
    const double toRad = to * kPi / 180.0;
    const double ax = cx + radius * std::cos(fromRad);
    const double ay = cy - radius * std::sin(fromRad);
    const double bx = cx + radius * std::cos(toRad);
    const double by = cy - radius * std::sin(toRad);
    return [=](double x, double y) {
        const double angle = std::atan2(-(y - cy), x - cx) * 180.0 / kPi;
        // How far the point's angle lies past the start, in the direction of the sweep. For an arc
        // from 90 to 0, angle 45 gives 45 and is on the arc, while 180 gives 270 and is measured
        // to the nearer end point, making round caps.
        const double behindStart = wrapDegrees(from - angle);
        if (span >= 360.0 || behindStart <= span)
            return std::fabs(length(x - cx, y - cy) - radius) - halfWidth;
        return std::min(length(x - ax, y - ay), length(x - bx, y - by)) - halfWidth;
    };
}

Shape outline(Shape shape, double width)
{
    return [=](double x, double y) {
        const double d = shape(x, y);
        // Keeps a band of the given width just inside the edge. With width 2, d = -1 gives -1
        // (inside) and d = -3 gives 1 (hollow).
        return std::max(d, -d - width);
    };
}

Shape unite(Shape a, Shape b)
{
    return [=](double x, double y) { return std::min(a(x, y), b(x, y)); };
}

Shape intersect(Shape a, Shape b)
{
    return [=](double x, double y) { return std::max(a(x, y), b(x, y)); };
}

Shape subtract(Shape a, Shape b)
{
    // Negating b swaps its inside and outside, so this intersects a with everything that is not b.
    return [=](double x, double y) { return std::max(a(x, y), -b(x, y)); };
}

Shape moved(Shape shape, double dx, double dy)
{
    // Shifting the sample point back by the offset moves the shape forward by it.
    return [=](double x, double y) { return shape(x - dx, y - dy); };
}

double coverage(const Shape& shape, int x, int y)
{
    // The two shortcuts hold only if a shape never overstates the distance to its edge. A shape
    // returning scaled-up distances would lose its partly covered pixels.
    const double centre = shape(x + 0.5, y + 0.5);
    if (centre >= kHalfDiagonal)
        return 0.0;
    if (centre <= -kHalfDiagonal)
        return 1.0;
    int inside = 0;
    for (int sy = 0; sy < kSamples; ++sy)
        for (int sx = 0; sx < kSamples; ++sx)
            inside += shape(x + (sx + 0.5) / kSamples, y + (sy + 0.5) / kSamples) < 0.0 ? 1 : 0;
    return double(inside) / (kSamples * kSamples);
}

// ---- CShadeCanvas -------------------------------------------------------------------

CShadeCanvas::CShadeCanvas(int width, int height)
    : mWidth(width), mHeight(height), mShade(size_t(width) * size_t(height), 0.0),
      mAlpha(size_t(width) * size_t(height), 0.0)
{
}

void CShadeCanvas::composite(int index, double shade, double alpha)
{
    // Besides saving work, this keeps total above zero for the division below when the pixel is
    // still empty.
    if (alpha <= 0.0)
        return;
    const double below = mAlpha[size_t(index)] * (1.0 - alpha);
    const double total = alpha + below;
    // Dividing by the total alpha keeps the stored shade unpremultiplied. Shade 255 at alpha 0.5
    // over an opaque 0 gives 127.5 with alpha 1.
    mShade[size_t(index)] = (shade * alpha + mShade[size_t(index)] * below) / total;
    mAlpha[size_t(index)] = total;
}

void CShadeCanvas::paint(const Shape& shape, double shade, double opacity)
{
    for (int y = 0; y < mHeight; ++y)
        for (int x = 0; x < mWidth; ++x)
            composite(y * mWidth + x, shade, opacity * coverage(shape, x, y));
}

void CShadeCanvas::paintSoft(const Shape& shape, double shade, double opacity, double blur)
{
    for (int y = 0; y < mHeight; ++y) {
        for (int x = 0; x < mWidth; ++x) {
            const double d = shape(x + 0.5, y + 0.5);
            double fade = 1.0;
            // Testing this first means a blur of zero never reaches the division and simply gives
            // a hard edge.
            if (d >= blur) {
                fade = 0.0;
            } else if (d > 0.0) {
                const double t = d / blur;
                // Smoothstep falling from 1 at the edge to 0 at the blur distance, level at both
                // ends; halfway out it is 0.5.
                fade = 1.0 - t * t * (3.0 - 2.0 * t);
            }
            composite(y * mWidth + x, shade, opacity * fade);
        }
    }
}

void CShadeCanvas::paintCoverage(int x, int y, double value, double shade)
{
    // The column needs its own check: an x beyond the row would still yield a valid index, but in
    // a neighbouring row.
    if (x < 0 || y < 0 || x >= mWidth || y >= mHeight)
        return;
    composite(y * mWidth + x, shade, value);
}

CShadeCanvas CShadeCanvas::transposed() const
{
    CShadeCanvas out(mHeight, mWidth);
    for (int y = 0; y < mHeight; ++y) {
        for (int x = 0; x < mWidth; ++x) {
            // The result is mHeight wide, so its row stride is mHeight and the old column becomes
            // the row.
            out.mShade[size_t(x) * mHeight + y] = mShade[size_t(y) * mWidth + x];
            out.mAlpha[size_t(x) * mHeight + y] = mAlpha[size_t(y) * mWidth + x];
        }
    }
    return out;
}

Bytes CShadeCanvas::bytes(int x0, int y0, int width, int height) const
{
    // Two bytes per pixel, shade then alpha. The window may reach past the canvas; those pixels
    // keep the zeros set here.
    Bytes out(size_t(width) * size_t(height) * 2, 0);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int sx = x0 + x;
            const int sy = y0 + y;
            if (sx < 0 || sy < 0 || sx >= mWidth || sy >= mHeight)
                continue;
            const size_t from = size_t(sy) * mWidth + sx;
            uint8_t* pixel = out.data() + (size_t(y) * width + x) * 2;
            pixel[1] = toByte(mAlpha[from] * 255.0);
            // A pixel whose alpha rounds to zero also gets shade zero, so invisible paint leaves
            // no trace in the output.
            pixel[0] = pixel[1] ? toByte(mShade[from]) : 0;
        }
    }
    return out;
}

bool CShadeCanvas::opaqueBounds(int& x, int& y, int& width, int& height) const
{
    int left = mWidth, top = mHeight, right = -1, bottom = -1;
    for (int row = 0; row < mHeight; ++row) {
        for (int column = 0; column < mWidth; ++column) {
            // Uses the same rounding as bytes(), so the bounds enclose exactly the pixels that
            // come out with non-zero alpha; an alpha of 0.001 does not count.
            if (toByte(mAlpha[size_t(row) * mWidth + column] * 255.0) == 0)
                continue;
            left = std::min(left, column);
            right = std::max(right, column);
            top = std::min(top, row);
            bottom = std::max(bottom, row);
        }
    }
    // Nothing visible was found, and the caller's variables are left as they were.
    if (right < 0)
        return false;
    x = left;
    y = top;
    width = right - left + 1;
    height = bottom - top + 1;
    return true;
}

// ---- CColourCanvas ------------------------------------------------------------------

CColourCanvas::CColourCanvas(int width, int height)
    : mWidth(width), mHeight(height), mPixels(size_t(width) * size_t(height) * 4, 0.0)
{
}

void CColourCanvas::composite(int index, double r, double g, double b, double alpha)
{
    if (alpha <= 0.0)
        return;
    // Four doubles per pixel in the order red, green, blue, alpha, blended as in
    // CShadeCanvas::composite().
    double* pixel = mPixels.data() + size_t(index) * 4;
    const double below = pixel[3] * (1.0 - alpha);
    const double total = alpha + below;
    pixel[0] = (r * alpha + pixel[0] * below) / total;
    pixel[1] = (g * alpha + pixel[1] * below) / total;
    pixel[2] = (b * alpha + pixel[2] * below) / total;
    pixel[3] = total;
}

void CColourCanvas::paint(const Shape& shape, double r, double g, double b, double opacity)
{
    for (int y = 0; y < mHeight; ++y)
        for (int x = 0; x < mWidth; ++x)
            composite(y * mWidth + x, r, g, b, opacity * coverage(shape, x, y));
}

void CColourCanvas::paintCoverage(int x, int y, double value, double r, double g, double b)
{
    if (x < 0 || y < 0 || x >= mWidth || y >= mHeight)
        return;
    composite(y * mWidth + x, r, g, b, value);
}

void CColourCanvas::set(int x, int y, double r, double g, double b, double alpha)
{
    // Overwrites the pixel instead of blending, even with alpha 0. Coordinates are not clipped as
    // in paintCoverage(), so they must lie on the canvas.
    double* pixel = mPixels.data() + (size_t(y) * mWidth + x) * 4;
    pixel[0] = r;
    pixel[1] = g;
    pixel[2] = b;
    pixel[3] = alpha;
}

Bytes CColourCanvas::bytes() const
{
    Bytes out(size_t(mWidth) * size_t(mHeight) * 4, 0);
    for (size_t i = 0; i < size_t(mWidth) * size_t(mHeight); ++i) {
        const double* pixel = mPixels.data() + i * 4;
        uint8_t* target = out.data() + i * 4;
        target[3] = toByte(pixel[3] * 255.0);
        if (!target[3])
            continue;
        // The output order is blue, green, red, alpha, so the first and third channels swap here.
        target[0] = toByte(pixel[2]);
        target[1] = toByte(pixel[1]);
        target[2] = toByte(pixel[0]);
    }
    return out;
}

} // namespace zek::gfxgen
