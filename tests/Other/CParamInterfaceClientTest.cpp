// The UI-side end of the parameter interface, as an editor's audio interface client:
// the ids it makes per kind and per client, the order of listenRegistry, what its
// notification handlers hand to the listeners (and what they ignore), the undo history
// it keeps, uninit, the preset command whose outcome the caller learns, ids used up, and
// commands outside init and uninit.
//
// Notifications are queued for the client as the base queues them (deliver) and run by
// a tick; commands are read back from the base connector, which writes each down.

#include "Audio/AudioInterfaceFixture.h"

#include "Core/CObjectListenerRegistry.h"
#include "support/RecordingConsole.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

const char* const kMaster = "plugin.param-registry";
const char* const kGain = "plugin.modMain.gain";

// A command's name and its i32 fields after the name: "unlisten-param 1".
std::string describeIdCommand(const Bytes& command)
{
    // Reads the name first, then integers for as long as four whole bytes remain. A command with
    // another string after its name, such as listen-registry, would have that text read as
    // numbers, so only the texts of commands made of a name and i32 fields are worth comparing.
    CFieldReader in(command);
    std::string text = in.str();
    while (in.ok() && in.left() >= 4)
        text += " " + std::to_string(in.i32());
    return text;
}

class ParamInterfaceClient : public AudioInterfaceTest
{
protected:
    // The instance is built here, but no editor is added: each test adds its own, because the
    // order of adding decides the client ids and so the numbers expected.
    void SetUp() override
    {
        AudioInterfaceTest::SetUp();
        buildInstance();
    }

    // The commands the base ran since the last call, as describeIdCommand writes them.
    Strings newCommands()
    {
        Strings out;
        // Starts at mSeen instead of zero, so a test can call this once and drop the result to set
        // a baseline, then call it again to get only what the step in between sent.
        for (size_t i = mSeen; i < baseConnector->commands.size(); ++i)
            out.push_back(describeIdCommand(baseConnector->commands[i]));
        mSeen = baseConnector->commands.size();
        return out;
    }


private:
    // A count of entries of baseConnector->commands already reported, used as the index of the
    // next one. It holds only while that list grows at its end and is not cleared during a test.
    size_t mSeen = 0;
};

} // namespace

// Each kind has its own counter in each client, so equal ids of different kinds are expected. For
// client 1 the first id is (1 << 16) + 0 + 1 = 65537 and the second of the same kind is 65538.
TEST_F(ParamInterfaceClient, IdsCountPerKindFromTheClientsId)
{
    Editor first = addEditor("first");
    Editor second = addEditor("second");
    CRecordingParamListener bridge;
    CRecordingRegistryListener presets;
    struct Case
    {
        const char* name;
        Editor* editor;
        // Wrapped as a function returning the id so that listenRegistry, which hands its id back
        // through a reference, fits the same table as the calls that return theirs.
        std::function<int32_t(CTestAudioClient&)> make;
        int32_t id;
    };
    // The rows share two clients and their counters, so their order matters. The second parameter
    // listener of client 0 gets 2 only because the first row took 1, while the undo, registry and
    // viz rows between them leave that counter alone.
    const Case cases[] = {
        {"client 0, parameter listener", &first, [&](CTestAudioClient& c) { return c.listenParam(kGain, &bridge); }, 1},
        {"client 0, undo", &first, [](CTestAudioClient& c) { return c.createUndoData("", false, -1); }, 1},
        {"client 0, registry listener", &first,
         [&](CTestAudioClient& c) {
             int32_t id = 0;
             c.listenRegistry(kMaster, &presets, id);
             return id;
         },
         1},
        {"client 0, viz listener", &first, [](CTestAudioClient& c) { return c.listenViz(-1, "meter"); }, 1},
        {"client 0, second parameter listener", &first,
         [&](CTestAudioClient& c) { return c.listenParam(kGain, &bridge); }, 2},
        {"client 1, undo", &second, [](CTestAudioClient& c) { return c.createUndoData("", false, -1); }, 65537},
        {"client 1, parameter listener", &second, [&](CTestAudioClient& c) { return c.listenParam(kGain, &bridge); },
         65537},
        {"client 1, second undo", &second, [](CTestAudioClient& c) { return c.createUndoData("", false, -1); },
         65538},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.make(*c.editor->client), c.id);
    }
}

TEST_F(ParamInterfaceClient, ListenRegistryFilesTheIdBeforeSendingAndCallsBackAfter)
{
    Editor editor = addEditor("editor");
    int32_t id = 0;
    CRecordingRegistryListener presets;
    // The listener reads this variable while it is being called. If listenRegistry assigned the id
    // only after the callback, the recorded call would show the initial 0 instead of 1.
    presets.idVariable = &id;
    presets.commandsSoFar = [this] { return int(baseConnector->commands.size()); };
    // Taken after the editor is added, since its init sends commands too. The expected text is
    // then relative: exactly one more command had run when the callback came.
    const int before = int(baseConnector->commands.size());
    editor.client->listenRegistry(kMaster, &presets, id);
    EXPECT_EQ(id, 1);
    ASSERT_EQ(presets.calls.size(), 1u);
    // The callback saw the id in the caller's variable and the command already run.
    EXPECT_EQ(presets.calls[0], "listen 1 after " + std::to_string(before + 1));
    CFieldReader in(baseConnector->commands.back());
    EXPECT_EQ(in.str(), "listen-registry");
    EXPECT_EQ(in.str(), kMaster);
    EXPECT_EQ(in.i32(), 1);
    // Nothing may follow the id, so the command is exactly its name, the registry name and one
    // integer.
    EXPECT_EQ(in.left(), 0u);
    ASSERT_NE(editor.client->registryListeners().find(1), nullptr);
    EXPECT_EQ(utf8(editor.client->registryListeners().find(1)->value.name), kMaster);
}

TEST_F(ParamInterfaceClient, UndoHistoryIsKeptAsItArrives)
{
    Editor editor = addEditor("editor");
    // Lets the answer to init's own history request arrive before the cases start. Left in the
    // queue, it would run during the first case and add an event and a label list of its own.
    tick();
    ASSERT_EQ(editor.client->undoHistoryLabels().count(), 1) << "the answer to init's request";
    watch(editor.client, {CParamInterfaceClient::kUndoHistoryChanged});
    CRecordingConsole console;
    struct Case
    {
        const char* name;
        Bytes message;
        Strings labels;
        int32_t position;
        int events;  // "undo-history-changed" raised
        int errors;  // lines printed
    };
    // After the name come the position, the label count and the labels. The rows run on one
    // client, so each also checks that the previous labels are replaced: the cut message leaves
    // one label, not the two of the row before plus one. Its position 2 is kept although the
    // labels fail, because it is read ahead of them.
    const Case cases[] = {
        {"count 0: no labels, the position kept",
         CBytes().str("update-undo-history").i32(3).i32(0).bytes, {}, 3, 1, 0},
        {"two labels", CBytes().str("update-undo-history").i32(1).i32(2).str("Undo history start").str("Gain").bytes,
         {"Undo history start", "Gain"}, 1, 1, 0},
        {"cut after one of two labels: what was read stays, no event",
         CBytes().str("update-undo-history").i32(2).i32(2).str("Undo history start").bytes,
         {"Undo history start"}, 2, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the events raised so far, so that the count below belongs to this case alone.
        events();
        const size_t printed = console.lines().size();
        deliverBytes(editor.client->clientId(), c.message);
        tick();
        Strings labels;
        for (int32_t i = 0; i < editor.client->undoHistoryLabels().count(); ++i)
            labels.push_back(utf8(editor.client->undoHistoryLabels()[i]));
        EXPECT_EQ(labels, c.labels);
        EXPECT_EQ(editor.client->undoHistoryPosition(), c.position);
        EXPECT_EQ(int(events().size()), c.events);
        // Reduced to 0 or 1 because the case only cares whether something was printed, not how
        // many lines one failure takes.
        EXPECT_EQ(console.lines().size() > printed ? 1 : 0, c.errors);
    }
}

TEST_F(ParamInterfaceClient, ParamNotificationsReachTheirListener)
{
    Editor editor = addEditor("editor");
    CRecordingParamListener bridge;
    const int32_t id = editor.client->listenParam(kGain, &bridge);
    tick();
    // The base answers a new listener by itself on the next tick, with the info first and the
    // values after it. The cases below clear this before delivering their own messages.
    EXPECT_EQ(bridge.calls, (Strings{"info 1", "g9999 [0+1] 10", "g0 [0+1] 11"}));
    // What a float change of one element looks like on the wire.
    const double five = 5.0;
    CAudioParamChange change;
    change.group = 0;
    change.elementCount = 1;
    // The change holds a pointer to the value, so five has to stay alive until the last case has
    // written its message.
    change.values = &five;
    struct Case
    {
        const char* name;
        std::function<void(CDataBuffer&)> write;
        Strings calls;
    };
    // The last argument of the info message decides whether values follow: null gives only the
    // info call, a change gives the info call and then the same values call that a plain values
    // message makes.
    const Case cases[] = {
        {"info without values: only the info part",
         [&](CDataBuffer& m) { CUpdateParamInfoMessage::write(m, id, nullptr, nullptr); }, {"info 0"}},
        {"info with values: the info part, then the values",
         [&](CDataBuffer& m) { CUpdateParamInfoMessage::write(m, id, nullptr, &change); }, {"info 0", "g0 [0+1] 5"}},
        {"values", [&](CDataBuffer& m) { CUpdateParamMessage::write(m, id, change); }, {"g0 [0+1] 5"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bridge.calls.clear();
        CDataBuffer message;
        c.write(message);
        deliver(editor.client->clientId(), message);
        tick();
        EXPECT_EQ(bridge.calls, c.calls);
    }
}

TEST_F(ParamInterfaceClient, AnyKindButZeroIsTheFactoryListOrAPreset)
{
    Editor editor = addEditor("editor");
    CRecordingRegistryListener presets;
    int32_t id = 0;
    editor.client->listenRegistry("plugin.nothing", &presets, id);
    tick();
    // Whatever the listening itself brought, the callback included, is dropped here so that only
    // the hand-made messages count.
    presets.calls.clear();
    const Bytes preset = presetForm("222l:Solo", {});
    const Bytes bank = bankForm("Mine", {preset});
    struct Case
    {
        const char* name;
        Bytes message;
        Strings calls;
    };
    // Kind 7 stands for any value other than 0, so a handler that compared with 1 would fail here.
    // The kind sits in different places: directly after the id in update-registry, but after the
    // id and another number in registry-data. With 4 and then 7 the call is "preset 4", with 5 and
    // then 0 it is "bank 5".
    const Case cases[] = {
        {"update kind 7", CBytes().str("update-registry").i32(id).i32(7).str("222l").i32(-1).i32(1).str("A").bytes,
         {"factory 222l -1 [A]"}},
        {"update kind 0", CBytes().str("update-registry").i32(id).i32(0).str("222l").i32(2).i32(0).bytes,
         {"session 222l 2 []"}},
        {"data kind 7", CBytes().str("registry-data").i32(id).i32(4).i32(7).append(CBytes{preset}).bytes,
         {"preset 4 222l:Solo"}},
        {"data kind 0", CBytes().str("registry-data").i32(id).i32(5).i32(0).append(CBytes{bank}).bytes, {"bank 5 Mine 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        presets.calls.clear();
        deliverBytes(editor.client->clientId(), c.message);
        tick();
        EXPECT_EQ(presets.calls, c.calls);
    }
}

TEST_F(ParamInterfaceClient, NotificationsForIdsNotHeldAreIgnored)
{
    Editor editor = addEditor("editor");
    CRecordingParamListener bridge;
    CRecordingRegistryListener presets;
    const int32_t paramId = editor.client->listenParam(kGain, &bridge);
    int32_t registryId = 0;
    editor.client->listenRegistry(kMaster, &presets, registryId);
    tick();
    // Unlistened a moment before its notifications run, and ids never made.
    master->renamePreset(1, "Bold", nullptr);
    set("gain", {50});
    editor.client->unlistenParam(paramId);
    editor.client->unlistenRegistry(registryId);
    bridge.calls.clear();
    presets.calls.clear();
    const double one = 1.0;
    CAudioParamChange change;
    change.elementCount = 1;
    change.values = &one;
    CDataBuffer message;
    CUpdateParamMessage::write(message, 999, change);
    deliver(editor.client->clientId(), message);
    CUpdateParamInfoMessage::write(message, 999, nullptr, &change);
    deliver(editor.client->clientId(), message);
    // No preset follows the three numbers, yet no error line is expected. The id therefore has to
    // be looked up, and the message dropped, before a body is read.
    deliverBytes(editor.client->clientId(), CBytes().str("registry-data").i32(999).i32(1).i32(1).bytes);
    CRecordingConsole console;
    tick();
    EXPECT_EQ(bridge.calls, Strings{});
    EXPECT_EQ(presets.calls, Strings{});
    EXPECT_EQ(console.lines(), Strings{}) << "no error";
    // Without this the empty call lists could also mean that the notifications were still waiting.
    EXPECT_EQ(queued(editor.client->clientId()).size(), 0u) << "all of them ran";
}

TEST_F(ParamInterfaceClient, UninitUnlistensEveryIdInAscendingOrderAndKeepsTheEntries)
{
    Editor editor = addEditor("editor");
    CRecordingParamListener bridge;
    CRecordingRegistryListener presets;
    int32_t registryId = 0;
    // The kinds are mixed on purpose: the registry listener is made first and the viz and
    // parameter listeners alternate, so the order expected from uninit cannot come from the order
    // of listening.
    editor.client->listenRegistry(kMaster, &presets, registryId);
    editor.client->listenParam(kGain, &bridge);
    editor.client->listenViz(-1, "meter");
    editor.client->listenParam("plugin.modMain.drive", &bridge);
    editor.client->listenViz(-1, "scope");
    newCommands();
    editor.client->uninit();
    // Grouped by kind, with viz first, then parameters, then registries, and ascending ids within
    // each kind.
    EXPECT_EQ(newCommands(), (Strings{"unlisten-viz 1", "unlisten-viz 2", "unlisten-param 1", "unlisten-param 2",
                                      "unlisten-registry 1"}));
    EXPECT_EQ(editor.client->paramListeners().count(), 2);
    EXPECT_EQ(editor.client->registryListeners().count(), 1);
    EXPECT_EQ(editor.client->vizListeners().count(), 2);

    // Nothing more goes out, and nothing runs on it any more.
    EXPECT_FALSE(editor.client->isAttached());
    // A second uninit must be harmless: the entries are still in the lists, so going through them
    // again would send every unlisten command twice.
    editor.client->uninit();
    EXPECT_EQ(newCommands(), Strings{});
}

TEST_F(ParamInterfaceClient, ActivatePresetTellsWhetherTheBaseTookIt)
{
    Editor editor = addEditor("editor");
    CRecordingRegistryListener presets;
    int32_t id = 0;
    editor.client->listenRegistry(kMaster, &presets, id);
    CAudioPreset fitting;
    CAudioPreset foreign;
    // An empty message means the preset loaded. These are asserted because a preset that failed to
    // load could make the refusals below pass for the wrong reason.
    ASSERT_EQ(takeMessage(loadFrom(fitting, program("Loud", 40, 41, 0))), "");
    ASSERT_EQ(takeMessage(loadFrom(foreign, presetForm("ZKUS:Night", {}))), "");
    EXPECT_TRUE(editor.client->activatePreset(id, fitting, -1));
    EXPECT_EQ(value("gain"), 40);
    // The two refusals differ: here the registry is held but the preset has another form, while
    // the next call has a fitting preset and an id that is not held.
    EXPECT_FALSE(editor.client->activatePreset(id, foreign, -1));
    EXPECT_FALSE(editor.client->activatePreset(999, fitting, -1)) << "a registry id the base does not hold";
    EXPECT_EQ(value("gain"), 40);
}

// Ids are (client id << 16) + count + 1: the 65,536th of a kind would carry into the next
// client's ids, whose answers the base would send to that client.
TEST_F(ParamInterfaceClient, AKindUsedUpMakesNoMoreIds)
{
    // Takes client id 0, so that the editor under test is client 1 and its ids have a nonzero
    // upper half.
    addEditor("first");
    Editor editor = addEditor("second");
    CRecordingParamListener bridge;
    CRecordingRegistryListener presets;
    struct Case
    {
        const char* name;
        std::function<int32_t()> make;
        const char* command;
    };
    const Case cases[] = {
        {"parameter listener", [&] { return editor.client->listenParam(kGain, &bridge); }, "listen-param"},
        {"registry listener",
         [&] {
             // A value no id can have, so that the 0 expected after the last id shows
             // listenRegistry wrote it and did not just leave the variable alone.
             int32_t id = -5;
             editor.client->listenRegistry(kMaster, &presets, id);
             return id;
         },
         "listen-registry"},
        {"undo", [&] { return editor.client->createUndoData("", false, -1); }, "create-undo-data"},
        {"viz listener", [&] { return editor.client->listenViz(-1, "meter"); }, "listen-viz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With the count at 65534 the next id is 65536 + 65534 + 1 = 131071, the last below 2 <<
        // 16. One more would give 131072, whose upper half is already 2. It is set again for each
        // row so that every kind starts one id short of the end.
        editor.client->setIdCounts(65534);
        newCommands();
        EXPECT_EQ(c.make(), (1 << 16) + 65535) << "the last id of client 1";
        ASSERT_EQ(newCommands().size(), 1u);
        CRecordingConsole console;
        // The successful call just before has already reported its listen to this listener, so it
        // is cleared to let the last check see only the refused call.
        presets.calls.clear();
        EXPECT_EQ(c.make(), 0);
        EXPECT_EQ(newCommands(), Strings{}) << "nothing sent";
        const Strings lines = console.lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0], "Parameter interface ids of client 1 used up.");
        EXPECT_EQ(presets.calls, Strings{}) << "no listen without an id";
    }
}

TEST_F(ParamInterfaceClient, CommandsOutsideInitAndUninitSendNothing)
{
    CRecordingParamListener bridge;
    CRecordingRegistryListener presets;
    CAudioPreset preset;
    ASSERT_EQ(takeMessage(loadFrom(preset, program("Loud", 40, 41, 0))), "");
    // Run in both states, before init and after uninit, with the same results expected: 0 or false
    // where a call returns something, and no callback. The three calls without a result are
    // covered by the command list checked after uninit.
    auto tryAll = [&](CTestAudioClient& client) {
        EXPECT_EQ(client.listenParam(kGain, &bridge), 0);
        int32_t id = -5;
        client.listenRegistry(kMaster, &presets, id);
        EXPECT_EQ(id, 0);
        EXPECT_EQ(client.createUndoData("Gain", false, -1), 0);
        EXPECT_EQ(client.listenViz(-1, "meter"), 0);
        EXPECT_FALSE(client.activatePreset(1, preset, -1));
        client.requestUndoHistory();
        client.setCurrentProgram(1, 2);
        client.requestVizData(30.0);
        EXPECT_EQ(presets.calls, Strings{});
    };
    {
        SCOPED_TRACE("never initialised");
        // Made directly and not through addEditor, so init never runs on it. No editor holds it
        // either, which is why it is destroyed by hand below.
        CObject* made = CTestAudioClient::create();
        tryAll(*static_cast<CTestAudioClient*>(made));
        CObject::destroy(made);
    }
    {
        SCOPED_TRACE("after uninit");
        Editor editor = addEditor("editor");
        editor.client->uninit();
        // Drops the commands of adding the editor and of uninit itself, so that the empty list
        // expected below speaks only for tryAll.
        newCommands();
        tryAll(*editor.client);
        EXPECT_EQ(newCommands(), Strings{});
        // tryAll asked for another program through setCurrentProgram, so an index still at 0 shows
        // that the request did not reach the base.
        EXPECT_EQ(master->getCurrentPresetIndex(), 0);
    }
}
