#pragma once
// CHIDInfo: a window's input record (kept in the window shared data): the pointer
// position, buttons and modifiers, the cursor's hide count, and the drags that are active
// (so that a cursor move made by the window itself re-bases them).
//
// The drag position is what drags read: the pointer position as of the last commit
// (reading event arguments, a system read with commit, and once per paint).
//
// Threads: the UI thread.

#include "Core/CArray.h"

#include <cstdint>

namespace zek {

class CVariantMap;

// A drag told that the window moved the cursor itself.
class CHIDInfoUpdateHandler
{
public:
    virtual ~CHIDInfoUpdateHandler() = default;
    virtual void handleHIDInfoUpdate() = 0;
};

class CHIDInfo
{
public:
    // Fields in their order.
    int32_t cursorHideCount = 0;
    bool alt = false;   // Option
    bool ctrl = false;  // Command
    bool cursorHidden = false;
    bool leftButton = false;
    bool rightButton = false;
    bool shift = false;
    double pointerX = 0.0; // global screen points, top-left origin
    double pointerY = 0.0;
    double dragX = 0.0;
    double dragY = 0.0;
    CArray<CHIDInfoUpdateHandler*> drags; // active, not owned
    // When the user pressed or released a button last ("time" of the mouse arguments, in
    // the window system's clock of input; 0 while unknown).
    double buttonTime = 0.0;

    // From the window system: with readPosition the pointer position; always the
    // modifiers and buttons; with readPosition and commit the drag position too.
    void readSystemState(bool readPosition, bool commit);
    // From mouse event arguments: "x" and "y" (0 when absent); unless positionOnly the
    // buttons ("is-button-l", "is-button-r"), modifiers ("is-alt", "is-ctrl", "is-shift")
    // and a button's "time" when given. Then the drag position is the pointer position.
    void readEventArgs(CVariantMap& arguments, bool positionOnly);
    // The modifiers only, from key event arguments.
    void readModifierArgs(CVariantMap& arguments);
};

} // namespace zek
