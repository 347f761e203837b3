// The input record: refreshed from the window system's state and from event arguments,
// the drag position following the pointer only when committed.

#include "UI/Window/CHIDInfo.h"

#include "Core/CVariantMap.h"
#include "Platform/HeadlessWindowSystem.h"

#include <gtest/gtest.h>

using namespace zek;
using namespace zek::platform;

// Checks the two ways a CHIDInfo is filled: from the current window system's pointer, buttons and
// modifiers, and from an event's argument map. In both, the caller's flags decide which groups of
// fields are written, and the tests reuse one record across calls to show which fields keep their
// old values.
TEST(HIDInfo, ReadsTheSystemState)
{
    CHeadlessWindowSystem system;
    // Declared after the system, so it is destroyed first and does not outlive what it refers to.
    CWindowSystemScope scope(system);
    system.setPointer({300, 400});
    system.setModifierFlags(kModifierOption | kModifierCommand);
    // The value 2 reads back as the right button alone.
    system.setPressedButtons(2);

    CHIDInfo hid;
    hid.readSystemState(false, true);
    EXPECT_EQ(hid.pointerX, 0.0) << "position not asked for";
    EXPECT_TRUE(hid.alt);
    EXPECT_TRUE(hid.ctrl);
    EXPECT_FALSE(hid.shift);
    EXPECT_FALSE(hid.leftButton);
    EXPECT_TRUE(hid.rightButton);

    hid.readSystemState(true, false);
    EXPECT_EQ(hid.pointerX, 300.0);
    EXPECT_EQ(hid.pointerY, 400.0);
    EXPECT_EQ(hid.dragX, 0.0) << "not committed";
    hid.readSystemState(true, true);
    EXPECT_EQ(hid.dragX, 300.0);
    EXPECT_EQ(hid.dragY, 400.0);
}

TEST(HIDInfo, ReadsEventArguments)
{
    CVariantMap arguments;
    arguments.get("x")->value.setDouble(12.5);
    arguments.get("y")->value.setFromCString("7");
    arguments.get("is-button-l")->value.setInt(1);
    arguments.get("is-shift")->value.setInt(1);
    arguments.get("is-alt")->value.setFromCString("maybe");

    CHIDInfo hid;
    // Set beforehand so that a position-only read can be seen to leave them alone, and the full
    // read after it to clear them.
    hid.rightButton = true;
    hid.ctrl = true;
    hid.readEventArgs(arguments, true);
    EXPECT_EQ(hid.pointerX, 12.5);
    EXPECT_EQ(hid.pointerY, 7.0);
    EXPECT_EQ(hid.dragX, 12.5);
    EXPECT_TRUE(hid.rightButton) << "position only";
    EXPECT_TRUE(hid.ctrl);

    hid.readEventArgs(arguments, false);
    EXPECT_TRUE(hid.leftButton);
    EXPECT_FALSE(hid.rightButton) << "absent counts as false";
    EXPECT_TRUE(hid.shift);
    EXPECT_FALSE(hid.alt) << "unconvertible counts as false";
    EXPECT_FALSE(hid.ctrl);

    CVariantMap keys;
    keys.get("is-ctrl")->value.setInt(1);
    // Shift was true from the earlier read and is absent here, so it is cleared, not kept.
    hid.readModifierArgs(keys);
    EXPECT_TRUE(hid.ctrl);
    EXPECT_FALSE(hid.shift);
    EXPECT_TRUE(hid.leftButton) << "buttons untouched";
    EXPECT_EQ(hid.pointerX, 12.5);

    CVariantMap empty;
    // Missing coordinates are read as 0, so the earlier 12.5 and 7 are overwritten.
    hid.readEventArgs(empty, true);
    EXPECT_EQ(hid.pointerX, 0.0);
    EXPECT_EQ(hid.dragY, 0.0);
}
