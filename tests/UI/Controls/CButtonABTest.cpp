// The A/B button on the real audio side: a release swaps (UI parameter, "on-ab", the
// display on both buttons and the labels), a parameter update only shows the state, the
// labels move while held, a copy button made later gets the state, and what is missing
// makes the initialisation fail.

#include "ButtonTestSupport.h"

#include "UI/Controls/CButtonAB.h"
#include "UI/Presets/CPluginControl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zek::test {
namespace {

using CTestButtonAB = CTestButtonOf<CButtonAB>;

// The plug-in control's stand-in: a CPluginControl bound to no audio side that counts
// "on-ab".
class CTestPluginControl : public CPluginControl
{
public:
    static CObject* create() { return new CTestPluginControl(); }
    CErrorList* init() override { return CObject::init(); }
    CErrorList* initChilds() override { return CObject::initChilds(); }
    void uninit() override { CObject::uninit(); }
    CErrorList* onAB() override
    {
        ++swaps;
        return nullptr;
    }
    int swaps = 0;
};

class ButtonAB : public ButtonTest
{
protected:
    void SetUp() override
    {
        ButtonTest::SetUp();
        static const CClassTableEntry table[] = {
            {"test:ab-button", CTestButtonAB::create, CButtonAB::registerClass},
            {"test:plugin-control", CTestPluginControl::create, CPluginControl::registerClass},
            {nullptr, nullptr, nullptr},
        };
        registerClassTableOnce(table);
    }

    // The window, "ui.plugin-control" (unless told), the bridge "single" and the A/B
    // button "ui.main.ab" with its labels, the UI parameter on "single" (unless told)
    // and, after it, the copy button "ui.main.copy"; the parameter starts at 0 (A).
    // The plug-in control is of the class of pluginControlTag.
    void buildAB(bool pluginControl = true, bool uiParam = true, const std::string& labels = "<ui:view name='b'/>",
                 const char* pluginControlTag = "test:plugin-control")
    {
        buildWindow();
        if (pluginControl)
            plugin = dynamic_cast<CTestPluginControl*>(
                addChild<CObject>(editors->ui, "plugin-control", pluginControlTag, {}));
        bridge("single");
        error = load(mainView, "<ui><test:ab-button name='ab' copy-button-path='ui.main.copy'>"
                               "<ui:view name='labels'><ui:view name='a'/>" + labels + "</ui:view>" +
                                   (uiParam ? "<ui:ui-param name='ui-param-ab-state' bridge='ui.editor.single' "
                                              "group-selector='0'/>"
                                            : "") +
                                   "</test:ab-button><test:button name='copy'/></ui>");
        ab = dynamic_cast<CTestButtonAB*>(mainView->findObject(CString(".ab")));
        copy = dynamic_cast<CTestButton*>(mainView->findObject(CString(".copy")));
        state = ab ? dynamic_cast<CUIParam*>(ab->findObject(CString(".ui-param-ab-state"))) : nullptr;
        if (state)
            setPlain(state, {0});
        commands();
    }

    std::string labelColor(const char* label) { return utf8(ab->findObject(CString(label))->getAttrString("color")); }
    std::string labelBorder(const char* label)
    {
        return utf8(ab->findObject(CString(label))->getAttrString("outer-border"));
    }
    // A in effect everywhere: no "b-state", label A selected.
    void expectState(bool stateA)
    {
        EXPECT_EQ(ab->isStateA(), stateA);
        EXPECT_EQ(ab->hasState("b-state"), !stateA);
        EXPECT_EQ(copy->hasState("b-state"), !stateA);
        EXPECT_EQ(labelColor(".labels.a"), stateA ? "Selection" : "ButtonAB");
        EXPECT_EQ(labelColor(".labels.b"), stateA ? "ButtonAB" : "Selection");
    }

    std::string error;
    CTestPluginControl* plugin = nullptr;
    CTestButtonAB* ab = nullptr;
    CTestButton* copy = nullptr;
    CUIParam* state = nullptr;
};

TEST_F(ButtonAB, ReleasesSwapAndWriteTheState)
{
    buildAB();
    ASSERT_EQ(error, "");
    ASSERT_NE(ab, nullptr);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(state, nullptr);
    expectState(true);
    struct Case
    {
        double written;
        bool stateA;
    };
    int swaps = 0;
    for (const Case& c : {Case{1.0, false}, Case{0.0, true}}) {
        SCOPED_TRACE(c.written);
        EXPECT_EQ(run(ab, "mouse-press"), "");
        EXPECT_EQ(run(ab, "mouse-release"), "");
        EXPECT_EQ(plugin->swaps, ++swaps) << "\"on-ab\" once per release";
        expectState(c.stateA);
        tick();
        EXPECT_EQ(audioValue("single"), c.written);
        commands();
        EXPECT_EQ(commands(), Strings{}) << "the echo sends nothing back";
        expectState(c.stateA);
    }
    // The swap is complete before the release's commands run.
    ab->commands["mouse-release"] = [this] {
        EXPECT_FALSE(ab->isStateA());
        EXPECT_EQ(plugin->swaps, 3);
        return nullptr;
    };
    EXPECT_EQ(run(ab, "mouse-release"), "");
    // A release away from the button is a cancel: nothing swaps.
    EXPECT_EQ(run(ab, "mouse-press"), "");
    EXPECT_EQ(run(ab, "mouse-cancel"), "");
    EXPECT_EQ(plugin->swaps, 3);
    EXPECT_FALSE(ab->isStateA());
}

TEST_F(ButtonAB, ParameterUpdatesOnlyShowTheState)
{
    buildAB();
    ASSERT_EQ(error, "");
    ASSERT_NE(state, nullptr);
    struct Case
    {
        double value;
        bool stateA;
    };
    // Values are rounded half away from zero; "single" is 0 .. 100, so the negative
    // cases are the bridge's clamped 0.
    for (const Case& c : {Case{1.0, false}, Case{1.0, false}, Case{0.49, true}, Case{0.5, false}, Case{2.0, false},
                          Case{0.0, true}}) {
        SCOPED_TRACE(c.value);
        setPlain(state, {c.value});
        tick();
        expectState(c.stateA);
    }
    EXPECT_EQ(plugin->swaps, 0) << "updates run no \"on-ab\"";
    commands();
    tick();
    EXPECT_EQ(commands(), Strings{});
}

TEST_F(ButtonAB, LabelsMoveWhileHeld)
{
    buildAB();
    ASSERT_EQ(error, "");
    EXPECT_EQ(run(ab, "mouse-press"), "");
    EXPECT_EQ(labelBorder(".labels.a"), "LT1 BR-1");
    EXPECT_EQ(labelBorder(".labels.b"), "LT1 BR-1");
    EXPECT_EQ(run(ab, "mouse-exit-top"), "");
    EXPECT_EQ(labelBorder(".labels.a"), "") << "the pointer left: released look";
    EXPECT_EQ(run(ab, "mouse-enter-top"), "");
    EXPECT_EQ(labelBorder(".labels.b"), "LT1 BR-1");
    EXPECT_EQ(run(ab, "mouse-cancel"), "");
    EXPECT_EQ(labelBorder(".labels.a"), "");
    EXPECT_EQ(labelBorder(".labels.b"), "");
}

TEST_F(ButtonAB, ACopyButtonMadeLaterGetsTheState)
{
    buildAB();
    ASSERT_EQ(error, "");
    EXPECT_EQ(run(ab, "mouse-release"), "");
    EXPECT_FALSE(ab->isStateA());
    CObject::destroy(copy);
    copy = nullptr;
    EXPECT_FALSE(ab->isStateA());
    ASSERT_EQ(load(mainView, "<ui><test:button name='copy'/></ui>"), "");
    copy = dynamic_cast<CTestButton*>(mainView->findObject(CString(".copy")));
    ASSERT_NE(copy, nullptr);
    loop.pumpUntilIdle();
    EXPECT_TRUE(copy->hasState("b-state")) << "set when it raised \"view-ready\"";
}

TEST_F(ButtonAB, WithoutUIParameterAReleaseStillSwaps)
{
    buildAB(true, false);
    ASSERT_EQ(error, "");
    EXPECT_EQ(run(ab, "mouse-release"), "");
    EXPECT_EQ(plugin->swaps, 1);
    expectState(false);
    tick();
    EXPECT_EQ(commands(), Strings{});
}

TEST_F(ButtonAB, MissingPluginControlFailsToInitialise)
{
    buildAB(false);
    EXPECT_EQ(error, "Unable to find object 'ui.plugin-control' ('ui.plugin-control') at ui.main.ab.");
}

// Only the plug-in control's class is accepted at its place.
TEST_F(ButtonAB, APluginControlOfAnotherClassFailsToInitialise)
{
    buildAB(true, true, "<ui:view name='b'/>", "core:object");
    EXPECT_EQ(error, "Incompatible type of object 'ui.plugin-control' ('ui.plugin-control') at ui.main.ab.");
}

TEST_F(ButtonAB, MissingLabelFailsToInitialise)
{
    buildAB(true, true, "");
    EXPECT_EQ(error, "Unable to find object '.labels.b' ('ui.main.ab.labels.b') at ui.main.ab.");
}

} // namespace
} // namespace zek::test
