#pragma once
// CFont: a bitmap font, an image set (Other/CImageSet.h) whose image n is the glyph of
// the character with code n (a Unicode code point), plus four metrics in layout units.
//
// A glyph is the first layer of its image: one byte per pixel (coverage), colour slot 0,
// offsetX the left bearing and offsetY the top row relative to the baseline (negative
// above it), both in layer pixels from the pen position; advance is the distance to
// the next pen position in layer pixels (advance * invScale in layout units). A line of
// text is ascent + descent high with the baseline ascent below its top. Image 164 (the
// currency sign) stands in for characters the font lacks.
//
// Stored form (files and embedded resources "../../../Gfx/Fonts/<name>.fnt"): u32 font
// version 1, the image set exactly as CImageSet stores it, then f64 ascent, descent,
// extraMetric and fontHeight.
//
// Errors: a font version other than 1 is no error: nothing is read and the font keeps
// what it held. A failure inside the image set stops before the metrics, which keep
// their values; the metrics are read in order and a failure, or a metric that is not a
// finite number ("Font metric %1 is not a finite number."), leaves those before it read.
//
// Threads: as CImageSet.

#include "Other/CImageSet.h"

namespace zek {

class CFont : public CImageSet
{
public:
    static constexpr uint32_t kFontVersion = 1;
    // "font", first character in the lowest byte.
    static constexpr uint32_t kTypeId = 'f' | 'o' << 8 | 'n' << 16 | uint32_t('t') << 24;
    // The glyph drawn for characters without one of their own.
    static constexpr int32_t kReplacementGlyph = 164;

    // Metrics 0, no images.
    CFont() noexcept = default;
    ~CFont() override = default;

    uint32_t getTypeId() const override { return kTypeId; }
    [[nodiscard]] CErrorList* read(CInputStream& stream) override;
    [[nodiscard]] CErrorList* write(COutputStream& stream) override;

    // Distance from the top of a text line to the baseline.
    double ascent() const { return mAscent; }
    // Distance from the baseline to the bottom of a text line.
    double descent() const { return mDescent; }
    // Stored and loaded with the others; nothing reads it.
    double extraMetric() const { return mExtraMetric; }
    // The nominal height of the font.
    double fontHeight() const { return mFontHeight; }
    void setMetrics(double ascent, double descent, double extraMetric, double fontHeight);

private:
    double mAscent = 0.0;
    double mDescent = 0.0;
    double mExtraMetric = 0.0;
    double mFontHeight = 0.0;
};

} // namespace zek
