#pragma once
// CLinearBitmap::CShape: the record in which a view describes a curve or an outline it
// draws, and CLinearBitmap::CShapeStyle, what the view picks the shape's drawer by.
//
// Choosing the drawer (CLinearBitmap::chooseShapeDrawer):
//   count of 1 or less                  drawNothing (the opacity is left alone);
//   otherwise the opacity is multiplied by the view's draw opacity, then
//   thin, not columns                   drawPolyline;
//   thin, columns, not filled           drawColumnCurve;
//   thin, columns, filled               gradient height and top, low and peak values,
//                                       knee and weights taken from the style, then
//                                       drawColumnCurveFilled;
//   not thin, no brush                  drawNothing;
//   not thin, columns                   drawStrokeColumns;
//   not thin, not columns               drawStroke.
// The view sets the opacity again before each choice (the choice multiplies it).
//
// What the drawers draw, the solid colour being the shade's red, green and blue with 255
// as fourth byte (white for an index of 256 or more or a colour without shades):
//
// drawPolyline: each segment (points moved by (x, y)) is clipped to the clip rectangle
// narrowed by 1e-5 (Cohen-Sutherland, CStrokeRaster::clipSegment) and drawn from
// (floor x0, floor y0) to (floor x1, floor y1) with drawLineOpaque when alpha =
// alphaFromOpacity(opacity) is kOpaqueAlpha or more, else drawLineBlended. When the
// last segment was drawn its end pixel is drawn once more: opaque sets red, green and
// blue (the fourth byte stays), blended applies the three-byte blend again. The colour's
// own opacity is not applied and there is no lower alpha limit.
//
// drawColumnCurve: point i belongs to column floor(x of point 0) + x + i, its row is
// trunc(y of point i + 0.5) + y (a row that is not a number counts as 0 before y is
// added). The visible points run from the one left of the clip's first column to the
// one right of its last; fewer than two draw nothing. Each column draws one vertical run
// that joins its point to its neighbours: with Y its row, N the next point's row (Y for
// the last point) and d = |Y - N|, the column's own share is Y alone when d is 0, else
// half = (d + 1) / 2 rows of the step on its side (Y - half + 1 .. Y when N < Y, Y ..
// Y + half - 1 when N > Y) and the rest belongs to the next column, which draws the hull
// of its own share and of that carry (the first column carries its own row). Runs are
// cut to the clip's rows; columns left of the clip are walked but not drawn. The solid
// colour is stored at alphaFromOpacity(opacity) of kOpaqueAlpha or more, else blended
// with the four-byte blend.
//
// drawColumnCurveFilled: the same columns and runs (the second points get runs of their
// own by the same rule), and a table of one value per clip row in the bitmap's row table:
//   knee row K = y - clip.y + gradient top + gradient height * knee, rounded, counted
//   from the clip's top; the value f(r) of table row r is peak + (r - K) * slope, with
//   slope (peak - low) / (gradient height * knee) above K and (low - peak) /
//   ((1 - knee) * gradient height) from K on: it rises from the low value at the
//   gradient's top to the peak at the knee and falls back to the low value at its
//   bottom. A knee of 0 or less has no slope above, one of 1 or more none below, and a
//   slope whose divisor is 0 (a gradient height of 0) is 0.
//   alpha = opacity * 32768 rounded, held to 0..32767; W = 32767 with the weights flag,
//   else alpha.
//   With weights, entry r is the weight f(r) * opacity * 32768, rounded, held to
//   0..32767; without, the solid colour's red, green and blue each times f(r), rounded,
//   held to 0..255, with 255 as fourth byte.
// Per column, with the line flag, the curve's run is widened by a row away from the knee
// (a row on top when the point is above the knee row, else at the bottom) and drawn with
// a weight ramp, d = W / run length: from 0 at the top rising by d per row when the run's
// top is above the knee row, else from W falling by d per row; with weights each row
// blends the solid colour with (entry * weight) >> 15, without it blends the row's table
// colour with the weight. Then the fill, cut to the clip rows:
//   no weights, no second edge    from the run's end down to the clip's bottom;
//   no weights, second edge       from the row after the upper run's top to the lower
//                                 run's end (both runs covered but the upper's top);
//                                 both store each row's table colour from kOpaqueAlpha,
//                                 else blend it with w = alpha;
//   weights, second edge          the same rows in the solid colour, the value going
//                                 linearly from the peak (curve above) or the low value
//                                 (second edge above) at the first of those rows to the
//                                 other at the lower run's end; the first drawn row
//                                 blends with value * alpha, the last with the same taken
//                                 at the row after it, the rows between stepping evenly
//                                 (blendColumnRamp);
//   weights, no second edge       from the knee row down to the run's top when the
//                                 point is at or below the knee row, else from the run's
//                                 end down to the row before the knee; each row blends
//                                 the solid colour with its table weight.
//
// drawStroke and drawStrokeColumns: Other/CLinearBitmapStroke.h.
//
// Threads: the record belongs to its view; drawers only read it.

#include "Core/CArray.h"
#include "Other/CLinearBitmap.h"

#include <cstdint>

namespace zek {

class CBrush;
class CColor;

struct CLinearBitmap::CShape
{
    ShapeDrawer drawer = nullptr;       // chosen by chooseShapeDrawer
    CArray<CPointF> points;
    CArray<CPointF> secondPoints;       // the second edge of a filled column curve
    int32_t count = 0;                  // points drawn (at most what the arrays hold)
    const CColor* color = nullptr;
    double opacity = 1.0;
    // The filled column curve's gradient: its height and top row in the view's
    // coordinates, its values at the ends and at the knee, and where the knee lies
    // (0 at the top, 1 at the bottom).
    double gradientHeight = 0.0;
    double gradientTop = 0.0;
    double lowValue = 0.0;
    double peakValue = 0.0;
    double knee = 0.0;
    bool weights = false;               // the fill's table holds weights, not colours
    const CBrush* brush = nullptr;      // of anti-aliased strokes
    uint32_t shadeIndex = 255;
    bool line = false;                  // the filled curve draws its line as well
    bool secondEdge = false;            // the fill ends at the second points

    // The points the drawers use: count, but no more than the points hold (a filled
    // column curve with a second edge also no more than the second points hold).
    int32_t usableCount() const
    {
        const int32_t n = count < points.count() ? count : points.count();
        return n > 0 ? n : 0;
    }
};

// What a view decides a shape's drawer by.
struct CLinearBitmap::CShapeStyle
{
    bool thin = false;
    bool columns = false;
    bool filled = false;
    bool weights = false;
    double drawOpacity = 1.0;           // the view's effective draw opacity
    double gradientHeight = 0.0;        // the view's total rectangle in its layout area
    double gradientTop = 0.0;
    double lowValue = 0.0;
    double peakValue = 0.0;
    double knee = 0.0;
};

} // namespace zek
