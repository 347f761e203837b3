#pragma once
// CGlobalSettings: the markup object "ui:global-settings", made once per editor as
// "ui.global-settings": the user's interface preferences. Users reach it through a
// CTarget<CGlobalSettings*> named "ui.global-settings" and read the fields directly.
//
// The three precision settings come as numbers from 0 to 1 and are stored as the factor
// their users multiply with (not clamped: values outside 0 to 1 extend the curves):
//   "drag-precision"         0.05 x 0.02^v         (0.05 at 0, 0.001 at 1)
//   "mouse-wheel-precision"  0.2 x 0.025^v         (0.2 at 0, 0.005 at 1)
//   "shift-key-precision"    1 / (1.5 x (20/3)^v)  (2/3 at 0, 0.1 at 1)
// A value that does not convert to the setter's type counts as 0 (or false).
//
// Threads: the UI thread.

#include "Core/CObject.h"

#include <cstdint>

namespace zek {

class CGlobalSettings : public CObject
{
public:
    // Natural logarithms of the curves' constants.
    static constexpr double kLnDragBase = -2.995732273553991;          // ln 0.05
    static constexpr double kLnDragRange = -3.912023005428146;         // ln 0.02
    static constexpr double kLnWheelBase = -1.6094379124341003;        // ln 0.2
    static constexpr double kLnWheelRange = -3.6888794541139363;       // ln 0.025
    static constexpr double kLnShiftBase = 0.4054651081081644;         // ln 1.5
    static constexpr double kLnShiftRange = 1.8971199848858813;        // ln (20/3)

    CGlobalSettings() noexcept = default;

    [[nodiscard]] virtual CErrorList* setDragPrecision(CVariant& value);
    [[nodiscard]] virtual CErrorList* setFramesPerSecond(CVariant& value);
    [[nodiscard]] virtual CErrorList* setCurveDragAddsPoints(CVariant& value);
    [[nodiscard]] virtual CErrorList* setMouseWheelOnLists(CVariant& value);
    [[nodiscard]] virtual CErrorList* setMouseWheelPrecision(CVariant& value);
    [[nodiscard]] virtual CErrorList* setRadialKnobMode(CVariant& value);
    [[nodiscard]] virtual CErrorList* setShiftKeyPrecision(CVariant& value);
    [[nodiscard]] virtual CErrorList* setShowKnobLabels(CVariant& value);
    [[nodiscard]] virtual CErrorList* setShowPresetSelector(CVariant& value);
    [[nodiscard]] virtual CErrorList* setShowVirtualKeyboard(CVariant& value);
    [[nodiscard]] virtual CErrorList* setTabletMode(CVariant& value);

    // The fields, in their order; the defaults hold until the attribute is set.
    double dragFactor = 0.0;
    int32_t framesPerSecond = 0;
    bool isCurveDragAddsPoints = true;
    bool isMouseWheelOnLists = false;
    bool radialKnobMode = false;
    bool showKnobLabels = true;
    bool showPresetSelector = false;
    bool showVirtualKeyboard = true;
    bool tabletMode = false;
    double mouseWheelFactor = 0.0;
    double shiftKeyFactor = 0.0;

    static CObject* create();
    static void registerClass(CClassInfo* classInfo);
};

} // namespace zek
