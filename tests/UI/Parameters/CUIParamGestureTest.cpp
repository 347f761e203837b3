// Gestures of a UI parameter bound to a bridge, against the real audio side: the exact
// commands the audio interface base receives, and what lands in its undo history.

#include "UIParamTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zek::test {
namespace {

// One step of a gesture script.
struct Step
{
    enum Kind { Begin, Set, Text, End, Cancel };
    Kind kind;
    double value = 0.0;          // Set: the normalised value
    const char* text = nullptr;  // Text: typed into element 0's value
};

using UIParamGestureTest = UIParamTest;

TEST_F(UIParamGestureTest, GesturesSendExactlyTheseCommands)
{
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        Strings commands;
    };
    const std::vector<Case> cases = {
        {"a change twice",
         {{Step::Begin}, {Step::Set, 0.2}, {Step::Set, 0.4}, {Step::End}},
         {"create-undo-data u1 'Width change (Side)' m0 k-1", "change-param u1 g1 [0+1] 200",
          "change-param u1 g1 [0+1] 400", "submit-undo-data u1 ''"}},
        {"no change", {{Step::Begin}, {Step::End}}, {}},
        {"a cancel",
         {{Step::Begin}, {Step::Set, 0.3}, {Step::Cancel}},
         {"create-undo-data u1 'Width change (Side)' m0 k-1", "change-param u1 g1 [0+1] 300"}},
        {"nested gestures",
         {{Step::Begin}, {Step::Begin}, {Step::Set, 0.1}, {Step::End}, {Step::Set, 0.5}, {Step::End}},
         {"create-undo-data u1 'Width change (Side)' m0 k-1", "change-param u1 g1 [0+1] 100",
          "change-param u1 g1 [0+1] 500", "submit-undo-data u1 ''"}},
        {"create while an entry is held",
         {{Step::Begin}, {Step::Set, 0.3}, {Step::Cancel}, {Step::Begin}, {Step::Set, 0.6}, {Step::End}},
         {"create-undo-data u1 'Width change (Side)' m0 k-1", "change-param u1 g1 [0+1] 300",
          "remove-undo-data u1", "create-undo-data u2 'Width change (Side)' m0 k-1",
          "change-param u2 g1 [0+1] 600", "submit-undo-data u2 ''"}},
        {"an empty gesture leaves its begin pending",
         {{Step::Begin}, {Step::End}, {Step::Set, 0.7}},
         {"create-undo-data u1 'Width change (Side)' m0 k-1", "change-param u1 g1 [0+1] 700"}},
        {"a change outside a gesture", {{Step::Set, 0.9}}, {"change-param u- g1 [0+1] 900"}},
        {"typed text", {{Step::Begin}, {Step::Text, 0.0, "250"}, {Step::End}},
         {"create-undo-data u1 'Width change (Side)' m0 k-1", "change-param u1 g1 [0+1] 250",
          "submit-undo-data u1 ''"}},
        // Text the converter refuses changes nothing, so it opens no entry either.
        {"typed text that does not parse", {{Step::Begin}, {Step::Text, 0.0, "--"}, {Step::End}}, {}},
        {"refused text leaves the begin pending",
         {{Step::Begin}, {Step::Text, 0.0, "abc"}, {Step::Set, 0.4}, {Step::End}},
         {"create-undo-data u1 'Width change (Side)' m0 k-1", "change-param u1 g1 [0+1] 400",
          "submit-undo-data u1 ''"}},
    };
    build();
    CTestParamOwner* holder = owner("holder");
    CParamBridge* width = bridge("width");
    ASSERT_TRUE(width->hasInfo());
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CUIParam* knob = bound(holder, ("knob" + std::to_string(index++)).c_str(), "width", "1");
        commands();
        lines = CCommandLines();
        for (const Step& step : c.steps) {
            switch (step.kind) {
            case Step::Begin: knob->beginChange(false, -1, nullptr, false); break;
            case Step::Set: knob->setNormValue(0, -1, CUIParamValue{{step.value}}); break;
            case Step::Text: knob->setValueText(0, CString(step.text), 0); break;
            case Step::End: knob->endChange(false); break;
            case Step::Cancel: knob->endChange(true); break;
            }
        }
        EXPECT_EQ(commands(), c.commands);
        // Whatever the case left open goes before the next.
        width->submitUndo();
        commands();
    }
}

// One gesture is one step of the history, titled for the groups the gesture names.
TEST_F(UIParamGestureTest, OneGestureIsOneUndoStep)
{
    build();
    CTestParamOwner* holder = owner("holder");
    bridge("width");
    CUIParam* knob = bound(holder, "knob", "width", "0");
    commands();
    const Strings before = history();
    CArray<int32_t> groups;
    groups.add(0);
    groups.add(2);
    knob->beginChange(true, 7, &groups, false);
    for (double v : {0.1, 0.2, 0.3})
        knob->setNormValue(0, -1, CUIParamValue{{v}});
    knob->endChange(false);
    EXPECT_EQ(commands(), (Strings{"create-undo-data u1 'Width change (Main, Aux)' m1 k7",
                                   "change-param u1 g0 [0+1] 100", "change-param u1 g0 [0+1] 200",
                                   "change-param u1 g0 [0+1] 300", "submit-undo-data u1 ''"}));
    Strings after = before;
    after.push_back("Width change (Main, Aux)");
    EXPECT_EQ(history(), after);
    EXPECT_DOUBLE_EQ(audioValue("width", 0), 300.0);
    // A no-undo gesture changes the value and leaves the history alone.
    knob->beginChange(false, -1, nullptr, true);
    knob->setNormValue(0, -1, CUIParamValue{{0.5}});
    knob->endChange(false);
    EXPECT_EQ(commands(), Strings{"change-param u- g0 [0+1] 500"});
    EXPECT_EQ(history(), after);
    EXPECT_DOUBLE_EQ(audioValue("width", 0), 500.0);
}

} // namespace
} // namespace zek::test
