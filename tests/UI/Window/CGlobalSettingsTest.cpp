// Global settings: the markup class, the defaults before any attribute, the three
// precision curves against the constants computed in long double, and values that do
// not convert.

#include "WindowTestSupport.h"

#include "UI/Window/CGlobalSettings.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zek;
using namespace zek::test;

namespace {

// Checks how text attributes become typed fields of a CGlobalSettings object. SetUp builds a fresh
// tree for each test, and set() writes one attribute as text and expects no error message, after
// which the test reads the public field. The precision attributes are stored as factors on an
// exponential curve, the others as flags or a number. Text that does not convert raises no error
// but gives a fixed fallback value.
class GlobalSettings : public testing::Test
{
protected:
    void SetUp() override
    {
        registerWindowTestClasses();
        root = makeRootWithSettings(settings);
    }
    // gtest runs TearDown before it destroys the fixture's members, so the tree goes while the
    // shared scope still stands.
    void TearDown() override { CObject::destroy(root); }

    CSharedObjectScope shared; // objects stay writable once initialised

    void set(const char* name, const char* text)
    {
        EXPECT_EQ(takeMessage(settings->setAttribute(name, CString(text), true)), "") << name;
    }

    CObject* root = nullptr;
    CGlobalSettings* settings = nullptr;
};

} // namespace

TEST_F(GlobalSettings, DefaultsBeforeTheMarkupSetsThem)
{
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->getFullName(), CString("ui.global-settings"));
    // Precision 0 would give 0.05, so 0.0 shows that no curve has been applied yet.
    EXPECT_EQ(settings->dragFactor, 0.0);
    EXPECT_EQ(settings->framesPerSecond, 0);
    EXPECT_TRUE(settings->isCurveDragAddsPoints);
    EXPECT_FALSE(settings->isMouseWheelOnLists);
    EXPECT_FALSE(settings->radialKnobMode);
    EXPECT_TRUE(settings->showKnobLabels);
    EXPECT_FALSE(settings->showPresetSelector);
    EXPECT_TRUE(settings->showVirtualKeyboard);
    EXPECT_FALSE(settings->tabletMode);
    EXPECT_EQ(settings->mouseWheelFactor, 0.0);
    EXPECT_EQ(settings->shiftKeyFactor, 0.0);
}

// With p as the attribute's value, drag is 0.05 * 0.02^p, wheel 0.2 * 0.025^p and shift 1 / (1.5 *
// (20/3)^p). At p = 1 drag gives 0.05 * 0.02 = 0.001 and shift 1 / 10; at p = 2 drag gives
// 0.00002, so the input is not clamped to 1.
TEST_F(GlobalSettings, PrecisionCurves)
{
    struct Case
    {
        const char* name;
        const char* attribute;
        const char* text;
        long double expected;
        double CGlobalSettings::*field;
    };
    const long double third = 2.0L / 3.0L;
    const Case cases[] = {
        {"drag 0",        "drag-precision",        "0",    0.05L,                              &CGlobalSettings::dragFactor},
        {"drag 1",        "drag-precision",        "1",    0.001L,                             &CGlobalSettings::dragFactor},
        {"drag 0.5",      "drag-precision",        "0.5",  0.05L * std::sqrt(0.02L),           &CGlobalSettings::dragFactor},
        {"drag 2 extends", "drag-precision",       "2",    0.05L * 0.02L * 0.02L,              &CGlobalSettings::dragFactor},
        {"drag abc",      "drag-precision",        "abc",  0.05L,                              &CGlobalSettings::dragFactor},
        {"wheel 0",       "mouse-wheel-precision", "0",    0.2L,                               &CGlobalSettings::mouseWheelFactor},
        {"wheel 0.5",     "mouse-wheel-precision", "0.5",  0.2L * std::sqrt(0.025L),           &CGlobalSettings::mouseWheelFactor},
        {"wheel 1",       "mouse-wheel-precision", "1",    0.005L,                             &CGlobalSettings::mouseWheelFactor},
        {"shift 0",       "shift-key-precision",   "0",    third,                              &CGlobalSettings::shiftKeyFactor},
        {"shift 0.5",     "shift-key-precision",   "0.5",  1.0L / (1.5L * std::sqrt(20.0L / 3.0L)), &CGlobalSettings::shiftKeyFactor},
        {"shift 1",       "shift-key-precision",   "1",    0.1L,                               &CGlobalSettings::shiftKeyFactor},
        {"shift true",    "shift-key-precision",   "true", 0.1L,                               &CGlobalSettings::shiftKeyFactor},
    };
    // The rows share one settings object: "drag abc" comes after "drag 2", so its 0.05 shows that
    // bad text counts as 0 and does not leave the earlier 0.00002 in place.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set(c.attribute, c.text);
        const double got = settings->*c.field;
        EXPECT_NEAR(got, double(c.expected), double(c.expected) * 1e-14);
    }
}

// Each value set here differs from the field's default, so an ignored attribute would fail its
// check.
TEST_F(GlobalSettings, FlagsAndFrameRate)
{
    set("frames-per-second", "60");
    set("tablet-mode", "true");
    set("show-knob-labels", "0");
    set("is-mouse-wheel-on-lists", "1");
    set("radial-knob-mode", "true");
    set("show-preset-selector", "true");
    set("show-virtual-keyboard", "no");
    set("is-curve-drag-adds-points", "false");
    EXPECT_EQ(settings->framesPerSecond, 60);
    EXPECT_TRUE(settings->tabletMode);
    EXPECT_FALSE(settings->showKnobLabels);
    EXPECT_TRUE(settings->isMouseWheelOnLists);
    EXPECT_TRUE(settings->radialKnobMode);
    EXPECT_TRUE(settings->showPresetSelector);
    EXPECT_FALSE(settings->showVirtualKeyboard) << "text that is no flag counts as false";
    EXPECT_FALSE(settings->isCurveDragAddsPoints);
    set("frames-per-second", "fast");
    // The field held 60 before, so text that is no number resets it to 0.
    EXPECT_EQ(settings->framesPerSecond, 0);
}
