// The generated image sets and fonts, as this program embeds them under the names the
// module uses: each set against its row of the asset table (images, bytes per pixel,
// layers per image, ranges, where the images sit), what the frames, the knob and the
// colour picker promise their controls, the fonts' glyphs and metrics, bytes that
// survive a read and a write, and a generator that gives the same bytes every run.

#include "Core/CEmbeddedResources.h"
#include "Core/CObject.h"
#include "Core/CResourceMap.h"
#include "Other/CFont.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "Other/CImageSet.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CGraphicsStaticInit.h"
#include "UI/Resources/CImageSetObject.h"

#include "../../Other/ImageTestSupport.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <numbers>
#include <set>
#include <sstream>

using namespace zek;
using namespace zek::test;

namespace {

// Checks the embedded image sets and fonts by loading them through the process-wide resource map.
// The fixture enters the embedded table before any test body runs; resourceBytes then hands out an
// asset's raw bytes, and loaded parses the same asset into a CImageSet or CFont. Most tests
// compare the parsed images with hand-written tables or formulas, while the last ones write assets
// back, load them through UI objects, or run the generator again and compare bytes. A new asset
// has to be added to these name lists, and an image set needs a row in the table test as well.
const char* const kImageSetNames[] = {
    "button", "buttonab", "checkbox", "colorpicker", "csurface", "editbox", "framedecor", "framex1", "framex2",
    "groupcaption", "knob4", "knoblabels", "popup", "popup2", "scroller", "shadow", "shadowhard", "shadowknob",
    "statusbar", "texture", "quenlar"};
const char* const kFontNames[] = {"base", "base_b", "compact-small", "compact", "micro-sm2", "micro", "small", "title"};

// The result is a key for the resource map and is matched as text, not opened as a path, so the
// leading "../" parts have to stay as they are.
std::string setResource(const std::string& name)
{
    return "../../../Gfx/Imagesets/" + name + ".is";
}

std::string fontResource(const std::string& name)
{
    return "../../../Gfx/Fonts/" + name + ".fnt";
}

void enterResources()
{
    // SetUp calls this before each test, but the map is global to the process, so the flag lets
    // the table in only once.
    static bool entered = false;
    if (!entered) {
        CResourceMap::global().addTable(embeddedResourceTable());
        entered = true;
    }
}

Bytes resourceBytes(const std::string& name)
{
    // An unknown name gives empty bytes instead of a failure, which is what lets the first test
    // treat empty as not embedded.
    const CResource* resource = CResourceMap::global().find(CString(name.c_str()));
    if (!resource)
        return {};
    return Bytes(resource->data, resource->data + resource->size);
}

template <class Set>
std::unique_ptr<Set> loaded(const std::string& name)
{
    auto set = std::make_unique<Set>();
    // An empty message means success. The check is an EXPECT because the function returns a value,
    // so after a failed load the caller still gets a non-null object and carries on with it.
    EXPECT_EQ(takeMessage(set->load(CString(name.c_str()))), "") << name;
    return set;
}

// "a-b c d-e" to the set of indices.
std::set<int> indices(const std::string& text)
{
    std::set<int> out;
    std::istringstream in(text);
    std::string item;
    while (in >> item) {
        // Without a dash, find gives npos and substr(0, npos) is the whole item, so "60" yields
        // first = last = 60. "1-3 7" becomes {1, 2, 3, 7}.
        const size_t dash = item.find('-');
        const int first = std::stoi(item.substr(0, dash));
        const int last = dash == std::string::npos ? first : std::stoi(item.substr(dash + 1));
        for (int i = first; i <= last; ++i)
            out.insert(i);
    }
    return out;
}

// "Name first-last, ..." to ranges by name ("''" is the empty name).
std::map<std::string, std::pair<uint32_t, uint32_t>> ranges(const std::string& text)
{
    std::map<std::string, std::pair<uint32_t, uint32_t>> out;
    std::istringstream in(text);
    std::string name, span;
    // Words are taken in pairs, so a range name may not contain spaces, and the empty name needs
    // its '' spelling because >> cannot read an empty word. "'' 1-8, Color 80" gives "" as {1, 8}
    // and "Color" as {80, 80}; an empty text gives no ranges.
    while (in >> name >> span) {
        if (!span.empty() && span.back() == ',')
            span.pop_back();
        const size_t dash = span.find('-');
        const uint32_t first = uint32_t(std::stoul(span.substr(0, dash)));
        const uint32_t last = dash == std::string::npos ? first : uint32_t(std::stoul(span.substr(dash + 1)));
        out[name == "''" ? "" : name] = {first, last};
    }
    return out;
}

class GfxAssets : public testing::Test
{
protected:
    // Doing this per test rather than in one of the tests keeps each of them runnable alone under
    // a filter.
    void SetUp() override { enterResources(); }
};

// A (shade, alpha) pixel of a raw 2-byte layer.
std::pair<int, int> shadePixel(const CImageLayer& layer, int x, int y)
{
    // Rows follow each other without padding, two bytes per pixel: in a layer 10 wide, pixel (3,
    // 2) starts at byte (2 * 10 + 3) * 2 = 46. The coordinates are not checked, and the layer must
    // not be run-length coded.
    const uint8_t* p = layer.pixelData() + (size_t(y) * layer.width() + x) * 2;
    return {p[0], p[1]};
}

} // namespace

TEST_F(GfxAssets, EveryAssetIsEmbeddedUnderItsName)
{
    for (const char* name : kImageSetNames)
        EXPECT_FALSE(resourceBytes(setResource(name)).empty()) << name;
    for (const char* name : kFontNames)
        EXPECT_FALSE(resourceBytes(fontResource(name)).empty()) << name;
}

TEST_F(GfxAssets, ImageSetsMatchTheirTable)
{
    struct Row { const char* name; int images; int bytesPerPixel; int layers; const char* ranges; const char* at; };
    // The columns "ranges" and "at" are separate because they need not agree. A range can span
    // indices without an image, as in framedecor, where 11-18 is named but only 15-18 exist, and
    // images can lie outside every range, as 0-31 do in csurface. For button the indices add up to
    // the 60 images of its row.
    const Row rows[] = {
        {"button", 60, 2, 1,
         "'' 1-8, Active 21-28, Arrow 32, ArrowLR 39, ArrowLeft 37, ArrowRight 36, ArrowSm 33, ArrowUp 34, "
         "ArrowUpDn 35, Color 80, DblArrowUp 38, DynListArrow 70, DynListCircle 71, GlyphArrowDown 210, "
         "GlyphArrowLeft 208, GlyphArrowRight 209, GlyphBypass 207, GlyphClose 205, GlyphCloseSm 212, "
         "GlyphDblArrowDown 211, GlyphOptions 203, GlyphPolarity 214, GlyphPower 202, GlyphRedo 201, "
         "GlyphSettings 206, GlyphUndo 200, GlyphWindow 204, HR 60, IconCMD 51, IconCTRL 50, IconLMB 40, "
         "IconLMBD 41, IconRMB 42, IconRMBD 43, IconWheel 44, Lamp 30, LampOff 31, ListArrow 100, Pushed 11-18",
         "1-8 11-18 21-28 30-44 50-51 60 70-71 80 100 200-212 214"},
        {"buttonab", 3, 2, 2, "'' 1, Active 3, B 2, Pushed 3", "1-3"},
        {"checkbox", 3, 2, 1, "'' 1, Active 1, Pushed 3, Tick 2", "1-3"},
        {"colorpicker", 5, 4, 1, "GradBlack 2, GradSelector 5, GradWhite 1, Spectrum 3, SpectrumSelector 4", "1-5"},
        {"csurface", 44, 2, 1, "HSlider 200-205, VSlider 100-105", "0-31 100-105 200-205"},
        {"editbox", 8, 2, 1, "'' 1-8", "1-8"},
        {"framedecor", 12, 2, 1, "s0_r14_g0_i255_v0 11-18, s0_r6_g0_i206_v1 1-8", "1-8 15-18"},
        {"framex1", 8, 2, 1, "'' 1-8", "1-8"},
        {"framex2", 8, 2, 1, "'' 1-8", "1-8"},
        {"groupcaption", 3, 2, 2, "'' 1-8, Pushed 1-8", "1-3"},
        {"knob4", 260, 2, 1, "KnobLight 126-251, KnobPointer 0-125, KnobStatic 258, KnobStaticColor 259, KnobTeeth 252-257",
         "0-259"},
        {"knoblabels", 2, 2, 1, "LabelBG 0, LabelSmallBG 1", "0-1"},
        {"popup", 8, 2, 1, "'' 1-8", "1-8"},
        {"popup2", 8, 2, 1, "'' 1-8", "1-8"},
        {"scroller", 22, 2, 2,
         "HBar 11-15, HBase 10, HButtonNext 16, HButtonNextPushed 18, HButtonPrev 17, HButtonPrevPushed 19, Pan 20, "
         "PanPushed 21, VBar 1-5, VBase 0, VButtonNext 6, VButtonNextPushed 8, VButtonPrev 7, VButtonPrevPushed 9",
         "0-21"},
        {"shadow", 8, 2, 1, "'' 1-8", "1-8"},
        {"shadowhard", 8, 2, 1, "'' 1-8", "1-8"},
        {"shadowknob", 1, 2, 1, "'' 1", "1"},
        {"statusbar", 8, 2, 1, "'' 1-8", "1-8"},
        {"texture", 1, 2, 1, "", "0"},
        {"quenlar", 2, 4, 1, "'' 0, Small 1", "0-1"},
    };
    // Stops at once when a name is added without a row. Only the counts are compared, not the
    // names.
    ASSERT_EQ(std::size(rows), std::size(kImageSetNames));
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto set = loaded<CImageSet>(setResource(row.name));

        const auto expected = ranges(row.ranges);
        // With equal counts, finding each expected name below also proves that the set has no
        // further ranges.
        ASSERT_EQ(set->ranges().count(), int(expected.size()));
        for (const auto& [name, span] : expected) {
            const CImageSet::CRange* range = set->range(CString(name.c_str()));
            ASSERT_NE(range, nullptr) << "range '" << name << "'";
            EXPECT_EQ(range->first, span.first) << name;
            EXPECT_EQ(range->last, span.second) << name;
        }

        const std::set<int> at = indices(row.at);
        int images = 0;
        int mostLayers = 0;
        // imageCount counts slots, including the gaps, whose image is null. An index in "at"
        // beyond the last slot is not visited here; it shows up as a wrong total in the image
        // count after the loop.
        for (int i = 0; i < set->imageCount(); ++i) {
            const CImage* image = set->image(i);
            EXPECT_EQ(image != nullptr, at.count(i) == 1) << "image " << i;
            if (!image)
                continue;
            ++images;
            // The layers column is the largest number in the set, since images of one set may have
            // fewer; each must have at least one.
            mostLayers = std::max(mostLayers, image->layerCount());
            ASSERT_GE(image->layerCount(), 1) << "image " << i;
            for (int l = 0; l < image->layerCount(); ++l) {
                const CImageLayer* layer = image->layer(l);
                EXPECT_EQ(layer->bytesPerPixel(), row.bytesPerPixel) << "image " << i;
                EXPECT_EQ(layer->scale(), 2.0);
                // Other tests index pixelData directly, which works only for layers stored raw.
                EXPECT_FALSE(layer->isRunLength());
            }
        }
        EXPECT_EQ(images, row.images);
        EXPECT_EQ(mostLayers, row.layers);
    }
}

TEST_F(GfxAssets, FramePiecesJoinAndGiveTheFill)
{
    // Each piece of a bordered range; the bottom-right corner (frame 5) names the fill:
    // its first layer's slot 0 and sample value, which is the shade inside the box (its
    // top-left pixel lies inside). Edges are as thick as their corners.
    struct Case { const char* set; const char* range; };
    const Case cases[] = {
        {"button", ""}, {"button", "Pushed"}, {"button", "Active"}, {"editbox", ""}, {"framex1", ""},
        {"framex2", ""}, {"popup", ""}, {"popup2", ""}, {"statusbar", ""}, {"framedecor", "s0_r6_g0_i206_v1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.set) + " '" + c.range + "'");
        auto set = loaded<CImageSet>(setResource(c.set));
        // A range holds its eight frames in a fixed order: four edges, then four corners. For
        // "Pushed" of button, first is 11, so the bottom-right corner is image 16.
        const int first = set->findRange(c.range);
        const CImageLayer* corner = set->image(first + 5)->layer(0);
        EXPECT_EQ(corner->colorSlot(), 0);
        EXPECT_EQ(shadePixel(*corner, 0, 0), std::make_pair(corner->sampleValue(), 255));
        const int side = corner->width();
        EXPECT_EQ(corner->height(), side);
        // All four corners share one width, so the pieces on either side of an edge line up.
        for (int k : {4, 6, 7})
            EXPECT_EQ(set->image(first + k)->layer(0)->width(), side) << k;
        EXPECT_EQ(set->image(first + 0)->layer(0)->height(), side);  // bottom edge
        EXPECT_EQ(set->image(first + 1)->layer(0)->width(), side);   // left edge
        EXPECT_EQ(set->image(first + 2)->layer(0)->width(), side);   // right edge
        EXPECT_EQ(set->image(first + 3)->layer(0)->height(), side);  // top edge
        // The outermost corner pixel of a rounded box is outside it.
        EXPECT_EQ(shadePixel(*set->image(first + 6)->layer(0), 0, 0).second < 255, std::string(c.set) != "statusbar");
    }
    // The decorative corners of 11-18 are frames 4 to 7 only.
    auto decor = loaded<CImageSet>(setResource("framedecor"));
    // The range starts at 11, but its four edges have no images. 15 is its first corner, so 15 + 1
    // is the same frame 5 as above, here opaque white.
    const CImageLayer* round = decor->image(15 + 1)->layer(0);
    EXPECT_EQ(shadePixel(*round, 0, 0), std::make_pair(255, 255));
}

TEST_F(GfxAssets, KnobPointerTurnsThrough270Degrees)
{
    // The pointer of step k points at 225 - 270 k / 125 degrees (counter-clockwise from
    // three o'clock) from the knob's centre, 0.5 and 0.4527 of its 148-pixel frame; the
    // light arc grows with k; the six teeth phases differ.
    auto knob = loaded<CImageSet>(setResource("knob4"));
    // The factor puts the centre at 67 pixels from the top of the frame, 7 above the middle.
    const double cx = 74.0, cy = 148.0 * 0.4527027027027027;
    double lastLight = -1.0;
    for (int k = 0; k < 126; ++k) {
        SCOPED_TRACE(k);
        const CImageLayer* pointer = knob->image(k)->layer(0);
        EXPECT_EQ(pointer->frameWidth(), 148);
        EXPECT_EQ(pointer->frameHeight(), 148);
        EXPECT_EQ(pointer->colorSlot(), 1);
        // Takes the centroid of the pointer weighted by alpha. A layer may be cropped to part of
        // the frame, so its offset is added to get frame coordinates, and 0.5 moves from a pixel's
        // corner to its centre. A fully transparent layer would leave weight at 0 and the angle
        // NaN, which fails the comparison.
        double sx = 0, sy = 0, weight = 0;
        for (int y = 0; y < pointer->height(); ++y) {
            for (int x = 0; x < pointer->width(); ++x) {
                const double a = shadePixel(*pointer, x, y).second;
                sx += a * (pointer->offsetX() + x + 0.5);
                sy += a * (pointer->offsetY() + y + 0.5);
                weight += a;
            }
        }
        // The vertical difference is negated because rows count downwards while the angle is
        // counter-clockwise.
        const double angle = std::atan2(-(sy / weight - cy), sx / weight - cx) * 180.0 / std::numbers::pi;
        double expected = 225.0 - 270.0 * k / 125.0;
        // atan2 answers between -180 and 180, so the expected angle is brought into that span:
        // step 0 turns from 225 into -135 and step 20 from 181.8 into -178.2, while step 21 stays
        // at 179.64.
        if (expected > 180.0)
            expected -= 360.0;
        EXPECT_NEAR(angle, expected, 1.5);

        // The 126 light images follow the 126 pointers, so step k pairs image k with 126 + k, up
        // to 125 with 251. The alpha sum must rise at every step; starting from -1 lets step 0 be
        // completely dark.
        const CImageLayer* light = knob->image(126 + k)->layer(0);
        double lit = 0;
        for (int y = 0; y < light->height(); ++y)
            for (int x = 0; x < light->width(); ++x)
                lit += shadePixel(*light, x, y).second;
        EXPECT_GT(lit, lastLight);
        lastLight = lit;
    }
    // Each later phase is compared with phase 0 only, not with the others.
    for (int phase = 1; phase < 6; ++phase)
        EXPECT_NE(layerData(*knob->image(252 + phase)->layer(0)), layerData(*knob->image(252)->layer(0))) << phase;
}

TEST_F(GfxAssets, ColourPickerGradientsGiveThePickerColour)
{
    // Over a fill of the pure hue colour c, GradWhite at column x and then GradBlack at
    // row y must show round(clamp((1 - c)(1 - s) + c) * v * 255) with s = x / 511 and
    // v = 1 - y / 511, white along the left edge and black along the bottom.
    auto picker = loaded<CImageSet>(setResource("colorpicker"));
    const CImageLayer* white = picker->image(picker->findRange("GradWhite"))->layer(0);
    const CImageLayer* black = picker->image(picker->findRange("GradBlack"))->layer(0);
    // Columns and rows up to 511 are read below without further checks, so a smaller layer has to
    // stop the test here.
    ASSERT_EQ(white->width(), 512);
    ASSERT_EQ(black->height(), 512);
    const double hues[][3] = {{1, 0, 0}, {1, 1, 0}, {0, 0.5, 1}};
    for (const auto& c : hues) {
        for (int x : {0, 100, 255, 511}) {
            for (int y : {0, 200, 511}) {
                const uint8_t* w = white->pixelData() + size_t(x) * 4;
                // Each row is taken as two pixels of four bytes, so row 200 starts at byte 1600. A
                // generator that changes the width of this gradient needs the 2 changed with it.
                const uint8_t* b = black->pixelData() + size_t(y) * 2 * 4;
                const double s = x / 511.0, v = 1.0 - y / 511.0;
                for (int ch = 0; ch < 3; ++ch) {
                    const double fill = 255.0 * c[ch];
                    // Ordinary blending over an opaque fill: the layer's colour times its alpha
                    // plus what lies below times the rest, white first and black over it. Pixels
                    // are stored blue, green, red, alpha, so channel ch of the red-first hue is
                    // byte 2 - ch.
                    const double afterWhite = w[2 - ch] * (w[3] / 255.0) + fill * (1 - w[3] / 255.0);
                    const double shown = b[2 - ch] * (b[3] / 255.0) + afterWhite * (1 - b[3] / 255.0);
                    // For the red hue at x = 255, y = 0, green has c = 0 and s = 255 / 511, so m
                    // is about 0.501 and the expected value floor(127.75 + 0.5) = 128.
                    const double m = std::clamp((1 - c[ch]) * (1 - s) + c[ch], 0.0, 1.0);
                    // Both blends go through 8-bit alphas and the expected value is itself
                    // rounded, so an exact match cannot be asked for.
                    EXPECT_NEAR(shown, std::floor(m * v * 255 + 0.5), 1.5) << "x " << x << " y " << y << " channel " << ch;
                }
            }
        }
    }
}

// The hue strip, 256 layout units (512 pixels): the picker reads a point y pixels from
// its top as hue 1 - y / 511, so the strip must show that hue there (sextants by hand).
TEST_F(GfxAssets, ColourPickerSpectrumRunsFromHueOneAtTheTop)
{
    auto picker = loaded<CImageSet>(setResource("colorpicker"));
    const CImageLayer* strip = picker->image(picker->findRange("Spectrum"))->layer(0);
    ASSERT_EQ(strip->height(), 512);
    struct Case { const char* name; int y; int rgb[3]; };
    // The rows are (1 - hue) * 511 in whole pixels: hue 5/6 gives 85.2 and so 85, hue 1/6 gives
    // 425.8 and so 426. Hue 1/2 falls between two rows at 255.5.
    const Case cases[] = {
        {"red, hue 1",        0,   {255, 0, 0}},
        {"magenta, hue 5/6",  85,  {255, 0, 255}},
        {"cyan, hue 1/2",     255, {0, 255, 255}},
        {"yellow, hue 1/6",   426, {255, 255, 0}},
        {"red, hue 0",        511, {255, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the first pixel of the row is read, again in blue, green, red, alpha order. Half a
        // row of error, as at row 255, moves a channel by 0.5 / 511 * 6 * 255, about 1.5, which
        // the tolerance of 2 has to admit.
        const uint8_t* px = strip->pixelData() + size_t(c.y) * size_t(strip->width()) * 4;
        for (int ch = 0; ch < 3; ++ch)
            EXPECT_NEAR(px[2 - ch], c.rgb[ch], 2.0) << "channel " << ch;
    }
}

TEST_F(GfxAssets, FontsHoldTheirGlyphsAndMetrics)
{
    for (const char* name : kFontNames) {
        SCOPED_TRACE(name);
        auto font = loaded<CFont>(fontResource(name));
        int glyphs = 0;
        int highest = 0;
        // Glyphs are indexed by character code, so most of the slots may be empty and imageCount
        // says nothing about how many glyphs there are.
        for (int code = 0; code < font->imageCount(); ++code) {
            const CImage* image = font->image(code);
            if (!image)
                continue;
            ++glyphs;
            highest = code;
            ASSERT_EQ(image->layerCount(), 1) << code;
            const CImageLayer* glyph = image->layer(0);
            EXPECT_EQ(glyph->bytesPerPixel(), 1) << code;
            EXPECT_EQ(glyph->colorSlot(), 0) << code;
            EXPECT_EQ(glyph->scale(), 2.0) << code;
            EXPECT_GT(glyph->advance(), 0.0) << code;
            // Advances are whole multiples of 1/64: 8.25 * 64 is 528. Multiplying by a power of
            // two does not round, so the exact comparison holds.
            EXPECT_EQ(glyph->advance() * 64, std::floor(glyph->advance() * 64)) << code;
        }
        EXPECT_EQ(glyphs, 190);
        EXPECT_LE(highest, 8710);
        // The printable ASCII codes, 95 of them, must be there in each font.
        for (int code = 32; code <= 126; ++code)
            EXPECT_NE(font->image(code), nullptr) << code;
        EXPECT_NE(font->image(CFont::kReplacementGlyph), nullptr);
        // The space: a 3 x 3 layer of zero coverage that moves the pen.
        const CImageLayer* space = font->image(32)->layer(0);
        EXPECT_EQ(space->width(), 3);
        EXPECT_EQ(space->height(), 3);
        EXPECT_EQ(layerData(*space), Bytes(9, 0));
        // Glyphs hang from the baseline: the top of 'H' is above it, its foot on it.
        const CImageLayer* h = font->image('H')->layer(0);
        EXPECT_LT(h->offsetY(), 0);
        // offsetY is measured from the baseline with negative values above it, so offset plus
        // height is where the foot ends. One pixel is allowed for a softened edge.
        EXPECT_NEAR(h->offsetY() + h->height(), 0, 1);
        EXPECT_GT(font->ascent(), 0.0);
        EXPECT_GT(font->descent(), 0.0);
    }
    auto base = loaded<CFont>(fontResource("base"));
    // The metrics are quarters, which a double holds exactly, so they can be compared with ==.
    EXPECT_EQ(base->ascent(), 14.5);
    EXPECT_EQ(base->descent(), 3.25);
    EXPECT_EQ(base->extraMetric(), 3.0);
    EXPECT_EQ(base->fontHeight(), 10.5);
    EXPECT_EQ(base->image(32)->layer(0)->advance(), 8.25);
    // The bold base has the base's metrics and wider letters.
    auto bold = loaded<CFont>(fontResource("base_b"));
    EXPECT_EQ(bold->ascent(), 14.5);
    EXPECT_GT(bold->image('m')->layer(0)->advance(), base->image('m')->layer(0)->advance());
}

TEST_F(GfxAssets, ReadAndWrittenAgainGivesTheSameBytes)
{
    for (const char* name : kImageSetNames) {
        SCOPED_TRACE(name);
        auto set = loaded<CImageSet>(setResource(name));
        // Equal bytes show that reading loses nothing and that the writer makes the same choices
        // of layout as the generator's output.
        EXPECT_EQ(writtenBytes(*set), resourceBytes(setResource(name)));
    }
    for (const char* name : kFontNames) {
        SCOPED_TRACE(name);
        auto font = loaded<CFont>(fontResource(name));
        EXPECT_EQ(writtenBytes(*font), resourceBytes(fontResource(name)));
    }
}

TEST_F(GfxAssets, ResourceObjectsLoadTheEmbeddedAssets)
{
    // Class registration is global to the process, so the static initialiser does it once even
    // when the test is repeated. The lambda returns a value and therefore uses EXPECT, as ASSERT
    // works only in functions returning void. The table inside is static too and keeps its address
    // after the lambda ends; its null row marks the end.
    static const bool registered = [] {
        static const CClassTableEntry plain[] = {
            {"test:plain", CObject::create, CObject::registerClass},
            {nullptr, nullptr, nullptr},
        };
        EXPECT_EQ(takeMessage(CClassRegistry::registerClassTable(CGraphicsStaticInit::classTable())), "");
        EXPECT_EQ(takeMessage(CClassRegistry::registerClassTable(plain)), "");
        return true;
    }();
    ASSERT_TRUE(registered);
    CObject* shared = CObject::create();
    shared->initAsRoot(nullptr);
    // findImage below is given names and no object; the set "is" it finds is a child of this
    // shared root, so the root has to be in place first.
    CObject::setSharedObject(shared);

    CObject* buttons = nullptr;
    ASSERT_EQ(takeMessage(shared->createChild(buttons, "imageset", "is", false)), "");
    ASSERT_EQ(takeMessage(buttons->setAttribute("file", CString("../../../Gfx/Imagesets/button.is"), true)), "");
    const CImage* arrow = CImageSetObject::findImage("is", "Arrow", false);
    auto set = loaded<CImageSet>(setResource("button"));
    ASSERT_NE(arrow, nullptr);
    // The pixels are compared with a second, separately loaded copy of the set, where "Arrow" is
    // image 32.
    EXPECT_EQ(layerData(*arrow->layer(0)), layerData(*set->image(32)->layer(0)));

    CObject* fonts = nullptr;
    ASSERT_EQ(takeMessage(shared->createChild(fonts, "font", "font", false)), "");
    // The styles are plain child objects, named after the style and marked by an attribute, so no
    // special class is needed for them.
    for (const char* style : {"regular", "bold"}) {
        CObject* child = nullptr;
        ASSERT_EQ(takeMessage(fonts->createChild(child, "test:plain", style, false)), "");
        EXPECT_EQ(takeMessage(child->setAttribute("is-font-style", CString("true"), true)), "");
        const std::string file = fontResource(std::string(style) == "bold" ? "base_b" : "base");
        EXPECT_EQ(takeMessage(child->setAttribute("file", CString(file.c_str()), true)), "");
    }
    // Runs after both children have their file attribute, and before the fonts are asked for.
    ASSERT_EQ(takeMessage(fonts->initChilds()), "");
    const CFontObject* fontObject = dynamic_cast<CFontObject*>(fonts);
    ASSERT_NE(fontObject, nullptr);
    ASSERT_NE(fontObject->font(CFontObject::kStyleRegular), nullptr);
    ASSERT_NE(fontObject->font(CFontObject::kStyleBold), nullptr);
    EXPECT_EQ(fontObject->font(CFontObject::kStyleRegular)->ascent(), 14.5);

    // The global pointer is cleared before the object goes, so that it never points at a destroyed
    // root.
    CObject::setSharedObject(nullptr);
    CObject::destroy(shared);
}

TEST_F(GfxAssets, GeneratorGivesTheSameBytesEveryRun)
{
    // Two more runs into fresh folders: both give the embedded bytes, file for file.
    CTempFolder temp;
    for (const char* run : {"one", "two"}) {
        SCOPED_TRACE(run);
        const std::string folder = temp.file(run);
        // std::system hands the line to a shell, so both paths are quoted in case they contain
        // spaces.
        const std::string command = std::string("\"") + ZEK_GFXGEN_PATH + "\" \"" + folder + "\"";
        ASSERT_EQ(std::system(command.c_str()), 0);
        // A file that was not written reads as empty bytes and fails against the embedded asset,
        // so no separate check for its existence is needed.
        const auto fileBytes = [](const std::string& path) {
            std::ifstream in(path, std::ios::binary);
            return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        };
        // Each run is held against the embedded bytes rather than against the other run, so the
        // output of the build is covered by the comparison too.
        for (const char* name : kImageSetNames)
            EXPECT_EQ(fileBytes(folder + "/Imagesets/" + name + ".is"), resourceBytes(setResource(name))) << name;
        for (const char* name : kFontNames)
            EXPECT_EQ(fileBytes(folder + "/Fonts/" + name + ".fnt"), resourceBytes(fontResource(name))) << name;
    }
}
