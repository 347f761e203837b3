#pragma once
// The assets the generator makes: the editor's image sets, drawn procedurally, and its
// bitmap fonts, rasterised from the DejaVu fonts. Each builder fills an empty set or
// font; the generator writes it with the framework's own writer.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zek {
class CFont;
class CImageSet;
} // namespace zek

namespace zek::gfxgen {

// The font files the assets are drawn from.
struct CFontFiles
{
    std::string regular;  // DejaVuSans.ttf
    std::string bold;     // DejaVuSans-Bold.ttf
};

struct CImageSetAsset
{
    const char* name;  // the file is Imagesets/<name>.is
    // Fills the empty set; false with error set when a font fails.
    std::function<bool(CImageSet& set, const CFontFiles& fonts, std::string& error)> build;
};

struct CFontAsset
{
    const char* name;  // the file is Fonts/<name>.fnt
    bool bold;
    // Size and metrics relative to the base font.
    double factor;
};

// The 21 image sets and the 8 fonts.
const std::vector<CImageSetAsset>& imageSetAssets();
const std::vector<CFontAsset>& fontAssets();

// The character codes every font holds, ascending.
const std::vector<uint32_t>& fontCharacters();
// Fills the empty font; false with error set when FreeType fails or a character is
// missing from the font file.
bool buildFont(CFont& font, const CFontAsset& asset, const CFontFiles& files, std::string& error);

} // namespace zek::gfxgen
