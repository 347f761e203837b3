#pragma once
// CDynamicColorData: the computed colours of one colour name of the dynamic palette and
// the settings they were computed from. The palette owns one per name, keeps it in its
// cache from one run to the next, and hands its CColor objects to the views; the colours
// are recomputed in place, so the pointers views hold stay valid.
//
// A record has a gradient of n colours (n >= 1 for a colour of the scheme; an entry read
// from the cache has the shape the cache gives it) running from the first tone to the
// second (and on to the third), and, when hoverable, a hover colour: the first tone with
// the brightness raised by the hover brightness.
//
// Stored form (little-endian): f64 brightness, contrast, hover brightness, opacity; u32
// tone, tone2, tone3 (0xFFFFFFFF none); i32 n; n colour records (Other/CColor.h, 776
// bytes each); u8 hover flag, then the hover colour's record when the flag is not 0.
//
// Threads: the UI thread; no lock.

#include "Core/CArray.h"
#include "Core/CZekMemAllocator.h"

#include <cstdint>

namespace zek {

class CColor;
class CErrorList;
class CInputStream;
class COutputStream;

class CDynamicColorData : public CZekMemAllocator
{
public:
    // The settings of a record.
    struct CSettings
    {
        uint32_t tone = 0xFFFFFFFFu;
        uint32_t tone2 = 0xFFFFFFFFu;
        uint32_t tone3 = 0xFFFFFFFFu;
        double brightness = -1.0;
        double contrast = -1.0;
        double opacity = -1.0;
        double hoverBrightness = 0.0;
    };

    // The smallest stored record: the fixed fields, no colour, the flag.
    static constexpr uint64_t kMinRecordBytes = 4 * 8 + 4 * 4 + 1;

    // gradientSize new colours (none for 0) and a hover colour when hoverable. The
    // settings start impossible (brightness, contrast and opacity -1), so that the first
    // setSettings always computes.
    CDynamicColorData(int32_t gradientSize, bool hoverable);
    // Frees every colour and its shades.
    ~CDynamicColorData();
    CDynamicColorData(const CDynamicColorData&) = delete;
    CDynamicColorData& operator=(const CDynamicColorData&) = delete;

    // Stores the settings and recomputes every colour; false, with nothing done, when
    // each number is within the relative epsilon of the stored one and the tones are
    // equal. The numbers come from stored schemes and are checked before use: a
    // brightness or hover brightness outside -100..100 (CIELAB lightness units) or not a
    // finite number is computed as 0, a contrast outside 0..1 as 0.5 (a console line for
    // a finite number out of range); an opacity outside 0..1 as its nearest end (not a
    // number as 1), so that no colour takes a shade or an opacity its stored record would
    // not give back.
    bool setSettings(const CSettings& settings);
    const CSettings& settings() const { return mSettings; }

    int32_t gradientSize() const { return mColors.count(); }
    // The colour at an index below gradientSize.
    CColor* colorAt(int32_t index) const { return mColors[index]; }
    // The hover colour, or null.
    CColor* hoverColor() const { return mHoverColor; }

    // Loads a stored record. The whole record is read and checked before anything
    // changes: a count below 0, or one whose colours do not fit in the bytes the stream
    // holds, is refused ("Negative count ..." / "Count ... exceeds ..."), and so is any
    // colour the colour reader refuses; the record then stays as it was. On success the
    // colours are replaced (pointers handed out before no longer belong to the record:
    // the palette reads only into records no view holds yet).
    [[nodiscard]] CErrorList* read(CInputStream& stream);
    // Stores the record; the first failure ends it (a colour never computed has no
    // shades to write).
    [[nodiscard]] CErrorList* write(COutputStream& stream) const;

private:
    void freeColors();

    CSettings mSettings;
    CArray<CColor*> mColors;     // owned
    CColor* mHoverColor = nullptr; // owned
};

} // namespace zek
