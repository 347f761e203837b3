#pragma once
// Where the main window's controls lie, for the tests that drive the built editor through
// an X server: points at scale 1 from the window's top left.

namespace zek::test {

struct CEditorPoint
{
    int x;
    int y;
};

inline constexpr CEditorPoint kVoltageKnob{142, 88};
inline constexpr CEditorPoint kCurrentKnob{207, 88};
// The knobs' centres are 74 pixels apart, from Voltage's at 141.
inline constexpr CEditorPoint kEqLoKnob{437, 88};
inline constexpr CEditorPoint kOutputKnob{585, 88};
// The read-outs below the knobs: 74 pixels apart, their text centred.
inline constexpr CEditorPoint kVoltageReadOut{141, 126};
inline constexpr CEditorPoint kCurrentReadOut{215, 126};
inline constexpr CEditorPoint kEqLoReadOut{437, 126};
inline constexpr CEditorPoint kOutputReadOut{585, 126};
inline constexpr CEditorPoint kModelButton{41, 58};
inline constexpr CEditorPoint kProgramList{190, 16};
inline constexpr CEditorPoint kPhaseButton{285, 153};
inline constexpr CEditorPoint kOversamplingButton{466, 153};
inline constexpr CEditorPoint kSetupButton{421, 16};
inline constexpr CEditorPoint kPresetsButton{468, 16};
inline constexpr CEditorPoint kSchemeButton{572, 16};
inline constexpr int kEditorWidth = 624;
inline constexpr int kEditorHeight = 163;

} // namespace zek::test
