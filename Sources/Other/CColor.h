#pragma once
// CColor: a colour as a ramp of 256 shades of one hue, from near-black (shade 0) up to
// the colour itself (shade 255), with an opacity that multiplies whatever is drawn with
// it and a counter that grows whenever the ramp is rebuilt.
//
// Fills take one shade by index; image layers are tinted through the ramp (a 1-byte
// layer in shade 255, a 2-byte layer by the shade index of each pixel). A shade is four
// bytes R, G, B, A (A always 255), the byte order of the drawing surface's pixels, so
// a shade is stored into the surface unchanged.
//
// The shade table is one 1,024-byte pool block, allocated the first time the colour is
// set or read and reused until the colour is destroyed. A colour that was never set or
// read has no table (shades() is null).
//
// Stored form, the colour record (776 bytes, little-endian): f64 opacity, then the 256
// red bytes, the 256 green bytes and the 256 blue bytes of the shades. Alpha is not
// stored; reading sets it to 255.
//
// Threads: no lock. A colour is built and loaded on the user-interface thread; render
// threads only read the shades and the opacity while they draw, and nobody changes the
// colour while they do.

#include "Core/CZekMemAllocator.h"

#include <cstdint>

namespace zek {

class CErrorList;
class CInputStream;
class COutputStream;

class CColor : public CZekMemAllocator
{
public:
    static constexpr int kShadeCount = 256;
    static constexpr int kShadeBytes = 4;
    static constexpr int kRecordBytes = 8 + 3 * kShadeCount;

    // Three doubles, the out-record of the conversions: R, G, B or L, a, b.
    struct CTriple
    {
        double x = 0.0;
        double y = 0.0;
        double z = 0.0;
    };

    // Opacity 1.0, no table, counter 0. Allocates nothing.
    CColor() noexcept = default;
    // Gives the table back.
    ~CColor();
    CColor(const CColor&) = delete;
    CColor& operator=(const CColor&) = delete;

    double opacity() const { return mOpacity; }
    void setOpacity(double opacity) { mOpacity = opacity; }
    // The 256 shades of 4 bytes, or null when the colour has no table yet.
    const uint8_t* shades() const { return mShades; }
    uint32_t changeCount() const { return mChangeCount; }

    // Starts a new ramp: the counter grows by one and the table is allocated when there
    // is none. Returns the table for the caller to fill completely. Used by the two ramp
    // builders below and by controls that compute ramps of their own.
    uint8_t* beginRamp();

    // The CIELAB ramp of the sRGB colour r, g, b (each 0..255). Shade i has the
    // lightness L * (k / 255)^((2 - 2 contrast)^2) with k = max(i, 8), where L is the
    // colour's lightness plus lightnessOffset; a and b stay those of the colour, and each
    // channel is clamped to 0..255 and rounded, halves away from zero. Contrast 0.5
    // makes the lightness proportional to the shade index, 0 keeps the ramp dark longer,
    // 1 puts every shade at full lightness. Sets the opacity; allocates the table the
    // first time.
    void setFromRgb(int32_t r, int32_t g, int32_t b, double contrast, double opacity, double lightnessOffset);
    // A linear ramp from black to r, g, b: shade i = round(i / 255 * channel), halves
    // away from zero. Sets the opacity to 1.0; allocates the table the first time.
    void setLinearRamp(int32_t r, int32_t g, int32_t b);

    // The fully saturated, full-value colour of a hue, R, G and B in 0..1. The hue is
    // clamped to 0..1 (not a number reads as 0) and hue 1.0 gives red like 0.0.
    static void hueToRgb(CTriple& rgb, double hue);
    // sRGB channels 0..255 to CIELAB (D65 white): x = L, y = a, z = b.
    static void rgbToLab(CTriple& lab, double r, double g, double b);
    // CIELAB to sRGB channels, nominally 0..255, neither clamped nor rounded.
    static void labToRgb(CTriple& rgb, double lightness, double a, double b);

    // Loads a colour record. The whole record is read before anything changes; a record
    // whose opacity is not a number from 0 to 1 is refused with "Colour opacity %1 is
    // outside 0 to 1." and the colour stays as it was. On success the table is
    // allocated when there is none (else reused) and every alpha is 255; the counter is
    // not changed. A failed read comes back with a frame.
    [[nodiscard]] CErrorList* read(CInputStream& stream);
    // Stores the colour record. A colour without a table has nothing to store and fails
    // with "Colour has no shades to write." before writing anything. A failed write
    // comes back with a frame.
    [[nodiscard]] CErrorList* write(COutputStream& stream) const;

private:
    double mOpacity = 1.0;
    uint8_t* mShades = nullptr;  // kShadeCount * kShadeBytes, pool block, owned
    uint32_t mChangeCount = 0;
};

} // namespace zek
