// The colour picker in an open headless window: loading a colour into its controls by the
// colour's features, the markers placed from a tone text at scales 1 and 2, drags on the
// square and the strip, and the write-back tick. The colours are dynamic colours below the
// test palette that compute nothing (the palette never makes them ready); a logging colour
// records the order in which the picker writes its attributes.

#include "ConsoleLines.h"

#include "../Window/RendererTestSupport.h"

#include "Core/CStringArray.h"
#include "UI/Colors/CDynamicColor.h"
#include "UI/Colors/ColorsClassTable.h"
#include "UI/Controls/CButton.h"
#include "UI/Controls/CColorPicker.h"
#include "UI/Controls/CPicture.h"
#include "UI/Controls/ControlsClassTable.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Parameters/CUIParam.h"
#include "UI/Parameters/CUIParamUpdateHandler.h"
#include "UI/Parameters/CValueList.h"
#include "UI/Parameters/UIParamClassTable.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/TextClassTable.h"
#include "support/RecordingConsole.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

// The owner of a slider's simple UI parameter (a UI parameter needs an owner that hears it).
class CParamOwnerView final : public CView, public CUIParamUpdateHandler
{
public:
    static CObject* create() { return new CParamOwnerView(); }
};

// A dynamic colour that logs "<attribute>=<text>" for each setting written to it.
class CLoggingColor final : public CDynamicColor
{
public:
    // One log for all logging colours, so the order of writes is kept across them. Being static it
    // outlives a test, which is why SetUp clears it.
    static inline std::vector<std::string> log;

    static CObject* create() { return new CLoggingColor(); }
    static void registerClass(CClassInfo* info)
    {
        CDynamicColor::registerClass(info);
        // Set after the base class has registered its attributes, so that these logging handlers
        // are the ones in effect for the four settings.
        info->setAttrHandler("tone", &logged<0>);
        info->setAttrHandler("brightness", &logged<1>);
        info->setAttrHandler("contrast", &logged<2>);
        info->setAttrHandler("opacity", &logged<3>);
    }

private:
    // A handler receives the object and the value but not the attribute's name, so the index is a
    // template argument and each setting gets its own function. The indices in registerClass must
    // match the order of the names below.
    template <int I>
    static CErrorList* logged(CObject*, CVariant& value)
    {
        static const char* const names[] = {"tone", "brightness", "contrast", "opacity"};
        const CString* text = nullptr;
        // A value that cannot be read as text is logged as "?" instead of being dropped, so an
        // unexpected type shows up in the comparison. The null returned afterwards means no error.
        log.push_back(std::string(names[I]) + "=" + (value.readString(text) ? utf8(*text) : "?"));
        return nullptr;
    }
};

// The picker's markup: the square and the strip one above the other, the list, the
// readout, three sliders' parameters, the enable check box and the tone row; the base
// press (the view's commands) toggles "pressed".
const char* const kPickerMarkup =
    "<ui:color-picker name=\"picker\" placement=\"full\" width=\"100%\" height=\"100%\""
    " color-fill=\".grad.color-fill\" color-list=\"ui.color-list\" color-list-object=\".list\""
    " color-readout=\".readout\" grad=\".grad\" grad-selector=\".grad.selector\" spec=\".spec\""
    " spec-selector=\".spec.selector\" update-timer=\".update-timer\""
    " brightness-param=\".brightness.ui-param\" contrast-param=\".contrast.ui-param\""
    " enabled-checkbox=\".enabled.checkbox.button\" opacity-param=\".opacity.ui-param\""
    " edit-group-brightness=\".brightness\" edit-group-contrast=\".contrast\""
    " edit-group-enabled=\".enabled\" edit-group-opacity=\".opacity\" edit-group-tone=\".tone\" pressed=\"0\">"
    "<ui:view-command on-event=\"mouse-press\" toggle-attr=\"pressed\"/>"
    "<test:plain name=\"update-timer\"/>"
    "<ui:picture name=\"grad\" placement=\"top\" width=\"256\" height=\"256\">"
    "<ui:color-fill name=\"color-fill\" placement=\"full\" width=\"100%\" height=\"100%\"/>"
    "<ui:picture name=\"selector\" width=\"30\" height=\"30\"/>"
    "</ui:picture>"
    "<ui:picture name=\"spec\" placement=\"top\" width=\"32\" height=\"256\">"
    "<ui:picture name=\"selector\" width=\"32\" height=\"512\"/>"
    "</ui:picture>"
    "<ui:textview name=\"list\" text-source=\"ui.color-list\" is-paragraph-selectable=\"true\" selected-paragraph=\"%selected%\"/>"
    "<ui:textview name=\"readout\" title=\"ffffff\"/>"
    "<test:picker-param-owner name=\"brightness\"><ui:ui-param name=\"ui-param\" is-simple-attr=\"true\""
    " simple-min-value=\"0\" simple-max-value=\"1\"/></test:picker-param-owner>"
    "<test:picker-param-owner name=\"contrast\"><ui:ui-param name=\"ui-param\" is-simple-attr=\"true\""
    " simple-min-value=\"0\" simple-max-value=\"1\"/></test:picker-param-owner>"
    "<test:picker-param-owner name=\"opacity\"><ui:ui-param name=\"ui-param\" is-simple-attr=\"true\""
    " simple-min-value=\"0\" simple-max-value=\"1\"/></test:picker-param-owner>"
    "<ui:view name=\"enabled\"><ui:view name=\"checkbox\"><ui:button-base name=\"button\"/></ui:view></ui:view>"
    "<ui:view name=\"tone\"/>"
    "</ui:color-picker>";

// One colour of the test palette.
struct ColorSpec
{
    const char* name;
    const char* features; // letters b, c, e, o, t
    // The brightness slider shows the place in this range: with the defaults (10 + 25) / 50 = 0.7.
    // Values outside the range are held at 0 or 1.
    double brightnessMin = -25.0;
    double brightnessMax = 25.0;
    const char* brightness = "10";
    // The contrast slider runs the other way round: it shows 1 minus the contrast, so 0.2 appears
    // as 0.8, and a slider at 0.25 is written back as 0.7500.
    const char* contrast = "0.2";
    const char* opacity = "0.6";
    const char* tone = "ff0000";
    // Decides the enable switch on loading. The switch follows this flag and not the brightness
    // number.
    bool raised = true;
};

class ColorPicker : public RendererWindowTest
{
protected:
    void SetUp() override
    {
        RendererWindowTest::SetUp();
        static const CClassTableEntry table[] = {
            {"test:picker-param-owner", CParamOwnerView::create, CView::registerClass},
            {"test:picker-logging-color", CLoggingColor::create, CLoggingColor::registerClass},
            {nullptr, nullptr, nullptr},
        };
        registerClassTableOnce(table);
        registerClassTableOnce(controlsClassTable());
        registerClassTableOnce(textClassTable());
        registerClassTableOnce(uiParamClassTable());
        registerClassTableOnce(colorsClassTable());
        CLoggingColor::log.clear();
    }

    // The colours below "ui.palette" and the list "ui.color-list" of "text;name" items,
    // then the window with the picker, the list's selection at selected.
    void openPicker(const std::vector<ColorSpec>& colors, const std::vector<std::string>& items, int selected,
                    const char* scale = "1")
    {
        // The colours and the list are made before the window, because the picker loads the
        // selected item while it opens. Tests can therefore check the edited colour straight after
        // this call.
        CObject* palette = ui->findChild(CString("palette"));
        for (const ColorSpec& c : colors)
            addColor(palette, c);
        ASSERT_EQ(load("<ui:value-list-manual name=\"color-list\"/>"), "");
        list = dynamic_cast<CValueList*>(ui->findChild(CString("color-list")));
        ASSERT_NE(list, nullptr);
        CStringArray texts;
        for (const std::string& item : items)
            texts.add(CString(item.c_str()));
        ASSERT_EQ(takeMessage(list->setValues(texts)), "");
        std::string markup = kPickerMarkup;
        // The 10 is the length of the placeholder "%selected%" in the markup. If the placeholder
        // were missing, find() would give npos and replace() would throw.
        markup.replace(markup.find("%selected%"), 10, std::to_string(selected));
        ASSERT_EQ(open("width=\"400\" height=\"600\"", markup), "");
        ASSERT_TRUE(renderer->isWindowOpen);
        // The window first opens at scale 1 and is then rescaled by the attribute and the event
        // together. The window position is read after this, so that the pointer positions are
        // worked out for the final window.
        if (std::string(scale) != "1") {
            ASSERT_EQ(takeMessage(root->setAttribute(CString("VisualScale"), CString(scale), true)), "");
            CVariantMap rescale;
            rescale.get("mode")->value.setInt(2);
            ASSERT_EQ(takeMessage(renderer->runEvent(CString("update-window-scale"), rescale)), "");
        }
        origin = renderer->getActualPos();
        picker = dynamic_cast<CColorPicker*>(main->findChild(CString("picker")));
        ASSERT_NE(picker, nullptr);
    }

    void addColor(CObject* palette, const ColorSpec& c)
    {
        CObject* made = nullptr;
        ASSERT_EQ(takeMessage(palette->createChild(made, "test:picker-logging-color", c.name, false)), "");
        auto* color = static_cast<CDynamicColor*>(made);
        const std::string features = c.features;
        // Translates the letters into the flags the picker reads: b, c, o and t make brightness,
        // contrast, opacity and tone editable, and e makes brightness an on and off switch. The
        // letters are independent, so "eo" is a switch without an editable brightness.
        color->isBrightnessEditable = features.find('b') != std::string::npos;
        color->isContrastEditable = features.find('c') != std::string::npos;
        color->isBrightnessSwitch = features.find('e') != std::string::npos;
        color->isOpacityEditable = features.find('o') != std::string::npos;
        color->isToneEditable = features.find('t') != std::string::npos;
        color->isBrightnessRaised = c.raised;
        color->editableBrightnessMin = c.brightnessMin;
        color->editableBrightnessMax = c.brightnessMax;
        // Written with false as the last argument, which does not reach the logging handlers:
        // WithoutToneThePressesDoNothing finds the log still empty although it never clears it.
        for (const auto& [name, text] : {std::pair{"brightness", c.brightness}, std::pair{"contrast", c.contrast},
                                         std::pair{"opacity", c.opacity}, std::pair{"tone", c.tone}})
            ASSERT_EQ(takeMessage(color->setAttribute(CString(name), CString(text), false)), "");
        // As markup writes them: "-5", "60".
        for (const auto& [name, value] : {std::pair{"editable-brightness-min", c.brightnessMin},
                                          std::pair{"editable-brightness-max", c.brightnessMax}})
            ASSERT_EQ(takeMessage(color->setAttribute(CString(name), CString(std::to_string(int(value)).c_str()), false)),
                      "");
    }

    CObject* at(const char* path) { return picker->findObject(CString(path)); }
    // The fallback -99 lies far outside the values the tests expect, so a missing attribute cannot
    // pass for a real 0.
    double number(const char* path, const char* attribute) { return at(path)->getAttrDouble(attribute, -99.0); }
    std::string text(const char* path, const char* attribute) { return utf8(at(path)->getAttrString(attribute)); }
    double slider(const char* name)
    {
        return number((std::string(".") + name + ".ui-param").c_str(), "shared-attribute-value");
    }
    // Moves the parameter's value and nothing more. The tests that want it written back then send
    // the picker the matching update event, such as "brightness-update", and tick.
    void setSlider(const char* name, double value)
    {
        EXPECT_EQ(takeMessage(at((std::string(".") + name + ".ui-param").c_str())
                                  ->setAttrChecked(CString("shared-attribute-value"), value, true)),
                  "");
    }
    CButton* checkbox() { return dynamic_cast<CButton*>(at(".enabled.checkbox.button")); }
    std::string edited() { return picker->editedColor() ? utf8(picker->editedColor()->getName()) : ""; }
    double border(const char* path, int32_t slot) { return dynamic_cast<CView*>(at(path))->area()->nodeValue(slot); }

    // Raised on the timer object and not on the picker, so the picker's listening to its timer is
    // tested along with the write-back.
    void tick() { EXPECT_EQ(takeMessage(at(".update-timer")->runEventBridged(CString("tick"), false)), ""); }
    // Changing the paragraph and telling the picker are two steps: the picker reads the selection
    // again on "color-index-update".
    void select(int index)
    {
        auto* view = dynamic_cast<CTextView*>(at(".list"));
        view->wrapper()->selectParagraph(index);
        EXPECT_EQ(takeMessage(picker->runEvent(CString("color-index-update"))), "");
    }
    void typeTone(const char* tone)
    {
        EXPECT_EQ(takeMessage(at(".readout")->setAttribute(CString("title"), CString(tone), true)), "");
        EXPECT_EQ(takeMessage(picker->runEvent(CString("color-readout-changed"))), "");
    }

    // The pointer at a point relative to a view's total rectangle (window pixels).
    void pointAt(const char* path, double x, double y)
    {
        // The rectangle is in window pixels and already includes the scale, so callers multiply
        // their offsets by it. The sum is window origin, view corner, offset.
        const CViewAreaRect& r = dynamic_cast<CView*>(at(path))->totalRect();
        CWindowSharedData* shared = renderer->sharedData();
        shared->hidInfo.pointerX = origin.x + r.x + x;
        shared->hidInfo.pointerY = origin.y + r.y + y;
    }
    std::string mouse(const char* event, const char* path, double x, double y)
    {
        // The path only places the pointer; the event itself goes to the picker, which has to find
        // out from the pointer what was hit. An offset beyond a view's edge is therefore a press
        // beside it.
        pointAt(path, x, y);
        CVariantMap arguments;
        return takeMessage(picker->runEvent(CString(event), arguments));
    }

    CPointD origin;
    CValueList* list = nullptr;
    CColorPicker* picker = nullptr;
};

TEST_F(ColorPicker, LoadShowsTheControlsOfTheColoursFeatures)
{
    struct Case
    {
        const char* name;
        ColorSpec color;
        double brightnessSlider;
        bool toneShown;
        double groupOpacity[5]; // brightness, contrast, enabled, opacity, tone
        bool brightnessHidden;  // the enable row is hidden when the brightness row is not
    };
    // The slider values follow from value and range: 40 in -25..25 would be 1.3 and is held at 1,
    // -30 would be -0.1 and is held at 0, and 8 in -5..60 is 13 / 65 = 0.2.
    const Case cases[] = {
        {"all but e", {"c1", "bcot"}, 35.0 / 50.0, true, {1, 1, 1, 1, 1}, false},
        {"brightness above the range", {"c1", "b", -25, 25, "40"}, 1.0, false, {1, 0, 1, 0, 0}, false},
        {"brightness below the range", {"c1", "bc", -25, 25, "-30"}, 0.0, false, {1, 1, 1, 0, 0}, false},
        {"switch", {"c1", "be", -5, 60, "60"}, 1.0, false, {1, 0, 1, 0, 0}, true},
        {"switch without b", {"c1", "eo", -5, 60, "8"}, 0.2, false, {0, 0, 0, 1, 0}, true},
        // No b: the empty editable range gives 0, not the NaN of 0 / 0.
        {"empty range", {"c1", "ot", 0, 0, "0"}, 0.0, true, {0, 0, 0, 1, 1}, false},
        {"tone only", {"c1", "t", 0, 0, "3"}, 0.0, true, {0, 0, 0, 0, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a fresh window and fresh objects, so the fixed names "c1" and "color-list"
        // can be used again.
        rebuild();
        openPicker({c.color}, {"Only;c1"}, 0);
        EXPECT_EQ(edited(), "c1");
        EXPECT_EQ(text(".readout", "title"), "ff0000");
        EXPECT_DOUBLE_EQ(slider("brightness"), c.brightnessSlider);
        // The sliders are loaded even for colours that lack the feature; what changes is whether
        // their rows show. The contrast is 1 - 0.2.
        EXPECT_DOUBLE_EQ(slider("contrast"), 0.8);
        EXPECT_DOUBLE_EQ(slider("opacity"), 0.6);
        EXPECT_TRUE(checkbox()->isActive());
        EXPECT_TRUE(at(".enabled.checkbox")->getAttrBool("checked"));
        EXPECT_EQ(number(".grad", "opacity"), c.toneShown ? 1.0 : 0.0);
        EXPECT_EQ(number(".spec", "opacity"), c.toneShown ? 1.0 : 0.0);
        EXPECT_EQ(at(".grad.selector")->getAttrBool("is-hidden"), !c.toneShown);
        EXPECT_EQ(at(".spec.selector")->getAttrBool("is-hidden"), !c.toneShown);
        const char* groups[] = {".brightness", ".contrast", ".enabled", ".opacity", ".tone"};
        // A row of a feature the colour lacks is hidden too, so it leaves no gap; of the
        // brightness slider and the enable switch one at most shows.
        const bool hidden[5] = {c.brightnessHidden || c.groupOpacity[0] == 0, c.groupOpacity[1] == 0,
                                !c.brightnessHidden || c.groupOpacity[2] == 0, c.groupOpacity[3] == 0,
                                c.groupOpacity[4] == 0};
        for (int g = 0; g < 5; ++g) {
            EXPECT_EQ(number(groups[g], "opacity"), c.groupOpacity[g]) << groups[g];
            EXPECT_EQ(at(groups[g])->getAttrBool("is-hidden"), hidden[g]) << groups[g];
            EXPECT_FALSE(at(groups[g])->getAttrBool("is-disabled")) << groups[g];
        }
    }
}

TEST_F(ColorPicker, SwitchFollowsTheRaisedBrightness)
{
    // The colour "off" has brightness 0, which is above the bottom of its range, -5. Its switch
    // must still show off, because the raised flag is false.
    ColorSpec off{"off", "be", -5, 60, "0"};
    off.raised = false;
    openPicker({{"on", "be", -5, 60, "60"}, off}, {"On;on", "Off;off"}, 0);
    EXPECT_TRUE(checkbox()->isActive());
    select(1);
    EXPECT_EQ(edited(), "off");
    EXPECT_FALSE(checkbox()->isActive());
    EXPECT_FALSE(at(".enabled.checkbox")->getAttrBool("checked"));
}

TEST_F(ColorPicker, BadSelectionKeepsThePreviousColour)
{
    // Of the four items only the first and last have the form "text;name". Index 1 has no
    // separator and index 2 has two, while -1, 4 and 99 lie outside the list. All five must leave
    // colour, readout and slider as they were.
    openPicker({{"panel", "bcot", -25, 25, "10", "0.2", "0.6", "e67933"}, {"text", "bcot", -25, 25, "-5"}},
               {"Panel;panel", "Group heading", "A;b;c", "Text;text"}, 0);
    ASSERT_EQ(edited(), "panel");
    for (int index : {1, 2, -1, 4, 99}) {
        SCOPED_TRACE(index);
        select(index);
        EXPECT_EQ(edited(), "panel");
        EXPECT_EQ(text(".readout", "title"), "e67933");
        EXPECT_DOUBLE_EQ(slider("brightness"), 0.7);
    }
    select(3);
    EXPECT_EQ(edited(), "text");
    // The second colour's brightness is -5: (-5 + 25) / 50 = 0.4.
    EXPECT_DOUBLE_EQ(slider("brightness"), 0.4);
}

TEST_F(ColorPicker, MarkersFollowTheToneText)
{
    // Hue, saturation and value of each text, computed by hand: ffff80 is (1, 1, 128/255),
    // hue 1/6, saturation 127/255.
    struct Case
    {
        const char* tone;
        long double hue, saturation, value;
    };
    const Case cases[] = {
        {"ff0000", 0.0L, 1.0L, 1.0L},
        {"000000", 0.0L, 0.0L, 0.0L},
        {"ffff80", 1.0L / 6.0L, 127.0L / 255.0L, 1.0L},
        {"0000FF", 2.0L / 3.0L, 1.0L, 1.0L},
    };
    for (const char* scaleText : {"1", "2"}) {
        const long double scale = scaleText[0] == '2' ? 2.0L : 1.0L;
        rebuild();
        openPicker({{"c1", "t"}}, {"Only;c1"}, 0, scaleText);
        ASSERT_EQ(dynamic_cast<CView*>(at(".grad"))->totalRect().width, double(256 * scale));
        // The square's marker is 30 wide, so 15 is taken off to centre it. The strip's marker
        // moves up by 256 times the hue. Rounding comes after scaling: for ffff80 the left edge is
        // 112.498, which gives 112 at scale 1 and 225 at scale 2.
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.tone) + " at scale " + scaleText);
            // The readout is filled without the event that announces typing, and the markers are
            // then updated by a direct call. This tests the placing alone, without a write to the
            // colour.
            EXPECT_EQ(takeMessage(at(".readout")->setAttribute(CString("title"), CString(c.tone), true)), "");
            picker->updateSelectorsFromTone();
            EXPECT_NEAR(picker->gradSaturation(), double(c.saturation), 1e-12);
            EXPECT_NEAR(picker->gradValue(), double(c.value), 1e-12);
            EXPECT_EQ(border(".grad.selector", CViewArea::slotOuterBorderLeft),
                      double(std::round((c.saturation * 256 - 15) * scale)));
            EXPECT_EQ(border(".grad.selector", CViewArea::slotOuterBorderTop),
                      double(std::round(((1 - c.value) * 256 - 15) * scale)));
            EXPECT_EQ(border(".spec.selector", CViewArea::slotOuterBorderTop), double(std::round(-256 * c.hue * scale)));
        }
        // Texts that are no colour number move nothing.
        for (const char* bad : {"", "#ff0000", "-1", "ff 00", "xyz"}) {
            SCOPED_TRACE(bad);
            EXPECT_EQ(takeMessage(at(".readout")->setAttribute(CString("title"), CString(bad), true)), "");
            picker->updateSelectorsFromTone();
            // The last good row was 0000FF, so the markers must still stand at hue 2/3 and
            // saturation 1. Adding a row after it would change what this loop has to expect.
            EXPECT_EQ(border(".spec.selector", CViewArea::slotOuterBorderTop), double(std::round(-256 * scale * 2 / 3)));
            EXPECT_NEAR(picker->gradSaturation(), 1.0, 1e-12);
        }
    }
}

TEST_F(ColorPicker, StartsWithRedAtTheTopAndDisabledUntilAColourLoads)
{
    // "Heading" names no colour, so the picker opens with nothing to edit. Its markers stand at
    // saturation 0 and value 1, and the strip at hue 1, which is red like hue 0 but puts the
    // marker at -256 instead of 0.
    openPicker({}, {"Heading"}, 0);
    EXPECT_EQ(edited(), "");
    EXPECT_EQ(picker->gradSaturation(), 0.0);
    EXPECT_EQ(picker->gradValue(), 1.0);
    EXPECT_EQ(picker->hueColor().x, 1.0);
    EXPECT_EQ(picker->hueColor().y, 0.0);
    EXPECT_EQ(picker->hueColor().z, 0.0);
    EXPECT_EQ(border(".grad.selector", CViewArea::slotOuterBorderLeft), -15.0);
    EXPECT_EQ(border(".spec.selector", CViewArea::slotOuterBorderTop), -256.0);
    // No colour bound: presses do nothing.
    EXPECT_EQ(mouse("mouse-press", ".grad", 100, 100), "");
    EXPECT_FALSE(picker->isDraggingGrad());
    EXPECT_EQ(picker->gradSaturation(), 0.0);
    // The square, the strip and every row of controls show disabled until a colour is
    // picked, and not after.
    const char* controls[] = {".grad", ".spec", ".brightness", ".contrast", ".enabled", ".opacity", ".tone"};
    for (const char* control : controls)
        EXPECT_TRUE(at(control)->getAttrBool("is-disabled")) << control;
    rebuild();
    // The same kind of list, now with index 1 selected, which does name a colour. The controls
    // must lose the disabled flag that the loop above found on them.
    openPicker({{"c1", "bcot"}}, {"Heading", "Only;c1"}, 1);
    for (const char* control : controls)
        EXPECT_FALSE(at(control)->getAttrBool("is-disabled")) << control;
}

TEST_F(ColorPicker, DragsStayOnTheSquareAndTheStrip)
{
    for (const char* scaleText : {"1", "2"}) {
        SCOPED_TRACE(scaleText);
        const double scale = scaleText[0] == '2' ? 2.0 : 1.0;
        rebuild();
        openPicker({{"c1", "t"}}, {"Only;c1"}, 0, scaleText);
        ASSERT_EQ(dynamic_cast<CView*>(at(".grad"))->totalRect().width, 256 * scale);
        // Across is the saturation, 64 / 256 = 0.25. Down is the value from the top, 1 - 192 / 256
        // = 0.25.
        EXPECT_EQ(mouse("mouse-press", ".grad", 64 * scale, 192 * scale), "");
        EXPECT_TRUE(picker->isDraggingGrad());
        EXPECT_TRUE(picker->isToneChanged());
        EXPECT_DOUBLE_EQ(picker->gradSaturation(), 0.25);
        EXPECT_DOUBLE_EQ(picker->gradValue(), 0.25);
        // The drag goes on outside the square and each direction is held at its edge: left of it
        // is saturation 0, below it is value 0. The move after this tries the opposite corner.
        EXPECT_EQ(mouse("mouse-move", ".grad", -40, 900 * scale), "");
        EXPECT_EQ(picker->gradSaturation(), 0.0);
        EXPECT_EQ(picker->gradValue(), 0.0);
        EXPECT_EQ(border(".grad.selector", CViewArea::slotOuterBorderTop), (256 - 15) * scale);
        EXPECT_EQ(mouse("mouse-move", ".grad", 900 * scale, -40), "");
        EXPECT_EQ(picker->gradSaturation(), 1.0);
        EXPECT_EQ(picker->gradValue(), 1.0);
        EXPECT_EQ(border(".grad.selector", CViewArea::slotOuterBorderLeft), (256 - 15) * scale);
        EXPECT_EQ(mouse("mouse-release", ".grad", 0, 0), "");
        EXPECT_FALSE(picker->isDraggingGrad());
        EXPECT_EQ(picker->getAttrInt("pressed"), 0); // the base press did not run

        // The strip: the top is hue 1 (red), a drag above it stays there.
        EXPECT_EQ(mouse("mouse-press", ".spec", 10, 128 * scale), "");
        EXPECT_TRUE(picker->isDraggingSpec());
        // The middle of the strip is hue 1/2, so the marker moves up by half of 256, times the
        // scale.
        EXPECT_EQ(border(".spec.selector", CViewArea::slotOuterBorderTop), -128 * scale);
        EXPECT_DOUBLE_EQ(picker->hueColor().y, 1.0); // hue 1/2: cyan
        EXPECT_DOUBLE_EQ(picker->hueColor().z, 1.0);
        EXPECT_EQ(mouse("mouse-move", ".spec", 10, -500), "");
        EXPECT_EQ(border(".spec.selector", CViewArea::slotOuterBorderTop), -256 * scale);
        EXPECT_EQ(picker->hueColor().x, 1.0);
        EXPECT_EQ(mouse("mouse-release", ".spec", 0, 0), "");
        EXPECT_FALSE(picker->isDraggingSpec());
    }
}

TEST_F(ColorPicker, WithoutToneThePressesDoNothing)
{
    openPicker({{"c1", "bco"}}, {"Only;c1"}, 0);
    ASSERT_FALSE(picker->isToneChanged());
    // The marker positions are taken before the presses, so the loop can show that a press and a
    // move leave both where they were.
    const double left = border(".grad.selector", CViewArea::slotOuterBorderLeft);
    const double top = border(".spec.selector", CViewArea::slotOuterBorderTop);
    for (const char* view : {".grad", ".spec"}) {
        SCOPED_TRACE(view);
        EXPECT_EQ(mouse("mouse-press", view, 20, 20), "");
        EXPECT_EQ(mouse("mouse-move", view, 100, 100), "");
        EXPECT_FALSE(picker->isDraggingGrad());
        EXPECT_FALSE(picker->isToneChanged());
        EXPECT_EQ(border(".grad.selector", CViewArea::slotOuterBorderLeft), left);
        EXPECT_EQ(border(".spec.selector", CViewArea::slotOuterBorderTop), top);
        EXPECT_EQ(mouse("mouse-release", view, 100, 100), "");
    }
    // Neither runs the base press; a press beside them does.
    EXPECT_EQ(picker->getAttrInt("pressed"), 0);
    // The square is 256 wide, so 300 lies to the right of it, still inside the 400 wide window.
    // This press reaches the view's own commands, which toggle "pressed" to 1.
    EXPECT_EQ(mouse("mouse-press", ".grad", 300, 10), "");
    EXPECT_EQ(picker->getAttrInt("pressed"), 1);
    // The typed text is not applied either.
    typeTone("123456");
    EXPECT_TRUE(CLoggingColor::log.empty());
}

TEST_F(ColorPicker, FirstTickWritesOnlyTheBrightness)
{
    struct Case
    {
        const char* name;
        ColorSpec color;
        std::vector<std::string> written;
    };
    // Loading a colour marks its brightness as changed, so the first tick writes it back once. The
    // second row has both b and e; there the switch decides, and 60 is written although the colour
    // held 3. Without b nothing is written.
    const Case cases[] = {
        // The slider shows (10 + 25) / 50 = 0.7, written back as 10.
        {"slider", {"c1", "bcot"}, {"brightness=10"}},
        // The switch is on: the top of the editable range.
        {"switch", {"c1", "bcote", -5, 60, "3"}, {"brightness=60"}},
        {"neither", {"c1", "cot"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rebuild();
        openPicker({c.color}, {"Only;c1"}, 0);
        CLoggingColor::log.clear();
        tick();
        EXPECT_EQ(CLoggingColor::log, c.written);
        CLoggingColor::log.clear();
        // The first tick lowered the flag, so a tick without a new change must write nothing.
        tick();
        EXPECT_TRUE(CLoggingColor::log.empty());
    }
}

TEST_F(ColorPicker, TickWritesInItsOrder)
{
    openPicker({{"c1", "bcot"}}, {"Only;c1"}, 0);
    // Uses up the brightness write that loading causes, so that the log below holds the changes of
    // this test alone.
    tick();
    CLoggingColor::log.clear();
    // Raised in the reverse order; written tone, brightness, contrast, opacity.
    setSlider("opacity", 0.3);
    setSlider("contrast", 0.25);
    setSlider("brightness", 0.51);
    // "enabled-update" is sent as well, but the colour has no e, so it adds no entry to the log.
    for (const char* event : {"opacity-update", "contrast-update", "brightness-update", "enabled-update"})
        EXPECT_EQ(takeMessage(picker->runEvent(CString(event))), "");
    EXPECT_EQ(mouse("mouse-press", ".grad", 64, 64), "");
    EXPECT_EQ(mouse("mouse-release", ".grad", 64, 64), "");
    EXPECT_TRUE(CLoggingColor::log.empty()); // nothing before the tick
    tick();
    // The tone of hue 0 (red), saturation 0.25, value 0.75: red 0.75 x 255 = 191.25 -> bf,
    // green and blue 0.75 x 0.75 x 255 = 143.4375 -> 8f. Numbers read as four decimals.
    const std::vector<std::string> expected = {"tone=bf8f8f", "brightness=1", "contrast=0.7500", "opacity=0.3000"};
    EXPECT_EQ(CLoggingColor::log, expected);
    EXPECT_EQ(text(".readout", "title"), "bf8f8f");
    EXPECT_FALSE(picker->isToneChanged());
    EXPECT_FALSE(picker->isBrightnessChanged());
    EXPECT_FALSE(picker->isContrastChanged());
    EXPECT_FALSE(picker->isOpacityChanged());
}

TEST_F(ColorPicker, BrightnessRoundsHalfAwayFromZero)
{
    struct Case
    {
        double position;
        const char* written;
    };
    // min + p (max - min) over -25..25: 0.5 -> 0, 0.51 -> 0.5 -> 1, 0.01 -> -24.5 -> -25.
    const Case cases[] = {{0.5, "0"}, {0.51, "1"}, {0.49, "-1"}, {0.01, "-25"}, {0.0, "-25"}, {1.0, "25"}, {0.7, "10"}};
    openPicker({{"c1", "b"}}, {"Only;c1"}, 0);
    tick();
    // Each round clears the log, moves the slider, announces it and ticks. Even 0.5, which is
    // written as plain "0", has to give exactly one entry. 0.49 gives -0.5, which rounds away from
    // zero to -1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        CLoggingColor::log.clear();
        setSlider("brightness", c.position);
        EXPECT_EQ(takeMessage(picker->runEvent(CString("brightness-update"))), "");
        tick();
        const std::vector<std::string> expected = {std::string("brightness=") + c.written};
        EXPECT_EQ(CLoggingColor::log, expected);
    }
}

TEST_F(ColorPicker, EnableSwitchWritesTheEndsOfTheRange)
{
    struct Case
    {
        const char* name;
        const char* features;
        std::vector<std::string> on, off;
    };
    // The switch writes only when the colour has both letters: 60 when on and -5 when off. With
    // one of them missing the event must leave no write, not even the slider's brightness.
    const Case cases[] = {
        {"b and e", "be", {"brightness=60"}, {"brightness=-5"}},
        {"e without b", "eo", {}, {}},
        {"b without e", "b", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rebuild();
        openPicker({{"c1", c.features, -5, 60, "60"}}, {"Only;c1"}, 0);
        tick();
        for (bool active : {true, false}) {
            CLoggingColor::log.clear();
            EXPECT_EQ(takeMessage(checkbox()->setActive(active, false)), "");
            EXPECT_EQ(takeMessage(picker->runEvent(CString("enabled-update"))), "");
            tick();
            EXPECT_EQ(CLoggingColor::log, active ? c.on : c.off);
        }
    }
}

TEST_F(ColorPicker, TypedToneGoesStraightToTheColour)
{
    openPicker({{"c1", "t"}}, {"Only;c1"}, 0);
    tick();
    CLoggingColor::log.clear();
    const double top = border(".spec.selector", CViewArea::slotOuterBorderTop);
    // The typed text is sent on at once, without a tick and with its letter case kept. The tone
    // flag stays down, so the following tick does not write it a second time.
    typeTone("00FF00");
    const std::vector<std::string> typed = {"tone=00FF00"};
    EXPECT_EQ(CLoggingColor::log, typed);
    // The markers follow only when the palette reports the stored scheme.
    EXPECT_EQ(border(".spec.selector", CViewArea::slotOuterBorderTop), top);
    EXPECT_FALSE(picker->isToneChanged());
    tick();
    EXPECT_EQ(CLoggingColor::log, typed);
    // An invalid text still reaches the colour; what it makes of it is the colour's.
    typeTone("#zz");
    EXPECT_EQ(CLoggingColor::log.back(), "tone=#zz");
}

TEST_F(ColorPicker, PaletteUpdateReloadsTheSelection)
{
    openPicker({{"c1", "bcot"}}, {"Only;c1"}, 0);
    CDynamicColor* color = picker->editedColor();
    ASSERT_NE(color, nullptr);
    // The colour is changed behind the picker's back. The picker shows the new values after the
    // palette's event, which is raised on the palette and must reach the picker from there.
    ASSERT_EQ(takeMessage(color->setAttribute(CString("contrast"), CString("0.4"), false)), "");
    ASSERT_EQ(takeMessage(color->setAttribute(CString("tone"), CString("0000ff"), false)), "");
    EXPECT_EQ(takeMessage(ui->findChild(CString("palette"))
                              ->runEventBridged(CString("palette-updated-from-param"), false)),
              "");
    EXPECT_DOUBLE_EQ(slider("contrast"), 0.6);
    EXPECT_EQ(text(".readout", "title"), "0000ff");
    EXPECT_EQ(border(".spec.selector", CViewArea::slotOuterBorderTop), std::round(-256.0 * 2 / 3));
}

TEST_F(ColorPicker, TickWithoutTheColourPrintsAndKeepsTheRest)
{
    openPicker({{"c1", "bcot"}}, {"Only;c1"}, 0);
    tick();
    // The colour goes away while the picker is editing it. The events that follow must return no
    // error, and the press must not raise the tone flag, as there is no colour left to ask for the
    // feature.
    CObject::destroy(picker->editedColor());
    EXPECT_EQ(takeMessage(picker->runEvent(CString("contrast-update"))), "");
    EXPECT_EQ(takeMessage(picker->runEvent(CString("opacity-update"))), "");
    EXPECT_EQ(mouse("mouse-press", ".grad", 10, 10), ""); // no colour: no feature t
    EXPECT_FALSE(picker->isToneChanged());
    // Created just before the first tick under test, so that the counts below begin with that
    // tick.
    CRecordingConsole console;
    // The contrast flag is lowered before the colour is looked for; the opacity flag,
    // not reached, stays for the next tick, which prints the line again.
    tick();
    EXPECT_EQ(linesStartingWith(console, "target null // ui.main.picker"), std::vector<std::string>{"target null // ui.main.picker"});
    EXPECT_FALSE(picker->isContrastChanged());
    EXPECT_TRUE(picker->isOpacityChanged());
    // The first tick stopped at the contrast; this one gets to the opacity flag, lowers it and
    // prints the line again. The console keeps earlier lines, so the total is two.
    tick();
    EXPECT_EQ(linesStartingWith(console, "target null").size(), 2u);
    EXPECT_FALSE(picker->isOpacityChanged());
}

} // namespace
