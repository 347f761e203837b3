#pragma once
// Glyphs of the asset generator: FreeType renders characters of a font file, unhinted,
// as 8-bit coverage, for the bitmap fonts and for the text inside pictures (button
// letters, key caps, the maker's logo).

#include "tools/gfxgen/Raster.h"

#include <cstdint>
#include <string>

namespace zek::gfxgen {

class CGlyphRenderer
{
public:
    struct CGlyph
    {
        int width = 0;
        int height = 0;
        int left = 0;     // bearing from the pen to the first column
        int top = 0;      // rows from the top row down to the baseline
        double advance = 0.0;  // unhinted, in 1/64 pixel steps
        Bytes coverage;   // width * height bytes, rows top to bottom
    };

    CGlyphRenderer();
    ~CGlyphRenderer();
    CGlyphRenderer(const CGlyphRenderer&) = delete;
    CGlyphRenderer& operator=(const CGlyphRenderer&) = delete;

    // Opens a font file at a size of size64 / 64 pixels per em. False with error set
    // when FreeType or the file fails.
    bool open(const std::string& path, int size64, std::string& error);
    // Renders one character; false with error set when the font has no glyph for it or
    // FreeType fails.
    bool render(uint32_t code, CGlyph& glyph, std::string& error);

    // The width of a text in pixels (the sum of the advances).
    double measure(const char* text, std::string& error);
    // Paints a text with its baseline at y and its pen starting at x, each glyph placed
    // at its pen position rounded to whole pixels.
    bool draw(CShadeCanvas& canvas, double x, double y, const char* text, double shade, std::string& error);
    bool draw(CColourCanvas& canvas, double x, double y, const char* text, double r, double g, double b,
              std::string& error);

private:
    struct CState;
    CState* mState;
};

} // namespace zek::gfxgen
