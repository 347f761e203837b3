// The style: its fourteen derived attributes from the appearance settings and the
// palette's three switch colours, bound objects following them, and the redraw of each
// window.

#include "../Views/ViewTestSupport.h"

#include "../../Core/EventTestSupport.h"

#include "UI/Colors/CDynamicColor.h"
#include "UI/Colors/CDynamicPalette.h"
#include "UI/Colors/CStyle.h"
#include "UI/Colors/ColorsClassTable.h"

#include <string>
#include <vector>

namespace zek::test {
namespace {

// The order matters: derived() reads the attributes in this sequence and each expected list below
// is matched to it position by position. Moving or inserting a name here shifts the expected
// values of every case.
const char* const kDerived[] = {
    "title-frame-spread",        "title-frame-caption-border", "title-frame-spread-overlays",
    "meter-inner-border",        "meter-inner-border-spread",  "meter-inner-border-spread2",
    "is-global-light-hidden",    "is-shadow-hidden",           "overlay-gradient-opacity",
    "scroller-shadow-opacity",   "overlay-texture-opacity",    "overlay-texture-opacity-bg",
    "panel-color",               "panel-gradient-color",
};

// Builds on the window fixture's object tree. Switch colours are created in its palette and the
// style under a separate bridge object, so a colour change has to travel as a palette event before
// the style's attributes change.
class StyleTest : public ViewWindowTest
{
protected:
    // The base set-up comes first because the palette is looked up in the tree it provides. The
    // colour classes are registered before a test creates a switch colour or a style.
    void SetUp() override
    {
        ViewWindowTest::SetUp();
        registerClassTableOnce(colorsClassTable());
        palette = dynamic_cast<CDynamicPalette*>(ui->findChild("palette"));
        ASSERT_NE(palette, nullptr);
        // The window's palette is a bare object here: complete, with no UI parameter,
        // it raises "dynamic-palette-updated" for every colour change.
        palette->setInitState(CObject::kStateComplete);
        // The style hears the palette through an event bridge on this thread.
        registerEventTestClasses();
        // The style is created below this object, which gives it the path "ui.styles.style" used
        // by the bindings in the tests.
        host = add(ui, "styles", "test:bridge");
    }

    // A switch colour of the palette, its brightness at -5 (off).
    CDynamicColor* switchColor(const char* name)
    {
        CDynamicColor* made = nullptr;
        // These attributes are handed over with the creation call itself instead of being set one
        // by one on a finished colour.
        CVariantMap early;
        for (const auto& [key, value] : ViewAttributes{{"palette", "ui.palette"}, {"tone", "808080"},
                                                   {"brightness", "-5"}, {"contrast", "0.5"},
                                                   {"opacity", "1"}, {"gradient-size", "1"},
                                                   {"editable-features", "e"}})
            early.get(key)->value.setFromCString(value);
        EXPECT_EQ(takeMessage(palette->createChild(made, "ui:dynamic-color", name, false, nullptr, &early)), "");
        return made;
    }
    // Turns a switch colour on or off as the colour picker does: its brightness changes
    // and the colour updates.
    static void turn(CDynamicColor* color, bool on)
    {
        EXPECT_EQ(set(color, "brightness", on ? "60" : "0"), "");
        EXPECT_EQ(takeMessage(color->updateColorData()), "");
    }
    // The name is fixed, so a test that needs another style destroys the previous one first.
    CStyle* style()
    {
        CStyle* made = nullptr;
        EXPECT_EQ(takeMessage(host->createChild(made, "ui:style", "style", false, nullptr, nullptr)), "");
        return made;
    }
    // Values are compared as text, so formatting counts as well: "0.6600" would not match "0.66".
    static std::vector<std::string> derived(CStyle* style)
    {
        std::vector<std::string> out;
        for (const char* name : kDerived)
            out.push_back(utf8(style->getAttrString(name)));
        return out;
    }

    CDynamicPalette* palette = nullptr;
    CObject* host = nullptr;
};

TEST_F(StyleTest, DerivedAttributesFollowSettingsAndSwitches)
{
    struct Case
    {
        const char* name;
        // flatColor says whether a FlatPanels colour exists at all; flat is its switch position
        // and is ignored when flatColor is false.
        bool flatColor, flat, larger, meter;
        bool textures, spotlight, shadows;
        std::vector<std::string> expected;
    };
    // The larger border turns the spread from 1 to 0.25, the caption border from B5.5 to B4 and
    // the overlay spread from -1 to -1.75. The meter border raises 0, 2, 4 by one to 1, 3, 5.
    // Spotlight and shadows each clear their own "hidden" flag. The panel is "RealisticPanel" only
    // with textures off and not flat, while the gradient name follows textures alone, as the first
    // case shows.
    const Case cases[] = {
        {"no FlatPanels colour counts as flat", false, false, false, false, false, false, false,
         {"1", "B5.5", "-1", "0", "2", "4", "1", "1", "0.0000", "0.0000", "0.0000", "0.0000", "Panel",
          "RealisticPanelGradient"}},
        {"textures, not flat", true, false, false, false, true, false, false,
         {"1", "B5.5", "-1", "0", "2", "4", "1", "1", "1.0000", "0.0000", "1.0000", "1.0000", "Panel",
          "PanelGradient"}},
        {"realistic with spotlight and shadows", true, false, false, false, false, true, true,
         {"1", "B5.5", "-1", "0", "2", "4", "0", "0", "0.6600", "0.3300", "0.3300", "0.0000", "RealisticPanel",
          "RealisticPanelGradient"}},
        {"flat with textures", true, true, false, false, true, true, false,
         {"1", "B5.5", "-1", "0", "2", "4", "0", "1", "0.0000", "0.0000", "0.7500", "1.0000", "Panel",
          "PanelGradient"}},
        {"larger border and meter border", true, false, true, true, false, false, true,
         {"0.25", "B4", "-1.75", "1", "3", "5", "1", "0", "1.0000", "0.3300", "0.3300", "0.0000", "RealisticPanel",
          "RealisticPanelGradient"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDynamicColor* flat = c.flatColor ? switchColor("FlatPanels") : nullptr;
        CDynamicColor* larger = switchColor("LargerPanelBorder");
        CDynamicColor* meter = switchColor("MeterInnerBorder");
        // The style is made while the switches are still at -5, so the turns below must reach it
        // as palette updates.
        CStyle* made = style();
        ASSERT_NE(made, nullptr);
        if (flat)
            turn(flat, c.flat);
        turn(larger, c.larger);
        turn(meter, c.meter);
        EXPECT_EQ(set(made, "ui-textures", c.textures ? "true" : "false"), "");
        EXPECT_EQ(set(made, "ui-spotlight", c.spotlight ? "true" : "false"), "");
        EXPECT_EQ(set(made, "ui-shadows", c.shadows ? "true" : "false"), "");
        EXPECT_EQ(derived(made), c.expected);
        // The next case reuses the same names, so this round's style and colours have to go first.
        CObject::destroy(made);
        CObject::destroy(flat);
        CObject::destroy(larger);
        CObject::destroy(meter);
    }
}

TEST_F(StyleTest, PaletteUpdatesAndSettingsRecomputeWhatBoundObjectsSee)
{
    CDynamicColor* flat = switchColor("FlatPanels");
    CDynamicColor* larger = switchColor("LargerPanelBorder");
    CStyle* made = style();
    ASSERT_NE(made, nullptr);
    // A plain object bound to two style attributes stands for any user of the style: its own
    // values change only if the binding passes the recomputed ones on.
    CObject* frame = add(ui, "frame", "test:plain");
    EXPECT_EQ(set(frame, "color", "{*/ui.styles.style panel-color}"), "");
    EXPECT_EQ(set(frame, "spread", "{*/ui.styles.style title-frame-spread}"), "");
    // Textures off and an existing FlatPanels colour that is off are both needed for
    // "RealisticPanel"; without that colour the panels would count as flat.
    EXPECT_EQ(set(made, "ui-textures", "false"), "");
    turn(flat, false);
    EXPECT_EQ(utf8(frame->getAttrString("color")), "RealisticPanel");

    // At brightness 0 the border counts as off; above 0 as on. The colour's update
    // reaches the style through the palette's "dynamic-palette-updated".
    turn(larger, false);
    EXPECT_EQ(utf8(frame->getAttrString("spread")), "1");
    turn(larger, true);
    EXPECT_EQ(utf8(made->getAttrString("title-frame-caption-border")), "B4");
    EXPECT_EQ(utf8(frame->getAttrString("spread")), "0.25");

    // "ui-flat-panels" recomputes, whatever its value, without deciding flat panels.
    EXPECT_EQ(set(made, "ui-flat-panels", "true"), "");
    EXPECT_EQ(utf8(frame->getAttrString("color")), "RealisticPanel");
    // Flat panels are still off here, so textures alone switch the panel colour back to "Panel".
    EXPECT_EQ(set(made, "ui-textures", "true"), "");
    EXPECT_EQ(utf8(frame->getAttrString("color")), "Panel");
}

TEST_F(StyleTest, EachRegisteredWindowIsRedrawn)
{
    CView* main = rootView();
    ASSERT_NE(main, nullptr);
    add(main, "window-object", "test:plain");
    CStyle* made = style();
    ASSERT_NE(made, nullptr);
    // Cleared so that the flag checked below can only come from the redraw call.
    main->setWholeViewDirty(false);
    CStringArray names;
    // The list mixes an object below the root view with a path this test creates nothing at, which
    // must not keep the other names from being handled.
    for (const char* name : {"ui.main.window-object", "ui.nowhere", "ui.window"})
        names.add(CString(name));
    made->redrawWindows(names);
    EXPECT_TRUE(main->isWholeViewDirty());
    EXPECT_EQ(main->redrawStamp(), 0);

    // An update redraws the windows the shared data has registered: a renderer whose
    // owner is the root view.
    auto* shared = dynamic_cast<CWindowSharedData*>(ui->findChild("window-shared-data"));
    ASSERT_NE(shared, nullptr);
    // The static_cast relies on this test class deriving from CWindowRenderer; a different class
    // name here would not be caught by a null check.
    auto* inner = static_cast<CWindowRenderer*>(add(main, "window", "test:window-renderer"));
    ASSERT_EQ(takeMessage(shared->registerWindow(inner)), "");
    ASSERT_EQ(takeMessage(shared->registerWindow(renderer)), "");
    // The direct redraw above left the view dirty, so the flag is cleared again. This time no
    // window is named: changing the setting alone must reach the registered renderers.
    main->setWholeViewDirty(false);
    EXPECT_EQ(set(made, "ui-shadows", "true"), "");
    EXPECT_TRUE(main->isWholeViewDirty());
}

} // namespace
} // namespace zek::test
