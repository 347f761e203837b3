#pragma once
// CCaptionText: the single-line text of a caption control. The control fills the record
// from its attributes and its view area, then measures it (compact size), builds the
// glyph list (when it prepares drawing) and draws that list. Captions are not wrapped;
// they know one inline construct, the image tag "[IMG=set#range:colour]" (set an
// image-set object, range a range of it, colour a palette colour; without ":colour" the
// image takes the text colour). A "[" that opens no well-formed image tag prints "Errors
// in caption: <text>" and is skipped up to its "]".
//
// With a shadow colour slot the text gets an outline (four passes one unit left, up,
// right and down) and a drop shadow (one pass per whole scale step, down and right up to
// 0.75 x scale), all in the shadow colour, drawn under the text.
//
// Scale: glyph metrics are a layer's pixels times its inverse scale times the record's
// scale (the window's visual scale). Only the font object's regular font is used.
//
// Threads: the UI thread (measure, buildGlyphs); draw runs on a render thread and only
// reads the glyph list and the prepared layers.

#include "Core/CArray.h"
#include "Core/CString.h"
#include "Other/CLinearBitmap.h"

#include <cstdint>

namespace zek {

class CColor;
class CFont;
class CFontObject;
class CImageLayer;

// What a caption's text needs from the view that draws it.
class CCaptionTextOwner
{
public:
    virtual ~CCaptionTextOwner() = default;
    // The colour of a colour slot in the view's current state, or null.
    virtual const CColor* slotColor(int32_t slot) = 0;
    // The palette colour of that name, or null.
    virtual const CColor* paletteColor(const CString& name) = 0;
    // The prepared (scaled, coloured) copy of the layer in the colour, ready before the
    // paint draws it; owned by the view's window (image-layer preparation).
    virtual const CLinearBitmap::CLayerDraw* prepareImageLayer(const CImageLayer& layer, const CColor* colour) = 0;
};

class CCaptionText
{
public:
    enum EAlignmentH : int32_t
    {
        kAlignLeft = -1,
        kAlignCentreH = 0,
        kAlignRight = 1,
    };
    enum EAlignmentV : int32_t
    {
        kAlignTop = -1,
        kAlignCentreV = 0,
        kAlignBottom = 1,
    };

    // One blit of the glyph list: window pixels, the prepared layer.
    struct GlyphItem
    {
        int32_t x = 0;
        int32_t y = 0;
        const CLinearBitmap::CLayerDraw* layer = nullptr;
    };

    // Filled by the caption control.
    int32_t textColorSlot = 0;
    int32_t shadowColorSlot = -1;         // -1: no outline, no shadow
    const CFontObject* fontObject = nullptr;
    double rightSideGap = 0.0;            // unscaled
    CString text;
    int32_t alignmentH = kAlignCentreH;
    int32_t alignmentV = kAlignCentreV;
    double textWidth = 0.0;               // the last measured size
    double textHeight = 0.0;
    double originX = 0.0;                 // the view area's position and size
    double originY = 0.0;
    double availableWidth = 0.0;
    double availableHeight = 0.0;
    double rightBorder = 0.0;
    double scale = 1.0;
    CArray<GlyphItem> glyphs;
    CCaptionTextOwner* owner = nullptr;

    // The text's size: height (ascent + descent) x scale, or an image's height when
    // taller; width the sum of the advances, each floored except the last character's,
    // which is rounded (to 1/1000 with thousandths, else to a whole unit); images add
    // their rounded width. 0 x 0 without a font object or for an empty text.
    void measure(double& width, double& height, bool thousandths) const;
    // Rebuilds the glyph list: outline and shadow passes when there is a shadow colour
    // slot, then the text. False, with the list untouched, without a font object.
    bool buildGlyphs();
    // Blits the glyph list into the bitmap: rect is the painted rectangle of the window
    // (its x and y are the bitmap's origin in window pixels), clip a rectangle inside
    // the bitmap.
    void draw(CLinearBitmap& bitmap, const CLinearBitmap::CRect& rect, const CLinearBitmap::CRect& clip) const;

    // The item at index: a character's glyph layer (empty colour name), or an image tag's
    // layer and colour name with the index moved to its "]"; a malformed bracket prints
    // the error, moves the index to its "]" and gives no layer.
    void parseGlyph(const CFont& font, int32_t& index, const CImageLayer*& layer, CString& colourName) const;
    // Appends one pass of glyph items moved by (dx, dy): with usePassColour every item
    // in passColour (the shadow colour, null when its slot has none), else each in its
    // own colour (an image's palette colour, or the text colour).
    void addGlyphPass(const CFont& font, bool usePassColour, const CColor* passColour, double dx, double dy);

private:
    const CFont* regularFont() const;
};

} // namespace zek
