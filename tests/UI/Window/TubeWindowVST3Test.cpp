// The tube-model panel of the product's editor, opened by the main window's "Model"
// caption, on a real instance in process: what it paints, the model of the group it
// shows, and each Koren constant dragged up on its knob raising that constant alone on the
// audio side (the values the stage is handed at its next block).

#include "EditorWindowsTestSupport.h"

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"

#include <map>

namespace zek::test {
namespace {

constexpr const char* kConstants[] = {"mu", "x", "kG1", "kP", "kVB", "Imin", "Imax", "Vbias", "Vgain", "mult"};

class TubeWindow : public EditorWindowsTest
{
protected:
    void SetUp() override
    {
        EditorWindowsTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(openEditorAndWindow("ui.main-window.tube.model-caption", panel, renderer));
    }

    // The constants of group 0 on the audio side.
    std::map<std::string, double> audioConstants()
    {
        std::map<std::string, double> out;
        for (const char* name : kConstants) {
            CAudioParam* param = effect->paramCollector()->getParam(
                CString((std::string("plugin.modMain.modBrevantis.koren-params.") + name).c_str()));
            EXPECT_NE(param, nullptr) << name;
            out[name] = param ? param->values().value(0, 0) : 0.0;
        }
        return out;
    }

    CView* panel = nullptr;
    CWindowRenderer* renderer = nullptr;
};

// At each scale the window holds every knob, its caption and its read-out whole: no
// view reaches past the window's edges.
TEST_F(TubeWindow, PaintsAsTheGoldensShowWithTheGroupsModelAndNothingCut)
{
    struct Case { const char* golden; double scale; };
    const Case cases[] = {{"tube_window_x1", 1.0}, {"tube_window_x2", 2.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.golden);
        if (c.scale != 1.0) {
            closeEditor();
            ASSERT_NO_FATAL_FAILURE(openEditor(c.scale));
            panel = clickOpen(view("ui.main-window.tube.model-caption"));
            ASSERT_NE(panel, nullptr);
            renderer = rendererOf(panel);
            ASSERT_NE(renderer, nullptr);
        }
        CView* model = view(panel, "model-row.model.object0.button");
        ASSERT_NE(model, nullptr);
        EXPECT_EQ(utf8(model->getAttrString("title")), "12AT7") << "the first program's tube";
        EXPECT_EQ(viewsCut(panel), std::vector<std::string>{});
        EXPECT_TRUE(matchesGolden(editorGoldenFolders(), c.golden, picture(*renderer)));
    }
}

TEST_F(TubeWindow, EachConstantDraggedOnItsKnobReachesTheAudioSide)
{
    for (size_t i = 0; i < std::size(kConstants); ++i) {
        const char* name = kConstants[i];
        SCOPED_TRACE(name);
        CView* knob = view(panel, std::string("row") + std::to_string(i / 5) + "." + name + ".knob-base");
        ASSERT_NE(knob, nullptr);
        const std::map<std::string, double> before = audioConstants();
        platform::CPlatformWindow& w = window(*renderer);
        const CViewAreaRect& r = knob->totalRect();
        // A drag up by 40 points, in steps.
        const double x = r.x + r.width * 0.5, y = r.y + r.height * 0.45;
        windows.enter(w);
        windows.mouseMove(w, x, y, 0);
        windows.mouseDown(w, x, y, 0, 1, 0);
        settle(1);
        for (int step = 1; step <= 4; ++step) {
            windows.mouseMove(w, x, y - 10.0 * step, 0);
            settle(1);
        }
        windows.mouseUp(w, x, y - 40.0, 0, 1, 0);
        settle(2);
        const std::map<std::string, double> after = audioConstants();
        for (const char* other : kConstants) {
            if (std::string(other) == name)
                EXPECT_GT(after.at(other), before.at(other));
            else
                EXPECT_EQ(after.at(other), before.at(other)) << other;
        }
    }
}

// A constant typed into its read-out: a click opens the edit box, the typed value and
// Return reach the audio side as that constant alone, and the read-out shows it.
TEST_F(TubeWindow, AConstantTypedIntoItsReadOutReachesTheAudioSide)
{
    struct Case { const char* name; const char* row; const char* typed; double value; };
    const Case cases[] = {
        {"mu", "row0", "100", 100.0},
        {"x", "row0", "1.5", 1.5},
        {"Imax", "row1", "12.25", 12.25},
    };
    platform::CPlatformWindow& w = window(*renderer);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CView* readout = view(panel, std::string(c.row) + "." + c.name + ".readout");
        ASSERT_NE(readout, nullptr);
        const std::map<std::string, double> before = audioConstants();
        click(readout);
        ASSERT_NE(readout->findChild("temp-editbox"), nullptr) << "the edit box opens over the read-out";
        typeCharacters(w, c.typed);
        windows.keyDown(w, platform::CVirtualKey::Return, u"\r", 0);
        windows.keyUp(w, platform::CVirtualKey::Return, u"\r", 0);
        settle(2);
        EXPECT_EQ(readout->findChild("temp-editbox"), nullptr) << "the edit box closes";
        const std::map<std::string, double> after = audioConstants();
        for (const char* other : kConstants) {
            if (std::string(other) == c.name)
                EXPECT_NEAR(after.at(other), c.value, 1e-9);
            else
                EXPECT_EQ(after.at(other), before.at(other)) << other;
        }
    }
}

} // namespace
} // namespace zek::test
