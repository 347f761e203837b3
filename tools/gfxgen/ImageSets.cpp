// The editor's image sets, drawn procedurally at twice the layout resolution (scale 2).
//
// Pictures of 2 bytes per pixel hold (shade, alpha): the view colour of the layer's
// slot tints them through its shade ramp. The colour picker and the logo hold their own
// colours (B, G, R, A). Shapes are plain: rounded boxes, discs, rings, strokes and
// triangles, with edges from 8 x 8 supersampled coverage.
//
// Frame pieces. A range of a framed control holds the nine pieces of a box from its
// first index on, frame k being:
//   0 bottom edge  1 left edge  2 right edge  3 top edge
//   4 bottom-left  5 bottom-right  6 top-left  7 top-right  (8 centre texture)
// The pieces are cut from one box of 2c + 2 pixels square (c the corner size), so the
// edges are 2 pixels long and tile seamlessly. Every piece's first layer carries the
// box's fill shade as its sample value: frame 5 gives the fill colour of the centre.

#include "tools/gfxgen/GfxAssets.h"

#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "Other/CImageSet.h"
#include "tools/gfxgen/Glyphs.h"
#include "tools/gfxgen/Raster.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

namespace zek::gfxgen {

namespace {

constexpr double kScale = 2.0;
constexpr double kPi = 3.14159265358979323846;

// ---- layers and images --------------------------------------------------------------

// A raw 2-byte layer of a rectangle of the canvas, filling its frame.
CImageLayer* shadeLayer(const CShadeCanvas& canvas, int x, int y, int width, int height, int slot, int sample)
{
    const Bytes pixels = canvas.bytes(x, y, width, height);
    CImageLayer* layer = new CImageLayer();
    layer->setup(slot, width, height, 0, 0, 0, 0, 0, 2, sample, pixels.data(), 16, kScale, 0.0);
    return layer;
}

CImageLayer* shadeLayer(const CShadeCanvas& canvas, int slot, int sample)
{
    return shadeLayer(canvas, 0, 0, canvas.width(), canvas.height(), slot, sample);
}

// A raw 2-byte layer of the canvas's painted pixels only, placed in a frame of the
// canvas's size by its offsets. A blank canvas gives a 3 x 3 transparent layer.
CImageLayer* croppedShadeLayer(const CShadeCanvas& canvas, int slot, int sample)
{
    int x = 0, y = 0, width = 3, height = 3;
    const bool painted = canvas.opaqueBounds(x, y, width, height);
    const Bytes pixels = painted ? canvas.bytes(x, y, width, height) : Bytes(size_t(width * height * 2), 0);
    CImageLayer* layer = new CImageLayer();
    layer->setup(slot, width, height, x, y, canvas.width() - width, canvas.height() - height, 0, 2, sample,
                 pixels.data(), 16, kScale, 0.0);
    return layer;
}

// A raw 4-byte layer (B, G, R, A) of the whole canvas; its sample value is computed.
CImageLayer* colourLayer(const CColourCanvas& canvas)
{
    const Bytes pixels = canvas.bytes();
    CImageLayer* layer = new CImageLayer();
    layer->setup(0, canvas.width(), canvas.height(), 0, 0, 0, 0, 0, 4, -1, pixels.data(), 32, kScale, 0.0);
    return layer;
}

void putImage(CImageSet& set, int index, std::initializer_list<CImageLayer*> layers)
{
    CImage* image = new CImage();
    for (CImageLayer* layer : layers)
        image->addLayer(layer);
    set.setImage(index, image);
}

void putRange(CImageSet& set, const char* name, int first, int last)
{
    CImageSet::CRange& range = set.findRangeEntry(name);
    range.first = uint32_t(first);
    range.last = uint32_t(last);
}

// A one-layer picture: the canvas whole, in slot 0, sampled at the given shade.
void putPicture(CImageSet& set, int index, const CShadeCanvas& canvas, int sample)
{
    putImage(set, index, {shadeLayer(canvas, 0, sample)});
}

// ---- shapes used by several sets ----------------------------------------------------

// A triangle pointing down, centred on (cx, cy), width w and height h.
Shape triangleDown(double cx, double cy, double w, double h)
{
    return convexPolygon({cx - w / 2, cy - h / 2, cx + w / 2, cy - h / 2, cx, cy + h / 2});
}

Shape triangleUp(double cx, double cy, double w, double h)
{
    return convexPolygon({cx - w / 2, cy + h / 2, cx, cy - h / 2, cx + w / 2, cy + h / 2});
}

Shape triangleRight(double cx, double cy, double w, double h)
{
    return convexPolygon({cx - w / 2, cy - h / 2, cx + w / 2, cy, cx - w / 2, cy + h / 2});
}

Shape triangleLeft(double cx, double cy, double w, double h)
{
    return convexPolygon({cx + w / 2, cy - h / 2, cx + w / 2, cy + h / 2, cx - w / 2, cy});
}

// A chevron pointing down (two strokes meeting at the bottom).
Shape chevronDown(double cx, double cy, double w, double h, double halfWidth)
{
    return unite(capsule(cx - w / 2, cy - h / 2, cx, cy + h / 2, halfWidth),
                 capsule(cx + w / 2, cy - h / 2, cx, cy + h / 2, halfWidth));
}

Shape chevronUp(double cx, double cy, double w, double h, double halfWidth)
{
    return unite(capsule(cx - w / 2, cy + h / 2, cx, cy - h / 2, halfWidth),
                 capsule(cx + w / 2, cy + h / 2, cx, cy - h / 2, halfWidth));
}

// The shape mirrored left to right within a width.
Shape mirrored(Shape shape, double width)
{
    return [=](double x, double y) { return shape(width - x, y); };
}

// ---- frame pieces -------------------------------------------------------------------

struct CFrameStyle
{
    double radius = 0.0;     // corner radius
    double line = 0.0;       // border line width, 0 for none
    int fill = 200;          // shade of the body
    int lineShade = 255;     // shade of the border line
    bool twoLayers = false;  // the line as a second layer in slot 1
    double blur = 0.0;       // above 0: a soft shadow (shade 0) instead of a body
    double opacity = 1.0;    // of the shadow
};

constexpr int kEdgeLength = 2;

int cornerSize(const CFrameStyle& style)
{
    return std::max({4, int(std::ceil(style.radius + style.blur)), int(std::ceil(style.line)) + 2});
}

// The rectangle of frame k in a box of corner size c.
void pieceRect(int k, int c, int& x, int& y, int& w, int& h)
{
    const int far = c + kEdgeLength;
    // Columns and rows: 0 the left or top corner, 1 the edge, 2 the right or bottom corner.
    static const int kColumn[9] = {1, 0, 2, 1, 0, 2, 0, 2, 1};
    static const int kRow[9] = {2, 1, 1, 0, 2, 2, 0, 0, 1};
    const int column = kColumn[k];
    const int row = kRow[k];
    x = column == 0 ? 0 : column == 1 ? c : far;
    y = row == 0 ? 0 : row == 1 ? c : far;
    w = column == 1 ? kEdgeLength : c;
    h = row == 1 ? kEdgeLength : c;
}

// Puts the frames listed (0 to 8) of a box in the given style at first + k.
void putFramePieces(CImageSet& set, int first, const CFrameStyle& style, std::initializer_list<int> frames)
{
    const int c = cornerSize(style);
    const int side = 2 * c + kEdgeLength;
    CShadeCanvas body(side, side);
    CShadeCanvas line(side, side);
    if (style.blur > 0.0) {
        body.paintSoft(roundBox(style.blur, style.blur, side - style.blur, side - style.blur, style.radius), 0,
                       style.opacity, style.blur);
    } else {
        const Shape box = roundBox(0, 0, side, side, style.radius);
        body.paint(box, style.fill);
        if (style.line > 0.0)
            (style.twoLayers ? line : body).paint(outline(box, style.line), style.lineShade);
    }
    const int sample = style.blur > 0.0 ? 0 : style.fill;
    for (int k : frames) {
        int x, y, w, h;
        pieceRect(k, c, x, y, w, h);
        if (style.twoLayers)
            putImage(set, first + k, {shadeLayer(body, x, y, w, h, 0, sample), shadeLayer(line, x, y, w, h, 1, style.lineShade)});
        else
            putImage(set, first + k, {shadeLayer(body, x, y, w, h, 0, sample)});
    }
}

void putFrameRange(CImageSet& set, const char* name, int first, const CFrameStyle& style)
{
    putFramePieces(set, first, style, {0, 1, 2, 3, 4, 5, 6, 7});
    putRange(set, name, first, first + 7);
}

// ---- the sets -----------------------------------------------------------------------

// A 32 x 32 symbol in shade 255.
void putSymbol(CImageSet& set, int index, const Shape& shape, int side = 32)
{
    CShadeCanvas canvas(side, side);
    canvas.paint(shape, 255);
    putPicture(set, index, canvas, 255);
}

// A mouse outline with a button, the wheel or a double-click mark.
Shape mouse(int button, bool wheel, bool twice)
{
    const Shape body = roundBox(8, 3, 24, 29, 8);
    Shape shape = unite(outline(body, 2), capsule(8, 13, 24, 13, 1));
    shape = unite(shape, capsule(16, 3, 16, 13, 1));
    if (button != 0) {
        const double x0 = button < 0 ? 8 : 16;
        shape = unite(shape, intersect(body, roundBox(x0, 3, x0 + 8, 13, 0)));
    }
    if (wheel)
        shape = unite(shape, capsule(16, 6, 16, 10, 2.5));
    if (twice) {
        const double x = button < 0 ? 3 : 29;
        shape = unite(shape, unite(disc(x, 4, 1.5), disc(x, 9, 1.5)));
    }
    return shape;
}

bool keyCap(CImageSet& set, int index, const char* text, const CFontFiles& fonts, std::string& error)
{
    CGlyphRenderer renderer;
    if (!renderer.open(fonts.regular, 14 * 64, error))
        return false;
    CShadeCanvas canvas(44, 28);
    canvas.paint(outline(roundBox(1, 1, 43, 27, 5), 2), 255);
    const double width = renderer.measure(text, error);
    if (!renderer.draw(canvas, (44 - width) / 2, 19, text, 255, error))
        return false;
    putPicture(set, index, canvas, 255);
    return true;
}

bool buildButton(CImageSet& set, const CFontFiles& fonts, std::string& error)
{
    // The rim is a brighter shade of the body's own layer: the frames of this set tint
    // through slot 0 only, so a view names no further colour slot to draw them.
    CFrameStyle normal;
    normal.radius = 8;
    normal.line = 2;
    normal.fill = 200;
    normal.lineShade = 255;
    putFrameRange(set, "", 1, normal);
    CFrameStyle pushed = normal;
    pushed.fill = 150;
    pushed.lineShade = 200;
    putFrameRange(set, "Pushed", 11, pushed);
    CFrameStyle active = normal;
    active.fill = 230;
    putFrameRange(set, "Active", 21, active);

    // Lamps.
    CShadeCanvas lamp(20, 20);
    lamp.paint(disc(10, 10, 7), 255);
    putPicture(set, 30, lamp, 255);
    putRange(set, "Lamp", 30, 30);
    CShadeCanvas lampOff(20, 20);
    lampOff.paint(outline(disc(10, 10, 7), 2), 160);
    putPicture(set, 31, lampOff, 160);
    putRange(set, "LampOff", 31, 31);

    // Arrows, 24 pixels square.
    struct CArrow { const char* name; int index; Shape shape; };
    const CArrow arrows[] = {
        {"Arrow", 32, triangleDown(12, 12, 14, 8)},
        {"ArrowSm", 33, triangleDown(12, 12, 8, 5)},
        {"ArrowUp", 34, triangleUp(12, 12, 14, 8)},
        {"ArrowUpDn", 35, unite(triangleUp(12, 7, 12, 6), triangleDown(12, 17, 12, 6))},
        {"ArrowRight", 36, triangleRight(12, 12, 8, 14)},
        {"ArrowLeft", 37, triangleLeft(12, 12, 8, 14)},
        {"DblArrowUp", 38, unite(chevronUp(12, 8, 12, 5, 1.5), chevronUp(12, 16, 12, 5, 1.5))},
        {"ArrowLR", 39, unite(triangleLeft(6, 12, 6, 12), triangleRight(18, 12, 6, 12))},
    };
    for (const CArrow& arrow : arrows) {
        putSymbol(set, arrow.index, arrow.shape, 24);
        putRange(set, arrow.name, arrow.index, arrow.index);
    }

    // Mouse and key icons.
    struct CMouse { const char* name; int index; int button; bool wheel; bool twice; };
    const CMouse mice[] = {
        {"IconLMB", 40, -1, false, false},
        {"IconLMBD", 41, -1, false, true},
        {"IconRMB", 42, 1, false, false},
        {"IconRMBD", 43, 1, false, true},
        {"IconWheel", 44, 0, true, false},
    };
    for (const CMouse& m : mice) {
        putSymbol(set, m.index, mouse(m.button, m.wheel, m.twice));
        putRange(set, m.name, m.index, m.index);
    }
    if (!keyCap(set, 50, "ctrl", fonts, error) || !keyCap(set, 51, "cmd", fonts, error))
        return false;
    putRange(set, "IconCTRL", 50, 50);
    putRange(set, "IconCMD", 51, 51);

    // The separator: a 2-pixel rule in a frame 12 pixels high.
    CShadeCanvas rule(120, 2);
    rule.paint(roundBox(0, 0, 120, 2, 0), 255);
    CImageLayer* ruleLayer = new CImageLayer();
    const Bytes rulePixels = rule.bytes();
    ruleLayer->setup(0, 120, 2, 0, 5, 0, 10, 0, 2, 255, rulePixels.data(), 16, kScale, 0.0);
    putImage(set, 60, {ruleLayer});
    putRange(set, "HR", 60, 60);

    // List marks, the colour swatch and the list arrow.
    CShadeCanvas listArrow(12, 16);
    listArrow.paint(triangleRight(6, 8, 6, 10), 255);
    putPicture(set, 70, listArrow, 255);
    putRange(set, "DynListArrow", 70, 70);
    CShadeCanvas listCircle(12, 12);
    listCircle.paint(disc(6, 6, 4), 255);
    putPicture(set, 71, listCircle, 255);
    putRange(set, "DynListCircle", 71, 71);
    CShadeCanvas swatch(24, 24);
    swatch.paint(roundBox(2, 2, 22, 22, 3), 255);
    putPicture(set, 80, swatch, 255);
    putRange(set, "Color", 80, 80);
    putSymbol(set, 100, chevronDown(8, 8, 10, 5, 1.5), 16);
    putRange(set, "ListArrow", 100, 100);

    // Glyph symbols, 32 pixels square.
    const double w = 1.75;  // half the stroke width
    Shape gear = subtract(ring(16, 16, 5, 10), disc(16, 16, 4));
    for (int tooth = 0; tooth < 8; ++tooth) {
        const double a = tooth * kPi / 4;
        gear = unite(gear, capsule(16 + 9 * std::cos(a), 16 + 9 * std::sin(a), 16 + 13 * std::cos(a),
                                   16 + 13 * std::sin(a), 2));
    }
    const Shape undo = unite(arc(17, 18, 9, w, 180, -60), triangleUp(8, 13, 9, 7));
    struct CGlyph { const char* name; int index; Shape shape; };
    const CGlyph glyphs[] = {
        {"GlyphUndo", 200, undo},
        {"GlyphRedo", 201, mirrored(undo, 32)},
        {"GlyphPower", 202, unite(arc(16, 17, 10, w, 60, -240), capsule(16, 4, 16, 15, w))},
        {"GlyphOptions", 203, unite(capsule(8, 10, 24, 10, w), unite(capsule(8, 16, 24, 16, w), capsule(8, 22, 24, 22, w)))},
        {"GlyphWindow", 204, unite(outline(roundBox(5, 7, 27, 25, 2), 2), roundBox(5, 7, 27, 12, 2))},
        {"GlyphClose", 205, unite(capsule(9, 9, 23, 23, w), capsule(23, 9, 9, 23, w))},
        {"GlyphSettings", 206, gear},
        {"GlyphBypass", 207, unite(capsule(4, 21, 28, 21, w), arc(16, 21, 8, w, 180, 0))},
        {"GlyphArrowLeft", 208, triangleLeft(16, 16, 10, 16)},
        {"GlyphArrowRight", 209, triangleRight(16, 16, 10, 16)},
        {"GlyphArrowDown", 210, triangleDown(16, 16, 16, 10)},
        {"GlyphDblArrowDown", 211, unite(chevronDown(16, 12, 14, 6, w), chevronDown(16, 21, 14, 6, w))},
        {"GlyphCloseSm", 212, unite(capsule(12, 12, 20, 20, w), capsule(20, 12, 12, 20, w))},
        {"GlyphPolarity", 214, unite(ring(16, 16, 7, 10), capsule(7, 25, 25, 7, w))},
    };
    for (const CGlyph& glyph : glyphs) {
        putSymbol(set, glyph.index, glyph.shape);
        putRange(set, glyph.name, glyph.index, glyph.index);
    }
    return true;
}

bool buildButtonAB(CImageSet& set, const CFontFiles& fonts, std::string& error)
{
    CGlyphRenderer renderer;
    if (!renderer.open(fonts.bold, 22 * 64, error))
        return false;
    const Shape box = roundBox(0, 0, 48, 32, 6);
    const char* letters[] = {"A", "B"};
    for (int i = 0; i < 2; ++i) {
        CShadeCanvas body(48, 32);
        body.paint(box, 200);
        CShadeCanvas letter(48, 32);
        const double width = renderer.measure(letters[i], error);
        if (!renderer.draw(letter, (48 - width) / 2, 24, letters[i], 255, error))
            return false;
        putImage(set, i + 1, {shadeLayer(body, 0, 200), shadeLayer(letter, 1, 255)});
    }
    CShadeCanvas pushed(48, 32);
    pushed.paint(box, 150);
    CShadeCanvas rim(48, 32);
    rim.paint(outline(box, 2), 255);
    putImage(set, 3, {shadeLayer(pushed, 0, 150), shadeLayer(rim, 1, 255)});
    putRange(set, "", 1, 1);
    putRange(set, "B", 2, 2);
    putRange(set, "Active", 3, 3);
    putRange(set, "Pushed", 3, 3);
    return true;
}

bool buildCheckbox(CImageSet& set, const CFontFiles&, std::string&)
{
    const Shape box = roundBox(2, 2, 26, 26, 4);
    CShadeCanvas empty(28, 28);
    empty.paint(outline(box, 3), 255);
    putPicture(set, 1, empty, 255);
    CShadeCanvas tick(28, 28);
    tick.paint(unite(capsule(7, 14, 12, 20, 2.25), capsule(12, 20, 21, 8, 2.25)), 255);
    putPicture(set, 2, tick, 255);
    CShadeCanvas pushed(28, 28);
    pushed.paint(box, 180);
    putPicture(set, 3, pushed, 180);
    putRange(set, "", 1, 1);
    putRange(set, "Active", 1, 1);
    putRange(set, "Tick", 2, 2);
    putRange(set, "Pushed", 3, 3);
    return true;
}

bool buildColorPicker(CImageSet& set, const CFontFiles&, std::string&)
{
    // Over a fill of the pure hue colour c, white at alpha 1 - s and then black at alpha
    // 1 - v give (c * s + (1 - s)) * v: the picker's colour of saturation s (growing to
    // the right over 256 layout units) and value v (falling downwards).
    const int side = 512;
    CColourCanvas white(side, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < side; ++x)
            white.set(x, y, 255, 255, 255, 1.0 - double(x) / (side - 1));
    putImage(set, 1, {colourLayer(white)});
    CColourCanvas black(2, side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < 2; ++x)
            black.set(x, y, 0, 0, 0, double(y) / (side - 1));
    putImage(set, 2, {colourLayer(black)});

    // The hue strip, 256 layout units: hue 1 at the top falling to 0 at the bottom, as
    // the picker reads a point on it (hue = 1 - y / 256; the sextants of CColor::hueToRgb).
    CColourCanvas spectrum(64, side);
    for (int y = 0; y < side; ++y) {
        const double h = 6.0 * (1.0 - double(y) / (side - 1));
        const double whole = std::floor(h);
        const double f = h - whole;
        const double q = std::fabs(1.0 - f);
        double rgb[3];
        switch (int(whole) % 6) {
        case 0: rgb[0] = 1; rgb[1] = f; rgb[2] = 0; break;
        case 1: rgb[0] = q; rgb[1] = 1; rgb[2] = 0; break;
        case 2: rgb[0] = 0; rgb[1] = 1; rgb[2] = f; break;
        case 3: rgb[0] = 0; rgb[1] = q; rgb[2] = 1; break;
        case 4: rgb[0] = f; rgb[1] = 0; rgb[2] = 1; break;
        default: rgb[0] = 1; rgb[1] = 0; rgb[2] = q; break;
        }
        for (int x = 0; x < 64; ++x)
            spectrum.set(x, y, 255 * rgb[0], 255 * rgb[1], 255 * rgb[2], 1.0);
    }
    putImage(set, 3, {colourLayer(spectrum)});

    // Markers: a bar across the strip and a ring on the square, white edged in black.
    CColourCanvas bar(64, 12);
    const Shape barBox = roundBox(1, 1, 63, 11, 3);
    bar.paint(outline(barBox, 4), 0, 0, 0);
    bar.paint(outline(roundBox(2, 2, 62, 10, 2), 2), 255, 255, 255);
    putImage(set, 4, {colourLayer(bar)});
    CColourCanvas marker(24, 24);
    marker.paint(ring(12, 12, 6, 11), 0, 0, 0);
    marker.paint(ring(12, 12, 7.5, 9.5), 255, 255, 255);
    putImage(set, 5, {colourLayer(marker)});

    putRange(set, "GradWhite", 1, 1);
    putRange(set, "GradBlack", 2, 2);
    putRange(set, "Spectrum", 3, 3);
    putRange(set, "SpectrumSelector", 4, 4);
    putRange(set, "GradSelector", 5, 5);
    return true;
}

// A raw 2-byte layer of the whole canvas whose frame origin lies at (originX, originY)
// of the canvas.
CImageLayer* shadeLayerAround(const CShadeCanvas& canvas, int originX, int originY, int sample)
{
    const Bytes pixels = canvas.bytes(0, 0, canvas.width(), canvas.height());
    CImageLayer* layer = new CImageLayer();
    layer->setup(0, canvas.width(), canvas.height(), -originX, -originY, 0, 0, 0, 2, sample, pixels.data(), 16,
                 kScale, 0.0);
    return layer;
}

// One frame of a simple slider and the point of it the slider draws at.
struct CSliderFrame
{
    CShadeCanvas canvas;
    int originX = 0;
    int originY = 0;
};

// The six frames of a simple slider laid out horizontally: thumb, thumb while dragged,
// track start, middle and end, and the thumb's shadow. The slider draws the thumb, its
// shadow and the track's ends at their centres, and the track's middle from the track's
// left end on the centre line, clipped to the room between the ends: the middle piece
// is long enough for any slider of the editor.
std::vector<CSliderFrame> sliderFrames()
{
    std::vector<CSliderFrame> frames;
    const auto centred = [&frames](const CShadeCanvas& canvas) {
        frames.push_back({canvas, canvas.width() / 2, canvas.height() / 2});
    };
    for (int dragged = 0; dragged < 2; ++dragged) {
        CShadeCanvas thumb(28, 28);
        thumb.paint(disc(14, 14, 12), dragged ? 255 : 220);
        thumb.paint(outline(disc(14, 14, 12), 2), 255);
        centred(thumb);
    }
    const Shape track = roundBox(0, 1, 18, 7, 3);
    CShadeCanvas start(8, 8);
    start.paint(track, 90);
    centred(start);
    CShadeCanvas middle(1024, 8);
    middle.paint(roundBox(-1, 1, 1025, 7, 0), 90);
    frames.push_back({middle, 0, 4});
    CShadeCanvas end(8, 8);
    end.paint(moved(track, -10, 0), 90);
    centred(end);
    CShadeCanvas shadow(36, 36);
    shadow.paintSoft(disc(18, 19, 11), 0, 0.5, 5);
    centred(shadow);
    return frames;
}

bool buildCSurface(CImageSet& set, const CFontFiles&, std::string&)
{
    // Unnamed images 0 to 31: a level bar in 32 steps, step k filled k / 31 of the way.
    for (int k = 0; k < 32; ++k) {
        CShadeCanvas level(64, 12);
        level.paint(roundBox(0, 2, 64, 10, 4), 60);
        if (k > 0)
            level.paint(roundBox(0, 2, 8 + 56.0 * k / 31, 10, 4), 255);
        putPicture(set, k, level, 60);
    }
    const std::vector<CSliderFrame> frames = sliderFrames();
    const int samples[6] = {220, 255, 90, 90, 90, 0};
    for (int i = 0; i < 6; ++i) {
        const CSliderFrame& f = frames[size_t(i)];
        putImage(set, 200 + i, {shadeLayerAround(f.canvas, f.originX, f.originY, samples[i])});
        putImage(set, 100 + i, {shadeLayerAround(f.canvas.transposed(), f.originY, f.originX, samples[i])});
    }
    putRange(set, "HSlider", 200, 205);
    putRange(set, "VSlider", 100, 105);
    return true;
}

bool buildFrameDecor(CImageSet& set, const CFontFiles&, std::string&)
{
    // The range names describe the boxes: corner radius r (layout units), interior
    // shade i, a visible border line v.
    CFrameStyle lined;
    lined.radius = 12;
    lined.line = 2;
    lined.fill = 206;
    lined.lineShade = 255;
    putFrameRange(set, "s0_r6_g0_i206_v1", 1, lined);
    CFrameStyle round;
    round.radius = 28;
    round.fill = 255;
    putFramePieces(set, 11, round, {4, 5, 6, 7});
    putRange(set, "s0_r14_g0_i255_v0", 11, 18);
    return true;
}

bool buildGroupCaption(CImageSet& set, const CFontFiles&, std::string&)
{
    // The bottom, left and right edges of a square box, its line a second layer.
    CFrameStyle style;
    style.line = 2;
    style.fill = 200;
    style.lineShade = 255;
    style.twoLayers = true;
    putFramePieces(set, 1, style, {0, 1, 2});
    putRange(set, "", 1, 8);
    putRange(set, "Pushed", 1, 8);
    return true;
}

bool buildKnob(CImageSet& set, const CFontFiles&, std::string&)
{
    // A 74 x 74 unit knob: centre at 0.5 and 0.4527 of the frame; body, teeth, colour
    // ring and light arc from the centre out. Angles run counter-clockwise from three
    // o'clock: value 0 at 225 degrees, value 1 at -45.
    const int frame = 148;
    const double cx = 74;
    const double cy = 67;
    const int steps = 126;
    const auto angleOf = [](int step) { return 225.0 - 270.0 * step / (126 - 1); };
    for (int k = 0; k < steps; ++k) {
        const double a = angleOf(k) * kPi / 180.0;
        CShadeCanvas pointer(frame, frame);
        pointer.paint(capsule(cx + 14 * std::cos(a), cy - 14 * std::sin(a), cx + 34 * std::cos(a),
                              cy - 34 * std::sin(a), 2.5),
                      255);
        putImage(set, k, {croppedShadeLayer(pointer, 1, 255)});

        CShadeCanvas light(frame, frame);
        light.paint(arc(cx, cy, 59, 3, 225.0, angleOf(k)), 255);
        putImage(set, steps + k, {croppedShadeLayer(light, 2, 255)});
    }
    // Teeth: 28 around the body; the six phases turn them by a sixth of their pitch.
    const int teeth = 28;
    for (int phase = 0; phase < 6; ++phase) {
        Shape shape = capsule(0, 0, 0, 0, 0);
        for (int t = 0; t < teeth; ++t) {
            const double a = (360.0 * t / teeth + 360.0 / teeth * phase / 6.0) * kPi / 180.0;
            const Shape tooth = capsule(cx + 40 * std::cos(a), cy - 40 * std::sin(a), cx + 45 * std::cos(a),
                                        cy - 45 * std::sin(a), 2.5);
            shape = t == 0 ? tooth : unite(shape, tooth);
        }
        CShadeCanvas canvas(frame, frame);
        canvas.paint(shape, 140);
        putImage(set, 252 + phase, {croppedShadeLayer(canvas, 0, 140)});
    }
    CShadeCanvas body(frame, frame);
    body.paint(disc(cx, cy, 40), 180);
    body.paint(outline(disc(cx, cy, 40), 2), 230);
    putImage(set, 258, {croppedShadeLayer(body, 0, 180)});
    CShadeCanvas colourRing(frame, frame);
    colourRing.paint(ring(cx, cy, 49, 52), 255);
    putImage(set, 259, {croppedShadeLayer(colourRing, 2, 255)});

    putRange(set, "KnobPointer", 0, steps - 1);
    putRange(set, "KnobLight", steps, 2 * steps - 1);
    putRange(set, "KnobTeeth", 252, 257);
    putRange(set, "KnobStatic", 258, 258);
    putRange(set, "KnobStaticColor", 259, 259);
    return true;
}

bool buildKnobLabels(CImageSet& set, const CFontFiles&, std::string&)
{
    CShadeCanvas large(96, 36);
    large.paint(roundBox(0, 0, 96, 36, 18), 255);
    putPicture(set, 0, large, 255);
    CShadeCanvas small(64, 28);
    small.paint(roundBox(0, 0, 64, 28, 14), 255);
    putPicture(set, 1, small, 255);
    putRange(set, "LabelBG", 0, 0);
    putRange(set, "LabelSmallBG", 1, 1);
    return true;
}

// A scroll button: a box and an arrow pointing down (next) or up (previous), 24 square.
void putScrollButton(CImageSet& set, int index, bool next, bool pushed, bool horizontal)
{
    CShadeCanvas box(24, 24);
    box.paint(roundBox(0, 0, 24, 24, 4), pushed ? 80 : 120);
    CShadeCanvas arrow(24, 24);
    arrow.paint(next ? triangleDown(12, 12, 12, 7) : triangleUp(12, 12, 12, 7), 255);
    if (horizontal)
        putImage(set, index, {shadeLayer(box.transposed(), 0, pushed ? 80 : 120), shadeLayer(arrow.transposed(), 1, 255)});
    else
        putImage(set, index, {shadeLayer(box, 0, pushed ? 80 : 120), shadeLayer(arrow, 1, 255)});
}

bool buildScroller(CImageSet& set, const CFontFiles&, std::string&)
{
    // Vertical pieces 24 pixels wide; the horizontal ones are the same transposed.
    CShadeCanvas base(24, 96);
    base.paint(roundBox(0, 0, 24, 96, 12), 60);
    // The thumb, 16 wide, drawn once and cut: body strip, end cap (bottom), start cap
    // (top); the edge line is the second layer.
    const Shape thumb = roundBox(4, 0, 20, 20, 8);
    CShadeCanvas thumbBody(24, 20);
    thumbBody.paint(thumb, 200);
    CShadeCanvas thumbEdge(24, 20);
    thumbEdge.paint(outline(thumb, 2), 255);
    CShadeCanvas handle(24, 20);
    handle.paint(unite(capsule(8, 6, 16, 6, 1), unite(capsule(8, 10, 16, 10, 1), capsule(8, 14, 16, 14, 1))), 255);

    for (int horizontal = 0; horizontal < 2; ++horizontal) {
        const auto oriented = [&](const CShadeCanvas& canvas) { return horizontal ? canvas.transposed() : canvas; };
        const int first = horizontal ? 10 : 0;
        putPicture(set, first, oriented(base), 60);
        // Frames of the bar: 0 body, 1 end cap, 2 start cap, 3 end handle, 4 start handle.
        const CShadeCanvas body = oriented(thumbBody);
        const CShadeCanvas edge = oriented(thumbEdge);
        struct CCut { int y, length; };
        const CCut cuts[3] = {{9, 2}, {12, 8}, {0, 8}};
        for (int f = 0; f < 3; ++f) {
            const int x = horizontal ? cuts[f].y : 0;
            const int y = horizontal ? 0 : cuts[f].y;
            const int w = horizontal ? cuts[f].length : 24;
            const int h = horizontal ? 24 : cuts[f].length;
            putImage(set, first + 1 + f, {shadeLayer(body, x, y, w, h, 0, 200), shadeLayer(edge, x, y, w, h, 1, 255)});
        }
        putPicture(set, first + 4, oriented(handle), 255);
        putPicture(set, first + 5, oriented(handle), 255);
        putScrollButton(set, first + 6, true, false, horizontal);
        putScrollButton(set, first + 7, false, false, horizontal);
        putScrollButton(set, first + 8, true, true, horizontal);
        putScrollButton(set, first + 9, false, true, horizontal);
    }
    for (int pushed = 0; pushed < 2; ++pushed) {
        CShadeCanvas pan(32, 32);
        pan.paint(disc(16, 16, 15), pushed ? 80 : 120);
        CShadeCanvas arrows(32, 32);
        arrows.paint(unite(unite(triangleUp(16, 6, 8, 5), triangleDown(16, 26, 8, 5)),
                           unite(triangleLeft(6, 16, 5, 8), triangleRight(26, 16, 5, 8))),
                     255);
        putImage(set, 20 + pushed, {shadeLayer(pan, 0, pushed ? 80 : 120), shadeLayer(arrows, 1, 255)});
    }

    putRange(set, "VBase", 0, 0);
    putRange(set, "VBar", 1, 5);
    putRange(set, "VButtonNext", 6, 6);
    putRange(set, "VButtonPrev", 7, 7);
    putRange(set, "VButtonNextPushed", 8, 8);
    putRange(set, "VButtonPrevPushed", 9, 9);
    putRange(set, "HBase", 10, 10);
    putRange(set, "HBar", 11, 15);
    putRange(set, "HButtonNext", 16, 16);
    putRange(set, "HButtonPrev", 17, 17);
    putRange(set, "HButtonNextPushed", 18, 18);
    putRange(set, "HButtonPrevPushed", 19, 19);
    putRange(set, "Pan", 20, 20);
    putRange(set, "PanPushed", 21, 21);
    return true;
}

bool buildShadowKnob(CImageSet& set, const CFontFiles&, std::string&)
{
    // Under the knob's body and teeth, a little below the knob's centre.
    CShadeCanvas canvas(148, 148);
    canvas.paintSoft(disc(74, 71, 44), 0, 0.45, 10);
    putImage(set, 1, {croppedShadeLayer(canvas, 0, 0)});
    putRange(set, "", 1, 1);
    return true;
}

bool buildTexture(CImageSet& set, const CFontFiles&, std::string&)
{
    // A faint grain, 64 pixels square, from a fixed-seed generator: it tiles, since no
    // pixel depends on its neighbours.
    CShadeCanvas canvas(64, 64);
    uint32_t state = 0x2545F491u;
    for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
            state = state * 1664525u + 1013904223u;
            canvas.paintCoverage(x, y, (12 + (state >> 28)) / 255.0, double(state >> 24 & 0xFF));
        }
    }
    putPicture(set, 0, canvas, 128);
    return true;
}

bool buildLogo(CImageSet& set, const CFontFiles& fonts, std::string& error)
{
    // The maker's name in bold beside a disc, in the maker's orange.
    const double r = 232, g = 120, b = 40;
    const int sizes[2] = {40, 24};
    for (int i = 0; i < 2; ++i) {
        CGlyphRenderer renderer;
        if (!renderer.open(fonts.bold, sizes[i] * 64, error))
            return false;
        const double textWidth = renderer.measure("Quenlar", error);
        const double height = sizes[i] * 1.25;
        const double mark = height * 0.35;
        const int width = int(std::ceil(2 * mark + height * 0.3 + textWidth)) + 4;
        CColourCanvas canvas(width, int(std::ceil(height)));
        canvas.paint(disc(2 + mark, height / 2, mark), r, g, b);
        if (!renderer.draw(canvas, 2 + 2 * mark + height * 0.3, height * 0.78, "Quenlar", r, g, b, error))
            return false;
        putImage(set, i, {colourLayer(canvas)});
    }
    putRange(set, "", 0, 0);
    putRange(set, "Small", 1, 1);
    return true;
}

} // namespace

const std::vector<CImageSetAsset>& imageSetAssets()
{
    // Sets that hold one box's frame pieces 1 to 8 under the empty range name.
    struct CFrameSet { const char* name; CFrameStyle style; };
    static const CFrameSet frameSets[] = {
        {"editbox", {.radius = 6, .line = 2, .fill = 30, .lineShade = 110}},
        {"framex1", {.radius = 6, .line = 2, .fill = 215, .lineShade = 150}},
        {"framex2", {.radius = 12, .line = 3, .fill = 200, .lineShade = 120}},
        {"popup", {.radius = 8, .line = 2, .fill = 240, .lineShade = 170}},
        {"popup2", {.radius = 4, .line = 2, .fill = 250, .lineShade = 210}},
        {"shadow", {.radius = 12, .blur = 12, .opacity = 0.35}},
        {"shadowhard", {.radius = 4, .blur = 3, .opacity = 0.6}},
        {"statusbar", {.line = 2, .fill = 180, .lineShade = 120}},
    };
    static const std::vector<CImageSetAsset> assets = [] {
        std::vector<CImageSetAsset> out = {
            {"button", buildButton},
            {"buttonab", buildButtonAB},
            {"checkbox", buildCheckbox},
            {"colorpicker", buildColorPicker},
            {"csurface", buildCSurface},
            {"framedecor", buildFrameDecor},
            {"groupcaption", buildGroupCaption},
            {"knob4", buildKnob},
            {"knoblabels", buildKnobLabels},
            {"scroller", buildScroller},
            {"shadowknob", buildShadowKnob},
            {"texture", buildTexture},
            {"quenlar", buildLogo},
        };
        for (const CFrameSet& frameSet : frameSets) {
            const CFrameStyle style = frameSet.style;
            out.push_back({frameSet.name, [style](CImageSet& set, const CFontFiles&, std::string&) {
                               putFrameRange(set, "", 1, style);
                               return true;
                           }});
        }
        return out;
    }();
    return assets;
}

} // namespace zek::gfxgen
