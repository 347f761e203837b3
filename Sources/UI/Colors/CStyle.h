#pragma once
// CStyle ("ui:style", the editor's "ui.style"): the single source of look-dependent
// numbers and colour names. Views bind attributes to its derived attributes
// ("{*/ui.style panel-color}"); the style recomputes them whenever an appearance setting
// changes or the palette raises "dynamic-palette-updated", and then asks every window of
// the editor for one full redraw.
//
// Inputs: the attributes "ui-shadows", "ui-spotlight", "ui-textures" (booleans, bound in
// markup to the global settings; "ui-flat-panels" only triggers a recomputation), and
// three switches of the colour scheme, the palette colours "FlatPanels",
// "LargerPanelBorder" and "MeterInnerBorder", each on when its brightness was above 0 at
// its last update (flat panels count as on when the colour is missing, the two others as
// off).
//
// Derived attributes, set in this order with their handlers run and their bound views
// told: "title-frame-spread", "title-frame-caption-border", "title-frame-spread-overlays",
// "meter-inner-border", "meter-inner-border-spread", "meter-inner-border-spread2" (texts),
// "is-global-light-hidden", "is-shadow-hidden" (integers 0/1),
// "overlay-gradient-opacity", "scroller-shadow-opacity", "overlay-texture-opacity",
// "overlay-texture-opacity-bg" (reals), "panel-color", "panel-gradient-color" (palette
// colour names). The first failure ends the update: later attributes keep their values
// and no redraw is asked for.
//
// Errors come back framed with UI/CStyle and the style's full name.
// Threads: the UI thread.

#include "Core/CObject.h"
#include "Core/CTarget.h"
#include "UI/Colors/CDynamicColor.h"
#include "UI/Colors/CDynamicPalette.h"
#include "UI/Window/CWindowSharedData.h"

namespace zek {

class CClassInfo;
class CStringArray;

class CStyle : public CObject
{
public:
    static CObject* create();
    // The four input attributes and the event "palette-updated".
    static void registerClass(CClassInfo* classInfo);

    // Binds "ui.palette" (required; its "dynamic-palette-updated" runs "palette-updated"),
    // the three switch colours under it (optional) and "ui.window-shared-data" (required).
    [[nodiscard]] CErrorList* init() override;

    [[nodiscard]] virtual CErrorList* attrUiFlatPanels(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrUiShadows(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrUiSpotlight(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrUiTextures(CVariant& value);
    [[nodiscard]] virtual CErrorList* onPaletteUpdated(CVariantMap& arguments);

    // Recomputes the derived attributes, then redraws every window registered with the
    // window shared data.
    [[nodiscard]] CErrorList* update();
    // Marks the root view of each named window object (its owner, when that is a view)
    // for a full redraw; names that resolve to nothing are skipped.
    void redrawWindows(const CStringArray& windowNames);

private:
    CTarget<CDynamicColor*> mFlatPanelsColor;
    CTarget<CDynamicColor*> mLargerPanelBorderColor;
    CTarget<CDynamicColor*> mMeterInnerBorderColor;
    CTarget<CDynamicPalette*> mPalette;
    CTarget<CWindowSharedData*> mWindowSharedData;
};

} // namespace zek
