// The product's editor markup ("UserInterface.xml", as the build compiles it) loaded
// into an editor root next to a real instance of the plug-in in process, as the editor
// view loads it: the root carries "BaseConnectorRootPtr" (the instance's root) and
// "VisualScale". The main window opens on the headless window system, the run loop's
// manual clock drives its timers, and what it paints is compared with the goldens at
// scale 1 and 2 (UI/Window/golden; rewritten with ZEK_WRITE_GOLDENS=1).
//
// The fixture is the main window's shared one (EditorWindowsTestSupport.h).
//
// Part of the VST3 tests' executable: it needs the wrapper and the started application
// (the shared tree with the embedded image sets and fonts).

#include "EditorWindowsTestSupport.h"
#include "Platform/HeadlessWindowSystem.h"
#include "Core/CStringArray.h"
#include "Audio/CAudioInterfaceClient.h"
#include "Audio/CAudioPreset.h"
#include "Core/CAppData.h"
#include "Core/CWriteSeqBuffer.h"
#include "UI/Controls/CButtonAB.h"
#include "UI/Controls/CScrollerBar.h"
#include "UI/Presets/CPresetBankList.h"
#include "UI/Parameters/CUIParam.h"
#include "UI/Parameters/CValueList.h"
#include "UI/Presets/CQuickPresetSelector.h"
#include "UI/Text/CTextView.h"
#include "UI/Text/CTextWrapper.h"
#include "UI/Window/CWindowSharedData.h"
#include "support/RecordingConsole.h"
#include "tools/vst3host/MemoryStream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace zek::test {
namespace {

using namespace Steinberg;

// An editor of one instance (EditorWindowsTestSupport.h): the root, "UserInterface.xml"
// loaded into it, its main window open.
class MainWindow : public EditorWindowsTest
{
protected:
    // Loads the editor at the scale given, not yet settled; the error text.
    std::string open(double scale) { return loadEditor(scale); }

    using EditorWindowsTest::picture;
    RgbImage picture() { return picture(*mainWindow); }

    // The host's view of the twelve host parameters (ids 0 to 11), normalised.
    std::vector<double> normalizedParams()
    {
        std::vector<double> out;
        for (int32_t id = 0; id < 12; ++id)
            out.push_back(effect->getParamNormalized(Vst::ParamID(id)));
        return out;
    }
};

TEST_F(MainWindow, LoadsWithTheRendererWhereTheEditorLooks)
{
    ASSERT_EQ(open(1.0), "");
    ASSERT_NE(mainWindow, nullptr);
    settle();
    // The colour-scheme selector lists the built-in schemes of the embedded default
    // "uicolor-presets" and names the scheme in effect, the default "uicolor-name".
    auto* schemes = dynamic_cast<CQuickPresetSelector*>(root->findObject(CString("ui.main-window.header.scheme")));
    ASSERT_NE(schemes, nullptr);
    CStringArray titles;
    schemes->getListItems(0, titles);
    std::vector<std::string> names;
    for (int32_t i = 0; i < titles.count(); ++i)
        names.push_back(utf8(titles[i]));
    EXPECT_EQ(names, (std::vector<std::string>{"Default", "Walnut", "Night", "Daylight"}));
    EXPECT_EQ(utf8(schemes->getAttrString("title")), "Default");
}

TEST_F(MainWindow, PaintsAsTheGoldensShow)
{
    struct Case { const char* name; double scale; };
    const Case cases[] = {{"main_window_x1", 1.0}, {"main_window_x2", 2.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NO_FATAL_FAILURE(openEditor(c.scale));
        EXPECT_TRUE(matchesGolden(editorGoldenFolders(), c.name, picture()));
    }
}

// A view's "color" is the start of its palette colours' names, so a leading "/" names
// none: the pictures so coloured would be drawn in the palette's filler grey.
TEST_F(MainWindow, NoViewAsksThePaletteForANameWithALeadingSlash)
{
    CRecordingConsole console;
    ASSERT_NO_FATAL_FAILURE(openEditor(1.0));
    picture();
    for (const std::string& line : console.lines())
        EXPECT_EQ(line.find("Color not found: '/"), std::string::npos) << line;
}

// A framed button's rim is the brightest shade of the button's colour, the tone itself
// (a ramp's shade 255 reproduces its tone): at scale 2 the image set's rim is two
// pixels deep, so the top row at the middle of each button is wholly rim. A disabled
// button is drawn in "Disabled", whose default tone is the button's.
TEST_F(MainWindow, EachHeaderButtonsRimTakesTheButtonsTone)
{
    struct Case { const char* path; uint8_t r, g, b; };
    const Case cases[] = {
        {"ui.main-window.header.copy", 0x3a, 0x3e, 0x46},
        {"ui.main-window.header.presets", 0x3a, 0x3e, 0x46},
        {"ui.main-window.header.settings", 0x3a, 0x3e, 0x46},
        {"ui.main-window.header.history.button-undo", 0x3a, 0x3e, 0x46},
    };
    ASSERT_NO_FATAL_FAILURE(openEditor(2.0));
    const RgbImage painted = picture();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        CView* button = view(c.path);
        ASSERT_NE(button, nullptr);
        const CViewAreaRect& r = button->totalRect();
        const int x = int(std::lround(r.x + r.width * 0.5));
        for (int y = int(std::lround(r.y)); y < int(std::lround(r.y)) + 2; ++y) {
            SCOPED_TRACE(y);
            const uint8_t* p = painted.pixel(x, y);
            EXPECT_NEAR(p[0], c.r, 1);
            EXPECT_NEAR(p[1], c.g, 1);
            EXPECT_NEAR(p[2], c.b, 1);
        }
    }
}

// The header's buttons stand side by side, none touching its neighbour, and the
// right-hand group (Setup, Presets, the scheme) keeps from the undo history's redo button
// at least the gap it keeps between its own buttons.
TEST_F(MainWindow, TheHeadersButtonsDoNotOverlap)
{
    // Left to right along the header.
    const char* const row[] = {
        "ui.main-window.header.product", "ui.main-window.header.program", "ui.main-window.header.ab",
        "ui.main-window.header.copy", "ui.main-window.header.history.button-undo",
        "ui.main-window.header.history.button-redo", "ui.main-window.header.settings",
        "ui.main-window.header.presets", "ui.main-window.header.scheme",
    };
    const size_t redo = 5;
    std::vector<double> gaps;
    ASSERT_NO_FATAL_FAILURE(openEditor(1.0));
    for (size_t i = 0; i + 1 < std::size(row); ++i) {
        SCOPED_TRACE(std::string(row[i]) + " | " + row[i + 1]);
        CView* left = view(row[i]);
        CView* right = view(row[i + 1]);
        ASSERT_NE(left, nullptr);
        ASSERT_NE(right, nullptr);
        const CViewAreaRect& a = left->totalRect();
        const CViewAreaRect& b = right->totalRect();
        EXPECT_LE(a.x + a.width, 624.0);
        EXPECT_LE(b.x + b.width, 624.0);
        gaps.push_back(b.x - (a.x + a.width));
        EXPECT_GT(gaps.back(), 0.0) << "the rectangles meet or overlap";
    }
    EXPECT_GE(gaps[redo], gaps[redo + 1]);
    EXPECT_GE(gaps[redo], gaps[redo + 2]);
}

// The size the editor view gives the host is the main window's at the user's UI scale:
// what the main window paints at that scale, the markup's 624 x 163 at scale 1.
TEST_F(MainWindow, TheEditorViewHasTheMainWindowsSizeAtTheUIScale)
{
    struct Case { const char* uiScale; double scale; int width; int height; };
    const Case cases[] = {{"1.0", 1.0, 624, 163}, {"2.0", 2.0, 1248, 326}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uiScale);
        CAppData::writeString(CAppDataLocal::global(), CString("ui-scale"), CString(c.uiScale), nullptr);
        IPtr<IPlugView> view = IPtr<IPlugView>::adopt(effect->createView("editor"));
        ASSERT_TRUE(view);
        ViewRect size{-1, -1, -1, -1};
        EXPECT_EQ(view->getSize(&size), kResultOk);
        EXPECT_EQ(size.left, 0);
        EXPECT_EQ(size.top, 0);
        EXPECT_EQ(size.right, c.width);
        EXPECT_EQ(size.bottom, c.height);
        view.reset();

        ASSERT_NO_FATAL_FAILURE(openEditor(c.scale));
        const RgbImage painted = picture();
        EXPECT_EQ(painted.width, size.right);
        EXPECT_EQ(painted.height, size.bottom);
    }
}

// The wheel over each knob, injected through the headless window at the centre of the
// knob's view, moves the host parameter behind it. Host ids: the order of the host
// parameter list (2 Voltage, 3 Current, 4 and 5 the emphasis, 6 and 7 the EQ, 8 Output).
TEST_F(MainWindow, TheWheelOnEachKnobReachesItsParameter)
{
    ASSERT_EQ(open(1.0), "");
    ASSERT_NE(mainWindow, nullptr);
    settle();
    platform::CPlatformWindow& window = mainWindow->nativeWindow()->window();
    windows.enter(window);

    struct Case { const char* name; const char* knob; int32_t param; };
    const Case cases[] = {
        {"voltage",     "voltage",     2},
        {"current",     "current",     3},
        {"emphasis lo", "emphasis-lo", 4},
        {"emphasis hi", "emphasis-hi", 5},
        {"eq lo",       "eq-lo",       6},
        {"eq hi",       "eq-hi",       7},
        {"output",      "output",      8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* view = dynamic_cast<CView*>(root->findObject(CString("ui.main-window.knobs.") + c.knob + ".knob-base"));
        ASSERT_NE(view, nullptr);
        const CViewAreaRect& r = view->totalRect();
        const double x = r.x + r.width * 0.5;
        const double y = r.y + r.height * 0.45;
        const std::vector<double> before = normalizedParams();
        windows.mouseMove(window, x, y, 0);
        windows.wheel(window, 1.0);
        settle(2);
        // That parameter moved up, and no other.
        const std::vector<double> after = normalizedParams();
        for (int32_t id = 0; id < int32_t(after.size()); ++id) {
            if (id == c.param)
                EXPECT_GT(after[size_t(id)], before[size_t(id)]);
            else
                EXPECT_EQ(after[size_t(id)], before[size_t(id)]) << "host parameter " << id;
        }
    }
}

// The main window open at scale 1 with the pointer inside it; gestures injected through
// the headless window, each followed by a few timer ticks (the bridges deliver on them).
class MainWindowGestures : public MainWindow
{
protected:
    void SetUp() override
    {
        MainWindow::SetUp();
        ASSERT_EQ(open(1.0), "");
        ASSERT_NE(mainWindow, nullptr);
        settle();
        window = &mainWindow->nativeWindow()->window();
        windows.enter(*window);
        host->clear();
    }

    using EditorWindowsTest::click;
    using EditorWindowsTest::view;
    CView* view(const std::string& path)
    {
        return dynamic_cast<CView*>(root->findObject(CString(("ui.main-window." + path).c_str())));
    }
    // A point of the view, as fractions of its size.
    CPointD pointIn(CView* v, double fx = 0.5, double fy = 0.5)
    {
        const CViewAreaRect& r = v->totalRect();
        return {r.x + r.width * fx, r.y + r.height * fy};
    }
    void drag(CPointD from, double dy)
    {
        windows.mouseMove(*window, from.x, from.y, 0);
        windows.mouseDown(*window, from.x, from.y, 0, 1, 0);
        settle(1);
        for (int step = 1; step <= 4; ++step) {
            windows.mouseMove(*window, from.x, from.y + dy * step / 4.0, 0);
            settle(1);
        }
        windows.mouseUp(*window, from.x, from.y + dy, 0, 1, 0);
        settle(2);
    }
    void click(CPointD at) { clickIn(*window, at); }
    void clickIn(platform::CPlatformWindow& w, CPointD at)
    {
        windows.mouseMove(w, at.x, at.y, 0);
        windows.mouseDown(w, at.x, at.y, 0, 1, 0);
        windows.mouseUp(w, at.x, at.y, 0, 1, 0);
        settle(2);
    }
    // A key pressed and released in the main window, where the keys arrive.
    void key(platform::CVirtualKey code)
    {
        const std::u16string text = code == platform::CVirtualKey::Return ? u"\r" : u"";
        windows.keyDown(*window, code, text, 0);
        windows.keyUp(*window, code, text, 0);
        settle(1);
    }
    // The open popup window, or null.
    CWindowRenderer* popup() { return mainWindow->sharedData()->getPopupWindow(); }
    // The list of a popup list window.
    static CTextView* popupItems(CWindowRenderer* window)
    {
        return window ? dynamic_cast<CTextView*>(window->rootView()->findChild(CString("list"))) : nullptr;
    }
    // The row of a list that shows the text, or -1.
    static int32_t rowShowing(const CTextView& items, const char* text)
    {
        for (int32_t i = 0; i < items.wrapper()->paragraphCount(); ++i)
            if (utf8(items.wrapper()->paragraph(i).displayText) == text)
                return i;
        return -1;
    }
    // A bank of a hundred presets stored, then a click on the program selector: the list
    // of banks it opens, and that list's rows.
    void openBanksWithAHundredPresetBank(CWindowRenderer*& banks, CTextView*& bankItems)
    {
        ASSERT_NO_FATAL_FAILURE(storeHundredPresetBank());
        settle(2);
        click(pointIn(view("header.program.object0")));
        banks = popup();
        ASSERT_NE(banks, nullptr);
        bankItems = popupItems(banks);
        ASSERT_NE(bankItems, nullptr);
    }
    // The popup list a click on an item of the window's list opened beside it (a bank's
    // programs beside the banks), or null.
    static CWindowRenderer* subListOf(CWindowRenderer* window)
    {
        CTextView* items = popupItems(window);
        for (int32_t i = 0; items && i < items->childCount(); ++i)
            if (auto* sub = dynamic_cast<CView*>(items->childAt(i)))
                if (sub->getWindowRenderer() != window)
                    return sub->getWindowRenderer();
        return nullptr;
    }
    // A click on item index of the popup list shown by that window.
    void clickItem(CWindowRenderer* window, int32_t index)
    {
        CTextView* items = popupItems(window);
        ASSERT_NE(items, nullptr);
        const CTextWrapper& wrapper = *items->wrapper();
        ASSERT_GE(wrapper.paragraphCount(), 2);
        ASSERT_LT(index, wrapper.paragraphCount());
        const CViewAreaRect& r = items->totalRect();
        const double lineHeight = wrapper.paragraph(1).y - wrapper.paragraph(0).y;
        clickIn(window->nativeWindow()->window(), {r.x + r.width * 0.5, r.y + wrapper.paragraph(index).y + lineHeight * 0.5});
    }
    void wheel(CPointD at, double dy)
    {
        windows.mouseMove(*window, at.x, at.y, 0);
        windows.wheel(*window, dy);
        settle(2);
    }

    // Every host parameter's normalised value by id.
    std::map<int32_t, double> allParams()
    {
        std::map<int32_t, double> out;
        for (int32_t i = 0; i < effect->getParameterCount(); ++i) {
            Vst::ParameterInfo info{};
            effect->getParameterInfo(i, info);
            out[int32_t(info.id)] = effect->getParamNormalized(info.id);
        }
        return out;
    }
    // The host ids whose value differs.
    static std::vector<int32_t> changed(const std::map<int32_t, double>& before, const std::map<int32_t, double>& after)
    {
        std::vector<int32_t> out;
        for (const auto& [id, value] : after)
            if (before.at(id) != value)
                out.push_back(id);
        return out;
    }
    // The host saw exactly one gesture, on id, with an edit inside it.
    void expectOneGesture(int32_t id)
    {
        const std::vector<std::string> calls = host->calls();
        const std::string tag = std::to_string(id);
        int begins = 0, ends = 0, edits = 0;
        for (const std::string& call : calls) {
            begins += call == "beginEdit(" + tag + ")";
            ends += call == "endEdit(" + tag + ")";
            edits += call.rfind("performEdit(" + tag + ", ", 0) == 0;
        }
        EXPECT_EQ(begins, 1) << ::testing::PrintToString(calls);
        EXPECT_EQ(ends, 1) << ::testing::PrintToString(calls);
        EXPECT_GE(edits, 1) << ::testing::PrintToString(calls);
        EXPECT_EQ(host->editsOutsideGestures(), std::vector<std::string>{});
    }

    // The undo history the editor shows: its labels, then "at " and the position.
    std::vector<std::string> undoHistory()
    {
        std::vector<std::string> out;
        auto* list = dynamic_cast<CValueList*>(root->findObject(CString("ui.main-window.header.history.history-list")));
        auto* client = dynamic_cast<CAudioInterfaceClient*>(root->findObject(CString("ui.interface-client")));
        EXPECT_NE(list, nullptr);
        EXPECT_NE(client, nullptr);
        if (!list || !client)
            return out;
        for (int i = 0; i < list->values().count(); ++i)
            out.push_back(utf8(list->values()[i]));
        out.push_back("at " + std::to_string(client->undoHistoryPosition()));
        return out;
    }

    // The host's programs: the program list's parameter, the last host parameter.
    static constexpr Vst::ParamID kProgram = 999;
    int32_t programCount()
    {
        Vst::ParameterInfo info{};
        if (effect->getParameterInfo(effect->getParameterCount() - 1, info) != kResultOk || info.id != kProgram)
            return 0;
        return info.stepCount + 1;
    }
    static std::string narrow(const Vst::String128 text)
    {
        std::string out;
        for (int i = 0; text[i] != 0; ++i)
            out += char(text[i]);
        return out;
    }
    std::string programName(int32_t program)
    {
        Vst::String128 name{};
        return effect->getProgramName(kProgram, program, name) == kResultOk ? narrow(name) : "?";
    }

    platform::CPlatformWindow* window = nullptr;
};

// A drag up on each knob raises its parameter, in one host gesture; the undo button
// puts it back; a change from the host moves the knob's value.
TEST_F(MainWindowGestures, ADragOnEachKnobReachesItsParameterAndUndoes)
{
    struct Case { const char* knob; int32_t param; };
    const Case cases[] = {{"voltage", 2}, {"current", 3}, {"emphasis-lo", 4}, {"emphasis-hi", 5},
                          {"eq-lo", 6},   {"eq-hi", 7},   {"output", 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.knob);
        CView* knob = view(std::string("knobs.") + c.knob + ".knob-base");
        ASSERT_NE(knob, nullptr);
        // Start from the middle so the drag has room either way.
        effect->setParamNormalized(Vst::ParamID(c.param), 0.5);
        settle(2);
        host->clear();
        const std::map<int32_t, double> before = allParams();
        drag(pointIn(knob, 0.5, 0.45), -40.0);
        EXPECT_EQ(changed(before, allParams()), std::vector<int32_t>{c.param});
        EXPECT_GT(effect->getParamNormalized(Vst::ParamID(c.param)), 0.5);
        expectOneGesture(c.param);

        click(pointIn(view("header.history.button-undo")));
        EXPECT_NEAR(effect->getParamNormalized(Vst::ParamID(c.param)), 0.5, 1e-9);
    }
}

// A knob disabled or hidden while it is dragged still ends the gesture it began: the host
// sees one endEdit for its beginEdit and the pointer the drag hid shows again.
TEST_F(MainWindowGestures, AKnobDisabledOrHiddenMidDragEndsItsGesture)
{
    constexpr int32_t kVoltage = 2;
    struct Case
    {
        const char* name;
        const char* attribute; // set to 1 mid-drag, back to 0 afterwards
    };
    const Case cases[] = {{"disabled", "is-disabled"}, {"hidden", "is-hidden"}};
    CView* knob = view("knobs.voltage.knob-base");
    ASSERT_NE(knob, nullptr);
    CWindowSharedData* shared = mainWindow->sharedData();
    ASSERT_NE(shared, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        effect->setParamNormalized(Vst::ParamID(kVoltage), 0.5);
        settle(2);
        host->clear();
        const CPointD from = pointIn(knob, 0.5, 0.45);
        windows.mouseMove(*window, from.x, from.y, 0);
        windows.mouseDown(*window, from.x, from.y, 0, 1, 0);
        settle(1);
        for (int step = 1; step <= 2; ++step) {
            windows.mouseMove(*window, from.x, from.y - 10.0 * step, 0);
            settle(1);
        }
        EXPECT_GT(shared->hidInfo.cursorHideCount, 0) << "the drag hides the pointer";
        ASSERT_EQ(takeMessage(knob->setAttrChecked(CString(c.attribute), int32_t(1), true)), "");
        settle(1);
        windows.mouseMove(*window, from.x, from.y - 30.0, 0);
        windows.mouseUp(*window, from.x, from.y - 30.0, 0, 1, 0);
        settle(2);
        EXPECT_GT(effect->getParamNormalized(Vst::ParamID(kVoltage)), 0.5);
        expectOneGesture(kVoltage);
        EXPECT_EQ(shared->hidInfo.cursorHideCount, 0) << "the pointer shows again";
        ASSERT_EQ(takeMessage(knob->setAttrChecked(CString(c.attribute), int32_t(0), true)), "");
        settle(2);
    }
}

// Hovering a knob makes its value labels and fades them in on the window's ticks (0.2 s,
// eight ticks); leaving the knob releases them.
TEST_F(MainWindowGestures, HoveringAKnobFadesItsLabelsInAndLeavingRemovesThem)
{
    CView* knob = view("knobs.voltage.knob-base");
    ASSERT_NE(knob, nullptr);
    EXPECT_EQ(knob->findChild(CString("knob-labels")), nullptr);
    const CPointD at = pointIn(knob, 0.5, 0.45);
    windows.mouseMove(*window, at.x, at.y, 0);
    loop.pumpUntilIdle();
    auto* labels = dynamic_cast<CView*>(knob->findChild(CString("knob-labels")));
    ASSERT_NE(labels, nullptr);
    EXPECT_LT(labels->getAttrDouble("opacity"), 0.01);
    // Rising, not there at once; at 1 once the duration has passed on the window's clock.
    settle(4);
    const double partway = labels->getAttrDouble("opacity");
    EXPECT_GT(partway, 0.05);
    EXPECT_LT(partway, 0.95);
    settle(8);
    EXPECT_NEAR(labels->getAttrDouble("opacity"), 1.0, 1e-9);

    CView* header = view("header");
    ASSERT_NE(header, nullptr);
    const CPointD away = pointIn(header, 0.5, 0.5);
    windows.mouseMove(*window, away.x, away.y, 0);
    settle(2);
    EXPECT_EQ(knob->findChild(CString("knob-labels")), nullptr);
}

// The stepped selectors: the wheel steps each one, a click cycles the two-value ones;
// each reaches its parameter in one host gesture, and a change from the host shows.
TEST_F(MainWindowGestures, EachSelectorReachesItsParameter)
{
    struct Case { const char* name; const char* path; bool twoValues; };
    const Case cases[] = {
        {"model", "tube.model", false},        {"mode", "tube.mode", false},
        {"phase", "footer.phase", true},       {"bypass", "footer.bypass", true},
        {"oversampling", "footer.oversampling", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CView* button = view(std::string(c.path) + ".object0.button");
        ASSERT_NE(button, nullptr);
        const int32_t shown = button->getAttrInt("selected-item");
        std::map<int32_t, double> before = allParams();
        wheel(pointIn(button), shown == 0 ? -1.0 : 1.0);
        const std::vector<int32_t> ids = changed(before, allParams());
        ASSERT_EQ(ids.size(), 1u);
        expectOneGesture(ids[0]);
        EXPECT_NE(button->getAttrInt("selected-item"), shown);

        // A change from the host moves the selector back.
        effect->setParamNormalized(Vst::ParamID(ids[0]), before.at(ids[0]));
        settle(2);
        EXPECT_EQ(button->getAttrInt("selected-item"), shown);

        if (c.twoValues) {
            host->clear();
            before = allParams();
            click(pointIn(button));
            EXPECT_EQ(changed(before, allParams()), ids);
            expectOneGesture(ids[0]);
            EXPECT_NE(button->getAttrInt("selected-item"), shown);
        }
        host->clear();
    }
}

// A and B through the window's buttons: the first swap starts B as a copy of A; each
// later swap brings back the other side's values; "Copy" makes the other side equal to
// the one in effect. Voltage (host id 2) tells the sides apart; the host sets it between
// the steps as it would automate it.
TEST_F(MainWindowGestures, TheABButtonSwapsTheSidesAndCopyCopiesThroughTheWindow)
{
    auto* ab = dynamic_cast<CButtonAB*>(view("header.ab"));
    ASSERT_NE(ab, nullptr);
    CView* copy = view("header.copy");
    ASSERT_NE(copy, nullptr);
    constexpr Vst::ParamID kVoltage = 2;

    struct Step { const char* name; const char* action; double hostSets; double voltage; bool stateA; };
    const Step steps[] = {
        {"A at 0.25",                 "",     0.25, 0.25, true},
        {"to B, a copy of A",         "ab",   -1,   0.25, false},
        {"B moved to 0.75",           "",     0.75, 0.75, false},
        {"back to A",                 "ab",   -1,   0.25, true},
        {"to B again",                "ab",   -1,   0.75, false},
        {"copy B over A",             "copy", -1,   0.75, false},
        {"A is now B's copy",         "ab",   -1,   0.75, true},
        {"A moved to 0.5",            "",     0.5,  0.5,  true},
        {"B kept the copy",           "ab",   -1,   0.75, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.hostSets >= 0.0) {
            effect->setParamNormalized(kVoltage, step.hostSets);
            settle(2);
        } else {
            click(pointIn(std::string(step.action) == "ab" ? static_cast<CView*>(ab) : copy));
        }
        EXPECT_NEAR(effect->getParamNormalized(kVoltage), step.voltage, 1e-9);
        EXPECT_EQ(ab->isStateA(), step.stateA);
    }
}

// The side in effect outlives the editor: closed in B and opened again, the editor shows
// B with B's values in effect; the next click goes to A, on the display and the audio
// side alike.
TEST_F(MainWindowGestures, TheABSideInEffectShowsAfterTheEditorIsOpenedAgain)
{
    constexpr Vst::ParamID kVoltage = 2;
    effect->setParamNormalized(kVoltage, 0.25);
    settle(2);
    click(pointIn(view("header.ab")));
    effect->setParamNormalized(kVoltage, 0.75);
    settle(2);
    ASSERT_FALSE(dynamic_cast<CButtonAB*>(view("header.ab"))->isStateA());

    struct Step { const char* name; bool reopen; bool click; double voltage; bool stateA; };
    const Step steps[] = {
        {"opened again in B",   true,  false, 0.75, false},
        {"a click goes to A",   false, true,  0.25, true},
        {"opened again in A",   true,  false, 0.25, true},
        {"a click goes to B",   false, true,  0.75, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.reopen) {
            CObject::destroy(root);
            root = nullptr;
            settle(2);
            ASSERT_EQ(open(1.0), "");
            ASSERT_NE(mainWindow, nullptr);
            settle();
            window = &mainWindow->nativeWindow()->window();
            windows.enter(*window);
        }
        auto* ab = dynamic_cast<CButtonAB*>(view("header.ab"));
        ASSERT_NE(ab, nullptr);
        if (step.click)
            click(pointIn(ab));
        EXPECT_NEAR(effect->getParamNormalized(kVoltage), step.voltage, 1e-9);
        EXPECT_EQ(ab->isStateA(), step.stateA);
        EXPECT_EQ(utf8(view("header.ab.labels.b")->getAttrString("color")), step.stateA ? "ButtonAB" : "Selection");
        auto* side = dynamic_cast<CUIParam*>(ab->findObject(CString(".ui-param-ab-state")));
        ASSERT_NE(side, nullptr);
        EXPECT_EQ(side->getValue(0, -1)[0], step.stateA ? 0.0 : 1.0) << "the audio side's A/B state";
    }
}

// The style "ui.style" follows the look's switches in the global settings: the header's
// spotlight hides without the spotlight, the buttons bound to it take the shadow switch.
TEST_F(MainWindowGestures, TheStyleFollowsTheLookSwitches)
{
    ASSERT_NE(root->findObject(CString("ui.style")), nullptr);
    CView* spotlight = view("header.spotlight");
    ASSERT_NE(spotlight, nullptr);
    const std::vector<CView*> shadowed = {view("header.ab"), view("header.scheme")};
    struct Case { const char* name; int32_t shadows; int32_t spotlight; };
    const Case cases[] = {{"no spotlight", 1, 0}, {"no shadows", 0, 1}, {"both again", 1, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* setting : {"ui-shadows", "ui-spotlight"}) {
            CObject* stored = root->findObject(CString((std::string("ui.global-data.") + setting).c_str()));
            ASSERT_NE(stored, nullptr) << setting;
            const int32_t on = std::string(setting) == "ui-shadows" ? c.shadows : c.spotlight;
            ASSERT_EQ(takeMessage(stored->setAttrChecked(CString(setting), on, true)), "");
        }
        settle(1);
        EXPECT_EQ(spotlight->getAttrBool("is-hidden"), c.spotlight == 0);
        for (CView* button : shadowed) {
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->getAttrBool("ui-style-shadow-hidden"), c.shadows == 0) << utf8(button->getFullName());
        }
    }
}

// The host's program: the program selector shows the name of each program the host
// chooses, and the knobs take the program's values.
TEST_F(MainWindowGestures, TheProgramSelectorFollowsTheHostsProgram)
{
    const int32_t programs = programCount();
    ASSERT_GE(programs, 3);
    CView* title = view("header.program.object0.title");
    ASSERT_NE(title, nullptr);
    for (const int32_t program : {2, 0, programs - 1, 1}) {
        SCOPED_TRACE(program);
        effect->setParamNormalized(kProgram, double(program) / double(programs - 1));
        settle(2);
        EXPECT_EQ(utf8(title->getAttrString("title")), programName(program));
        // The voltage read-out shows the host's text of the program's voltage.
        Vst::String128 text{};
        ASSERT_EQ(effect->getParamStringByValue(2, effect->getParamNormalized(2), text), kResultOk);
        const std::string hostText = narrow(text);
        CView* readout = view("knobs.voltage.readout");
        ASSERT_NE(readout, nullptr);
        // The read-out adds the unit to the host's text.
        EXPECT_EQ(utf8(readout->getAttrString("title")), hostText + " dB");
    }
}

// Closing the editor and opening it again keeps what was set through the window: the
// reopened main window paints the same picture.
TEST_F(MainWindowGestures, ClosingAndReopeningTheEditorKeepsItsState)
{
    wheel(pointIn(view("knobs.current.knob-base"), 0.5, 0.45), 1.0);
    wheel(pointIn(view("footer.oversampling.object0.button")), 1.0);
    // The pointer away from every control, so no hover shows in the picture.
    pointerAway(*window, 12);
    const std::vector<double> params = normalizedParams();
    const RgbImage before = picture();

    CObject::destroy(root);
    root = nullptr;
    settle(2);
    EXPECT_EQ(normalizedParams(), params) << "closing the editor changes nothing on the audio side";
    ASSERT_EQ(open(1.0), "");
    ASSERT_NE(mainWindow, nullptr);
    settle();
    window = &mainWindow->nativeWindow()->window();
    windows.enter(*window);
    pointerAway(*window, 12);
    EXPECT_EQ(normalizedParams(), params);
    const RgbImage after = picture();
    EXPECT_TRUE(after == before) << "the reopened window paints differently";
}

// A selector of three or more items chooses through its popup list: a click on the button
// opens the list below it with the item in effect selected; a click on another item
// chooses it in one host gesture and closes the list; opened again, a press outside it
// closes it with nothing chosen.
TEST_F(MainWindowGestures, ASelectorOfThreeOrMoreItemsChoosesThroughItsPopupList)
{
    struct Case { const char* name; const char* path; };
    const Case cases[] = {{"model", "tube.model"}, {"oversampling", "footer.oversampling"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CView* button = view(std::string(c.path) + ".object0.button");
        ASSERT_NE(button, nullptr);
        const int32_t shown = button->getAttrInt("selected-item");
        click(pointIn(button));
        CWindowRenderer* list = popup();
        ASSERT_NE(list, nullptr);
        ASSERT_NE(list->nativeWindow(), nullptr);
        CTextView* items = popupItems(list);
        ASSERT_NE(items, nullptr);
        const CTextWrapper& wrapper = *items->wrapper();
        const int32_t count = wrapper.paragraphCount();
        ASSERT_GE(count, 3);
        EXPECT_EQ(wrapper.selectedParagraph(), shown);
        // Under the button's left edge, below it, or above it where the screen ends below.
        const platform::CRectF at = list->nativeWindow()->window().frame();
        const platform::CRectF main = window->frame();
        const CViewAreaRect& b = button->totalRect();
        EXPECT_NEAR(at.x, main.x + b.x, 1.0);
        const double top = main.y + main.height - (at.y + at.height); // in the main window, y down
        EXPECT_TRUE(std::fabs(top - (b.y + b.height)) <= 1.0 || std::fabs(top + at.height - b.y) <= 1.0)
            << "list " << top << " to " << top + at.height << ", button " << b.y << " to " << b.y + b.height;
        // What the list looks like, the item in effect marked.
        settle(2);
        auto& surface = platform::CHeadlessWindowSystem::headless(*list->contentView()->platformView());
        surface.setNeedsDisplayInRect(surface.bounds());
        windows.display();
        const platform::CHeadlessWindowView& pixels = surface.surface();
        EXPECT_TRUE(matchesGolden(editorGoldenFolders(), std::string("main_window_list_") + c.name,
                                  rgbFromPixels(pixels.surface(), pixels.bounds().width, pixels.bounds().height,
                                                pixels.surfaceStride())));

        const int32_t chosen = (shown + 2) % count;
        host->clear();
        std::map<int32_t, double> before = allParams();
        ASSERT_NO_FATAL_FAILURE(clickItem(list, chosen));
        EXPECT_EQ(popup(), nullptr) << "a choice closes the list";
        const std::vector<int32_t> ids = changed(before, allParams());
        ASSERT_EQ(ids.size(), 1u);
        expectOneGesture(ids[0]);
        EXPECT_EQ(button->getAttrInt("selected-item"), chosen);

        click(pointIn(button));
        ASSERT_NE(popup(), nullptr);
        host->clear();
        before = allParams();
        click(pointIn(view("header.product")));
        EXPECT_EQ(popup(), nullptr) << "a press outside closes the list";
        EXPECT_EQ(allParams(), before);
        EXPECT_EQ(host->calls(), std::vector<std::string>{});
        EXPECT_EQ(button->getAttrInt("selected-item"), chosen);
    }
}

// The colour-scheme list marks the scheme in effect, as the Model and Oversmp lists mark
// their values: it opens with that scheme's row selected, and a scheme chosen there is
// the one marked the next time it opens.
TEST_F(MainWindowGestures, TheSchemeListMarksTheSchemeInEffect)
{
    CView* button = view("header.scheme");
    ASSERT_NE(button, nullptr);
    struct Case { const char* inEffect; const char* choose; };
    const Case cases[] = {{"Default", "Night"}, {"Night", "Default"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.inEffect);
        ASSERT_EQ(utf8(button->getAttrString("title")), c.inEffect);
        click(pointIn(button));
        CWindowRenderer* list = popup();
        ASSERT_NE(list, nullptr);
        CTextView* items = popupItems(list);
        ASSERT_NE(items, nullptr);
        const int32_t row = rowShowing(*items, c.inEffect);
        ASSERT_GE(row, 0);
        EXPECT_EQ(items->wrapper()->selectedParagraph(), row);
        if (std::string(c.inEffect) == "Default") {
            settle(2);
            EXPECT_TRUE(matchesGolden(editorGoldenFolders(), "main_window_list_scheme", picture(*list)));
        }
        ASSERT_NO_FATAL_FAILURE(clickItem(list, rowShowing(*items, c.choose)));
        settle(4);
        EXPECT_EQ(popup(), nullptr) << "a choice closes the list";
    }
    EXPECT_EQ(utf8(button->getAttrString("title")), "Default");
}

// A program chosen through the program selector: its popup lists the banks, a bank opens
// its programs beside it, and a click on one makes it the host's program; the selector
// names it and the lists close.
TEST_F(MainWindowGestures, AProgramChosenInTheSelectorBecomesTheHostsProgram)
{
    const int32_t programs = programCount();
    ASSERT_GE(programs, 3);
    CView* selector = view("header.program.object0");
    ASSERT_NE(selector, nullptr);
    CView* title = view("header.program.object0.title");
    ASSERT_NE(title, nullptr);
    for (const int32_t program : {2, 1}) {
        SCOPED_TRACE(program);
        click(pointIn(selector));
        CWindowRenderer* banks = popup();
        ASSERT_NE(banks, nullptr);
        // The first bank holds the host's programs.
        ASSERT_NO_FATAL_FAILURE(clickItem(banks, 0));
        CTextView* bankItems = popupItems(banks);
        ASSERT_NE(bankItems, nullptr);
        CWindowRenderer* bank = subListOf(banks);
        ASSERT_NE(bank, nullptr) << "the bank's programs open beside it";
        host->clear();
        ASSERT_NO_FATAL_FAILURE(clickItem(bank, program));
        EXPECT_EQ(popup(), nullptr) << "the lists close";
        EXPECT_NEAR(effect->getParamNormalized(kProgram), double(program) / double(programs - 1), 1e-9);
        EXPECT_EQ(utf8(title->getAttrString("title")), programName(program));
    }
}

// The program selector's banks: a bank the pointer rests on half a second opens its
// programs beside it, as a click does; the names stand clear of the sub-list arrows;
// the host's bank marks the current program with the arrow before its name.
TEST_F(MainWindowGestures, ABankUnderThePointerOpensItsProgramsWithTheCurrentOneMarked)
{
    effect->setParamNormalized(kProgram, 2.0 / double(programCount() - 1));
    settle();
    click(pointIn(view("header.program.object0")));
    CWindowRenderer* banks = popup();
    ASSERT_NE(banks, nullptr);
    CTextView* bankItems = popupItems(banks);
    ASSERT_NE(bankItems, nullptr);
    EXPECT_TRUE(matchesGolden(editorGoldenFolders(), "program_banks_x1", picture(*banks)));
    const CTextWrapper& wrapper = *bankItems->wrapper();
    ASSERT_GE(wrapper.paragraphCount(), 2);
    const CViewAreaRect& r = bankItems->totalRect();
    platform::CPlatformWindow& w = banks->nativeWindow()->window();
    windows.enter(w);
    windows.mouseMove(w, r.x + 20.0, r.y + wrapper.paragraph(0).y + wrapper.paragraph(0).height * 0.5, 0);
    settle(8); // 0.2 s
    EXPECT_EQ(subListOf(banks), nullptr) << "not at once";
    settle(24); // 0.8 s in all
    CWindowRenderer* programs = subListOf(banks);
    ASSERT_NE(programs, nullptr) << "the host's programs open beside the bank";
    // Right of the banks' list, overlapping its edge by 5 points, whatever window the
    // selector lies in.
    EXPECT_NEAR(position(*programs).x, position(*banks).x + w.frame().width - 5.0, 1.0);
    CTextView* items = popupItems(programs);
    ASSERT_NE(items, nullptr);
    EXPECT_EQ(items->wrapper()->paragraph(2).displayText, CString(programName(2).c_str()));
    EXPECT_TRUE(matchesGolden(editorGoldenFolders(), "program_session_x1", picture(*programs)));
}

// A user bank of a hundred presets: its list shows sixteen rows at a time and scrolls
// (the scroller shows, the wheel moves it to the end); the pointer hovers and clicks the
// row drawn under it, so the last preset is chosen through the program selector.
TEST_F(MainWindowGestures, TheLastOfAHundredPresetsIsChosenThroughTheProgramSelector)
{
    CWindowRenderer* banks = nullptr;
    CTextView* bankItems = nullptr;
    ASSERT_NO_FATAL_FAILURE(openBanksWithAHundredPresetBank(banks, bankItems));
    const int32_t hundred = rowShowing(*bankItems, "Hundred");
    ASSERT_GE(hundred, 0) << "the user bank is listed";
    ASSERT_NO_FATAL_FAILURE(clickItem(banks, hundred));
    CWindowRenderer* bank = subListOf(banks);
    ASSERT_NE(bank, nullptr) << "the bank's presets open beside it";
    CTextView* items = popupItems(bank);
    ASSERT_NE(items, nullptr);
    const CTextWrapper& wrapper = *items->wrapper();
    ASSERT_EQ(wrapper.paragraphCount(), 100);
    const double lineHeight = wrapper.paragraph(1).y - wrapper.paragraph(0).y;
    EXPECT_NEAR(items->clipRect().height, 17.0 * lineHeight, lineHeight) << "sixteen rows and a little";
    auto* bar = dynamic_cast<CScrollerBar*>(items->findObject(CString(".scroller-v.bar")));
    ASSERT_NE(bar, nullptr);
    EXPECT_LT(bar->ratio(), 0.2);
    EXPECT_GT(bar->totalRect().width, 0.0) << "the scroller shows";

    // The wheel over the list scrolls it to its end.
    platform::CPlatformWindow& w = bank->nativeWindow()->window();
    const CViewAreaRect& clip = items->clipRect();
    const double offset = wheelListToEnd(items);
    EXPECT_GT(offset, 0.0) << "the wheel scrolls the list";
    EXPECT_NEAR(offset, 1.0 - items->getAttrDouble("ratio-y"), 1e-9) << "to its end";
    EXPECT_NEAR(bar->offset(), offset, 1e-9) << "the bar follows";

    // The pointer over the drawn rows: each hovers the row drawn under it.
    const CViewAreaRect& r = items->totalRect();
    for (const int32_t row : {99, 95, 88}) {
        SCOPED_TRACE(row);
        const double y = r.y + wrapper.paragraph(row).y + lineHeight * 0.5;
        ASSERT_GT(y, clip.y);
        ASSERT_LT(y, clip.y + clip.height);
        windows.mouseMove(w, r.x + clip.width * 0.5, y, 0);
        settle(1);
        EXPECT_EQ(wrapper.hoverParagraph(), row);
    }
    // What the scrolled list looks like: its last rows, one of them hovered, the scroller
    // at its end beside them.
    windows.mouseMove(w, r.x + clip.width * 0.5, r.y + wrapper.paragraph(97).y + lineHeight * 0.5, 0);
    settle(2);
    EXPECT_TRUE(matchesGolden(editorGoldenFolders(), "main_window_list_hundred", picture(*bank)));
    host->clear();
    const double y = r.y + wrapper.paragraph(99).y + lineHeight * 0.5;
    clickIn(w, {r.x + clip.width * 0.5, y});
    EXPECT_EQ(popup(), nullptr) << "the lists close";
    EXPECT_EQ(utf8(view("header.program.object0.title")->getAttrString("title")), "P100");
}

// The same bank through the keys and the arrows of the open lists: Down and Return open
// the bank, each click on the lower arrow steps one line and holding it runs to the end,
// Home and End move the selection (the row comes into view), and Return chooses it.
TEST_F(MainWindowGestures, TheOpenListsFollowTheKeysAndTheirArrows)
{
    CWindowRenderer* banks = nullptr;
    CTextView* bankItems = nullptr;
    ASSERT_NO_FATAL_FAILURE(openBanksWithAHundredPresetBank(banks, bankItems));
    key(platform::CVirtualKey::Home);
    EXPECT_EQ(bankItems->wrapper()->selectedParagraph(), 0);
    const int32_t hundred = rowShowing(*bankItems, "Hundred");
    ASSERT_GT(hundred, 0);
    for (int32_t i = 0; i < hundred; ++i)
        key(platform::CVirtualKey::DownArrow);
    EXPECT_EQ(bankItems->wrapper()->selectedParagraph(), hundred);
    EXPECT_EQ(subListOf(banks), nullptr) << "moving opens nothing";
    key(platform::CVirtualKey::Return);
    CWindowRenderer* bank = subListOf(banks);
    ASSERT_NE(bank, nullptr) << "Return opens the bank's presets";
    CTextView* items = popupItems(bank);
    ASSERT_NE(items, nullptr);
    ASSERT_EQ(items->wrapper()->paragraphCount(), 100);

    const double line = items->wrapper()->paragraph(1).y - items->wrapper()->paragraph(0).y;
    const double content = items->clipRect().height / items->getAttrDouble("ratio-y");
    auto* next = dynamic_cast<CView*>(items->findObject(CString(".scroller-v.button-next")));
    ASSERT_NE(next, nullptr);
    for (int clicks = 1; clicks <= 2; ++clicks) {
        click(next);
        settle(40);
        EXPECT_NEAR(items->getAttrDouble("offset-y") * content / line, double(clicks), 0.05) << clicks;
    }
    EXPECT_NEAR(holdUntilStill(items, next), 1.0 - items->getAttrDouble("ratio-y"), 1e-9);
    ASSERT_EQ(subListOf(banks), bank) << "the arrows keep the list open";

    key(platform::CVirtualKey::Home);
    EXPECT_EQ(items->wrapper()->selectedParagraph(), 0);
    EXPECT_EQ(items->getAttrDouble("offset-y"), 0.0);
    key(platform::CVirtualKey::End);
    EXPECT_EQ(items->wrapper()->selectedParagraph(), 99);
    EXPECT_NEAR(items->getAttrDouble("offset-y"), 1.0 - items->getAttrDouble("ratio-y"), 1e-9);
    key(platform::CVirtualKey::Return);
    EXPECT_EQ(popup(), nullptr) << "the lists close";
    EXPECT_EQ(utf8(view("header.program.object0.title")->getAttrString("title")), "P100");
}

// Typing a value into a knob's read-out: a click opens the edit box over it, the typed
// text and Return set the parameter in one host gesture and the read-out shows it in the
// parameter's format; undo puts it back. Text the parameter cannot read changes nothing,
// and neither does Escape: both close the box and leave the undo history as it was.
TEST_F(MainWindowGestures, TypingIntoAKnobsReadOutSetsItsParameterAndUndoes)
{
    constexpr int32_t kVoltage = 2; // -12 .. 0 dB
    CView* readout = view("knobs.voltage.readout");
    ASSERT_NE(readout, nullptr);
    effect->setParamNormalized(Vst::ParamID(kVoltage), 0.5);
    settle(2);
    const std::string shownBefore = utf8(readout->getAttrString("title"));
    EXPECT_EQ(shownBefore, "-6.0 dB");

    struct Case
    {
        const char* typed;
        bool escape;        // ends with Escape, else with Return
        bool changes;
        double plain;       // the voltage afterwards, dB
        const char* shown;
    };
    const Case cases[] = {
        {"-3.5", false, true, -3.5, "-3.5 dB"},
        // Not a number: nothing sent, the value's text back.
        {"--", false, false, -6.0, "-6.0 dB"},
        // Escape drops the typed text.
        {"-3.5", true, false, -6.0, "-6.0 dB"},
        {"", true, false, -6.0, "-6.0 dB"},
        // Return on the text as it was.
        {"", false, false, -6.0, "-6.0 dB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.typed) + (c.escape ? " Escape" : " Return"));
        host->clear();
        const std::map<int32_t, double> before = allParams();
        const std::vector<std::string> historyBefore = undoHistory();
        click(pointIn(readout));
        settle(2);
        CView* field = view("knobs.voltage.readout.temp-editbox.readout");
        ASSERT_NE(field, nullptr) << "the edit box opens over the read-out";
        typeCharacters(*window, c.typed);
        if (c.escape) {
            windows.keyDown(*window, platform::CVirtualKey::Escape, u"\x1b", 0);
            windows.keyUp(*window, platform::CVirtualKey::Escape, u"\x1b", 0);
        } else {
            windows.keyDown(*window, platform::CVirtualKey::Return, u"\r", 0);
            windows.keyUp(*window, platform::CVirtualKey::Return, u"\r", 0);
        }
        settle(2);
        auto* text = dynamic_cast<CTextView*>(readout);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(utf8(text->editBoxName()), "") << "the edit box is closed";
        EXPECT_EQ(readout->findChild("temp-editbox"), nullptr);
        // Voltage is linear over -12 .. 0 dB: -3.5 dB is 8.5 / 12.
        EXPECT_NEAR(effect->getParamNormalized(Vst::ParamID(kVoltage)), (c.plain + 12.0) / 12.0, 1e-9);
        EXPECT_EQ(utf8(readout->getAttrString("title")), c.shown);
        if (!c.changes) {
            EXPECT_EQ(changed(before, allParams()), std::vector<int32_t>{});
            EXPECT_EQ(host->calls(), std::vector<std::string>{});
            EXPECT_EQ(undoHistory(), historyBefore);
            continue;
        }
        EXPECT_EQ(changed(before, allParams()), std::vector<int32_t>{kVoltage});
        expectOneGesture(kVoltage);
        click(pointIn(view("header.history.button-undo")));
        EXPECT_NEAR(effect->getParamNormalized(Vst::ParamID(kVoltage)), 0.5, 1e-9);
        EXPECT_EQ(utf8(readout->getAttrString("title")), shownBefore);
    }
}

// "-3 Tab -3 Return" typed into Voltage's read-out with no frame between the keys, as a
// host that is behind hands them over at once: Tab commits Voltage's value and moves
// the edit to Current's read-out then and there, so the keys after it set Current.
TEST_F(MainWindowGestures, KeysTypedAfterTabGoToTheNextReadOutBeforeAnyFrame)
{
    constexpr int32_t kVoltage = 2; // -12 .. 0 dB
    constexpr int32_t kCurrent = 3; // -12 .. 0 dB
    CView* voltage = view("knobs.voltage.readout");
    CView* current = view("knobs.current.readout");
    ASSERT_NE(voltage, nullptr);
    ASSERT_NE(current, nullptr);
    click(pointIn(voltage));
    ASSERT_NE(view("knobs.voltage.readout.temp-editbox.readout"), nullptr) << "the edit box opens";
    const auto press = [&](platform::CVirtualKey code, const char16_t* text) {
        windows.keyDown(*window, code, text, 0);
        windows.keyUp(*window, code, text, 0);
    };
    typeCharacters(*window, "-3");
    press(platform::CVirtualKey::Tab, u"\t");
    typeCharacters(*window, "-3");
    press(platform::CVirtualKey::Return, u"\r");
    settle(2);
    // -3 dB is 9 / 12 of the range.
    EXPECT_NEAR(effect->getParamNormalized(Vst::ParamID(kVoltage)), 0.75, 1e-9);
    EXPECT_NEAR(effect->getParamNormalized(Vst::ParamID(kCurrent)), 0.75, 1e-9);
    EXPECT_EQ(utf8(voltage->getAttrString("title")), "-3.0 dB");
    EXPECT_EQ(utf8(current->getAttrString("title")), "-3.0 dB");
    EXPECT_EQ(voltage->findChild("temp-editbox"), nullptr);
    EXPECT_EQ(current->findChild("temp-editbox"), nullptr) << "Return ended Current's edit";
}


// Hovering views never moves the status line (it keeps its place in the footer row, and
// the caption after it keeps its place); the hint of the control under the pointer shows
// in it, the window's own line where the control has none, and the root view keeps its
// title.
TEST_F(MainWindowGestures, HoveringShowsHintsInTheStatusLineWhichStaysPut)
{
    CView* line = view("footer.status-line");
    CView* text = view("footer.status-line.text");
    CView* phase = view("footer.phase-caption");
    ASSERT_NE(line, nullptr);
    ASSERT_NE(text, nullptr);
    ASSERT_NE(phase, nullptr);
    const CViewAreaRect lineAt = line->totalRect();
    const double phaseX = phase->totalRect().x;
    const std::string rootTitle = utf8(mainWindow->rootView()->getAttrString("title"));
    struct Case { const char* path; const char* shown; };
    const Case cases[] = {
        {"footer.status-line", "Koren triode harmonic enhancer"},
        {"header.settings", "Settings"},
        {"header.history.button-undo", "Undo change."},
        {"header.history.button-redo", "Redo change."},
        {"footer.status-line", "Koren triode harmonic enhancer"},
        {"header.presets", "Preset manager"},
        {"knobs.voltage.knob-base", "Koren triode harmonic enhancer"},
        {"footer.status-line", "Koren triode harmonic enhancer"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        CView* hovered = view(c.path);
        ASSERT_NE(hovered, nullptr);
        const CPointD at = pointIn(hovered, 0.3, 0.5);
        windows.mouseMove(*window, at.x, at.y, 0);
        settle(2);
        EXPECT_EQ(utf8(text->getAttrString("title")), c.shown);
        EXPECT_EQ(line->totalRect().x, lineAt.x);
        EXPECT_EQ(line->totalRect().y, lineAt.y);
        EXPECT_EQ(phase->totalRect().x, phaseX);
        EXPECT_EQ(utf8(mainWindow->rootView()->getAttrString("title")), rootTitle);
    }
}

// With the on-screen keyboard setting on (its default), a double click on a knob's
// read-out opens the edit box with the digits-only keyboard beside it; the value typed
// on its keys and OK set the parameter, in one host gesture, and close both.
TEST_F(MainWindowGestures, ADoubleClickOnAReadOutOffersTheOnScreenKeyboard)
{
    constexpr int32_t kVoltage = 2; // -12 .. 0 dB
    CView* readout = view("knobs.voltage.readout");
    ASSERT_NE(readout, nullptr);
    effect->setParamNormalized(Vst::ParamID(kVoltage), 0.5);
    settle(2);
    host->clear();
    const auto visibleWindows = [this] {
        int count = 0;
        for (platform::CPlatformWindow* w : windows.windows())
            count += w->isVisible() ? 1 : 0;
        return count;
    };
    const int shown = visibleWindows();
    const CPointD at = pointIn(readout);
    windows.mouseMove(*window, at.x, at.y, 0);
    windows.mouseDown(*window, at.x, at.y, 0, 1, 0);
    windows.mouseUp(*window, at.x, at.y, 0, 1, 0);
    windows.mouseDown(*window, at.x, at.y, 0, 2, 0);
    windows.mouseUp(*window, at.x, at.y, 0, 2, 0);
    settle(4);
    CView* field = view("knobs.voltage.readout.temp-editbox.readout");
    ASSERT_NE(field, nullptr) << "the edit box opens over the read-out";
    CView* keyboard = openedWindow<CView>(field);
    ASSERT_NE(keyboard, nullptr) << "the field opened its keyboard";
    EXPECT_NE(view(keyboard, "main.digits"), nullptr);
    EXPECT_EQ(view(keyboard, "main.alpha"), nullptr) << "digits only";
    EXPECT_EQ(visibleWindows(), shown + 1);
    for (const char* key : {"row3.kminus", "row2.k3", "row3.kdot", "row1.k5"}) {
        SCOPED_TRACE(key);
        CView* button = view(keyboard, std::string("main.digits.") + key);
        ASSERT_NE(button, nullptr);
        click(button);
        ASSERT_EQ(view("knobs.voltage.readout.temp-editbox.readout"), field) << "the field still edits";
    }
    auto* typed = dynamic_cast<CTextView*>(field);
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(utf8(typed->wrapper()->paragraph(0).displayText), "-3.5");
    click(view(keyboard, "main.special.row-ok.kok"));
    settle(2);
    EXPECT_EQ(readout->findChild("temp-editbox"), nullptr) << "OK ends the editing";
    EXPECT_NEAR(effect->getParamNormalized(Vst::ParamID(kVoltage)), 8.5 / 12.0, 1e-9);
    EXPECT_EQ(utf8(readout->getAttrString("title")), "-3.5 dB");
    expectOneGesture(kVoltage);
}


// A hovered knob's value labels stay within the knob's own column, below its caption:
// none runs under the caption or into the model and mode column beside the first knob,
// and no two overlap.
TEST_F(MainWindowGestures, EachKnobsLabelsStayInItsColumnBelowItsCaption)
{
    for (const char* knobName : {"voltage", "current", "emphasis-lo", "emphasis-hi", "eq-lo", "eq-hi", "output"}) {
        SCOPED_TRACE(knobName);
        CView* column = view(std::string("knobs.") + knobName);
        CView* caption = view(std::string("knobs.") + knobName + ".caption");
        CView* knob = view(std::string("knobs.") + knobName + ".knob-base");
        ASSERT_NE(column, nullptr);
        ASSERT_NE(caption, nullptr);
        ASSERT_NE(knob, nullptr);
        const CPointD at = pointIn(knob, 0.5, 0.45);
        windows.mouseMove(*window, at.x, at.y, 0);
        settle(12);
        auto* labels = dynamic_cast<CView*>(knob->findChild(CString("knob-labels")));
        ASSERT_NE(labels, nullptr);
        std::vector<CViewAreaRect> placed;
        for (int32_t i = 0; i < labels->childCount(); ++i)
            if (auto* label = dynamic_cast<CView*>(labels->childAt(i)))
                placed.push_back(label->totalRect());
        ASSERT_GE(placed.size(), 3u);
        const CViewAreaRect& c = column->totalRect();
        const CViewAreaRect& t = caption->totalRect();
        const CViewAreaRect& model = view("tube.model")->totalRect();
        const double tubeRight = model.x + model.width;
        for (size_t i = 0; i < placed.size(); ++i) {
            SCOPED_TRACE(i);
            const CViewAreaRect& r = placed[i];
            EXPECT_GE(r.y, t.y + t.height) << "below the caption";
            EXPECT_GE(r.x, std::max(c.x, tubeRight)) << "not into the column to its left";
            EXPECT_LE(r.x + r.width, c.x + c.width) << "not into the column to its right";
            for (size_t j = i + 1; j < placed.size(); ++j) {
                const CViewAreaRect& o = placed[j];
                const bool apart = r.x + r.width <= o.x || o.x + o.width <= r.x || r.y + r.height <= o.y ||
                                   o.y + o.height <= r.y;
                EXPECT_TRUE(apart) << "labels " << i << " and " << j;
            }
        }
    }
}

// ---- the editor as a guest of its host -----------------------------------------------

// Keys the editor does not use are the host's: after a click on a knob they go on to
// the next responder (inside a host, the host's window) and the editor does not hold the
// keyboard. A read-out being edited holds it and takes the keys; once the edit ends the
// keys are the host's again.
TEST_F(MainWindowGestures, KeysGoToTheHostExceptWhileAReadOutIsEdited)
{
    platform::CHeadlessView& content = platform::CHeadlessWindowSystem::headless(*window->contentView());
    const auto typeKey = [&](platform::CVirtualKey key, const std::u16string& text) {
        windows.keyDown(*window, key, text, 0);
        windows.keyUp(*window, key, text, 0);
        settle(1);
    };
    // How many of a key's down and up went on to the host.
    const auto passedOn = [&](const std::function<void()>& step) {
        const size_t before = content.passedKeyEvents().size();
        step();
        return content.passedKeyEvents().size() - before;
    };

    click(pointIn(view("knobs.voltage.knob-base")));
    EXPECT_FALSE(content.hasKeyboardFocus());
    EXPECT_EQ(passedOn([&] { typeKey(platform::CVirtualKey::Other, u" "); }), 2u) << "space: the host's play key";
    EXPECT_EQ(passedOn([&] { typeKey(platform::CVirtualKey::LeftArrow, u""); }), 2u);

    CView* readout = view("knobs.voltage.readout");
    ASSERT_NE(readout, nullptr);
    click(pointIn(readout));
    settle(2);
    ASSERT_NE(view("knobs.voltage.readout.temp-editbox.readout"), nullptr) << "the edit box opens";
    EXPECT_TRUE(content.hasKeyboardFocus());
    EXPECT_EQ(passedOn([&] {
                  typeKey(platform::CVirtualKey::Other, u"-");
                  typeKey(platform::CVirtualKey::Other, u"3");
                  typeKey(platform::CVirtualKey::Other, u" ");
              }),
              0u);
    EXPECT_EQ(passedOn([&] { typeKey(platform::CVirtualKey::Return, u"\r"); }), 0u);
    settle(2);
    EXPECT_EQ(readout->findChild("temp-editbox"), nullptr) << "Return ends the edit";
    EXPECT_FALSE(content.hasKeyboardFocus());
    EXPECT_EQ(passedOn([&] { typeKey(platform::CVirtualKey::Other, u" "); }), 2u);
}

// A read-out edit ends when the user leaves it: the editor deactivated, or a press on
// another control while the digits keyboard shows (that press does nothing else). What
// was typed is set (one parameter changes), the box and the keyboard go, and the editor
// no longer holds the keyboard.
TEST_F(MainWindowGestures, AReadOutEditEndsWhenTheEditorIsLeft)
{
    platform::CHeadlessView& content = platform::CHeadlessWindowSystem::headless(*window->contentView());
    struct Case
    {
        const char* name;
        std::u16string typed;
        std::function<void()> leave;
    };
    const Case cases[] = {
        {"deactivated", u"-3", [&] { windows.setActive(false); }},
        {"a press on another knob", u"-5", [&] { click(pointIn(view("knobs.current.knob-base"))); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        windows.setActive(true);
        CView* readout = view("knobs.voltage.readout");
        ASSERT_NE(readout, nullptr);
        click(pointIn(readout));
        settle(8);
        ASSERT_NE(view("knobs.voltage.readout.temp-editbox.readout"), nullptr) << "the edit box opens";
        ASSERT_TRUE(content.hasKeyboardFocus()) << "and takes the keys";
        const std::map<int32_t, double> before = allParams();
        for (char16_t typed : c.typed) {
            const std::u16string key(1, typed);
            windows.keyDown(*window, platform::CVirtualKey::Other, key, 0);
            windows.keyUp(*window, platform::CVirtualKey::Other, key, 0);
            settle(1);
        }
        c.leave();
        settle(8);
        EXPECT_EQ(readout->findChild("temp-editbox"), nullptr) << "the edit ended";
        EXPECT_FALSE(content.hasKeyboardFocus());
        const std::map<int32_t, double> after = allParams();
        int changed = 0;
        for (const auto& [id, value] : after)
            changed += before.count(id) && before.at(id) != value ? 1 : 0;
        EXPECT_EQ(changed, 1) << "the typed value set, nothing else";
    }
    windows.setActive(true);
}

// An open popup list closes when the editor's windows stop being active (the host's
// window deactivated, the keyboard gone elsewhere, a press outside every editor window),
// on Escape (which the host does not hear), and with the editor.
TEST_F(MainWindowGestures, AnOpenPopupListClosesWhenTheEditorIsLeft)
{
    platform::CHeadlessView& content = platform::CHeadlessWindowSystem::headless(*window->contentView());
    CView* button = view("tube.model.object0.button");
    ASSERT_NE(button, nullptr);
    struct Case
    {
        const char* name;
        std::function<void()> leave;
    };
    const Case cases[] = {
        {"deactivated", [&] { windows.setActive(false); }},
        {"escape", [&] {
             windows.keyDown(*window, platform::CVirtualKey::Escape, u"\x1b", 0);
             windows.keyUp(*window, platform::CVirtualKey::Escape, u"\x1b", 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        windows.setActive(true);
        click(pointIn(button));
        ASSERT_NE(popup(), nullptr);
        // Active again before the popup's deactivate timer ticks, it stays.
        windows.setActive(false);
        windows.setActive(true);
        settle(8);
        ASSERT_NE(popup(), nullptr);
        const size_t passed = content.passedKeyEvents().size();
        const std::map<int32_t, double> before = allParams();
        c.leave();
        settle(8);
        EXPECT_EQ(popup(), nullptr);
        EXPECT_EQ(content.passedKeyEvents().size(), passed);
        EXPECT_EQ(allParams(), before);
    }
    windows.setActive(true);

    // Closed with the editor: no window of it is left on the screen.
    click(pointIn(button));
    ASSERT_NE(popup(), nullptr);
    closeEditor();
    for (platform::CPlatformWindow* w : windows.windows())
        EXPECT_FALSE(w->isVisible());
}

// A wheel notch outside an open popup list, as a press there, only closes the list: over
// a knob, over the list's own selector, over another selector, over the header's empty
// part, the host hears nothing and no value changes; the next notch, the list closed,
// turns the knob. (A notch over the list itself scrolls it: the hundred presets' test.)
TEST_F(MainWindowGestures, AWheelNotchOutsideAnOpenListOnlyClosesIt)
{
    struct Case
    {
        const char* name;
        const char* list;  // the selector whose list opens
        const char* under; // the view the wheel turns over
        int32_t param;     // the host parameter the next notch turns, or -1
    };
    const Case cases[] = {
        {"model list, output knob", "tube.model.object0.button", "knobs.output.knob-base", 8},
        {"program list, eq lo knob", "header.program.object0", "knobs.eq-lo.knob-base", 6},
        {"model list, its own selector", "tube.model.object0.button", "tube.model.object0.button", -1},
        {"program list, the oversampling selector", "header.program.object0", "footer.oversampling.object0.button", -1},
        {"model list, the header", "tube.model.object0.button", "header.product", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CView* opener = view(c.list);
        CView* under = view(c.under);
        ASSERT_NE(opener, nullptr);
        ASSERT_NE(under, nullptr);
        click(pointIn(opener));
        ASSERT_NE(popup(), nullptr) << "the list opens";
        host->clear();
        const std::map<int32_t, double> before = allParams();
        wheel(pointIn(under), -1.0);
        EXPECT_EQ(popup(), nullptr) << "the notch closes the list";
        EXPECT_EQ(allParams(), before);
        EXPECT_EQ(host->calls(), std::vector<std::string>{});
        if (c.param < 0)
            continue;
        wheel(pointIn(under), -1.0);
        EXPECT_EQ(changed(before, allParams()), std::vector<int32_t>{c.param}) << "the next notch turns the knob";
        expectOneGesture(c.param);
    }
}

// The pointer over the program list of a bank lights the row under it and no other;
// none once it leaves the list.
TEST_F(MainWindowGestures, HoveringTheProgramListLightsOneRowAtATime)
{
    click(pointIn(view("header.program.object0")));
    CWindowRenderer* banks = popup();
    ASSERT_NE(banks, nullptr);
    ASSERT_NO_FATAL_FAILURE(clickItem(banks, 0));
    CTextView* bankItems = popupItems(banks);
    ASSERT_NE(bankItems, nullptr);
    CWindowRenderer* bank = subListOf(banks);
    ASSERT_NE(bank, nullptr) << "the bank's programs open beside it";
    CTextView* items = popupItems(bank);
    ASSERT_NE(items, nullptr);
    const CTextWrapper& wrapper = *items->wrapper();
    ASSERT_GE(wrapper.paragraphCount(), 12);
    platform::CPlatformWindow& list = bank->nativeWindow()->window();
    platform::CHeadlessView& surface = platform::CHeadlessWindowSystem::headless(*list.contentView());
    const CViewAreaRect& r = items->totalRect();
    // A row's pixel near the list's right edge, where no text goes.
    const auto rowPixel = [&](int32_t row) {
        const platform::CHeadlessWindowView& pixels = surface.surface();
        const int x = int(r.x + r.width - 3.0);
        const int y = int(r.y + wrapper.paragraph(row).y + wrapper.paragraph(row).height * 0.5);
        const uint8_t* p = pixels.surface() + size_t(y) * size_t(pixels.surfaceStride()) + size_t(x) * 4;
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    };
    const int32_t selected = wrapper.selectedParagraph();
    // A row neither hovered nor selected shows the list's plain background.
    const int32_t plainRow = selected == 1 ? 12 : 1;
    const auto litRows = [&] {
        std::vector<int32_t> lit;
        for (int32_t row = 0; row < wrapper.paragraphCount(); ++row)
            if (row != selected && rowPixel(row) != rowPixel(plainRow))
                lit.push_back(row);
        return lit;
    };
    windows.enter(list);
    for (const int32_t row : {2, 11, 5, 8, 3}) {
        SCOPED_TRACE(row);
        const double y = r.y + wrapper.paragraph(row).y + wrapper.paragraph(row).height * 0.5;
        windows.mouseMove(list, r.x + r.width * 0.5, y, 0);
        settle(2);
        EXPECT_EQ(litRows(), std::vector<int32_t>{row});
    }
    // Out of the list, over the main window.
    windows.exit(list);
    const CPointD away = pointIn(view("knobs.voltage.knob-base"));
    windows.mouseMove(*window, away.x, away.y, 0);
    settle(2);
    EXPECT_EQ(litRows(), std::vector<int32_t>{});
}

// A drag on a knob hides the pointer from its press to its release and then puts it back
// where the press was; closing the editor mid-drag shows it again.
TEST_F(MainWindowGestures, AKnobDragHidesThePointerAndPutsItBackAtThePress)
{
    const CPointD at = pointIn(view("knobs.voltage.knob-base"), 0.5, 0.45);
    windows.mouseMove(*window, at.x, at.y, 0);
    const platform::CPointF pressedAt = windows.inputState().pointer;
    windows.mouseDown(*window, at.x, at.y, 0, 1, 0);
    settle(1);
    for (int step = 1; step <= 4; ++step) {
        windows.mouseMove(*window, at.x, at.y - 5.0 * step, 0);
        settle(1);
        EXPECT_FALSE(windows.isCursorVisible()) << "step " << step;
    }
    const size_t warps = windows.warps().size();
    windows.mouseUp(*window, at.x, at.y - 20.0, 0, 1, 0);
    settle(2);
    EXPECT_TRUE(windows.isCursorVisible());
    ASSERT_GT(windows.warps().size(), warps);
    EXPECT_EQ(windows.warps().back(), pressedAt);

    // The editor closed in the middle of a drag shows the pointer again.
    windows.mouseDown(*window, at.x, at.y, 0, 1, 0);
    settle(1);
    windows.mouseMove(*window, at.x, at.y - 10.0, 0);
    settle(1);
    EXPECT_FALSE(windows.isCursorVisible());
    closeEditor();
    EXPECT_TRUE(windows.isCursorVisible());
    EXPECT_EQ(windows.hideCount(), windows.showCount());
}

// Every knob's read-out shows the widest texts its parameter's format gives, at both
// ends of its range, whole: "-12.0 dB" and "-24.0 dB" in full, on one line that fits
// the read-out.
TEST_F(MainWindowGestures, EveryReadOutShowsItsWidestTextsWhole)
{
    struct Case
    {
        const char* knob;
        const char* atMinimum;
        const char* atMaximum;
    };
    const Case cases[] = {
        {"voltage", "-12.0 dB", "0.0 dB"},      {"current", "-12.0 dB", "0.0 dB"},
        {"emphasis-lo", "-24.0 dB", "24.0 dB"}, {"emphasis-hi", "-24.0 dB", "24.0 dB"},
        {"eq-lo", "-12.0 dB", "12.0 dB"},       {"eq-hi", "-12.0 dB", "12.0 dB"},
        {"output", "-12.0 dB", "12.0 dB"},
    };
    for (const double end : {0.0, 1.0}) {
        for (int32_t id = 0; id < 12; ++id)
            effect->setParamNormalized(Vst::ParamID(id), end);
        settle(4);
        for (const Case& c : cases) {
            const std::string expected = end == 0.0 ? c.atMinimum : c.atMaximum;
            SCOPED_TRACE(std::string(c.knob) + " " + expected);
            auto* readout = dynamic_cast<CTextView*>(view(std::string("knobs.") + c.knob + ".readout"));
            ASSERT_NE(readout, nullptr);
            EXPECT_EQ(utf8(readout->getAttrString("title")), expected);
            ASSERT_EQ(readout->wrapper()->paragraphCount(), 1);
            const CTextWrapper::Paragraph& p = readout->wrapper()->paragraph(0);
            EXPECT_EQ(utf8(p.displayText), expected) << "the text shown";
            ASSERT_EQ(p.lines.count(), 1);
            EXPECT_LE(p.lines[0]->x + p.lines[0]->width, readout->totalRect().width);
            EXPECT_GE(p.lines[0]->x, 0.0);
        }
    }
}

// The edit box over a read-out shows only what is typed: with "-6" typed over
// "-9.0 dB", the pixels of the box beside the typed text and its caret are those of the
// background alone (the read-out hidden), and after Return what the window shows equals
// a full repaint.
TEST_F(MainWindowGestures, TheReadOutsEditBoxShowsTheTypedTextAlone)
{
    constexpr int32_t kVoltage = 2; // -12 .. 0 dB
    effect->setParamNormalized(Vst::ParamID(kVoltage), 0.25);
    settle(4);
    CView* readout = view("knobs.voltage.readout");
    ASSERT_NE(readout, nullptr);
    ASSERT_EQ(utf8(readout->getAttrString("title")), "-9.0 dB");
    const CViewAreaRect box = readout->totalRect();

    ASSERT_EQ(takeMessage(readout->setAttrChecked(CString("is-hidden"), 1, true)), "");
    settle(2);
    const RgbImage background = picture();
    ASSERT_EQ(takeMessage(readout->setAttrChecked(CString("is-hidden"), 0, true)), "");
    settle(2);

    click(pointIn(readout));
    settle(2);
    auto* field = dynamic_cast<CTextView*>(view("knobs.voltage.readout.temp-editbox.readout"));
    ASSERT_NE(field, nullptr) << "the edit box opens over the read-out";
    for (const char16_t key : std::u16string(u"-6")) {
        windows.keyDown(*window, platform::CVirtualKey::Other, std::u16string(1, key), 0);
        windows.keyUp(*window, platform::CVirtualKey::Other, std::u16string(1, key), 0);
    }
    settle(2);
    ASSERT_EQ(utf8(field->wrapper()->paragraph(0).displayText), "-6");
    const CTextWrapper::Line* line = field->wrapper()->paragraph(0).lines[0];
    // The typed text with its caret after it, and a pixel of anti-aliasing either side.
    const double textLeft = field->totalRect().x + line->x - 1.0;
    const double textRight = field->totalRect().x + line->x + line->width + 4.0;
    const RgbImage editing = picture();
    int beside = 0, differing = 0, onText = 0;
    for (int y = int(box.y); y < int(box.y + box.height); ++y)
        for (int x = int(box.x); x < int(box.x + box.width); ++x) {
            const bool same = std::equal(editing.pixel(x, y), editing.pixel(x, y) + 3, background.pixel(x, y));
            if (x >= textLeft && x < textRight) {
                onText += same ? 0 : 1;
                continue;
            }
            ++beside;
            differing += same ? 0 : 1;
        }
    EXPECT_GT(beside, 0);
    EXPECT_EQ(differing, 0) << "no trace of the old text beside the typed one";
    EXPECT_GT(onText, 0) << "the typed text is drawn";

    windows.keyDown(*window, platform::CVirtualKey::Return, u"\r", 0);
    windows.keyUp(*window, platform::CVirtualKey::Return, u"\r", 0);
    settle(4);
    EXPECT_EQ(utf8(readout->getAttrString("title")), "-6.0 dB");
    const RgbImage afterReturn = shown(*mainWindow);
    EXPECT_TRUE(afterReturn == picture()) << "what the window shows is what a full repaint paints";
}

// The status line shows the hint of the control under the pointer and, with none under
// it, the window's default line: after the pointer leaves the window from a hinted
// control, and after a knob's drag (which hides the pointer while it lasts).
TEST_F(MainWindowGestures, TheStatusLineFallsBackToTheDefaultLine)
{
    const std::string kDefault = "Koren triode harmonic enhancer";
    CView* status = view("footer.status-line.text");
    ASSERT_NE(status, nullptr);
    const auto shownText = [&] { return utf8(status->getAttrString("title")); };
    CView* presets = view("header.presets");
    ASSERT_NE(presets, nullptr);
    const CPointD onPresets = pointIn(presets);
    windows.mouseMove(*window, onPresets.x, onPresets.y, 0);
    settle(2);
    EXPECT_EQ(shownText(), "Preset manager");

    windows.exit(*window);
    settle(2);
    EXPECT_EQ(shownText(), kDefault) << "the pointer left the window";

    windows.enter(*window);
    windows.mouseMove(*window, onPresets.x, onPresets.y, 0);
    settle(2);
    ASSERT_EQ(shownText(), "Preset manager");
    const CPointD onKnob = pointIn(view("knobs.voltage.knob-base"));
    windows.mouseMove(*window, onKnob.x, onKnob.y, 0);
    windows.mouseDown(*window, onKnob.x, onKnob.y, 0, 1, 0);
    settle(1);
    for (int step = 1; step <= 4; ++step) {
        windows.mouseMove(*window, onKnob.x, onKnob.y - 10.0 * step, 0);
        settle(1);
    }
    windows.mouseUp(*window, onKnob.x, onKnob.y - 40.0, 0, 1, 0);
    settle(2);
    EXPECT_FALSE(shownText().empty()) << "after the knob's drag";
    windows.exit(*window);
    settle(2);
    EXPECT_EQ(shownText(), kDefault) << "the pointer left the window after the drag";
}

// A state the host restores through the component (a session reopened, a copy of the
// plug-in pasted) is where the user's undo history starts, not a step of it: after the
// restore Undo has nothing to take back (its button looks as at a fresh start, Redo's
// too), and an edit made afterwards undoes to the restored values. The state is another
// instance's, saved after edits; it is restored into this fresh one, into this one after
// edits of the user's, and into this one holding that state already with its edit undone
// (a redo step left).
TEST_F(MainWindowGestures, AStateRestoredByTheHostStartsTheUndoHistory)
{
    constexpr int32_t kVoltage = 2;
    constexpr int32_t kCurrent = 3;
    CView* undoButton = view("header.history.button-undo");
    CView* redoButton = view("header.history.button-redo");
    CView* outputKnob = view("knobs.output.knob-base");
    ASSERT_NE(undoButton, nullptr);
    ASSERT_NE(redoButton, nullptr);
    ASSERT_NE(outputKnob, nullptr);
    // The pointer away from the buttons: no hover in their pictures.
    pointerAway(*window);
    const RgbImage undoAtStart = picture(undoButton);
    const RgbImage redoAtStart = picture(redoButton);
    const std::vector<std::string> emptyHistory{"Undo history start", "at 0"};
    ASSERT_EQ(undoHistory(), emptyHistory);

    // Another instance's state, saved after edits (as a session saved it).
    CEffect saver;
    ASSERT_EQ(saver->initialize(reinterpret_cast<FUnknown*>(application->context())), kResultOk);
    saver->setParamNormalized(Vst::ParamID(kVoltage), 0.2);
    saver->setParamNormalized(Vst::ParamID(kCurrent), 0.8);
    auto saved = vst3host::makeHostObject<vst3host::CMemoryStream>(ledger);
    ASSERT_EQ(saver->getState(reinterpret_cast<IBStream*>(saved->stream())), kResultOk);
    const auto restore = [&] {
        auto stream = vst3host::makeHostObject<vst3host::CMemoryStream>(ledger, saved->bytes());
        EXPECT_EQ(effect->setState(reinterpret_cast<IBStream*>(stream->stream())), kResultOk);
        settle(4);
    };
    // A drag on a knob (the user's edit), the pointer then away from the buttons.
    const auto edit = [&](CView* knob, double dy) {
        drag(pointIn(knob, 0.5, 0.45), dy);
        pointerAway(*window);
    };

    enum class Before { fresh, edited, restoredWithRedo };
    struct Case { const char* name; Before before; };
    const Case cases[] = {{"into a fresh instance", Before::fresh},
                          {"after the user's edits", Before::edited},
                          {"holding that state, an edit undone", Before::restoredWithRedo}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.before == Before::edited) {
            edit(view("knobs.voltage.knob-base"), -40.0);
            edit(outputKnob, 30.0);
            ASSERT_NE(undoHistory(), emptyHistory);
        } else if (c.before == Before::restoredWithRedo) {
            edit(outputKnob, -30.0);
            click(pointIn(undoButton));
            pointerAway(*window);
            ASSERT_EQ(undoHistory().back(), "at 0");
            ASSERT_NE(undoHistory(), emptyHistory) << "a redo step";
        }
        restore();
        EXPECT_NEAR(effect->getParamNormalized(Vst::ParamID(kVoltage)), 0.2, 1e-6);
        EXPECT_NEAR(effect->getParamNormalized(Vst::ParamID(kCurrent)), 0.8, 1e-6);
        EXPECT_EQ(undoHistory(), emptyHistory);
        EXPECT_TRUE(picture(undoButton) == undoAtStart) << "Undo looks as at a fresh start";
        EXPECT_TRUE(picture(redoButton) == redoAtStart) << "Redo too";

        // The next edit undoes to the restored values, and no further.
        const std::map<int32_t, double> restored = allParams();
        edit(outputKnob, -30.0);
        ASSERT_NE(allParams(), restored);
        EXPECT_FALSE(picture(undoButton) == undoAtStart) << "Undo offers the edit";
        click(pointIn(undoButton));
        settle(4);
        EXPECT_EQ(allParams(), restored);
        click(pointIn(undoButton));
        settle(4);
        EXPECT_EQ(allParams(), restored) << "nothing before the restore to undo";
    }
}

} // namespace
} // namespace zek::test
