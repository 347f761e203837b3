// The dynamic colour's own init: editable letters, hover names, shape, copies; and the
// failures that keep a colour out of the palette.

#include "PaletteTestSupport.h"

namespace zek::test {
namespace {

// The palette attribute is written every time, so a colour without one, or with another, has to be
// spelled out by hand. Child colours go in through inner.
std::string colorXml(const std::string& name, const std::string& attributes, const std::string& inner = "")
{
    return "<ui:dynamic-color name=\"" + name + "\" palette=\"ui.editor.palette\" " + attributes + ">" + inner +
           "</ui:dynamic-color>";
}

TEST_F(PaletteTest, ColourInitReadsLettersNamesAndShape)
{
    ASSERT_EQ(loadPalette(colorXml("Knob", "gradient-size=\"1\" editable-features=\"bco\"") +
                          colorXml("Knob_Face", "gradient-size=\"3\" editable-features=\"+b-c+t\"") +
                          colorXml("_Knob", "gradient-size=\"1\" editable-features=\"e\" is-hoverable=\"true\"",
                                   colorXml("Alias", "is-copy-parent-color=\"true\""))),
              "");
    struct Case
    {
        const char* name;
        const char* path;
        const char* hoverName;
        bool b, c, e, o, t;
        int32_t gradientSize;
    };
    // Letters count as on unless a minus precedes them, so "+b-c+t" leaves contrast off. In these
    // rows a name with an underscore after its first character takes plain "Hover" and the others
    // "_Hover"; the leading one in "_Knob" doesn't count. The copy gets none of its parent's
    // switches.
    const Case cases[] = {
        {"three letters",  "Knob",        "Knob_Hover",     true,  true,  false, true,  false, 1},
        {"signed letters", "Knob_Face",   "Knob_FaceHover", true,  false, false, false, true,  3},
        {"switch only",    "_Knob",       "_Knob_Hover",    false, false, true,  false, false, 1},
        {"copy",           "_Knob.Alias", "Alias_Hover",    false, false, false, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDynamicColor* made = color(c.path);
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(utf8(made->hoverName), c.hoverName);
        EXPECT_EQ(made->isBrightnessEditable, c.b);
        EXPECT_EQ(made->isContrastEditable, c.c);
        EXPECT_EQ(made->isBrightnessSwitch, c.e);
        EXPECT_EQ(made->isOpacityEditable, c.o);
        EXPECT_EQ(made->isToneEditable, c.t);
        // A colour without colour data counts as size 0 here, which is what the copy's row
        // expects.
        EXPECT_EQ(made->colorData ? made->colorData->gradientSize() : 0, c.gradientSize);
    }
    // A copy is a second name of its parent, hover name included.
    EXPECT_EQ(palette->colorsByName().find(CString("Alias"))->value, color("_Knob"));
    // The palette leads the copy's hover name to the parent's own hover colour object, not to a
    // second one with equal shades.
    EXPECT_EQ(palette->findColor(CString("Alias_Hover"), 0.0), color("_Knob")->colorData->hoverColor());
    // The shape is fixed at init.
    EXPECT_EQ(set(color("Knob"), "gradient-size", "5"), "");
    // The attribute is accepted without an error, yet the colour data keeps the size 1 it got at
    // init.
    EXPECT_EQ(color("Knob")->colorData->gradientSize(), 1);
}

TEST_F(PaletteTest, ColourInitFailuresKeepTheColourOut)
{
    struct Case
    {
        const char* name;
        std::string xml;
        const char* message;
    };
    const Case cases[] = {
        {"bad letter",       colorXml("A", "gradient-size=\"1\" editable-features=\"bx\""),
         "Invalid characters in editable-features attribute."},
        {"no gradient size", colorXml("A", "tone=\"ffffff\""), "Gradient size not defined."},
        {"copy of nothing",  colorXml("A", "is-copy-parent-color=\"true\""), "Parent dynamic color not found."},
        {"no palette",
         "<ui:dynamic-color name=\"A\" gradient-size=\"1\"/>",
         "Object name attribute 'palette' cannot be empty at ui.editor.palette.A."},
        {"palette of another class",
         "<ui:dynamic-color name=\"A\" palette=\"ui.editor.palette-bridge\" gradient-size=\"1\"/>",
         "Name attribute 'palette' refers to object 'ui.editor.palette-bridge' ('ui.editor.palette-bridge') of "
         "incompatible type at ui.editor.palette.A."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The message has to open the error text, but more may follow it. A load without an error
        // gives empty text, in which the search fails.
        EXPECT_EQ(loadPalette(c.xml).find(c.message), 0u);
        // The palette pointer may be null after a failed load. Where a palette is left, the colour
        // must not be in it under its name, and the palette is destroyed before the next case
        // loads another at the same path.
        if (palette) {
            EXPECT_EQ(palette->colorsByName().find(CString("A")), nullptr);
            destroyPalette();
        }
    }
}

} // namespace
} // namespace zek::test
