/*
 * FreeType turns single characters of one open font into coverage bitmaps with metrics, and texts
 * are measured or painted from these. open() must succeed before anything can be rendered, and a
 * later open() replaces the font. Measuring and both ways of drawing go through render() for each
 * character, so they agree on advances and fail on the same missing glyphs.
 */
#include "tools/gfxgen/Glyphs.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>

namespace zek::gfxgen {

struct CGlyphRenderer::CState
{
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

CGlyphRenderer::CGlyphRenderer() : mState(new CState())
{
}

CGlyphRenderer::~CGlyphRenderer()
{
    // The face belongs to the library, so it goes first: FT_Done_FreeType also destroys the faces
    // still open, and releasing one afterwards would touch freed memory.
    if (mState->face)
        FT_Done_Face(mState->face);
    if (mState->library)
        FT_Done_FreeType(mState->library);
    delete mState;
}

bool CGlyphRenderer::open(const std::string& path, int size64, std::string& error)
{
    // The library starts once and serves later calls; only the face is replaced.
    if (!mState->library && FT_Init_FreeType(&mState->library) != 0) {
        error = "FreeType cannot start";
        return false;
    }
    if (mState->face) {
        FT_Done_Face(mState->face);
        mState->face = nullptr;
    }
    if (FT_New_Face(mState->library, path.c_str(), 0, &mState->face) != 0) {
        error = path + ": cannot open the font";
        return false;
    }
    // A character size in 1/64 points at 72 dots per inch is a size in 1/64 pixels.
    if (FT_Set_Char_Size(mState->face, 0, size64, 72, 72) != 0) {
        error = path + ": cannot set the size";
        return false;
    }
    return true;
}

bool CGlyphRenderer::render(uint32_t code, CGlyph& glyph, std::string& error)
{
    FT_Face face = mState->face;
    // Index 0 is the font's missing-glyph entry; a renderer without a face takes the same error
    // path.
    const FT_UInt index = face ? FT_Get_Char_Index(face, code) : 0;
    if (index == 0) {
        error = "no glyph for character " + std::to_string(code);
        return false;
    }
    if (FT_Load_Glyph(face, index, FT_LOAD_NO_HINTING | FT_LOAD_RENDER) != 0) {
        error = "cannot render character " + std::to_string(code);
        return false;
    }
    const FT_GlyphSlot slot = face->glyph;
    const FT_Bitmap& bitmap = slot->bitmap;
    // A character without pixels, such as the space, passes whatever its pixel mode, since no rows
    // are read.
    if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.rows > 0) {
        error = "unexpected bitmap of character " + std::to_string(code);
        return false;
    }
    glyph.width = int(bitmap.width);
    glyph.height = int(bitmap.rows);
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    // The unhinted advance (16.16 pixels) to the nearest 1/64 pixel.
    glyph.advance = double((slot->linearHoriAdvance + 512) >> 10) / 64.0;
    // The slot's bitmap is overwritten by the next load, hence the copy. Source rows lie pitch
    // bytes apart, which may exceed the width; the copy is packed.
    glyph.coverage.assign(size_t(glyph.width) * size_t(glyph.height), 0);
    for (int row = 0; row < glyph.height; ++row)
        for (int column = 0; column < glyph.width; ++column)
            glyph.coverage[size_t(row) * glyph.width + column] = bitmap.buffer[row * bitmap.pitch + column];
    return true;
}

// Each byte counts as one character code, so a multi-byte UTF-8 character would be measured as
// several. A failure returns 0, as an empty text does; only the failure sets error.
double CGlyphRenderer::measure(const char* text, std::string& error)
{
    double width = 0.0;
    for (const char* c = text; *c; ++c) {
        CGlyph glyph;
        if (!render(uint8_t(*c), glyph, error))
            return 0.0;
        width += glyph.advance;
    }
    return width;
}

namespace {

// Stops at the first character that fails, leaving the earlier ones painted.
template <class Paint>
bool drawGlyphs(CGlyphRenderer& renderer, double x, double y, const char* text, std::string& error, Paint paint)
{
    double pen = x;
    for (const char* c = text; *c; ++c) {
        CGlyphRenderer::CGlyph glyph;
        if (!renderer.render(uint8_t(*c), glyph, error))
            return false;
        // Only the position is rounded, while the pen keeps its fraction, so errors don't add up:
        // advances of 8.25 from 0 put the pen at 0, 8, 17 and 25.
        const int originX = int(std::floor(pen + 0.5)) + glyph.left;
        // Rows grow downwards: a baseline at 19 and a top of 11 start the glyph at row 8.
        const int originY = int(std::floor(y + 0.5)) - glyph.top;
        for (int row = 0; row < glyph.height; ++row)
            for (int column = 0; column < glyph.width; ++column)
                paint(originX + column, originY + row, glyph.coverage[size_t(row) * glyph.width + column] / 255.0);
        pen += glyph.advance;
    }
    return true;
}

} // namespace

bool CGlyphRenderer::draw(CShadeCanvas& canvas, double x, double y, const char* text, double shade, std::string& error)
{
    return drawGlyphs(*this, x, y, text, error,
                      [&](int px, int py, double value) { canvas.paintCoverage(px, py, value, shade); });
}

bool CGlyphRenderer::draw(CColourCanvas& canvas, double x, double y, const char* text, double r, double g, double b,
                          std::string& error)
{
    return drawGlyphs(*this, x, y, text, error,
                      [&](int px, int py, double value) { canvas.paintCoverage(px, py, value, r, g, b); });
}

} // namespace zek::gfxgen
