/*
 * Loads, holds and stores a sparse array of owned images and a map from names to index ranges.
 * Reading empties the set, checks the version, unpacks one block into mBlock and parses it through
 * a memory reader: ranges first, then images, which setImage() files under their stored index.
 * Writing builds the same content in a memory buffer and packs it behind the version. Images
 * borrow bytes from mBlock, so they must be deleted before that block is resized or refilled.
 */
#include "Other/CImageSet.h"

#include "Core/ByteOrder.h"
#include "Core/CConsole.h"
#include "Core/CErrorList.h"
#include "Core/CInputStream.h"
#include "Core/CMemoryReader.h"
#include "Core/COutputStream.h"
#include "Core/CWriteSeqBuffer.h"
#include "Other/CImage.h"

#include <string>

namespace zek {

namespace {

[[nodiscard]] CErrorList* readU32(CInputStream& stream, uint32_t& value)
{
    uint8_t bytes[4];
    if (CErrorList* error = stream.read(bytes, 4))
        return ZEK_PASS_ON(error);
    value = readU32LE(bytes);
    return nullptr;
}

void writeU32(COutputStream& stream, uint32_t value)
{
    uint8_t bytes[4];
    putU32LE(bytes, value);
    // Only used on the write buffer, whose writes cannot fail.
    CErrorList::release(stream.write(bytes, 4));
}

} // namespace

CImageSet::~CImageSet()
{
    // The destructor body runs before the members are destroyed, so mBlock still holds the
    // borrowed bytes while the images go.
    clear();
}

CImage* CImageSet::image(int32_t index) const
{
    if (index < 0 || index >= mImages.count())
        return nullptr;
    return mImages[index];
}

void CImageSet::setImage(int32_t index, CImage* image)
{
    if (index >= mImages.count())
        mImages.setCount(index + 1);
    // The slot takes the new image before the old one is deleted. Storing the image that is
    // already there must not delete it, hence the comparison; a slot that was empty deletes null,
    // which does nothing.
    CImage* replaced = mImages[index];
    mImages[index] = image;
    if (replaced != image)
        delete replaced;
}

void CImageSet::clear()
{
    for (int32_t i = mImages.count() - 1; i >= 0; --i)
        delete mImages[i];
    mImages.clear();
    mRanges.clear();
}

int32_t CImageSet::findRange(const CString& name) const
{
    // A result of 0 can mean a missing range or one that starts at image 0; range() tells the two
    // apart.
    if (const CRange* found = range(name))
        return int32_t(found->first);
    if (!name.isEmpty()) {
        const std::string line = std::string("Range not found <") + name.toUTF8().c_str() + ">";
        CConsole::printLine(line.c_str(), true);
    }
    return 0;
}

const CImageSet::CRange* CImageSet::range(const CString& name) const
{
    const RangeMap::Node* node = mRanges.find(name);
    return node ? &node->value : nullptr;
}

CImageSet::CRange& CImageSet::findRangeEntry(const CString& name)
{
    return mRanges.findOrInsert(name)->value;
}

CErrorList* CImageSet::read(CInputStream& stream)
{
    clear();
    mBlock.setSize(0);
    uint32_t version = 0;
    if (CErrorList* error = readU32(stream, version))
        return ZEK_PASS_ON(error);
    // The compressed block stays unread in the stream in this case.
    if (version != kVersion)
        return nullptr;
    if (CErrorList* error = stream.readCompressedDataRuxpack(mBlock, kBlockId))
        return ZEK_PASS_ON(error);
    // The reader lends the block's bytes, so the layers borrow their data from it.
    CMemoryReaderStatic content(mBlock.data(), int32_t(mBlock.size()));
    if (CErrorList* error = readContent(content))
        return ZEK_PASS_ON(error);
    return nullptr;
}

CErrorList* CImageSet::readContent(CInputStream& content)
{
    uint32_t rangeCount = 0;
    if (CErrorList* error = readU32(content, rangeCount))
        return ZEK_PASS_ON(error);
    // The stored count only limits the loop and reserves nothing in advance.
    for (uint32_t i = 0; i < rangeCount; ++i) {
        CString name;
        if (CErrorList* error = content.readString(name))
            return ZEK_PASS_ON(error);
        uint8_t bounds[8];
        if (CErrorList* error = content.read(bounds, 8))
            return ZEK_PASS_ON(error);
        // A name stored twice ends up with the bounds of its last occurrence, because the existing
        // entry is overwritten.
        CRange& entry = findRangeEntry(name);
        entry.first = readU32LE(bounds);
        entry.last = readU32LE(bounds + 4);
    }

    uint32_t imageCount = 0;
    if (CErrorList* error = readU32(content, imageCount))
        return ZEK_PASS_ON(error);
    for (uint32_t i = 0; i < imageCount; ++i) {
        uint32_t index = 0;
        if (CErrorList* error = readU32(content, index))
            return ZEK_PASS_ON(error);
        // Tested before the image is created, so there is nothing to free on refusal, and the
        // later cast to int32_t keeps the value.
        if (index > kMaxImageIndex)
            return ZEK_ERROR("@zekstr_CImageSet_read_BadIndex Image index %1 is outside 0 to 65535.",
                             CString::fromInt64(int64_t(index)));
        CImage* image = new CImage();
        // Until setImage() takes the image over, this function owns it and has to delete it on
        // failure.
        if (CErrorList* error = image->read(content)) {
            delete image;
            return ZEK_PASS_ON(error);
        }
        setImage(int32_t(index), image);
    }
    return nullptr;
}

CErrorList* CImageSet::write(COutputStream& stream)
{
    CWriteSeqBuffer content;
    writeU32(content, uint32_t(mRanges.count()));
    for (const RangeMap::Node* node = mRanges.first(); node; node = RangeMap::next(node)) {
        if (CErrorList* error = content.writeString(node->key))
            return ZEK_PASS_ON(error);
        writeU32(content, node->value.first);
        writeU32(content, node->value.last);
    }
    // The count precedes the images in the content, so they are counted in a pass of their own.
    // Entries {A, null, B} give count 2, followed by A with index 0 and B with index 2.
    uint32_t imageCount = 0;
    for (const CImage* image : mImages)
        imageCount += image ? 1 : 0;
    writeU32(content, imageCount);
    for (int32_t index = 0; index < mImages.count(); ++index) {
        if (!mImages[index])
            continue;
        writeU32(content, uint32_t(index));
        if (CErrorList* error = mImages[index]->write(content))
            return ZEK_PASS_ON(error);
    }

    uint8_t version[4];
    // The version stays outside the compressed block, so read() can test it before unpacking. An
    // image that fails to write has already returned by here, leaving the target stream untouched.
    putU32LE(version, kVersion);
    if (CErrorList* error = stream.write(version, 4))
        return ZEK_PASS_ON(error);
    CDataBuffer packed;
    content.getData(packed);
    if (CErrorList* error = stream.writeCompressedDataRuxpack(packed, kBlockId))
        return ZEK_PASS_ON(error);
    return nullptr;
}

} // namespace zek
