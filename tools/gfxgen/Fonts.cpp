// The bitmap fonts: 190 characters of DejaVuSans or DejaVuSans-Bold, rasterised without
// hinting at twice the layout resolution.
//
// The base font is sized so that the space advances 8.25 layer pixels (651/2048 em at
// 1661/64 pixels per em, to the nearest 1/64 pixel); its metrics are 14.5, 3.25, 3.0
// and 10.5 layout units. Every other font is the base scaled by its factor, size and
// metrics alike.

#include "tools/gfxgen/GfxAssets.h"

#include "Other/CFont.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "tools/gfxgen/Glyphs.h"

#include <cmath>

namespace zek::gfxgen {

namespace {

constexpr int kBaseSize64 = 1661;
constexpr double kBaseAscent = 14.5;
constexpr double kBaseDescent = 3.25;
constexpr double kBaseExtraMetric = 3.0;
constexpr double kBaseFontHeight = 10.5;
constexpr double kScale = 2.0;
// A character without pixels (the spaces) still gets a layer: this many pixels square,
// all zero, sitting on the baseline.
constexpr int kBlankSide = 3;

} // namespace

const std::vector<CFontAsset>& fontAssets()
{
    static const std::vector<CFontAsset> assets = {
        {"base", false, 1.0},
        {"base_b", true, 1.0},
        {"compact-small", false, 0.8125},
        {"compact", false, 0.875},
        {"micro-sm2", false, 0.625},
        {"micro", false, 0.6875},
        {"small", false, 0.75},
        {"title", true, 1.25},
    };
    return assets;
}

const std::vector<uint32_t>& fontCharacters()
{
    static const std::vector<uint32_t> codes = [] {
        std::vector<uint32_t> out;
        for (uint32_t c = 32; c <= 126; ++c)
            out.push_back(c);
        // Latin-1 without the broken bar, diaeresis, ordinals, not sign, soft hyphen,
        // macron, acute, cedilla, superscript one, a quarter and three quarters.
        const uint32_t leftOut[] = {166, 168, 170, 172, 173, 175, 180, 184, 185, 186, 188, 190};
        for (uint32_t c = 160; c <= 255; ++c) {
            bool skipped = false;
            for (uint32_t l : leftOut)
                skipped = skipped || c == l;
            if (!skipped)
                out.push_back(c);
        }
        // Dashes, quotes, bullet, ellipsis, euro, trade mark, increment.
        for (uint32_t c : {8211u, 8212u, 8216u, 8217u, 8220u, 8221u, 8226u, 8230u, 8364u, 8482u, 8710u})
            out.push_back(c);
        return out;
    }();
    return codes;
}

bool buildFont(CFont& font, const CFontAsset& asset, const CFontFiles& files, std::string& error)
{
    CGlyphRenderer renderer;
    const int size64 = int(std::lround(kBaseSize64 * asset.factor));
    if (!renderer.open(asset.bold ? files.bold : files.regular, size64, error))
        return false;
    for (uint32_t code : fontCharacters()) {
        CGlyphRenderer::CGlyph glyph;
        if (!renderer.render(code, glyph, error))
            return false;
        CImageLayer* layer = new CImageLayer();
        if (glyph.width == 0 || glyph.height == 0) {
            layer->setup(0, kBlankSide, kBlankSide, 0, -kBlankSide, 0, 0, 0, 1, -1, nullptr, 8, kScale, glyph.advance);
        } else {
            layer->setup(0, glyph.width, glyph.height, glyph.left, -glyph.top, 0, 0, 0, 1, -1, glyph.coverage.data(), 8,
                         kScale, glyph.advance);
        }
        CImage* image = new CImage();
        image->addLayer(layer);
        font.setImage(int32_t(code), image);
    }
    font.setMetrics(kBaseAscent * asset.factor, kBaseDescent * asset.factor, kBaseExtraMetric * asset.factor,
                    kBaseFontHeight * asset.factor);
    return true;
}

} // namespace zek::gfxgen
