#pragma once
// CDynamicColor ("ui:dynamic-color"): one named colour of the colour scheme, a child of
// the dynamic palette (UI/Colors/CDynamicPalette.h). Its settings are its attributes:
// "brightness" (CIELAB L offset), "contrast" (0..1, 0.5 a linear ramp), "opacity",
// "tone", "tone2", "tone3" (hexadecimal texts, UI/Colors/ColorMath.h) and
// "hover-brightness"; it computes them into the palette's colour data for its name
// (UI/Colors/CDynamicColorData.h) and tells the palette when the colours changed. Views
// never hold the object: they ask the palette for colours by name.
//
// Read at init only: "palette" (required path of the palette), "gradient-size" (at least
// 1), "is-hoverable", "is-copy-parent-color" (the object is a second name of its owner
// colour and has no colour data of its own), "copy-default-from", "editable-features"
// (letters b, c, e, o, t under a sign that "+" and "-" switch), "editable-brightness-min"
// and "-max".
//
// Names: the colour's own name, and its hover name: name + "_Hover" when name holds no
// "_" between non-empty parts, else name + "Hover" (Panel_Hover, Custom1_ActiveHover).
//
// Until the palette's rebuild has applied the scheme (isReady), attribute changes
// compute nothing.
//
// Errors come back framed with UI/CDynamicColor and the colour's full name.
// Threads: the UI thread; no lock.

#include "Core/CObject.h"
#include "Core/CString.h"

#include <cstdint>

namespace zek {

class CClassInfo;
class CDynamicColorData;
class CDynamicPalette;

class CDynamicColor : public CObject
{
public:
    static CObject* create();
    // "release-child-bridged" and the handlers of the seven setting attributes.
    static void registerClass(CClassInfo* classInfo);

    // Reads the attributes, takes the colour data from the palette and registers the
    // names there. Errors: a missing or wrong "palette"; a copy whose owner is no dynamic
    // colour; a bad character in "editable-features"; a gradient size below 1. A colour
    // whose init failed is not registered.
    [[nodiscard]] CErrorList* init() override;
    // Takes the names back from the palette, then CObject::uninit.
    void uninit() override;

    // "brightness", "contrast", "opacity", "tone", "tone2", "tone3": updateColorData when
    // ready.
    [[nodiscard]] virtual CErrorList* onColorAttrChanged(CVariant& value);
    // "hover-brightness": updateColorData when ready and "is-hoverable".
    [[nodiscard]] virtual CErrorList* onHoverBrightnessChanged(CVariant& value);

    // Takes the current attributes into the colour data; when that recomputed, tells the
    // palette (CDynamicPalette::onColorChanged) and returns its error. A copy only
    // records isBrightnessRaised.
    [[nodiscard]] CErrorList* updateColorData();

    // The setting letters of "editable-features" (b, c, o, t) that the stored scheme holds.
    bool hasStoredSettings() const
    {
        return isBrightnessEditable || isContrastEditable || isOpacityEditable || isToneEditable;
    }

    // The colour registered under the names (this, or the owner for a copy); null until
    // registered.
    CDynamicColor* registeredColor = nullptr;
    // Not owned; null for a copy.
    CDynamicColorData* colorData = nullptr;
    CString name;
    CString hoverName;
    CString copyDefaultFrom;
    double editableBrightnessMin = 0.0;
    double editableBrightnessMax = 0.0;
    CDynamicPalette* palette = nullptr;
    bool isReady = false;        // written by the palette's rebuild
    bool isCopyParentColor = false;
    bool isBrightnessEditable = false;
    bool isContrastEditable = false;
    bool isBrightnessSwitch = false;
    bool isOpacityEditable = false;
    bool isToneEditable = false;
    // "brightness" was above 0 at the last update.
    bool isBrightnessRaised = false;
    bool isInStoredScheme = false; // written by the palette's rebuild
    // The markup defaults, as read at init.
    double brightness = 0.0;
    double contrast = 0.0;
    double opacity = 0.0;
    uint32_t tone = 0;
    uint32_t tone2 = 0;
    uint32_t tone3 = 0;
};

} // namespace zek
