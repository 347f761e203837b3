/*
 * Computes a gradient and an optional hover colour from one set of settings, and reads and writes
 * the result as a binary record. setSettings compares the new settings with the stored ones and,
 * when they differ, recalculates the existing CColor objects in place. read builds a complete new
 * set of colours first and swaps it in only on success, so it replaces the objects. The object
 * owns its colours through bare pointers, and freeColors releases them for both read and the
 * destructor.
 */
#include "UI/Colors/CDynamicColorData.h"

#include "Core/CConsole.h"
#include "Core/CErrorList.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"
#include "Core/Rounding.h"
#include "Core/StreamFields.h"
#include "Other/CColor.h"
#include "UI/Colors/ColorMath.h"

#include <cmath>
#include <cstdio>

namespace zek {

namespace {

// A colour setting within the range the product gives it, else its default, with one
// console line for a number out of range (a NaN or an infinity is replaced silently: no
// stored record gives one back). A brightness is an offset in CIELAB lightness, whose
// whole scale is 0 to 100; a huge one (1e93) carries no colour but an infinity, and a NaN,
// through the conversion. The contrast is the picker slider's 0 to 1.
double colorSettingInRange(const char* name, double x, double lowest, double highest, double fallback)
{
    // Tested before the range, because a NaN fails both comparisons below and would otherwise
    // reach the console line.
    if (!std::isfinite(x))
        return fallback;
    if (x >= lowest && x <= highest)
        return x;
    char line[160];
    std::snprintf(line, sizeof line, "Colour %s %g is out of range; using %g.", name, x, fallback);
    CConsole::printLine(line, true);
    return fallback;
}

constexpr double kMaxBrightnessOffset = 100.0;
constexpr double kDefaultContrast = 0.5;

// The colour reader accepts opacities from 0 to 1 only.
double storableOpacity(double x)
{
    // A NaN needs its own test: both comparisons below are false for it, and it would be returned
    // unchanged.
    if (std::isnan(x))
        return 1.0;
    return x < 0.0 ? 0.0 : (x > 1.0 ? 1.0 : x);
}

void freeDynamicColors(CArray<CColor*>& colors)
{
    for (CColor* color : colors)
        delete color;
    // Emptied so that the array holds no pointers to deleted colours.
    colors.setCount(0);
}

} // namespace

CDynamicColorData::CDynamicColorData(int32_t gradientSize, bool hoverable)
{
    for (int32_t i = 0; i < gradientSize; ++i)
        mColors.add(new CColor());
    if (hoverable)
        mHoverColor = new CColor();
}

CDynamicColorData::~CDynamicColorData()
{
    freeColors();
}

void CDynamicColorData::freeColors()
{
    freeDynamicColors(mColors);
    delete mHoverColor;
    mHoverColor = nullptr;
}

bool CDynamicColorData::setSettings(const CSettings& given)
{
    const CSettings& s = mSettings;
    if (s.tone == given.tone && s.tone2 == given.tone2 && s.tone3 == given.tone3 &&
        equalWithinColorEps(s.brightness, given.brightness) && equalWithinColorEps(s.contrast, given.contrast) &&
        equalWithinColorEps(s.opacity, given.opacity) && equalWithinColorEps(s.hoverBrightness, given.hoverBrightness))
        return false;
    // Kept as given, before the corrections below. A finite number out of range that is given
    // again therefore compares equal to itself and does not print its console line a second time.
    mSettings = given;

    const double brightness =
        colorSettingInRange("brightness", given.brightness, -kMaxBrightnessOffset, kMaxBrightnessOffset, 0.0);
    const double hoverBrightness = colorSettingInRange("hover brightness", given.hoverBrightness,
                                                       -kMaxBrightnessOffset, kMaxBrightnessOffset, 0.0);
    const double contrast = colorSettingInRange("contrast", given.contrast, 0.0, 1.0, kDefaultContrast);
    const double opacity = storableOpacity(given.opacity);
    const uint32_t tones[3] = {given.tone, given.tone2, given.tone3};
    const int32_t n = mColors.count();
    // The step divides by n - 1, so a single colour is handled apart, and an empty gradient
    // computes nothing here.
    if (n >= 2) {
        const double step = 1.0 / double(n - 1);
        for (int32_t i = 0; i < n; ++i) {
            // Position in the gradient from 0 to 1. Five colours have a step of 0.25 and stand at
            // 0, 0.25, 0.5, 0.75 and 1.
            const double t = double(i) * step;
            // Two tones: one run over the whole gradient; three: two runs meeting at the
            // middle, the second starting at t = 0.5.
            uint32_t from = tones[0];
            uint32_t to = tones[1];
            double u = t;
            // With three tones and five colours, u is 0, 0.5, 0, 0.5 and 1: the third colour is
            // exactly the second tone and the last exactly the third. With four colours no
            // position falls on 0.5, so the second tone itself does not appear.
            if (given.tone3 != kNoTone) {
                if (t < 0.5) {
                    u = 2.0 * t;
                } else {
                    from = tones[1];
                    to = tones[2];
                    u = 2.0 * (t - 0.5);
                }
            }
            // The difference is signed, so a channel can also fall: from 200 to 100 at u = 0.25 it
            // gives 200 - 25 = 175.
            auto channel = [u](int32_t start, int32_t end) {
                return roundToInt32(double(start) + double(end - start) * u);
            };
            mColors[i]->setFromRgb(channel(toneRed(from), toneRed(to)), channel(toneGreen(from), toneGreen(to)),
                                   channel(toneBlue(from), toneBlue(to)), contrast, opacity, brightness);
        }
    } else if (n == 1) {
        // A single colour takes the first tone; the second and third have no effect.
        mColors[0]->setFromRgb(toneRed(tones[0]), toneGreen(tones[0]), toneBlue(tones[0]), contrast, opacity,
                               brightness);
    }
    // Built from the first tone for every gradient size. A brightness of 10 and a hover brightness
    // of 5 give the hover colour 15.
    if (mHoverColor)
        mHoverColor->setFromRgb(toneRed(tones[0]), toneGreen(tones[0]), toneBlue(tones[0]), contrast, opacity,
                                brightness + hoverBrightness);
    return true;
}

CErrorList* CDynamicColorData::read(CInputStream& stream)
{
    // Everything is read into locals, so a failure at any point leaves the members as they were.
    CSettings read;
    double numbers[4] = {};
    if (CErrorList* error = readDoubles(stream, numbers, 4))
        return ZEK_PASS_ON(error);
    // The stored order puts hover brightness before opacity, unlike the order in CSettings; write
    // uses the same order and must change together with this.
    read.brightness = numbers[0];
    read.contrast = numbers[1];
    read.hoverBrightness = numbers[2];
    read.opacity = numbers[3];
    uint32_t* tones[3] = {&read.tone, &read.tone2, &read.tone3};
    for (uint32_t* tone : tones)
        if (CErrorList* error = readUInt32(stream, *tone))
            return ZEK_PASS_ON(error);
    int32_t count = 0;
    // The count is checked against the size of a colour record before any colour is allocated: a
    // count of 3 needs 2328 bytes.
    if (CErrorList* error = readCount(stream, count, uint64_t(CColor::kRecordBytes)))
        return ZEK_PASS_ON(error);

    CArray<CColor*> colors;
    CColor* hover = nullptr;
    CErrorList* error = nullptr;
    for (int32_t i = 0; i < count && !error; ++i) {
        // Added to the array before it is read, so that the cleanup below also frees a colour
        // whose own read failed.
        CColor* color = colors.add(new CColor());
        error = color->read(stream);
    }
    uint8_t flag = 0;
    if (!error)
        error = stream.read(&flag, 1);
    if (!error && flag != 0) {
        hover = new CColor();
        error = hover->read(stream);
    }
    if (error) {
        freeDynamicColors(colors);
        delete hover;
        return ZEK_PASS_ON(error);
    }

    // The old colours are deleted before their pointers are overwritten. The assignment then
    // passes the new ones to the member; the local array does not delete them when it ends.
    freeColors();
    mColors = colors;
    mHoverColor = hover;
    // The settings come with the colours, so a later setSettings with the same values returns
    // false and keeps the loaded colours.
    mSettings = read;
    return nullptr;
}

CErrorList* CDynamicColorData::write(COutputStream& stream) const
{
    const double numbers[4] = {mSettings.brightness, mSettings.contrast, mSettings.hoverBrightness,
                               mSettings.opacity};
    if (CErrorList* error = writeDoubles(stream, numbers, 4))
        return ZEK_PASS_ON(error);
    for (uint32_t tone : {mSettings.tone, mSettings.tone2, mSettings.tone3})
        if (CErrorList* error = writeUInt32(stream, tone))
            return ZEK_PASS_ON(error);
    if (CErrorList* error = writeInt32(stream, mColors.count()))
        return ZEK_PASS_ON(error);
    for (const CColor* color : mColors)
        if (CErrorList* error = color->write(stream))
            return ZEK_PASS_ON(error);
    // The flag is written even without a hover colour, because read expects it after the last
    // gradient colour. Two colours and a hover colour make 49 + 3 * 776 = 2377 bytes.
    const uint8_t flag = mHoverColor ? 1 : 0;
    if (CErrorList* error = stream.write(&flag, 1))
        return ZEK_PASS_ON(error);
    if (mHoverColor)
        if (CErrorList* error = mHoverColor->write(stream))
            return ZEK_PASS_ON(error);
    return nullptr;
}

} // namespace zek
