#pragma once
// CImageSet: a data set (Core/CDataSet.h) of images by index and named ranges of image
// indices. Every picture of the editor comes from one: frames, buttons, knobs, scroll
// bars, icons, the colour picker's gradients and, as fonts (Other/CFont.h), the glyphs.
// Views choose an image as the first index of a named range plus a frame offset; a
// set's range with the empty name is its default range.
//
// Stored form (files and embedded resources "../../../Gfx/Imagesets/<name>.is"):
//   u32 version 1, then one compressed block in Ruxpack form with block id 0 whose
//   content is:
//     u32 N ranges; N times: name (stream string), u32 first, u32 last (map order)
//     u32 M images; M times: u32 index, then the image (Other/CImage.h), in ascending
//     index order, empty entries left out.
//
// Reading keeps the decompressed content in the set: layers are read from it without
// copying and point into it (Other/CImageLayer.h), so the set deletes its images before
// it lets the content go. Image indices run from 0 to kMaxImageIndex; a stored index
// outside that range is refused with "Image index %1 is outside 0 to 65535." rather
// than growing the image array without bound.
//
// Errors: a failed read returns the stream's error list with a frame per level and stops
// there; the ranges and images stored before it stay, the image under way is dropped.
// A version other than 1 is no error: the set is left empty.
//
// Threads: no lock. Sets are read on the user-interface thread; render threads read
// images and layers while they draw but change nothing.

#include "Core/CArray.h"
#include "Core/CDataBuffer.h"
#include "Core/CDataSet.h"
#include "Core/CMap.h"
#include "Core/CString.h"
#include "Core/CStringMapOrder.h"

#include <cstdint>

namespace zek {

class CImage;

class CImageSet : public CDataSet
{
public:
    // A named range of consecutive images, last inclusive. Look-ups use only first;
    // last is kept and written back.
    struct CRange
    {
        uint32_t first = 0;
        uint32_t last = UINT32_MAX;
    };
    using RangeMap = CMap<CString, CRange>;

    static constexpr uint32_t kVersion = 1;
    static constexpr uint32_t kBlockId = 0;
    static constexpr uint32_t kMaxImageIndex = 65535;
    // "imgs", first character in the lowest byte.
    static constexpr uint32_t kTypeId = 'i' | 'm' << 8 | 'g' << 16 | uint32_t('s') << 24;

    CImageSet() noexcept = default;
    // Deletes the images (highest index first), then lets the content and ranges go.
    ~CImageSet() override;

    uint32_t getTypeId() const override { return kTypeId; }

    // Replaces everything by the stream's set (see the file comment).
    [[nodiscard]] CErrorList* read(CInputStream& stream) override;
    // Writes the set: version 1 and the content packed as one Ruxpack block. Errors of
    // an image or of the stream come back with a frame.
    [[nodiscard]] CErrorList* write(COutputStream& stream) override;

    // ---- images ---------------------------------------------------------------------

    // The size of the image array: the largest index plus one.
    int32_t imageCount() const { return mImages.count(); }
    // The image at an index, or null outside 0 to imageCount() - 1 and for empty entries.
    CImage* image(int32_t index) const;
    // Stores the image at the index (0 to kMaxImageIndex), growing the array with empty
    // entries, and takes it over; the image it replaces is deleted.
    void setImage(int32_t index, CImage* image);
    // Deletes every image (highest index first) and empties the ranges.
    void clear();

    // ---- ranges ---------------------------------------------------------------------

    // first of the named range. A missing range gives 0: silently for the empty name,
    // after the log line "Range not found <name>" for any other.
    int32_t findRange(const CString& name) const;
    // The named range, or null. Logs nothing.
    const CRange* range(const CString& name) const;
    // The named range, inserted as {0, UINT32_MAX} when missing.
    CRange& findRangeEntry(const CString& name);
    const RangeMap& ranges() const { return mRanges; }

private:
    [[nodiscard]] CErrorList* readContent(CInputStream& content);

    CArray<CImage*> mImages;  // owned; entry i is the image of index i, or null
    RangeMap mRanges;
    CDataBuffer mBlock;       // the decompressed content the layers borrow from
};

} // namespace zek
