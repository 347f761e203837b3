// The colour editor "UI Color Editor" of the product's editor, opened from the settings
// window, on a real instance in process with its settings in a temp folder: what it
// paints at scales 1 and 2, a built-in scheme chosen on its selector recolouring the
// main window through the audio side's colour-scheme parameter, its list's rows, a colour
// picked in its list (also one past its first screen, scrolled to by the wheel) loaded
// into the picker, its sliders' colours and drawing, and the window dragged and closed.

#include "EditorWindowsTestSupport.h"

#include "UI/Colors/CDynamicColor.h"
#include "UI/Colors/CDynamicPalette.h"
#include "Other/CColor.h"
#include "UI/Controls/CSimpleSlider.h"
#include "UI/Controls/CUIParamController.h"
#include "UI/Parameters/CUIParam.h"
#include "UI/Parameters/CValueList.h"
#include "UI/Views/CViewColorTable.h"
#include "UI/Window/CWindowSharedData.h"
#include "support/RecordingConsole.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace zek::test {
namespace {

class ColorEditorWindow : public EditorWindowsTest
{
protected:
    // The editor at the scale, the settings window, then the colour editor from it.
    void openColorEditor(double scale)
    {
        ASSERT_NO_FATAL_FAILURE(openEditor(scale));
        settingsView = clickOpen(view("ui.main-window.header.settings"));
        ASSERT_NE(settingsView, nullptr);
        opener = view(settingsView, "whats-new.colors");
        ASSERT_NE(opener, nullptr);
        editor = clickOpen(opener);
        ASSERT_NE(editor, nullptr);
        renderer = rendererOf(editor);
        ASSERT_NE(renderer, nullptr);
        // The pointer off the list (it enters the new window where the click left it),
        // so that no row shows the hover colour.
        platform::CPlatformWindow& w = window(*renderer);
        windows.enter(w);
        windows.mouseMove(w, 300.0, 8.0, 0);
        settle(2);
    }
    CView* scheme() { return view(editor, "scheme-row.scheme"); }
    CTextView* colorList() { return dynamic_cast<CTextView*>(view(editor, "picker.color-selector.list")); }
    CView* readout() { return view(editor, "picker.color-editor.color-frame.tone-editor.editbox.readout"); }
    CDynamicColor* paletteColor(const char* name)
    {
        return dynamic_cast<CDynamicColor*>(root->findObject(CString((std::string("ui.palette.") + name).c_str())));
    }
    // A click on the list's first colour with a brightness slider, contrast and opacity,
    // so that the three sliders show.
    void pickColourWithSliders()
    {
        auto* values = dynamic_cast<CValueList*>(root->findObject(CString("ui.color-list")));
        ASSERT_NE(values, nullptr);
        for (int32_t i = 0; i < values->values().count(); ++i) {
            const std::string item = utf8(values->values()[i]);
            const size_t semicolon = item.rfind(';');
            CDynamicColor* color = semicolon == std::string::npos ? nullptr : paletteColor(item.substr(semicolon + 1).c_str());
            if (color && color->isBrightnessEditable && !color->isBrightnessSwitch && color->isContrastEditable &&
                color->isOpacityEditable) {
                ASSERT_NO_FATAL_FAILURE(clickParagraph(colorList(), i));
                windows.mouseMove(window(*renderer), 300.0, 8.0, 0);
                settle(2);
                return;
            }
        }
        FAIL() << "no colour with the three sliders";
    }
    // The palette colour's "tone" setting, as the scheme stores it.
    std::string toneOf(const char* name)
    {
        CDynamicColor* color = paletteColor(name);
        return color ? utf8(color->getAttrString("tone")) : "(no colour)";
    }
    // One step of the scheme selector with the pointer's forward extra button.
    void stepScheme()
    {
        const CViewAreaRect& r = scheme()->totalRect();
        platform::CPlatformWindow& w = window(*renderer);
        const double x = r.x + r.width / 2, y = r.y + r.height / 2;
        windows.enter(w);
        windows.mouseMove(w, x, y, 0);
        windows.mouseDown(w, x, y, 4, 1, 0);
        windows.mouseUp(w, x, y, 4, 1, 0);
        settle(20); // the preset's round trip through the audio side, then the palette
    }

    // The list's row of the palette colour (its item ends in ";" and the name).
    int32_t rowOf(const char* name)
    {
        auto* values = dynamic_cast<CValueList*>(root->findObject(CString("ui.color-list")));
        const std::string tail = ";" + std::string(name);
        for (int32_t i = 0; values && i < values->values().count(); ++i) {
            const std::string item = utf8(values->values()[i]);
            if (item.size() > tail.size() && item.compare(item.size() - tail.size(), tail.size(), tail) == 0)
                return i;
        }
        return -1;
    }
    // The colour's brightest shade (what a fill in it paints), as RGB.
    std::vector<uint8_t> fillShade(const char* name)
    {
        auto* palette = dynamic_cast<CDynamicPalette*>(root->findObject(CString("ui.palette")));
        const CColor* color = palette ? palette->findColor(CString(name), 0.0) : nullptr;
        if (!color || !color->shades())
            return {};
        return {color->shades()[4 * 255], color->shades()[4 * 255 + 1], color->shades()[4 * 255 + 2]};
    }
    // The pixels of the picture that show the RGB.
    static std::vector<std::pair<int, int>> pixelsOf(const RgbImage& image, const std::vector<uint8_t>& rgb)
    {
        std::vector<std::pair<int, int>> out;
        for (int y = 0; y < image.height && rgb.size() == 3; ++y)
            for (int x = 0; x < image.width; ++x)
                if (std::equal(rgb.begin(), rgb.end(), image.pixel(x, y)))
                    out.emplace_back(x, y);
        return out;
    }
    // A press at the point of the view (fractions of its size), moves to each further
    // point in turn, and the release at the last, through the editor's window.
    void dragThrough(CView* v, const std::vector<CPointD>& fractions)
    {
        ASSERT_NE(v, nullptr);
        ASSERT_FALSE(fractions.empty());
        const CViewAreaRect& r = v->totalRect();
        platform::CPlatformWindow& w = window(*renderer);
        const auto at = [&](const CPointD& f) { return CPointD{r.x + r.width * f.x, r.y + r.height * f.y}; };
        const CPointD start = at(fractions.front());
        windows.enter(w);
        windows.mouseMove(w, start.x, start.y, 0);
        windows.mouseDown(w, start.x, start.y, 0, 1, 0);
        settle(1);
        CPointD last = start;
        for (size_t i = 1; i < fractions.size(); ++i) {
            last = at(fractions[i]);
            windows.mouseMove(w, last.x, last.y, 0);
            settle(1);
        }
        windows.mouseUp(w, last.x, last.y, 0, 1, 0);
        settle(6); // the picker's write-back tick, the palette and the repaint
    }
    // A click at the end of the "Web Color" field, its text taken back, the text typed,
    // and the key that ends the typing (Return or Tab).
    void typeIntoField(const char* text, platform::CVirtualKey ending = platform::CVirtualKey::Return)
    {
        click(readout(), 0.97);
        platform::CPlatformWindow& w = window(*renderer);
        for (int i = 0; i < 8; ++i)
            pressKey(platform::CVirtualKey::Backspace, u"\b");
        typeCharacters(w, text);
        pressKey(ending, ending == platform::CVirtualKey::Tab ? u"\t" : u"\r");
        settle(6);
    }
    void pressKey(platform::CVirtualKey key, const char16_t* text)
    {
        platform::CPlatformWindow& w = window(*renderer);
        windows.keyDown(w, key, text, 0);
        windows.keyUp(w, key, text, 0);
    }

    CView* settingsView = nullptr;
    CView* opener = nullptr;
    CView* editor = nullptr;
    CWindowRenderer* renderer = nullptr;
};

TEST_F(ColorEditorWindow, PaintsAsTheGoldensShow)
{
    struct Case { const char* name; double scale; };
    const Case cases[] = {
        {"color_editor_x1", 1.0}, {"color_editor_x1_5", 1.5}, {"color_editor_x1_75", 1.75}, {"color_editor_x2", 2.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(openColorEditor(c.scale));
        EXPECT_EQ(utf8(view(editor, "title-bar.title")->getAttrString("title")), "UI Color Editor");
        EXPECT_EQ(utf8(scheme()->getAttrString("title")), "Default");
        EXPECT_EQ(window(*renderer).frame().width, 640.0 * c.scale);
        EXPECT_EQ(captionsCut(editor), std::vector<std::string>{});
        const RgbImage shown = picture(*renderer);
        EXPECT_TRUE(matchesGolden(editorGoldenFolders(), c.name, shown));
        // The saturation/value square runs smoothly from white to black: no pixel differs
        // from its neighbour by more than a step of the gradient (about one level a pixel
        // at scale 1), also across the sectors' edges. Its top left (the marker) aside.
        const CViewAreaRect& square = view(editor, "picker.color-editor.grad-frame.grad")->totalRect();
        const int left = int(square.x + 20.0 * c.scale), top = int(square.y + 20.0 * c.scale);
        const int right = int(square.x + square.width) - 1, bottom = int(square.y + square.height) - 1;
        int largest = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < right; ++x)
                for (int k = 0; k < 3; ++k) {
                    const int at = shown.pixel(x, y)[k];
                    largest = std::max({largest, std::abs(shown.pixel(x + 1, y)[k] - at),
                                        std::abs(shown.pixel(x, y + 1)[k] - at)});
                }
        EXPECT_LE(largest, 3) << "a seam in the colour square";
    }
}

// The rows carry the texts and hints the product gives them, in this order.
TEST_F(ColorEditorWindow, TheRowsAndFramesCarryTheirTextsAndHints)
{
    ASSERT_NO_FATAL_FAILURE(openColorEditor(1.0));
    struct Case { const char* path; const char* caption; const char* hint; };
    const Case cases[] = {
        {"picker.color-selector",                              nullptr,      "Color to edit."},
        {"picker.color-editor.color-frame",                    nullptr,      "Color parameters."},
        {"picker.color-editor.color-frame.enabled-checkbox",   "Enable",     "Enables state."},
        {"picker.color-editor.color-frame.tone-editor",        "Web Color",  "Color's value in web format."},
        {"picker.color-editor.color-frame.contrast-slider",    "Contrast",   "Color's contrast."},
        {"picker.color-editor.color-frame.opacity-slider",     "Opacity",    "Color's opacity."},
        {"picker.color-editor.color-frame.brightness-slider",  "Brightness", "Color's brightness."},
        {"picker.color-editor.spec-frame",                     nullptr,      "Color's hue selector."},
        {"picker.color-editor.grad-frame",                     nullptr,      "Color's lightness and whiteness selector."},
    };
    double lastRowTop = -1.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        CView* v = view(editor, c.path);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(utf8(v->getAttrString("hint")), c.hint);
        if (!c.caption)
            continue;
        EXPECT_EQ(utf8(view(v, "caption")->getAttrString("title")), c.caption);
        EXPECT_GT(v->totalRect().y, lastRowTop) << "rows in the product's order";
        lastRowTop = v->totalRect().y;
    }
}

// A built-in scheme chosen on the editor's selector (through the audio side's
// colour-scheme registry and parameter) sets the palette's colours to the scheme's settings (markup/ColorSchemes.presets)
// and repaints the main window in them.
TEST_F(ColorEditorWindow, AChosenSchemeRecoloursTheMainWindow)
{
    ASSERT_NO_FATAL_FAILURE(openColorEditor(1.0));
    struct Case { const char* color; const char* after; };
    // Walnut, the scheme after Default: its settings as the scheme file gives them.
    const Case cases[] = {
        {"Background", "221a15"},
        {"Header",     "17110d"},
        {"Action",     "f0a43c"},
        {"Custom1",    "f0a43c"},
    };
    std::vector<std::string> before;
    for (const Case& c : cases) {
        CDynamicColor* color = paletteColor(c.color);
        ASSERT_NE(color, nullptr) << c.color;
        before.push_back(toneOf(c.color));
    }
    const RgbImage mainBefore = picture(*mainWindow);

    stepScheme();
    EXPECT_EQ(utf8(scheme()->getAttrString("title")), "Walnut");
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].color);
        EXPECT_NE(before[i], cases[i].after) << "the default differs";
        EXPECT_EQ(toneOf(cases[i].color), cases[i].after);
    }
    const RgbImage mainAfter = picture(*mainWindow);
    EXPECT_NE(mainAfter.rgb, mainBefore.rgb);
    EXPECT_TRUE(matchesGolden(editorGoldenFolders(), "main_window_walnut_x1", mainAfter));
}

// Some colours follow others, and every built-in scheme gives them the tones that follow
// its own: the selection its action tone, disabled text its dim text halfway to its
// panel, the list bullets its dim text, disabled views its button, the knobs' pointer
// its indicator. Each scheme in turn, chosen on the editor's selector.
TEST_F(ColorEditorWindow, EachSchemeGivesTheColoursThatFollowOthersTheirTones)
{
    ASSERT_NO_FATAL_FAILURE(openColorEditor(1.0));
    // The tone halfway between two, each channel the mean rounded half up.
    const auto halfway = [](const std::string& a, const std::string& b) {
        std::string out;
        for (size_t i = 0; i < 6; i += 2) {
            const int mean = (std::stoi(a.substr(i, 2), nullptr, 16) + std::stoi(b.substr(i, 2), nullptr, 16) + 1) / 2;
            const char digits[] = "0123456789abcdef";
            out += digits[mean / 16];
            out += digits[mean % 16];
        }
        return out;
    };
    struct Follower { const char* color; const char* source; };
    const Follower followers[] = {
        {"Selection", "Action"},
        {"ListItemMarker", "DimText"},
        {"Disabled", "Button"},
        {"KnobIndicator", "Indicator"},
    };
    for (const char* name : {"Default", "Walnut", "Night", "Daylight"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(utf8(scheme()->getAttrString("title")), name);
        for (const Follower& f : followers) {
            SCOPED_TRACE(f.color);
            EXPECT_EQ(toneOf(f.color), toneOf(f.source));
        }
        EXPECT_EQ(toneOf("DisabledText"), halfway(toneOf("DimText"), toneOf("Panel")));
        stepScheme();
    }
}

// A button's caption ("Text") reads on the button's body in every built-in scheme: the
// body is the frame's fill, shade 200 of "Button" (the image set's body shade), the
// caption shade 255 of "Text". Their contrast ratio, from the relative luminance of the
// sRGB channels, is at least 4.5 (the common floor for body text).
TEST_F(ColorEditorWindow, EachSchemesButtonCaptionsReadOnTheirButtons)
{
    ASSERT_NO_FATAL_FAILURE(openColorEditor(1.0));
    auto* palette = dynamic_cast<CDynamicPalette*>(root->findObject(CString("ui.palette")));
    ASSERT_NE(palette, nullptr);
    const auto luminance = [](const uint8_t* rgb) {
        double y = 0.0;
        const double weights[3] = {0.2126, 0.7152, 0.0722};
        for (int i = 0; i < 3; ++i) {
            const double c = rgb[i] / 255.0;
            y += weights[i] * (c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
        }
        return y;
    };
    const auto shade = [&](const char* name, int index) {
        const CColor* color = palette->findColor(CString(name), 0.0);
        EXPECT_NE(color->shades(), nullptr) << name;
        return color->shades() ? luminance(color->shades() + 4 * index) : 0.0;
    };
    for (const char* name : {"Default", "Walnut", "Night", "Daylight"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(utf8(scheme()->getAttrString("title")), name);
        const double body = shade("Button", 200);
        const double caption = shade("Text", 255);
        EXPECT_GE((std::max(body, caption) + 0.05) / (std::min(body, caption) + 0.05), 4.5);
        stepScheme();
    }
}

// A colour clicked in the list is loaded into the picker: its tone in the "Web Color"
// entry; a colour that edits its tone shows the square and the strip.
TEST_F(ColorEditorWindow, AColourClickedInTheListIsLoaded)
{
    ASSERT_NO_FATAL_FAILURE(openColorEditor(1.0));
    CTextView* list = colorList();
    ASSERT_NE(list, nullptr);
    auto* values = dynamic_cast<CValueList*>(root->findObject(CString("ui.color-list")));
    ASSERT_NE(values, nullptr);
    for (const char* name : {"Header", "Action"}) {
        SCOPED_TRACE(name);
        int32_t index = -1;
        for (int32_t i = 0; i < values->values().count() && index < 0; ++i) {
            const std::string item = utf8(values->values()[i]);
            if (item.size() > std::strlen(name) && item.substr(item.size() - std::strlen(name) - 1) == ";" + std::string(name))
                index = i;
        }
        ASSERT_GE(index, 0);
        ASSERT_NO_FATAL_FAILURE(clickParagraph(list, index));
        EXPECT_EQ(list->wrapper()->selectedParagraph(), index);
        EXPECT_EQ(utf8(readout()->getAttrString("title")), toneOf(name));
        // The field shows it, not only holds it.
        auto* field = dynamic_cast<CTextView*>(readout());
        ASSERT_NE(field, nullptr);
        ASSERT_GE(field->wrapper()->paragraphCount(), 1);
        EXPECT_EQ(utf8(field->wrapper()->paragraph(0).displayText), toneOf(name));
        EXPECT_EQ(view(editor, "picker.color-editor.grad-frame.grad")->getAttrDouble("opacity"), 1.0);
        EXPECT_FALSE(view(editor, "picker.color-editor.grad-frame.grad.selector")->getAttrBool("is-hidden"));
    }
}

// The palette has more rows than the list shows at once: the scroller shows beside it,
// the wheel over it scrolls it to its end, and a click on its last row, past the first
// screen, loads that colour.
TEST_F(ColorEditorWindow, TheWheelBringsUpAndAClickChoosesTheListsLastColour)
{
    ASSERT_NO_FATAL_FAILURE(openColorEditor(1.0));
    CTextView* list = colorList();
    ASSERT_NE(list, nullptr);
    auto* values = dynamic_cast<CValueList*>(root->findObject(CString("ui.color-list")));
    ASSERT_NE(values, nullptr);
    const CTextWrapper& wrapper = *list->wrapper();
    const int32_t last = wrapper.paragraphCount() - 1;
    ASSERT_EQ(last + 1, values->values().count());
    ASSERT_GT(wrapper.paragraph(last).y, list->clipRect().height) << "the last row is past the first screen";
    auto* bar = dynamic_cast<CView*>(list->findObject(CString(".scroller-v.bar")));
    ASSERT_NE(bar, nullptr);
    EXPECT_GT(bar->totalRect().width, 0.0) << "the scroller shows";

    const double offset = wheelListToEnd(list);
    EXPECT_GT(offset, 0.0) << "the wheel scrolls the list";
    EXPECT_NEAR(offset, 1.0 - list->getAttrDouble("ratio-y"), 1e-9) << "to its end";
    // What the user sees there: the palette's last rows, the bar's thumb at its end.
    EXPECT_TRUE(matchesGolden(editorGoldenFolders(), "color_editor_list_end_x1", picture(*list->getWindowRenderer())));

    const std::string item = utf8(values->values()[last]);
    const std::string name = item.substr(item.rfind(';') + 1);
    ASSERT_NO_FATAL_FAILURE(clickParagraph(list, last));
    EXPECT_EQ(wrapper.selectedParagraph(), last);
    EXPECT_EQ(utf8(readout()->getAttrString("title")), toneOf(name.c_str())) << name;
}

// The list reads as a user expects: each row the colour's title (the name after ";"
// stays in the list's item for the picker), group headings in bold, shown but not
// choosable.
TEST_F(ColorEditorWindow, TheListShowsTitlesUnderTheirHeadings)
{
    ASSERT_NO_FATAL_FAILURE(openColorEditor(1.0));
    CTextView* list = colorList();
    ASSERT_NE(list, nullptr);
    struct Row
    {
        const char* shown;   // the row's text, inline images and all
        bool heading;
    };
    const Row rows[] = {
        {"[IMG=is.button#Color:Invisible] [B]Base colors[/B][IMG=is.button#IconCMD:Invisible]", true},
        {"[IMG=is.button#Color:Background] Background", false},
        {"[IMG=is.button#Color:Panel] Panel", false},
        {"[IMG=is.button#Color:Header] Header", false},
        {"[IMG=is.button#Color:Text] Text", false},
        {"[IMG=is.button#Color:PanelText] Panel text", false},
        {"[IMG=is.button#Color:DimText] Dim text", false},
        {"[IMG=is.button#Color:Disabled] Disabled", false},
        {"[IMG=is.button#Color:DisabledText] Disabled text", false},
        {"[IMG=is.button#Color:ListItemMarker] List item marker", false},
        {"[IMG=is.button#Color:Invisible] [B]Action control[/B][IMG=is.button#IconCMD:Invisible]", true},
        {"[IMG=is.button#Color:Action] Action", false},
        {"[IMG=is.button#Color:Button] Button", false},
        {"[IMG=is.button#Color:ButtonAB] A/B button", false},
        {"[IMG=is.button#Color:ButtonABText] A/B button text", false},
        {"[IMG=is.button#Color:Indicator] Indicator", false},
        {"[IMG=is.button#Color:Invisible] [B]Selection[/B][IMG=is.button#IconCMD:Invisible]", true},
        {"[IMG=is.button#Color:Selection] Selection", false},
        {"[IMG=is.button#Color:SelectionText] Selection text", false},
        {"[IMG=is.button#Color:Invisible] [B]Knob[/B][IMG=is.button#IconCMD:Invisible]", true},
        {"[IMG=is.button#Color:Knob] Knob", false},
        {"[IMG=is.button#Color:KnobIndicator] Knob indicator", false},
    };
    ASSERT_GE(list->wrapper()->paragraphCount(), int32_t(std::size(rows)));
    for (size_t i = 0; i < std::size(rows); ++i) {
        SCOPED_TRACE(i);
        const CTextWrapper::Paragraph& p = list->wrapper()->paragraph(int32_t(i));
        EXPECT_EQ(utf8(p.displayText), rows[i].shown);
        EXPECT_EQ(p.disabled != 0, rows[i].heading);
    }
    // No row shows a name after a ";", and no colour row lacks its title after the swatch.
    for (int32_t i = 0; i < list->wrapper()->paragraphCount(); ++i) {
        const std::string shown = utf8(list->wrapper()->paragraph(i).displayText);
        SCOPED_TRACE(shown);
        EXPECT_EQ(shown.find(';'), std::string::npos);
        EXPECT_FALSE(shown.size() >= 2 && shown.compare(shown.size() - 2, 2, "] ") == 0);
    }
}

// Each slider of the picker finds the palette colours of its track, its thumb's shadow
// and its thumb (plain and hovered), so none is drawn in the palette's filler grey.
// Until a colour is picked the controls show disabled and take no drag; a colour
// without opacity ("Action") hides its opacity row, and the brightness row moves up into
// its place, with no blank row between.
TEST_F(ColorEditorWindow, TheControlsWaitForAColourAndAHiddenRowLeavesNoGap)
{
    ASSERT_NO_FATAL_FAILURE(openColorEditor(1.0));
    const std::string frame = "picker.color-editor.color-frame.";
    for (const char* row : {"contrast-slider", "opacity-slider", "brightness-slider", "tone-editor"})
        EXPECT_TRUE(view(editor, frame + row)->getAttrBool("is-disabled")) << row;
    const int32_t action = rowOf("Action");
    ASSERT_GE(action, 0);
    CDynamicColor* color = paletteColor("Action");
    ASSERT_NE(color, nullptr);
    ASSERT_FALSE(color->isOpacityEditable);
    ASSERT_TRUE(color->isContrastEditable);
    ASSERT_TRUE(color->isBrightnessEditable && !color->isBrightnessSwitch);
    ASSERT_NO_FATAL_FAILURE(clickParagraph(colorList(), action));
    settle(2);
    for (const char* row : {"contrast-slider", "brightness-slider", "tone-editor"})
        EXPECT_FALSE(view(editor, frame + row)->getAttrBool("is-disabled")) << row;
    EXPECT_TRUE(view(editor, frame + "opacity-slider")->getAttrBool("is-hidden"));
    const CViewAreaRect& contrast = view(editor, frame + "contrast-slider")->totalRect();
    const CViewAreaRect& brightness = view(editor, frame + "brightness-slider")->totalRect();
    EXPECT_DOUBLE_EQ(brightness.y, contrast.y + contrast.height) << "the brightness row right below contrast";
    windows.mouseMove(window(*renderer), 300.0, 8.0, 0);
    settle(2);
    EXPECT_TRUE(matchesGolden(editorGoldenFolders(), "color_editor_action_x1", picture(*renderer)));
}

TEST_F(ColorEditorWindow, TheSlidersFindTheirTrackShadowAndThumbColours)
{
    CRecordingConsole console;
    ASSERT_NO_FATAL_FAILURE(openColorEditor(1.0));
    ASSERT_NO_FATAL_FAILURE(pickColourWithSliders());
    platform::CPlatformWindow& w = window(*renderer);
    for (const char* path : {"contrast-slider", "opacity-slider", "brightness-slider"}) {
        SCOPED_TRACE(path);
        auto* slider = dynamic_cast<CSimpleSlider*>(
            view(editor, std::string("picker.color-editor.color-frame.") + path + ".slider"));
        ASSERT_NE(slider, nullptr);
        ASSERT_NE(slider->colorTable(), nullptr);
        const std::string base = utf8(slider->colorTable()->basePath);
        // The pointer on the thumb: its hover colour is drawn too.
        const CViewAreaRect& r = slider->totalRect();
        windows.mouseMove(w, r.x + slider->thumbCenterX(), r.y + slider->thumbCenterY(), 0);
        settle(2);
        EXPECT_TRUE(slider->isHover());
        picture(*renderer);
        const std::vector<std::string> lines = console.lines();
        for (const char* name : {CSimpleSlider::kStylePit, CSimpleSlider::kStyleShadow, CSimpleSlider::kStyleThumb,
                                 "CSSliderBar_Hover"}) {
            const std::string missing = "Color not found: '" + base + name + "'";
            for (const std::string& line : lines)
                EXPECT_EQ(line.find(missing), std::string::npos) << line;
        }
        windows.mouseMove(w, 300.0, 8.0, 0);
        settle(2);
    }
}

// Each slider at value 0 draws its whole track and its whole thumb, centred on the
// slider's middle line: points on them differ from the row's background, points beside
// them do not.
TEST_F(ColorEditorWindow, TheSlidersDrawTheirWholeTrackAndThumb)
{
    ASSERT_NO_FATAL_FAILURE(openColorEditor(1.0));
    const RgbImage shown = picture(*renderer);
    struct Point
    {
        const char* what;
        double x;       // from the slider's left edge, units (scale 1: pixels)
        double dy;      // from its middle line
        bool painted;
    };
    for (const char* path : {"contrast-slider", "opacity-slider", "brightness-slider"}) {
        SCOPED_TRACE(path);
        auto* slider = dynamic_cast<CSimpleSlider*>(
            view(editor, std::string("picker.color-editor.color-frame.") + path + ".slider"));
        ASSERT_NE(slider, nullptr);
        ASSERT_EQ(slider->value(), 0.0);
        const CViewAreaRect& r = slider->totalRect();
        const double w = r.width;
        const Point points[] = {
            {"the track's middle", w * 0.6, 0.0, true},
            {"the track near its right end", w - 3.0, 0.0, true},
            {"beside the track", w * 0.6, -5.0, false},
            {"the thumb above its centre", slider->thumbCenterX(), -5.0, true},
            {"the thumb below its centre", slider->thumbCenterX(), 5.0, true},
        };
        const int y0 = int(r.y);
        const uint8_t* background = shown.pixel(int(r.x + w * 0.6), y0);
        for (const Point& p : points) {
            SCOPED_TRACE(p.what);
            const uint8_t* at = shown.pixel(int(r.x + p.x), int(r.y + slider->thumbCenterY() + p.dy));
            EXPECT_EQ(!std::equal(at, at + 3, background), p.painted);
        }
    }
}

// Each slider follows a sideways drag of its thumb through the window: right raises its
// value, left lowers it, up and down leave it. Released below the slider, outside its
// 14-unit height, the drag still ends, and the pointer is shown again. A colour with all
// three sliders is chosen (before that the controls are disabled).
TEST_F(ColorEditorWindow, EachSliderFollowsASidewaysDragAndEndsItOutside)
{
    ASSERT_NO_FATAL_FAILURE(openColorEditor(1.0));
    ASSERT_NO_FATAL_FAILURE(pickColourWithSliders());
    platform::CPlatformWindow& w = window(*renderer);
    for (const char* path : {"contrast-slider", "opacity-slider", "brightness-slider"}) {
        SCOPED_TRACE(path);
        auto* slider = dynamic_cast<CSimpleSlider*>(
            view(editor, std::string("picker.color-editor.color-frame.") + path + ".slider"));
        ASSERT_NE(slider, nullptr);
        auto* controller = dynamic_cast<CUIParamController*>(slider->findChild(CString("ui-param-controller")));
        auto* param = dynamic_cast<CUIParam*>(slider->findChild(CString("ui-param")));
        ASSERT_NE(controller, nullptr);
        ASSERT_NE(param, nullptr);
        const CViewAreaRect& r = slider->totalRect();
        ASSERT_LT(r.height, 20.0);
        struct Step { const char* what; double dx, dy; int direction; };
        const Step steps[] = {
            {"right", 12.0, 0.0, +1},
            {"left", -12.0, 0.0, -1},
            {"up", 0.0, -6.0, 0},
            {"down, released below the slider", 0.0, 20.0, 0},
            {"right, released below the slider", 12.0, 20.0, +1},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            // From the middle, so the value has room either way.
            ASSERT_EQ(takeMessage(param->setAttribute(CString("shared-attribute-value"), CString("0.5"), true)), "");
            settle(2);
            ASSERT_NEAR(slider->value(), 0.5, 1e-9);
            const double x = r.x + slider->thumbCenterX(), y = r.y + slider->thumbCenterY();
            windows.enter(w);
            windows.mouseMove(w, x, y, 0);
            windows.mouseDown(w, x, y, 0, 1, 0);
            settle(1);
            EXPECT_TRUE(controller->isActive()) << "the press on the thumb begins the drag";
            for (int i = 1; i <= 3; ++i) {
                windows.mouseMove(w, x + step.dx * i / 3.0, y + step.dy * i / 3.0, 0);
                settle(1);
            }
            const double dragged = param->getNormValue(0, -1)[0];
            if (step.direction > 0)
                EXPECT_GT(dragged, 0.55);
            else if (step.direction < 0)
                EXPECT_LT(dragged, 0.45);
            else
                EXPECT_NEAR(dragged, 0.5, 1e-9);
            windows.mouseUp(w, x + step.dx, y + step.dy, 0, 1, 0);
            settle(2);
            EXPECT_FALSE(controller->isActive()) << "the release ends the drag";
            EXPECT_TRUE(windows.isCursorVisible()) << "the pointer is shown again";
            // The colour takes it and keeps it in hundredths.
            EXPECT_NEAR(param->getNormValue(0, -1)[0], dragged, 0.01);
        }
    }
}

// A slider's drag let go away from the slider still ends: the slider's gesture closes
// and the pointer the drag hid shows again.
TEST_F(ColorEditorWindow, ASliderDragLetGoOutsideTheSliderEnds)
{
    ASSERT_NO_FATAL_FAILURE(openColorEditor(1.0));
    ASSERT_NO_FATAL_FAILURE(clickParagraph(colorList(), 1)); // "Background": its brightness is editable
    auto* slider = dynamic_cast<CSimpleSlider*>(view(editor, "picker.color-editor.color-frame.brightness-slider.slider"));
    ASSERT_NE(slider, nullptr);
    ASSERT_NE(slider->controller(), nullptr);
    const CViewAreaRect& r = slider->totalRect();
    const double x = r.x + slider->thumbCenterX(), y = r.y + slider->thumbCenterY();
    platform::CPlatformWindow& w = window(*renderer);
    windows.enter(w);
    windows.mouseMove(w, x, y, 0);
    windows.mouseDown(w, x, y, 0, 1, 0);
    settle(1);
    ASSERT_TRUE(slider->controller()->isActive()) << "the press on the thumb begins a drag";
    windows.mouseMove(w, x + 6.0, y - 6.0, 0);
    settle(1);
    windows.mouseMove(w, x, y + 80.0, 0);
    windows.mouseUp(w, x, y + 80.0, 0, 1, 0);
    settle(2);
    EXPECT_FALSE(slider->controller()->isActive()) << "the drag ended";
    EXPECT_EQ(renderer->sharedData()->hidInfo.cursorHideCount, 0) << "the pointer shows again";
}

// Dragged by its title bar the window follows the pointer; its close button closes it.
TEST_F(ColorEditorWindow, DragsAndCloses)
{
    ASSERT_NO_FATAL_FAILURE(openColorEditor(1.0));
    const CPointD start = position(*renderer);
    ASSERT_NO_FATAL_FAILURE(dragTitleBar(editor, {{24.0, 16.0}, {-10.0, 30.0}}));
    settle();
    EXPECT_EQ(position(*renderer).x, start.x - 10.0);
    EXPECT_EQ(position(*renderer).y, start.y + 30.0);
    EXPECT_TRUE(clickCloses(view(editor, "title-bar.close"), opener));
}

// Each control of the picker, worked through the editor's window, changes the colour
// chosen in the list: the square and the strip its tone (the picker's colour of the
// marker's point: hue, saturation and value, each channel round(255 x mix x value)), the
// sliders its brightness, contrast and opacity, the field its tone as typed (Return or
// Tab applies it and ends the edit: an Escape after it takes nothing back). A fill in
// that colour on the main window shows the new colour at once.
TEST_F(ColorEditorWindow, EachControlChangesTheChosenColourAndTheMainWindowShowsIt)
{
    struct Case
    {
        const char* what;
        const char* color;
        const char* path;                // the control, under the picker's editing area
        std::vector<CPointD> drag;       // empty: the expected tone typed into the field
        const char* attribute;
        const char* expected;            // the attribute's text afterwards; null: only changed
        const char* fill;                // a fill in the colour on the main window; may be null
        platform::CVirtualKey ending = platform::CVirtualKey::Return; // what ends the typing
    };
    // Header is 15171a: hue 0.6 (pure colour 0, 0.4, 1). Background is 1c1e22: saturation
    // 6/34, value 34/255. The settings stay from case to case.
    const Case cases[] = {
        {"the square dragged past its top right: saturation and value 1", "Header", "grad-frame.grad",
         {{0.5, 0.5}, {0.9, 0.1}, {1.2, -0.2}}, "tone", "0066ff", "ui.main-window.header.fill"},
        {"the strip dragged past its top: hue 1, red", "Background", "spec-frame.spec",
         {{0.5, 0.5}, {0.5, 0.1}, {0.5, -0.3}}, "tone", "221c1c", "ui.main-window.background"},
        {"the brightness slider dragged to its right end", "Background", "color-frame.brightness-slider.slider",
         {{0.5, 0.5}, {0.8, 0.5}, {1.5, 0.5}}, "brightness", "25", "ui.main-window.background"},
        {"the contrast slider dragged to its left end", "Panel", "color-frame.contrast-slider.slider",
         {{0.5, 0.5}, {0.2, 0.5}, {-0.5, 0.5}}, "contrast", "1", nullptr},
        {"the opacity slider dragged to its left end", "ListItemMarker", "color-frame.opacity-slider.slider",
         {{0.9, 0.5}, {0.4, 0.5}, {-0.5, 0.5}}, "opacity", "0", nullptr},
        {"3b8ee3 typed into Web Color, Return", "Background", nullptr, {}, "tone", "3b8ee3",
         "ui.main-window.background"},
        {"d2782d typed into Web Color, Tab", "Background", nullptr, {}, "tone", "d2782d",
         "ui.main-window.background", platform::CVirtualKey::Tab},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(openColorEditor(1.0));
        const int32_t row = rowOf(c.color);
        ASSERT_GE(row, 0);
        ASSERT_NO_FATAL_FAILURE(clickParagraph(colorList(), row));
        CDynamicColor* color = paletteColor(c.color);
        ASSERT_NE(color, nullptr);
        const std::string before = utf8(color->getAttrString(c.attribute));
        const std::vector<uint8_t> shadeBefore = fillShade(c.color);
        const RgbImage mainBefore = picture(*mainWindow);
        const RgbImage editorBefore = picture(*renderer);

        if (c.path) {
            CView* control = view(editor, std::string("picker.color-editor.") + c.path);
            ASSERT_NE(control, nullptr);
            // Begin on the thumb, wherever the colour put it.
            std::vector<CPointD> drag = c.drag;
            if (auto* slider = dynamic_cast<CSimpleSlider*>(control))
                drag.front().x = slider->thumbCenterX() / control->totalRect().width;
            ASSERT_NO_FATAL_FAILURE(dragThrough(control, drag));
        } else {
            ASSERT_NO_FATAL_FAILURE(typeIntoField(c.expected, c.ending));
            auto* field = dynamic_cast<CTextView*>(readout());
            ASSERT_NE(field, nullptr);
            EXPECT_FALSE(field->isFocused()) << "the edit ended";
            pressKey(platform::CVirtualKey::Escape, u"\x1b");
            settle(6);
        }

        const std::string after = utf8(color->getAttrString(c.attribute));
        EXPECT_NE(after, before);
        if (std::strcmp(c.attribute, "tone") == 0)
            EXPECT_EQ(after, c.expected);
        else
            EXPECT_NEAR(std::strtod(after.c_str(), nullptr), std::strtod(c.expected, nullptr), 1e-9) << after;
        // The list's swatch of the colour, at least, shows the change.
        EXPECT_NE(picture(*renderer).rgb, editorBefore.rgb);
        if (!c.fill)
            continue;
        // The pixels of the fill that showed the colour's brightest shade now show a
        // colour nearer the new shade than the old (overlays such as the header's
        // spotlight lie over some of them), all but the few of other views that happened
        // to show the same colour.
        const RgbImage mainAfter = picture(*mainWindow);
        CView* fill = view(c.fill);
        ASSERT_NE(fill, nullptr);
        const CViewAreaRect& r = fill->totalRect();
        const std::vector<uint8_t> shadeAfter = fillShade(c.color);
        ASSERT_EQ(shadeAfter.size(), 3u);
        EXPECT_NE(shadeAfter, shadeBefore);
        size_t shown = 0, repainted = 0;
        for (const auto& [x, y] : pixelsOf(mainBefore, shadeBefore)) {
            if (x < r.x || y < r.y || x >= r.x + r.width || y >= r.y + r.height)
                continue;
            ++shown;
            const uint8_t* now = mainAfter.pixel(x, y);
            int toNew = 0, toOld = 0;
            for (int i = 0; i < 3; ++i) {
                toNew += std::abs(int(now[i]) - int(shadeAfter[size_t(i)]));
                toOld += std::abs(int(now[i]) - int(shadeBefore[size_t(i)]));
            }
            repainted += toNew < toOld ? 1 : 0;
        }
        EXPECT_GT(shown, 100u) << "the fill shows the colour";
        EXPECT_GE(repainted * 100, shown * 99) << repainted << " of " << shown;
        closeEditor();
    }
}

// Both scheme selectors, the main window's header and the colour editor's "Scheme", open
// the list of schemes on a click; the scheme chosen there is put in effect and recolours
// the main window. The wheel over a selector steps to the next scheme.
TEST_F(ColorEditorWindow, TheSchemeSelectorsOpenTheirListAndTheChosenSchemeRecolours)
{
    struct Case
    {
        const char* what;
        bool inHeader;
        const char* shown;   // the scheme in effect (they stay from case to case)
        int32_t row;         // the row clicked in the list
        const char* chosen;
        const char* background; // its "Background" tone
        const char* wheeled; // the scheme after one turn of the wheel
    };
    const Case cases[] = {
        {"the header's selector", true, "Default", 1, "Walnut", "221a15", "Night"},
        {"the colour editor's selector", false, "Night", 0, "Default", "1c1e22", "Walnut"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(openColorEditor(1.0));
        CView* selector = c.inHeader ? view("ui.main-window.header.scheme") : scheme();
        ASSERT_NE(selector, nullptr);
        ASSERT_EQ(utf8(selector->getAttrString("title")), c.shown);
        const RgbImage mainBefore = picture(*mainWindow);
        const size_t windowsBefore = windows.windows().size();

        click(selector);
        settle(2);
        ASSERT_EQ(windows.windows().size(), windowsBefore + 1) << "the list opens in a window of its own";
        auto* popup = openedWindow<CView>(selector);
        ASSERT_NE(popup, nullptr);
        auto* list = dynamic_cast<CTextView*>(view(popup, "list"));
        ASSERT_NE(list, nullptr);
        ASSERT_GE(list->wrapper()->paragraphCount(), 4);
        EXPECT_EQ(utf8(list->wrapper()->paragraph(0).displayText), "Default");
        EXPECT_EQ(utf8(list->wrapper()->paragraph(1).displayText), "Walnut");
        ASSERT_NO_FATAL_FAILURE(clickParagraph(list, c.row));
        settle(20); // the scheme's round trip through the audio side, then the palette
        EXPECT_EQ(windows.windows().size(), windowsBefore) << "the list closes";
        EXPECT_EQ(utf8(selector->getAttrString("title")), c.chosen);
        EXPECT_EQ(toneOf("Background"), c.background);
        EXPECT_NE(picture(*mainWindow).rgb, mainBefore.rgb);

        // The wheel, turned towards the user, steps on to the next scheme.
        const CViewAreaRect& r = selector->totalRect();
        platform::CPlatformWindow& w = window(*selector->getWindowRenderer());
        windows.enter(w);
        windows.mouseMove(w, r.x + r.width / 2, r.y + r.height / 2, 0);
        windows.wheel(w, -1.0);
        settle(20);
        EXPECT_EQ(utf8(selector->getAttrString("title")), c.wheeled);
        closeEditor();
    }
}

// A scheme the user saves from the colour editor is the scheme it came from with the
// colour edited: Daylight with its Header changed, saved as a user preset in the
// colour-scheme preset window and activated there, paints the scheme selector's list
// (its marked row, the scheme in effect) and the preset manager's disabled delete buttons
// as Daylight does, their crosses showing. The pictures are taken through each window as
// the user sees them.
TEST_F(ColorEditorWindow, ASavedSchemePaintsAsTheSchemeItCameFromBesideTheEditedColour)
{
    ASSERT_NO_FATAL_FAILURE(openColorEditor(1.0));
    for (int i = 0; i < 3; ++i)
        stepScheme();
    ASSERT_EQ(utf8(scheme()->getAttrString("title")), "Daylight");
    platform::CPlatformWindow& w = window(*renderer);
    // The marked row of the selector's list, and the manager's two delete buttons,
    // disabled while "Session Bank" is selected.
    struct Shown
    {
        RgbImage markedRow;
        std::vector<uint8_t> band;  // the marked row's band: its commonest colour
        std::vector<uint8_t> text;  // its text: the colour farthest from the band
        RgbImage deleteButtons;
    };
    const auto crop = [](const RgbImage& whole, int left, int top, int width, int height) {
        RgbImage out;
        out.width = width;
        out.height = height;
        for (int y = top; y < top + height; ++y)
            out.rgb.insert(out.rgb.end(), whole.pixel(left, y), whole.pixel(left, y) + width * 3);
        return out;
    };
    const auto shown = [&](Shown& out) {
        windows.enter(w);
        windows.mouseMove(w, 300.0, 8.0, 0);
        settle(2);
        click(scheme());
        settle(4);
        auto* popup = openedWindow<CView>(scheme());
        ASSERT_NE(popup, nullptr);
        auto* list = dynamic_cast<CTextView*>(view(popup, "list"));
        ASSERT_NE(list, nullptr);
        const int32_t marked = list->wrapper()->selectedParagraph();
        ASSERT_GE(marked, 0);
        EXPECT_EQ(utf8(list->wrapper()->paragraph(marked).displayText), utf8(scheme()->getAttrString("title")));
        // The pointer off the list: no hover band.
        platform::CPlatformWindow& pw = window(*list->getWindowRenderer());
        windows.mouseMove(pw, -20.0, -20.0, 0);
        settle(2);
        const CTextWrapper::Paragraph& row = list->wrapper()->paragraph(marked);
        const CViewAreaRect& r = list->totalRect();
        out.markedRow = crop(picture(*list->getWindowRenderer()), int(r.x), int(r.y + row.y) + 1, int(r.width),
                             int(row.height) - 2);
        std::map<std::vector<uint8_t>, int> counts;
        for (size_t i = 0; i + 2 < out.markedRow.rgb.size(); i += 3)
            ++counts[{out.markedRow.rgb[i], out.markedRow.rgb[i + 1], out.markedRow.rgb[i + 2]}];
        ASSERT_FALSE(counts.empty());
        out.band = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                       return a.second < b.second;
                   })->first;
        int farthest = -1;
        for (const auto& [rgb, n] : counts) {
            int distance = 0;
            for (int k = 0; k < 3; ++k)
                distance += std::abs(int(rgb[size_t(k)]) - int(out.band[size_t(k)]));
            if (distance > farthest) {
                farthest = distance;
                out.text = rgb;
            }
        }
        click(scheme()); // closes the list
        settle(4);

        CView* manager = clickOpen(view("ui.main-window.header.presets"));
        ASSERT_NE(manager, nullptr);
        CView* banks = view(manager, "c.banks.buttons.delete");
        CView* presets = view(manager, "c.presets.buttons.delete");
        ASSERT_NE(banks, nullptr);
        ASSERT_NE(presets, nullptr);
        for (CView* button : {banks, presets}) {
            const RgbImage part = picture(button);
            out.deleteButtons.width = part.width;
            out.deleteButtons.height += part.height;
            out.deleteButtons.rgb.insert(out.deleteButtons.rgb.end(), part.rgb.begin(), part.rgb.end());
        }
        click(view(manager, "title-bar.close"));
        settle(4);
    };
    Shown daylight;
    ASSERT_NO_FATAL_FAILURE(shown(daylight));

    // Header edited through the picker's "Web Color" field.
    ASSERT_NO_FATAL_FAILURE(clickParagraph(colorList(), rowOf("Header")));
    ASSERT_NO_FATAL_FAILURE(typeIntoField("d2782d"));
    ASSERT_EQ(toneOf("Header"), "d2782d");
    // Saved as a user preset: a bank and a preset, each named in place.
    CView* presets = clickOpen(view(editor, "scheme-row.presets"));
    ASSERT_NE(presets, nullptr);
    platform::CPlatformWindow& pw = window(*rendererOf(presets));
    for (const char* button : {"c.banks.buttons.add", "c.presets.buttons.add"}) {
        click(view(presets, button));
        settle(10);
        typeCharacters(pw, "Mine");
        windows.keyDown(pw, platform::CVirtualKey::Return, u"\r", 0);
        windows.keyUp(pw, platform::CVirtualKey::Return, u"\r", 0);
        settle(4);
    }
    // Another scheme in effect, then the saved one activated.
    stepScheme();
    ASSERT_NE(toneOf("Header"), "d2782d");
    click(view(presets, "c.presets.buttons.activate"));
    settle(20);
    ASSERT_EQ(utf8(scheme()->getAttrString("title")), "Mine");
    EXPECT_EQ(toneOf("Header"), "d2782d");
    click(view(presets, "title-bar.close"));
    settle(4);

    Shown saved;
    ASSERT_NO_FATAL_FAILURE(shown(saved));
    // The marked rows name their schemes: their band and their text's colours compare.
    EXPECT_EQ(saved.band, daylight.band) << "the marked row's band";
    EXPECT_EQ(saved.text, daylight.text) << "the marked row's text";
    EXPECT_GT(std::abs(int(saved.text[0]) - int(saved.band[0])) + std::abs(int(saved.text[1]) - int(saved.band[1])) +
                  std::abs(int(saved.text[2]) - int(saved.band[2])),
              120)
        << "the text stands out from the band";
    EXPECT_TRUE(saved.deleteButtons == daylight.deleteButtons) << "the disabled buttons paint as under Daylight";
    // Each disabled button's cross shows, dim, on its body: the middle differs from the
    // body beside it (as the preset manager's test asks of the default scheme).
    const RgbImage& buttons = saved.deleteButtons;
    const auto brightness = [&](int x, int y) {
        const uint8_t* p = buttons.pixel(x, y);
        return int(p[0]) + int(p[1]) + int(p[2]);
    };
    for (int top : {0, buttons.height / 2}) {
        const int middle = top + buttons.height / 4;
        EXPECT_GT(std::abs(brightness(buttons.width / 2, middle) - brightness(5, middle)), 40) << "the button at " << top;
    }
    EXPECT_TRUE(matchesGolden(editorGoldenFolders(), "color_saved_scheme_marked_row", saved.markedRow));
    EXPECT_TRUE(matchesGolden(editorGoldenFolders(), "color_saved_scheme_disabled_delete", saved.deleteButtons));
}

// The colour-scheme preset window "UI Color Presets", opened by the colour editor's
// "Presets", at each scale: nothing reaches past its edges, its bottom row of buttons
// included.
TEST_F(ColorEditorWindow, TheSchemePresetWindowPaintsWholeAtEachScale)
{
    struct Case { const char* golden; double scale; };
    const Case cases[] = {{"color_presets_x1", 1.0}, {"color_presets_x2", 2.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        ASSERT_NO_FATAL_FAILURE(openColorEditor(c.scale));
        CView* presets = clickOpen(view(editor, "scheme-row.presets"));
        ASSERT_NE(presets, nullptr);
        CWindowRenderer* presetsRenderer = rendererOf(presets);
        ASSERT_NE(presetsRenderer, nullptr);
        EXPECT_EQ(utf8(view(presets, "title-bar.title")->getAttrString("title")), "UI Color Presets");
        EXPECT_EQ(viewsCut(presets), std::vector<std::string>{});
        EXPECT_TRUE(matchesGolden(editorGoldenFolders(), c.golden, picture(*presetsRenderer)));
        closeEditor();
    }
}

// Each drop-down list opens with its top left at its selector's bottom left, at every
// scale: the colour editor's and the main window's scheme selectors and the settings
// window's visual scale (the colour editor and the settings window are centred on their
// opener, which their lists do not follow).
TEST_F(ColorEditorWindow, EachListOpensUnderItsSelectorAtEachScale)
{
    for (double scale : {1.0, 1.5, 1.75}) {
        SCOPED_TRACE(scale);
        ASSERT_NO_FATAL_FAILURE(openColorEditor(scale));
        struct Case { const char* what; CView* selector; };
        const Case cases[] = {
            {"the colour editor's scheme", scheme()},
            {"the main window's scheme", view("ui.main-window.header.scheme")},
            {"the settings window's visual scale", view(settingsView, "visual-scale.selector.button")},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            ASSERT_NE(c.selector, nullptr);
            click(c.selector);
            settle(2);
            CView* list = openedWindow<CView>(c.selector);
            ASSERT_NE(list, nullptr) << "the click opens the list";
            CWindowRenderer* listRenderer = rendererOf(list);
            ASSERT_NE(listRenderer, nullptr);
            // The selector's bottom left on the screen, in points (scale 1 here).
            const CPointD window = position(*c.selector->getWindowRenderer());
            const CViewAreaRect& r = c.selector->totalRect();
            const CPointD opened = position(*listRenderer);
            EXPECT_NEAR(opened.x, window.x + r.x, 1.0);
            EXPECT_NEAR(opened.y, window.y + r.y + r.height, 1.0);
            click(c.selector); // closes it
            settle(2);
        }
        closeEditor();
    }
}

} // namespace
} // namespace zek::test
