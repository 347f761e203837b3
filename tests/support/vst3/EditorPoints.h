#pragma once
// Where the controls of the main window and the preset manager lie, for the tests that
// drive the built editor through an X server: points at scale 1 from the window's top
// left.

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

// The preset manager (544 x 330, points from its top left): its lists' rows are 18 pixels
// high, the first one's middle 63 pixels down; the buttons below the lists and the
// title bar's close button.
inline constexpr int kManagerWidth = 544;
inline constexpr int kManagerHeight = 330;
inline constexpr int kBankRowX = 60;
inline constexpr int kPresetRowX = 225;
inline constexpr int kFirstRowMiddle = 63;
inline constexpr int kRowHeight = 18;
inline constexpr CEditorPoint kBankAdd{23, 286};
inline constexpr CEditorPoint kBankDelete{51, 286};
inline constexpr CEditorPoint kPresetAdd{193, 286};
inline constexpr CEditorPoint kPresetDelete{221, 286};
inline constexpr CEditorPoint kManagerClose{531, 11};
// The manager's confirmations (340 x 112, points from their top left).
inline constexpr int kConfirmationWidth = 340;
inline constexpr int kConfirmationHeight = 112;
inline constexpr CEditorPoint kConfirmButton{212, 94};
inline constexpr CEditorPoint kCancelButton{298, 94};

} // namespace zek::test
