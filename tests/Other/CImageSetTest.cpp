// Image sets and images: the stored form against content laid out by hand (packed and
// unpacked with the Ruxpack codec), write and read back with gaps and every layer
// format, the version word, range look-up and its log line, and damaged content.

#include "Other/CImageSet.h"

#include "Core/CDataBuffer.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/Ruxpack.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"

#include "ImageTestSupport.h"
#include "support/RecordingConsole.h"

#include <gtest/gtest.h>

#include <memory>

using namespace zek;
using namespace zek::test;

namespace {

void putString(Bytes& out, const std::string& text)
{
    putLE(out, text.size(), 4);
    out.insert(out.end(), text.begin(), text.end());
}

// A set file around content: version 1, then the Ruxpack block with id 0.
Bytes setFile(const Bytes& content)
{
    CDataBuffer raw;
    raw.setSize(uint32_t(content.size()));
    std::copy(content.begin(), content.end(), raw.data());
    CWriteSeqBuffer out;
    uint8_t version[4] = {1, 0, 0, 0};
    EXPECT_EQ(takeMessage(out.write(version, 4)), "");
    EXPECT_EQ(takeMessage(out.writeCompressedDataRuxpack(raw, 0)), "");
    CDataBuffer packed;
    out.getData(packed);
    return Bytes(packed.data(), packed.data() + packed.size());
}

// The content of a set file, unpacked with the codec directly: the block header is id,
// raw size, packed size and check word.
Bytes contentOf(const Bytes& file)
{
    EXPECT_GE(file.size(), 20u);
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 8), (Bytes{1, 0, 0, 0, 0, 0, 0, 0}));
    const uint32_t raw = uint32_t(file[8] | file[9] << 8 | file[10] << 16 | uint32_t(file[11]) << 24);
    const uint32_t packed = uint32_t(file[12] | file[13] << 8 | file[14] << 16 | uint32_t(file[15]) << 24);
    EXPECT_EQ(file.size(), 20u + packed);
    Bytes out(raw);
    if (raw > 0) {
        EXPECT_EQ(ruxpackDecode(file.data() + 20, int32_t(packed), out.data(), int32_t(raw)), int32_t(raw));
    }
    return out;
}

Bytes read(CImageSet& set, const Bytes& file, std::string* error = nullptr)
{
    CDataBuffer data;
    data.setSize(uint32_t(file.size()));
    std::copy(file.begin(), file.end(), data.data());
    const std::string message = takeMessage(set.loadFromData(data));
    if (error)
        *error = message;
    else
        EXPECT_EQ(message, "");
    return file;
}

CImage* imageOf(std::initializer_list<CImageLayer*> layers)
{
    CImage* image = new CImage();
    for (CImageLayer* layer : layers)
        image->addLayer(layer);
    return image;
}

// A set with gaps between indices, two ranges and layers of every format, raw and coded.
void fillSample(CImageSet& set)
{
    set.findRangeEntry("") = {0, 20};
    set.findRangeEntry("Knob") = {10, 11};
    set.setImage(0, imageOf({rawLayer(0, 3, 2, 1, patternPixels(3, 2, 1, 1))}));
    set.setImage(10, imageOf({rawLayer(1, 4, 3, 2, patternPixels(4, 3, 2, 2)),
                              runLayer(2, 5, 2, 2, patternPixels(5, 2, 2, 3))}));
    set.setImage(11, imageOf({}));
    set.setImage(20, imageOf({rawLayer(0, 2, 2, 4, patternPixels(2, 2, 4, 4)), runLayer(3, 6, 3, 4, patternPixels(6, 3, 4, 5)),
                              runLayer(4, 40, 1, 1, patternPixels(40, 1, 1, 6))}));
}

void expectSameSet(const CImageSet& a, const CImageSet& b)
{
    ASSERT_EQ(a.imageCount(), b.imageCount());
    ASSERT_EQ(a.ranges().count(), b.ranges().count());
    for (const auto* node = a.ranges().first(); node; node = CImageSet::RangeMap::next(node)) {
        const CImageSet::CRange* other = b.range(node->key);
        ASSERT_NE(other, nullptr);
        EXPECT_EQ(other->first, node->value.first);
        EXPECT_EQ(other->last, node->value.last);
    }
    for (int i = 0; i < a.imageCount(); ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(a.image(i) == nullptr, b.image(i) == nullptr);
        if (!a.image(i))
            continue;
        ASSERT_EQ(a.image(i)->layerCount(), b.image(i)->layerCount());
        for (int l = 0; l < a.image(i)->layerCount(); ++l)
            expectSameLayer(*a.image(i)->layer(l), *b.image(i)->layer(l));
    }
}

} // namespace

TEST(ImageSet, NewSetIsEmpty)
{
    CImageSet set;
    EXPECT_EQ(set.imageCount(), 0);
    EXPECT_EQ(set.image(0), nullptr);
    EXPECT_EQ(set.image(-1), nullptr);
    EXPECT_EQ(set.getTypeId(), uint32_t('i' | 'm' << 8 | 'g' << 16 | 's' << 24));
}

TEST(ImageSet, ContentLaidOutByHand)
{
    // Two ranges in name order, then image 5 with one raw 1-byte layer of 2 x 1 pixels.
    LayerFields f;
    f.colorSlot = 1;
    f.width = 2;
    f.height = 1;
    f.sampleValue = 9;
    Bytes content;
    putLE(content, 2, 4);
    putString(content, "");
    putLE(content, 1, 4);
    putLE(content, 8, 4);
    putString(content, "Pushed");
    putLE(content, 11, 4);
    putLE(content, 18, 4);
    putLE(content, 1, 4);
    putLE(content, 5, 4);
    putLE(content, 1, 2);
    content = concat(content, storedLayer(f, {9, 200}));

    CImageSet set;
    read(set, setFile(content));
    EXPECT_EQ(set.imageCount(), 6);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(set.image(i), nullptr) << i;
    ASSERT_NE(set.image(5), nullptr);
    ASSERT_EQ(set.image(5)->layerCount(), 1);
    const CImageLayer* layer = set.image(5)->layer(0);
    EXPECT_EQ(layer->colorSlot(), 1);
    EXPECT_EQ(layer->sampleValue(), 9);
    EXPECT_TRUE(layer->borrowsData());
    EXPECT_EQ(layerData(*layer), (Bytes{9, 200}));
    EXPECT_EQ(set.findRange("Pushed"), 11);
    EXPECT_EQ(set.range("Pushed")->last, 18u);

    // Written, the set's content is the hand-made one again.
    EXPECT_EQ(contentOf(writtenBytes(set)), content);
}

TEST(ImageSet, WriteThenReadGivesTheSameSet)
{
    CImageSet original;
    fillSample(original);
    EXPECT_EQ(original.imageCount(), 21);
    const Bytes file = writtenBytes(original);

    CImageSet back;
    read(back, file);
    expectSameSet(original, back);
    // Every layer of the read set borrows from its content; written again, nothing is
    // lost.
    for (int i : {0, 10, 20})
        for (int l = 0; l < back.image(i)->layerCount(); ++l)
            EXPECT_TRUE(back.image(i)->layer(l)->borrowsData());
    EXPECT_EQ(writtenBytes(back), file);

    // Reading again replaces everything.
    CImageSet small;
    small.setImage(3, imageOf({rawLayer(0, 1, 1, 1, {7})}));
    read(back, writtenBytes(small));
    expectSameSet(small, back);
}

TEST(ImageSet, OtherVersionsLoadEmpty)
{
    CImageSet set;
    fillSample(set);
    read(set, {2, 0, 0, 0});
    EXPECT_EQ(set.imageCount(), 0);
    EXPECT_EQ(set.ranges().count(), 0);
}

TEST(ImageSet, FindRange)
{
    CImageSet set;
    set.findRangeEntry("Arrow") = {32, 32};
    CRecordingConsole console;
    EXPECT_EQ(set.findRange("Arrow"), 32);
    EXPECT_EQ(set.findRange(""), 0);
    EXPECT_TRUE(console.lines().empty());
    EXPECT_EQ(set.findRange("Foo"), 0);
    EXPECT_EQ(console.lines(), (std::vector<std::string>{"Range not found <Foo>"}));
    EXPECT_EQ(set.range("Foo"), nullptr);

    // A new entry starts as 0 to the largest u32.
    const CImageSet::CRange& fresh = set.findRangeEntry("New");
    EXPECT_EQ(fresh.first, 0u);
    EXPECT_EQ(fresh.last, UINT32_MAX);
}

TEST(ImageSet, SetImageReplacesAndClearEmpties)
{
    CImageSet set;
    set.setImage(4, imageOf({rawLayer(0, 1, 1, 1, {1})}));
    set.setImage(4, imageOf({rawLayer(0, 1, 1, 1, {2})}));  // the first is deleted (ASan)
    EXPECT_EQ(set.imageCount(), 5);
    EXPECT_EQ(layerData(*set.image(4)->layer(0)), Bytes{2});
    set.findRangeEntry("x");
    set.clear();
    EXPECT_EQ(set.imageCount(), 0);
    EXPECT_EQ(set.ranges().count(), 0);
}

TEST(ImageSet, DamagedContentKeepsWhatWasReadBefore)
{
    LayerFields good;
    good.width = 1;
    good.height = 1;
    LayerFields bad = good;
    bad.bytesPerPixel = 5;
    const auto image = [](uint32_t index, const Bytes& layer) {
        Bytes out;
        putLE(out, index, 4);
        putLE(out, 1, 2);
        return concat(out, layer);
    };
    const auto content = [](const Bytes& images, uint32_t count) {
        Bytes out;
        putLE(out, 1, 4);
        putString(out, "R");
        putLE(out, 2, 4);
        putLE(out, 3, 4);
        putLE(out, count, 4);
        return concat(out, images);
    };
    const Bytes first = image(2, storedLayer(good, {255}));
    struct Case { const char* name; Bytes content; const char* error; };
    const Case cases[] = {
        {"damaged layer",     content(concat(first, image(7, storedLayer(bad, {1}))), 2),
                              "Damaged image layer: bytes per pixel 5."},
        {"index above 65535", content(concat(first, image(65536, storedLayer(good, {1}))), 2),
                              "Image index 65536 is outside 0 to 65535."},
        {"cut short",         content(first, 2),
                              "Premature end of memory resource while reading (pos 69, count 4, size 69)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CImageSet set;
        std::string error;
        read(set, setFile(c.content), &error);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(set.findRange("R"), 2);
        EXPECT_EQ(set.imageCount(), 3);
        ASSERT_NE(set.image(2), nullptr);
        EXPECT_EQ(layerData(*set.image(2)->layer(0)), Bytes{255});
    }

    // The largest index is accepted.
    CImageSet set;
    read(set, setFile(content(image(65535, storedLayer(good, {1})), 1)));
    EXPECT_EQ(set.imageCount(), 65536);
}

TEST(ImageSet, WrongBlockIdIsAnError)
{
    CDataBuffer raw;
    raw.setSize(4);
    std::fill(raw.data(), raw.data() + 4, 0);
    CWriteSeqBuffer out;
    uint8_t version[4] = {1, 0, 0, 0};
    CErrorList::release(out.write(version, 4));
    EXPECT_EQ(takeMessage(out.writeCompressedDataRuxpack(raw, 7)), "");
    CDataBuffer file;
    out.getData(file);
    CImageSet set;
    EXPECT_EQ(takeMessage(set.loadFromData(file)),
              "Invalid ID encountered when reading compressed data (expected 0, read 7).");
}

TEST(Image, LayerCountOfZeroOrLessGivesNoLayers)
{
    for (int count : {0, -3}) {
        SCOPED_TRACE(count);
        Bytes stored;
        putLE(stored, uint16_t(count), 2);
        CMemoryReader reader(stored.data(), int32_t(stored.size()));
        CImage image;
        image.addLayer(rawLayer(0, 1, 1, 1, {1}));
        EXPECT_EQ(takeMessage(image.read(reader)), "");
        EXPECT_EQ(image.layerCount(), 0);
        EXPECT_EQ(image.firstLayer(), nullptr);
    }
}
