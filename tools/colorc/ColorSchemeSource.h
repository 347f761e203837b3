#pragma once
// The colour schemes' sources that zek_colorc compiles into the editor's app-data
// defaults (tools/colorc/main.cpp).
//
// The palette: the editable colours of the editor's markup (markup/UserInterface.xml),
// every "ui:dynamic-color" whose "editable-features" holds b, c, o or t. Their settings
// must be literal values there ("brightness", "contrast", "opacity", "tone", "tone2",
// "tone3"; an absent number reads 0 and an absent tone none, as the colour reads them):
// they are the default scheme. An attribute expression ("{...}") there is refused.
//
// The built-in schemes: a text file, one statement a line; "#" starts a comment, blank
// lines are skipped, blanks around words and "=" are trimmed:
//
//   scheme <name>                     starts a scheme (the first one is the default
//                                     scheme's name and holds no colours)
//   <colour> = <setting> <value> ...  changes the default scheme's settings of one
//                                     editable colour in the current scheme; settings
//                                     "tone" (six hex digits), "brightness", "contrast",
//                                     "opacity" (numbers)
//
// Parsing checks the shape and that every colour and setting is one the palette has.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zek::colorc {

// One colour's settings in the stored scheme.
struct CColorSettings
{
    double brightness = 0.0;
    double contrast = 0.0;
    double opacity = 0.0;
    uint32_t tone = 0xFFFFFFFFu;
    uint32_t tone2 = 0xFFFFFFFFu;
    uint32_t tone3 = 0xFFFFFFFFu;
};

// Editable colours by name (name order, as the palette stores them).
using CColorTable = std::map<std::string, CColorSettings>;

struct CScheme
{
    std::string name;
    int line = 0;
    CColorTable colors;  // the whole scheme: the default's colours with this scheme's changes
};

// Reads the palette's editable colours from the markup source. On failure false with
// error "<path>:<line>: <what>".
bool readPalette(const std::string& path, CColorTable& out, std::string& error);
bool readPaletteText(const std::string& path, const std::string& text, CColorTable& out, std::string& error);

// Parses the schemes over the palette; the first scheme is the palette itself.
bool readSchemes(const std::string& path, const CColorTable& palette, std::vector<CScheme>& out, std::string& error);
bool readSchemesText(const std::string& path, const std::string& text, const CColorTable& palette,
                     std::vector<CScheme>& out, std::string& error);

// The stored form of a scheme (the palette's UI parameter's raw data): u32 1, then per
// colour in name order its name (u32 length, UTF-8), brightness, contrast, opacity
// (f64), tone, tone2, tone3 (u32), then the empty name. Little-endian.
std::string storedScheme(const CColorTable& colors);

} // namespace zek::colorc
