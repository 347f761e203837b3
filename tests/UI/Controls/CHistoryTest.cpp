// The undo-history view against the real audio-side history: the list and the buttons
// follow what the audio side sends, the clicks and the popup ask for positions, and an
// edit made in the editor is one entry that undo takes back.

#include "ButtonTestSupport.h"

#include "Core/CMemoryReader.h"
#include "Other/CParamInterfaceMessages.h"
#include "UI/Controls/CHistory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zek::test {
namespace {

class History : public ButtonTest
{
protected:
    // The window, the bridge "width", a UI parameter on its group 0 and the history view
    // "ui.main.history" on the editor's client.
    void buildHistory(const std::string& attributes = "", bool selectButton = false)
    {
        buildWindow();
        bridge("width");
        width = bound(holder, "width", "width", "0");
        error = load(mainView, "<ui><ui:history name='history' interface-client='ui.editor.client' " + attributes +
                                   "><ui:value-list-manual name='history-list'/>"
                                   "<ui:view name='button-undo'/><ui:view name='button-redo'/>" +
                                   (selectButton ? "<ui:view name='button-select'/>" : "") + "</ui:history></ui>");
        history = dynamic_cast<CHistory*>(mainView->findObject(CString(".history")));
        undo = mainView->findObject(CString(".history.button-undo"));
        redo = mainView->findObject(CString(".history.button-redo"));
        tick();
        baseConnector->commands.clear();
    }

    // One undoable edit of width's group 0.
    void edit(double value)
    {
        width->beginChange(false, -1, nullptr, false);
        CUIParamValue written;
        written[0] = value;
        width->setValue(0, -1, written);
        width->endChange(false);
        tick();
    }

    // The positions of the "set-undo-history-pos" commands since the last call.
    std::vector<uint32_t> positionsSent()
    {
        std::vector<uint32_t> out;
        for (const Bytes& command : baseConnector->commands) {
            CMemoryReader in(command.data(), int32_t(command.size()));
            CString name;
            if (takeMessage(readParamField(in, name)) != "" || !(name == CSetUndoHistoryPosMessage::kName))
                continue;
            CSetUndoHistoryPosMessage message;
            EXPECT_EQ(takeMessage(message.read(in)), "");
            out.push_back(uint32_t(message.position));
        }
        baseConnector->commands.clear();
        return out;
    }

    std::string buttons()
    {
        return std::string(undo->getAttrBool("is-disabled") ? "undo off" : "undo on") +
               (redo->getAttrBool("is-disabled") ? ", redo off" : ", redo on");
    }
    Strings labels()
    {
        Strings out;
        const CStringArray& values = history->historyList()->values();
        for (int32_t i = 0; i < values.count(); ++i)
            out.push_back(utf8(values[i]));
        return out;
    }

    std::string error;
    CUIParam* width = nullptr;
    CHistory* history = nullptr;
    CObject* undo = nullptr;
    CObject* redo = nullptr;
};

TEST_F(History, ButtonsFollowTheAudioSideHistory)
{
    buildHistory();
    ASSERT_EQ(error, "");
    ASSERT_NE(history, nullptr);
    EXPECT_EQ(labels(), (Strings{"Undo history start"}));
    EXPECT_EQ(buttons(), "undo off, redo off") << "only the start: position 0 = count - 1";
    struct Step
    {
        const char* name;
        const char* event; // null: an edit
        double value;
        std::vector<uint32_t> sent;
        int32_t position;
        const char* buttons;
        double audio;
    };
    const Step steps[] = {
        {"first edit",      nullptr,        200, {},  1, "undo on, redo off", 200},
        {"second edit",     nullptr,        300, {},  2, "undo on, redo off", 300},
        {"third edit",      nullptr,        400, {},  3, "undo on, redo off", 400},
        {"undo",            "undo-clicked", 0,   {2}, 2, "undo on, redo on",  300},
        {"redo",            "redo-clicked", 0,   {3}, 3, "undo on, redo off", 400},
        {"redo at the end", "redo-clicked", 0,   {4}, 3, "undo on, redo off", 400},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        if (s.event)
            EXPECT_EQ(run(history, s.event), "");
        else
            edit(s.value);
        EXPECT_EQ(positionsSent(), s.sent);
        tick();
        EXPECT_EQ(editor.client->undoHistoryPosition(), s.position);
        EXPECT_EQ(buttons(), s.buttons);
        EXPECT_EQ(audioValue("width"), s.audio);
    }
    EXPECT_EQ(labels(), (Strings{"Undo history start", "Width change (Main)", "Width change (Main)",
                                 "Width change (Main)"}))
        << "each edit made in the editor is one entry";

    // A popup choice jumps: index 0 undoes everything.
    EXPECT_EQ(run(history, "popup-result", {{"index", "0"}}), "");
    EXPECT_EQ(positionsSent(), (std::vector<uint32_t>{0}));
    tick();
    EXPECT_EQ(editor.client->undoHistoryPosition(), 0);
    EXPECT_EQ(audioValue("width"), 50.0) << "back to the default";
    EXPECT_EQ(buttons(), "undo off, redo on");

    // Undo at position 0 asks for -1, every bit set; the audio side ignores it.
    EXPECT_EQ(run(history, "undo-clicked"), "");
    EXPECT_EQ(positionsSent(), (std::vector<uint32_t>{0xFFFFFFFFu}));
    tick();
    EXPECT_EQ(editor.client->undoHistoryPosition(), 0);
    EXPECT_EQ(buttons(), "undo off, redo on");
    EXPECT_EQ(audioValue("width"), 50.0);

    // A popup result without a number asks for 0.
    EXPECT_EQ(run(history, "popup-result", {{"index", "x"}}), "");
    EXPECT_EQ(positionsSent(), (std::vector<uint32_t>{0}));
}

TEST_F(History, NoHistoryYetDisablesBoth)
{
    buildWindow();
    // A second editor whose client has not had its first tick: no labels.
    Editor fresh = addEditor("fresh");
    ASSERT_NE(fresh.client, nullptr);
    ASSERT_EQ(fresh.client->undoHistoryLabels().count(), 0);
    ASSERT_EQ(load(mainView, "<ui><ui:history name='history' interface-client='ui.fresh.client'>"
                             "<ui:value-list-manual name='history-list'/>"
                             "<ui:view name='button-undo'/><ui:view name='button-redo'/></ui:history></ui>"),
              "");
    EXPECT_TRUE(mainView->findObject(CString(".history.button-undo"))->getAttrBool("is-disabled"));
    EXPECT_TRUE(mainView->findObject(CString(".history.button-redo"))->getAttrBool("is-disabled"));
}

TEST_F(History, LogEnabledUsesTheSelectButton)
{
    buildHistory("is-log-enabled='true'", true);
    ASSERT_EQ(error, "");
    edit(200);
    edit(300);
    tick();
    EXPECT_EQ(mainView->findObject(CString(".history.button-select"))->getAttrInt("selected-item"), 2);
}

TEST_F(History, LogEnabledWithoutSelectButtonFails)
{
    buildHistory("is-log-enabled='true'", false);
    EXPECT_EQ(error, "Unable to find object '.button-select' ('ui.main.history.button-select') at ui.main.history.");
}

} // namespace
} // namespace zek::test
