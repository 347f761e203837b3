#pragma once
// CKnobFrames: the arithmetic by which a knob (UI/Controls/CKnob.h) chooses the frames of
// its image set from its displayed value, places its zero mark and builds its pointer
// colour. Pure functions of their arguments, so that the drawing's choices can be
// checked by hand.
//
// Rounding is half away from zero throughout (Core/Rounding.h). A frame index of
// kNoFrame means "draw nothing for this piece".
//
// Any thread; no allocation (except the colour's shade table on its first ramp).

#include <cstdint>

namespace zek {

class CColor;

// An image-set frame range {first, last}, last inclusive; empty when last < first.
struct CKnobFrameRange
{
    int32_t first = 0;
    int32_t last = -1;

    bool isEmpty() const { return last < first; }
    bool operator==(const CKnobFrameRange& other) const = default;
};

class CKnobFrames
{
public:
    static constexpr int32_t kNoFrame = -1;

    // t limited to 0..1 (NaN reads as 0).
    static double clamp01(double t);
    // round(first + (last - first) * t), or kNoFrame for an empty range.
    static int32_t frameAt(const CKnobFrameRange& range, double t);

    // Toothed style: k = round((pointer last - pointer first) * v), v not clamped; the
    // teeth frame cycles once every n = teeth count pointer steps. A negative k (the
    // displayed value -1.0 before the first update) wraps into the range too, so the
    // frame never leaves the teeth. kNoFrame for an empty teeth range.
    static int32_t teethFrame(const CKnobFrameRange& pointer, const CKnobFrameRange& teeth, double v);

    // Layered style: the pointer angle in whole degrees, round(v * 270).
    static int32_t layeredDegrees(double v);
    // The "Base" frame: r = (degrees + 45) rem 10 (sign of the dividend), frame at r / 9.
    static int32_t layeredBaseFrame(const CKnobFrameRange& base, double v);
    // The "LED" and "Indicator" frames: v quantised to whole degrees, degrees / 270.
    static int32_t layeredQuantisedFrame(const CKnobFrameRange& range, double v);

    // The zero mark's offset from the image origin for display values d0 (at 0) and d1
    // (at 1): z = -d0 / (d1 - d0) on a fixed 270-degree arc from 225 degrees (z = 0)
    // counter-clockwise to -45 (z = 1); offset (round(cos a * radius), -round(sin a *
    // radius)). False, no mark, for z < 0.05, z > 0.95, 0.45 < z < 0.55, and for equal or
    // non-finite display values (z undefined).
    static bool zeroMarkOffset(double d0, double d1, double outerRadius, int32_t& dx, int32_t& dy);
    // The angle of the mark in degrees for z (225 - 270 z).
    static double zeroMarkDegrees(double z) { return 225.0 - 270.0 * z; }

    // The hover-glow layer's opacity: glow level times the glow colour's opacity.
    static double glowOpacity(double glowLevel, double colourOpacity) { return glowLevel * colourOpacity; }

    // The pointer ramp from r, g, b (0..1): the colour's counter grows, its opacity
    // becomes 1.0, and shade i is base = (r, g, b) * i / 255 with its saturation raised
    // by 65 % below shade 193, fading out by shade 242, and its value raised by up to
    // 35 % above shade 193; channels clamped to 0..1 and rounded to bytes, alpha 255.
    static void buildPointerColor(CColor& colour, double r, double g, double b);
};

} // namespace zek
