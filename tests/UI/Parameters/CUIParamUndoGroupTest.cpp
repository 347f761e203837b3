// The undo group: one entry for the changes of several UI parameters, titled after what
// changed, removed when nothing did; restartMergeable and discard.

#include "UIParamTestSupport.h"

#include "UI/Parameters/CUIParamUndoGroup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zek::test {
namespace {

class UIParamUndoGroupTest : public UIParamTest
{
protected:
    void SetUp() override
    {
        UIParamTest::SetUp();
        build();
        bridge("width");
        bridge("single");
        bridge("bands");
        holder = owner("holder");
        widthMain = bound(holder, "width-main", "width", "0");
        widthAux = bound(holder, "width-aux", "width", "2");
        single = bound(holder, "single", "single");
        bands = bound(holder, "bands", "bands", "0");
        commands();
    }

public:
    CTestParamOwner* holder = nullptr;
    CUIParam* widthMain = nullptr;
    CUIParam* widthAux = nullptr;
    CUIParam* single = nullptr;
    CUIParam* bands = nullptr;
};

TEST_F(UIParamUndoGroupTest, CommitTitlesAfterWhatChanged)
{
    struct Case
    {
        const char* name;
        std::vector<CUIParam* UIParamUndoGroupTest::*> added;
        std::vector<CUIParam* UIParamUndoGroupTest::*> changed;
        const char* title;  // null: nothing changed, the entry is removed
    };
    using T = UIParamUndoGroupTest;
    const std::vector<Case> cases = {
        {"one parameter in two groups", {&T::widthMain, &T::widthAux}, {&T::widthMain, &T::widthAux},
         "Width change (Aux) (Main)"},
        {"two parameters in one group", {&T::widthMain, &T::bands}, {&T::bands, &T::widthMain},
         "Width change (Main)"},
        {"only single-group parameters", {&T::single}, {&T::single}, "Single change"},
        {"added but unchanged", {&T::widthMain, &T::single}, {}, nullptr},
    };
    CUIParamUndoGroup group;
    group.begin(editor.client);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lines = CCommandLines();
        lines.undo(group.undoId());
        commands();
        for (auto member : c.added) {
            group.addParam(this->*member);
            group.addParam(this->*member);
        }
        EXPECT_EQ(group.paramCount(), int(c.added.size()));
        for (auto member : c.changed)
            (this->*member)->setNormValue(0, -1, CUIParamValue{{0.5}});
        const Strings history0 = history();
        group.commit(CString());
        const Strings sent = commands();
        const size_t changes = c.changed.size();
        ASSERT_EQ(sent.size(), changes + 2);
        for (size_t i = 0; i < changes; ++i)
            EXPECT_EQ(sent[i].substr(0, 16), "change-param u1 ");
        EXPECT_EQ(sent[changes],
                  c.title ? "submit-undo-data u1 '" + std::string(c.title) + "'" : std::string("remove-undo-data u1"));
        EXPECT_EQ(sent[changes + 1], "create-undo-data u2 '' m0 k-1");
        Strings after = history0;
        if (c.title)
            after.push_back(c.title);
        EXPECT_EQ(history(), after);
        EXPECT_EQ(group.paramCount(), 0);
        // The bridges let go of the group's entry.
        EXPECT_EQ(widthMain->bridge()->undoId(), -1);
    }
    group.discard();
}

// A UI parameter that loses its bridge after it was added ("bridge" emptied): the bridge
// that recorded its change under the entry still counts for the title and lets go of the
// entry at the commit.
TEST_F(UIParamUndoGroupTest, AParameterThatLostItsBridgeStillCounts)
{
    CParamBridge* width = widthMain->bridge();
    CUIParamUndoGroup group;
    group.begin(editor.client);
    lines = CCommandLines();
    lines.undo(group.undoId());
    commands();
    group.addParam(widthMain);
    group.addParam(single);
    single->setNormValue(0, -1, CUIParamValue{{0.5}});
    widthMain->setNormValue(0, -1, CUIParamValue{{0.5}});
    ASSERT_EQ(takeMessage(widthMain->setAttribute(CString("bridge"), CString(""), true)), "");
    ASSERT_EQ(widthMain->bridge(), nullptr);
    commands();
    group.commit(CString());
    EXPECT_EQ(commands(), (Strings{"submit-undo-data u1 'Width change (Main)'", "create-undo-data u2 '' m0 k-1"}));
    EXPECT_EQ(group.paramCount(), 0);
    EXPECT_EQ(width->undoId(), -1);
    group.discard();
}

// A UI parameter without bridge is never added.
TEST_F(UIParamUndoGroupTest, AUIParameterWithoutBridgeIsNotAdded)
{
    CUIParam* simple = uiParam(holder, "simple", {{"is-simple-attr", "true"}});
    CUIParamUndoGroup group;
    group.begin(editor.client);
    group.addParam(simple);
    group.addParam(nullptr);
    EXPECT_EQ(group.paramCount(), 0);
    group.discard();
}

// Adding takes the bridge's own entry away: it is removed first.
TEST_F(UIParamUndoGroupTest, AddingRemovesTheBridgesOwnEntry)
{
    CUIParamUndoGroup group;
    group.begin(editor.client);
    widthMain->beginChange(false, -1, nullptr, false);
    widthMain->setNormValue(0, -1, CUIParamValue{{0.1}});
    lines = CCommandLines();
    lines.undo(group.undoId());
    commands();
    const int32_t own = widthMain->bridge()->undoId();
    group.addParam(widthMain);
    EXPECT_EQ(commands(), Strings{"remove-undo-data u2"});
    EXPECT_NE(own, group.undoId());
    EXPECT_EQ(widthMain->bridge()->undoId(), group.undoId());
    EXPECT_FALSE(widthMain->bridge()->changed());
    widthMain->setNormValue(0, -1, CUIParamValue{{0.2}});
    EXPECT_EQ(commands(), Strings{"change-param u1 g0 [0+1] 200"});
    group.commit(CString());
    EXPECT_EQ(commands(), (Strings{"submit-undo-data u1 'Width change (Main)'", "create-undo-data u3 '' m0 k-1"}));
    widthMain->endChange(true);
    group.discard();
}

// restartMergeable ends the action like a commit and opens the next entry mergeable, so
// that the audio side folds consecutive actions into one step.
TEST_F(UIParamUndoGroupTest, RestartMergeableFoldsConsecutiveActions)
{
    CUIParamUndoGroup group;
    const Strings before = history();
    group.begin(editor.client);
    lines = CCommandLines();
    EXPECT_EQ(commands(), Strings{"create-undo-data u1 '' m0 k-1"});
    group.restartMergeable();
    EXPECT_EQ(commands(), (Strings{"remove-undo-data u1", "create-undo-data u2 '' m1 k-1"}));
    for (double v : {0.1, 0.2, 0.3}) {
        group.addParam(widthAux);
        widthAux->setNormValue(0, -1, CUIParamValue{{v}});
        group.restartMergeable();
    }
    const Strings sent = commands();
    EXPECT_EQ(sent.size(), 9u);
    EXPECT_EQ(sent[1], "submit-undo-data u2 'Width change (Aux)'");
    EXPECT_EQ(sent[2], "create-undo-data u3 '' m1 k-1");
    Strings after = before;
    after.push_back("Width change (Aux)");
    EXPECT_EQ(history(), after);
    EXPECT_EQ(audioValue("width", 2), 300.0);
    // release keeps the open entry; discard removes it and opens a plain one.
    group.addParam(widthAux);
    group.release();
    EXPECT_EQ(widthAux->bridge()->undoId(), -1);
    EXPECT_EQ(commands(), Strings{});
    group.discard();
    EXPECT_EQ(commands(), (Strings{"remove-undo-data u5", "create-undo-data u6 '' m0 k-1"}));
    group.discard();
}

} // namespace
} // namespace zek::test
