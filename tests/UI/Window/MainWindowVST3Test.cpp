// The product's editor markup ("UserInterface.xml", as the build compiles it) loaded
// into an editor root next to a real instance of the plug-in in process, as the editor
// view loads it: the root carries "BaseConnectorRootPtr" (the instance's root) and
// "VisualScale". The main window opens on the headless window system, the run loop's
// manual clock drives its timers, and what it paints is compared with the goldens at
// scale 1 and 2 (UI/Window/golden; rewritten with ZEK_WRITE_GOLDENS=1).
//
// Part of the VST3 tests' executable: it needs the wrapper and the started application
// (the shared tree with the embedded image sets and fonts).

#include "Audio/VST/CAudioWrapperVST3Editor.h"
#include "Core/CAppData.h"
#include "Core/CEmbeddedResources.h"
#include "Core/CObjectListenerRegistry.h"
#include "Core/CResourceMap.h"
#include "Core/CObject.h"
#include "Core/CVariant.h"
#include "Platform/HeadlessWindowSystem.h"
#include "Platform/HeadlessWindowView.h"
#include "Platform/Preferences.h"
#include "Core/CStringArray.h"
#include "UI/Presets/CQuickPresetSelector.h"
#include "UI/Text/CTextView.h"
#include "UI/Views/CView.h"
#include "UI/Window/CNativeWindow.h"
#include "UI/Window/CWindowContentView.h"
#include "UI/Window/CWindowRenderer.h"
#include "support/AudioWrapperVST3Instance.h"
#include "support/CAppDataTestSupport.h"
#include "support/ManualClockRunLoop.h"
#include "support/TempFolder.h"
#include "support/TestText.h"
#include "support/image/GoldenImage.h"
#include "support/image/PngFile.h"
#include "support/vst3/ComponentHandler.h"
#include "tools/vst3host/HostApplication.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace zek::test {
namespace {

using namespace Steinberg;

// 40 ticks a second, in nanoseconds.
constexpr uint64_t kTick = 25'000'000;

GoldenFolders goldenFolders()
{
    return {ZEK_TEST_GOLDEN_DIR, ZEK_TEST_OUTPUT_DIR};
}

// The settings in a temp folder while the fixture lives (the stores made fresh, so the
// colour scheme comes from its embedded default).
class CTempSettings
{
public:
    CTempSettings()
    {
        platform::setUserPreferencesRootOverride(mTemp.file("prefs/").c_str());
        CAppDataTestFolders::resetGlobalStores();
    }
    ~CTempSettings()
    {
        CAppDataTestFolders::resetGlobalStores();
        platform::setUserPreferencesRootOverride(nullptr);
    }
    CTempSettings(const CTempSettings&) = delete;
    CTempSettings& operator=(const CTempSettings&) = delete;

private:
    CTempFolder mTemp;
};

// An editor of one instance: the root, "UserInterface.xml" loaded into it, its main
// window open.
class MainWindow : public testing::Test
{
protected:
    void SetUp() override
    {
        // Tests with documents of their own leave the resource map empty: the program's
        // table (the editor's document and its colour defaults) goes back in.
        if (!CResourceMap::global().find("UserInterface.xml"))
            CResourceMap::global().addTable(embeddedResourceTable());
        ASSERT_EQ(effect->initialize(reinterpret_cast<FUnknown*>(application->context())), kResultOk);
        effect->setComponentHandler(reinterpret_cast<Vst::IComponentHandler*>(host->handler()));
    }
    void TearDown() override
    {
        if (root)
            CObject::destroy(root);
        root = nullptr;
        effect->setComponentHandler(nullptr);
    }

    // Loads the editor at the scale given; the error text.
    std::string open(double scale)
    {
        root = CObject::create();
        root->initAsRoot(new CObjectListenerRegistry());
        root->attributes().get("BaseConnectorRootPtr")->value.setPointer(effect->root());
        root->attributes().get("VisualScale")->value.setDouble(scale);
        std::string error;
        for (const std::string& line : printedLines(root->loadXMLData(CString("UserInterface.xml"), true)))
            error += (error.empty() ? "" : "\n") + line;
        renderer = dynamic_cast<CWindowRenderer*>(root->findObject(CString("ui.main-window.window-renderer")));
        return error;
    }

    // A fresh editor at the scale, its main window open and settled.
    void openSettled(double scale)
    {
        if (root)
            CObject::destroy(root);
        root = nullptr;
        ASSERT_EQ(open(scale), "");
        ASSERT_NE(renderer, nullptr);
        settle();
        ASSERT_NE(renderer->contentView(), nullptr);
    }
    // Timers for a while, then what the system draws when a window first shows.
    void settle(int ticks = 8)
    {
        for (int i = 0; i < ticks; ++i) {
            loop.advance(kTick);
            loop.pumpUntilIdle();
            windows.display();
        }
    }
    platform::CHeadlessView& contentView()
    {
        return platform::CHeadlessWindowSystem::headless(*renderer->contentView()->platformView());
    }
    RgbImage picture()
    {
        platform::CHeadlessView& view = contentView();
        view.setNeedsDisplayInRect(view.bounds());
        windows.display();
        const platform::CHeadlessWindowView& s = view.surface();
        return rgbFromPixels(s.surface(), s.bounds().width, s.bounds().height, s.surfaceStride());
    }

    // The host's view of the twelve host parameters (ids 0 to 11), normalised.
    std::vector<double> normalizedParams()
    {
        std::vector<double> out;
        for (int32_t id = 0; id < 12; ++id)
            out.push_back(effect->getParamNormalized(Vst::ParamID(id)));
        return out;
    }

    CManualClockRunLoop loop; // before the trees: bridges record the current loop
    CTempSettings settings;
    platform::CHeadlessWindowSystem windows;
    platform::CWindowSystemScope windowScope{windows};
    vst3host::CHostObjectLedger ledger;
    vst3host::CHostRef<vst3host::CHostApplication> application =
        vst3host::makeHostObject<vst3host::CHostApplication>(ledger, "in-process host");
    CEffect effect;
    vst3host::CHostRef<CRecordingComponentHandler> host =
        vst3host::makeHostObject<CRecordingComponentHandler>(ledger, false);
    CObject* root = nullptr;
    CWindowRenderer* renderer = nullptr;
};

TEST_F(MainWindow, LoadsWithTheRendererWhereTheEditorLooks)
{
    ASSERT_EQ(open(1.0), "");
    ASSERT_NE(renderer, nullptr);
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
        ASSERT_NO_FATAL_FAILURE(openSettled(c.scale));
        EXPECT_TRUE(matchesGolden(goldenFolders(), c.name, picture()));
    }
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

        ASSERT_NO_FATAL_FAILURE(openSettled(c.scale));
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
    ASSERT_NE(renderer, nullptr);
    settle();
    platform::CPlatformWindow& window = renderer->nativeWindow()->window();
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
        ASSERT_NE(renderer, nullptr);
        settle();
        window = &renderer->nativeWindow()->window();
        windows.enter(*window);
        host->clear();
    }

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
    void click(CPointD at)
    {
        windows.mouseMove(*window, at.x, at.y, 0);
        windows.mouseDown(*window, at.x, at.y, 0, 1, 0);
        windows.mouseUp(*window, at.x, at.y, 0, 1, 0);
        settle(2);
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


// Typing a value into a knob's read-out: a click opens the edit box over it, the typed
// text and Return set the parameter in one host gesture and the read-out shows it in the
// parameter's format; undo puts it back. Text the parameter cannot read changes nothing.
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
        bool changes;
        double plain;       // the voltage afterwards, dB
        const char* shown;
    };
    const Case cases[] = {
        {"-3.5", true, -3.5, "-3.5 dB"},
        // Not a number: nothing sent, the value's text back.
        {"--", false, -6.0, "-6.0 dB"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        host->clear();
        const std::map<int32_t, double> before = allParams();
        click(pointIn(readout));
        settle(2);
        CView* field = view("knobs.voltage.readout.temp-editbox.readout");
        ASSERT_NE(field, nullptr) << "the edit box opens over the read-out";
        for (const char* p = c.typed; *p; ++p) {
            const std::u16string key(1, char16_t(*p));
            windows.keyDown(*window, platform::CVirtualKey::Other, key, 0);
            windows.keyUp(*window, platform::CVirtualKey::Other, key, 0);
        }
        windows.keyDown(*window, platform::CVirtualKey::Return, u"\r", 0);
        windows.keyUp(*window, platform::CVirtualKey::Return, u"\r", 0);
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
            continue;
        }
        EXPECT_EQ(changed(before, allParams()), std::vector<int32_t>{kVoltage});
        expectOneGesture(kVoltage);
        click(pointIn(view("header.history.button-undo")));
        EXPECT_NEAR(effect->getParamNormalized(Vst::ParamID(kVoltage)), 0.5, 1e-9);
        EXPECT_EQ(utf8(readout->getAttrString("title")), shownBefore);
    }
}

} // namespace
} // namespace zek::test
