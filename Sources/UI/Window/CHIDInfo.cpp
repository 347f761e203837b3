/*
 * Fills one input record from two sources, a poll of the window system or the arguments of an
 * event. Both write the same fields, so the latest read wins.
 */
#include "UI/Window/CHIDInfo.h"

#include "Core/CVariantMap.h"
#include "Platform/WindowSystem.h"

namespace zek {

void CHIDInfo::readSystemState(bool readPosition, bool commit)
{
    const platform::CInputSnapshot state = platform::windowSystem().inputState();
    if (readPosition) {
        pointerX = state.pointer.x;
        pointerY = state.pointer.y;
    }
    alt = (state.modifierFlags & platform::kModifierOption) != 0;
    ctrl = (state.modifierFlags & platform::kModifierCommand) != 0;
    shift = (state.modifierFlags & platform::kModifierShift) != 0;
    // Bit 0 is the left button and bit 1 the right, so a mask of 3 sets both.
    leftButton = (state.pressedButtons & 1u) != 0;
    rightButton = (state.pressedButtons & 2u) != 0;
    // Without commit the pointer moves ahead while drags keep reading the old position.
    if (readPosition && commit) {
        dragX = pointerX;
        dragY = pointerY;
    }
}

void CHIDInfo::readEventArgs(CVariantMap& arguments, bool positionOnly)
{
    pointerX = arguments.getDouble("x");
    pointerY = arguments.getDouble("y");
    if (!positionOnly) {
        leftButton = arguments.getBool("is-button-l");
        rightButton = arguments.getBool("is-button-r");
        readModifierArgs(arguments);
        // A missing or zero time keeps the previous press's time.
        if (const double time = arguments.getDouble("time", 0.0); time > 0.0)
            buttonTime = time;
    }
    dragX = pointerX;
    dragY = pointerY;
}

void CHIDInfo::readModifierArgs(CVariantMap& arguments)
{
    alt = arguments.getBool("is-alt");
    ctrl = arguments.getBool("is-ctrl");
    shift = arguments.getBool("is-shift");
}

} // namespace zek
