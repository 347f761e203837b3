#pragma once
// The asset generator's drawing: shapes given as signed distance functions, painted by
// supersampled coverage into pictures of (shade, alpha) or (B, G, R, A) pixels.
//
// A shape's distance is negative inside and positive outside, in pixels; it may
// underestimate the true distance to the edge but never overestimate it, and it must
// have the right sign everywhere. Combinations by min (union) and max (intersection)
// keep both properties. A pixel whose centre lies at least half a diagonal away from the
// edge is wholly inside or outside; the others are sampled on an 8 x 8 grid.
//
// Everything here is plain arithmetic on the given numbers: the same shapes give the
// same bytes on every run.

#include <cstdint>
#include <functional>
#include <vector>

namespace zek::gfxgen {

using Bytes = std::vector<uint8_t>;
// Signed distance of a point (pixel coordinates, y down) to a shape's edge.
using Shape = std::function<double(double x, double y)>;

// ---- shapes -------------------------------------------------------------------------

// A box from (x0, y0) to (x1, y1) with corners rounded by radius.
Shape roundBox(double x0, double y0, double x1, double y1, double radius);
Shape disc(double cx, double cy, double radius);
// The band between two radii.
Shape ring(double cx, double cy, double inner, double outer);
// A stroke of the given half width from (ax, ay) to (bx, by), with round ends.
Shape capsule(double ax, double ay, double bx, double by, double halfWidth);
// A convex polygon; the points go round in either direction.
Shape convexPolygon(std::vector<double> xy);
// The part of a ring between two angles (degrees, counter-clockwise from three o'clock,
// y up), from `from` down to `to` (clockwise) when to < from, with round ends.
Shape arc(double cx, double cy, double radius, double halfWidth, double from, double to);
// The points within width of the shape's edge, inside the shape.
Shape outline(Shape shape, double width);
Shape unite(Shape a, Shape b);
Shape intersect(Shape a, Shape b);
Shape subtract(Shape a, Shape b);
// The shape moved by (dx, dy).
Shape moved(Shape shape, double dx, double dy);

// Coverage of the pixel at column x, row y (0..1).
double coverage(const Shape& shape, int x, int y);

// ---- pictures -----------------------------------------------------------------------

// Pixels of a shade (0..255) and an alpha (0..1), composited like paint.
class CShadeCanvas
{
public:
    CShadeCanvas(int width, int height);

    int width() const { return mWidth; }
    int height() const { return mHeight; }

    // Paints the shape in one shade at the opacity, over what is there.
    void paint(const Shape& shape, double shade, double opacity = 1.0);
    // Paints a soft shape: full opacity inside, fading to 0 over blur pixels outside.
    void paintSoft(const Shape& shape, double shade, double opacity, double blur);
    // Paints one pixel's coverage from outside (glyphs), in one shade.
    void paintCoverage(int x, int y, double coverage, double shade);
    // The canvas with rows and columns swapped.
    CShadeCanvas transposed() const;
    // The pixels of a rectangle as (shade, alpha) bytes, rows top to bottom. Parts
    // outside the canvas are transparent.
    Bytes bytes(int x, int y, int width, int height) const;
    Bytes bytes() const { return bytes(0, 0, mWidth, mHeight); }
    // The smallest rectangle holding every pixel whose alpha byte is not 0; false for a
    // transparent canvas.
    bool opaqueBounds(int& x, int& y, int& width, int& height) const;

private:
    void composite(int index, double shade, double alpha);

    int mWidth;
    int mHeight;
    std::vector<double> mShade;
    std::vector<double> mAlpha;
};

// Pixels of B, G, R, A bytes, set directly.
class CColourCanvas
{
public:
    CColourCanvas(int width, int height);

    int width() const { return mWidth; }
    int height() const { return mHeight; }
    // Paints the shape in a colour (channels 0..255) at the opacity, over what is there.
    void paint(const Shape& shape, double r, double g, double b, double opacity = 1.0);
    void paintCoverage(int x, int y, double coverage, double r, double g, double b);
    void set(int x, int y, double r, double g, double b, double alpha);
    // B, G, R, A bytes, rows top to bottom.
    Bytes bytes() const;

private:
    void composite(int index, double r, double g, double b, double alpha);

    int mWidth;
    int mHeight;
    std::vector<double> mPixels;  // r, g, b, alpha (0..1) per pixel
};

// A value rounded to a byte, halves up, clamped to 0..255.
uint8_t toByte(double value);

} // namespace zek::gfxgen
