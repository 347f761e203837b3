// Fonts: the stored form (font version, the image set, four metrics) laid out around a
// set the tests write, read back, the version word and damaged metrics.

#include "Other/CFont.h"

#include "Core/CDataBuffer.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"

#include "ImageTestSupport.h"

#include <gtest/gtest.h>

#include <limits>

using namespace zek;
using namespace zek::test;

namespace {

// Joins the values as 8-byte doubles, so the four metrics of a font take 32 bytes.
Bytes f64Bytes(std::initializer_list<double> values)
{
    Bytes out;
    for (double v : values)
        putF64(out, v);
    return out;
}

std::string load(CFont& font, const Bytes& file)
{
    CDataBuffer data;
    // The size must be set first, as std::copy writes through data() and cannot make the buffer
    // grow.
    data.setSize(uint32_t(file.size()));
    std::copy(file.begin(), file.end(), data.data());
    return takeMessage(font.loadFromData(data));
}

// A glyph: one 1-byte coverage layer with an advance.
CImage* glyph(int width, int height, double advance)
{
    CImageLayer* layer = new CImageLayer();
    // StoredFormWrapsTheImageSet builds each glyph twice and compares the bytes, so equal
    // arguments must give equal pixels.
    const Bytes coverage = patternPixels(width, height, 1, uint32_t(width));
    // The glyph starts 1 to the right and its full height above the origin; the sample value -1
    // asks setup to work one out.
    layer->setup(0, width, height, 1, -height, 0, 0, 0, 1, -1, coverage.data(), 8, 2.0, advance);
    CImage* image = new CImage();
    image->addLayer(layer);
    return image;
}

void fillFont(CFont& font)
{
    font.setImage(32, glyph(3, 3, 8.25));
    font.setImage(65, glyph(12, 15, 14.5));
    font.setImage(164, glyph(10, 10, 12.0));
    // The codes are sparse on purpose: the image count is the highest code plus one, here 8711.
    font.setImage(8710, glyph(13, 14, 16.75));
    font.setMetrics(14.5, 3.25, 3.0, 10.5);
}

} // namespace

TEST(Font, NewFontHasZeroMetrics)
{
    CFont font;
    EXPECT_EQ(font.ascent(), 0.0);
    EXPECT_EQ(font.descent(), 0.0);
    EXPECT_EQ(font.extraMetric(), 0.0);
    EXPECT_EQ(font.fontHeight(), 0.0);
    // The letters sit with the f in the lowest byte, which makes the number 0x746E6F66.
    EXPECT_EQ(font.getTypeId(), uint32_t('f' | 'o' << 8 | 'n' << 16 | 't' << 24));
}

TEST(Font, StoredFormWrapsTheImageSet)
{
    CFont font;
    fillFont(font);
    const Bytes file = writtenBytes(font);
    // Font version 1, the set exactly as the set itself writes it, then the metrics.
    CImageSet set;
    // These calls must repeat fillFont exactly; a glyph changed there has to be changed here too.
    set.setImage(32, glyph(3, 3, 8.25));
    set.setImage(65, glyph(12, 15, 14.5));
    set.setImage(164, glyph(10, 10, 12.0));
    set.setImage(8710, glyph(13, 14, 16.75));
    const Bytes expected = concat(concat(Bytes{1, 0, 0, 0}, writtenBytes(set)), f64Bytes({14.5, 3.25, 3.0, 10.5}));
    EXPECT_EQ(file, expected);

    CFont back;
    ASSERT_EQ(load(back, file), "");
    EXPECT_EQ(back.ascent(), 14.5);
    EXPECT_EQ(back.descent(), 3.25);
    EXPECT_EQ(back.extraMetric(), 3.0);
    EXPECT_EQ(back.fontHeight(), 10.5);
    EXPECT_EQ(back.imageCount(), 8711);
    for (int code : {32, 65, 164, 8710}) {
        SCOPED_TRACE(code);
        ASSERT_NE(back.image(code), nullptr);
        expectSameLayer(*back.image(code)->layer(0), *font.image(code)->layer(0));
    }
    EXPECT_EQ(writtenBytes(back), file);
}

TEST(Font, OtherVersionsKeepTheContent)
{
    CFont font;
    fillFont(font);
    // Another version is no error: the message is empty and the font keeps its metrics and images,
    // so a caller cannot tell from the result that nothing was loaded.
    EXPECT_EQ(load(font, {2, 0, 0, 0, 1, 0, 0, 0}), "");
    EXPECT_EQ(font.ascent(), 14.5);
    EXPECT_EQ(font.imageCount(), 8711);
    ASSERT_NE(font.image(65), nullptr);
}

TEST(Font, DamagedMetricsLeaveTheOnesBefore)
{
    CFont source;
    fillFont(source);
    const Bytes file = writtenBytes(source);
    // Cuts off the four metrics of 8 bytes each, leaving the version word and the image set
    // intact.
    const Bytes setPart(file.begin(), file.end() - 32);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // error: the start of the message.
    struct Case { const char* name; Bytes metrics; const char* error; double ascent, descent; };
    // Metrics are stored one by one as they are read. In the first case 20.0 is already in when
    // the NaN stops the load, so the descent keeps its earlier 0.5; in the second both values
    // arrive.
    const Case cases[] = {
        {"second metric not a number", f64Bytes({20.0, nan, 1.0, 1.0}), "Font metric 2 is not a finite number.", 20.0, 0.5},
        {"cut after two metrics",       f64Bytes({20.0, 4.0}),           "Premature end of memory resource", 20.0, 4.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFont font;
        font.setMetrics(0.25, 0.5, 0.75, 1.0);
        const std::string error = load(font, concat(setPart, c.metrics));
        // rfind with position 0 matches only at the start, so this is a prefix test.
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
        EXPECT_EQ(font.ascent(), c.ascent);
        EXPECT_EQ(font.descent(), c.descent);
        EXPECT_EQ(font.extraMetric(), 0.75);
        EXPECT_EQ(font.fontHeight(), 1.0);
        // The image set comes before the metrics in the stored form, so it has been replaced by
        // the time they fail.
        EXPECT_EQ(font.imageCount(), 8711);
    }
}
