// The registry half of the parameter interface's audio end, driven by editors' clients:
// the preset lists a registry listener receives, renames reaching every client, presets
// and banks fetched (checked against the stored forms the fixture spells out), the
// registry commands reaching their registry, registry ids the base does not hold, cut
// commands, and program switches on another thread while editors listen and unlisten.

#include "Audio/AudioInterfaceFixture.h"

#include "Audio/CAudioParamRegistry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

// The registry under the first name answers as a master, with the id 222l and lists of programs.
// The one under the second has the id ZKIO, and its update carries no names.
const char* const kMaster = "plugin.param-registry";
const char* const kRouting = "plugin.param-registry-io";

class ParamInterfaceRegistry : public AudioInterfaceTest
{
protected:
    void SetUp() override
    {
        // The order matters: the base fixture first, then the instance, then the editor that
        // connects to it. The tick delivers what connecting has queued, so each test starts with
        // that out of the way.
        AudioInterfaceTest::SetUp();
        buildInstance();
        editor = addEditor("editor");
        tick();
    }

    // A new instance and editor in place of the old.
    void rebuild()
    {
        // The old editors go before the instance is replaced, and then the steps of SetUp follow
        // again. Listener ids and registry pointers obtained before a rebuild must not be used
        // after it.
        editors.reset();
        startOver();
        buildInstance();
        editor = addEditor("editor");
        tick();
    }

    // The editor's registry listener on a registry, its answers delivered.
    int32_t listen(CRecordingRegistryListener& listener, const char* registry, Editor* on = nullptr)
    {
        // The client hands the id back through the reference. The tick delivers the answers, so
        // the listener already has its lists on return; a test interested in later calls clears
        // them first.
        int32_t id = 0;
        (on ? *on : editor).client->listenRegistry(registry, &listener, id);
        tick();
        return id;
    }

    Editor editor;
};

// The three factory programs in bank order, each with the registry's id in front. The session bank
// starts with the same names, so this text serves for both lists.
const std::string kFactoryNames = "[222l:Warm|222l:Bright|222l:Dark]";

} // namespace

TEST_F(ParamInterfaceRegistry, ListeningGivesTheRegistrysLists)
{
    struct Case
    {
        const char* name;
        const char* registry;
        Strings calls;
    };
    // The master sends two lists: the session one with current program 0 and the factory one with
    // -1 in that place. The routing registry sends the session kind alone, with -1 and an empty
    // list. For an unknown name the listener is still told that it listens, and nothing follows.
    const Case cases[] = {
        {"master: session names and current, then factory names", kMaster,
         {"listen", "session 222l 0 " + kFactoryNames, "factory 222l -1 " + kFactoryNames}},
        {"not a master: the session kind only, no names", kRouting, {"listen", "session ZKIO -1 []"}},
        {"a name that finds no registry: nothing", "plugin.nothing", {"listen"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRecordingRegistryListener listener;
        listen(listener, c.registry);
        EXPECT_EQ(listener.calls, c.calls);
    }
}

TEST_F(ParamInterfaceRegistry, RegistryIdsTheBaseCannotUseFail)
{
    CRecordingRegistryListener listener;
    // Listening to an unknown name still files an id, one with no registry behind it. That differs
    // from an id that was never filed, and the two give different errors.
    const int32_t nowhere = listen(listener, "plugin.nothing");
    struct Case
    {
        const char* name;
        int32_t id;
        std::string error;
    };
    const Case cases[] = {
        {"a listener without registry", nowhere, "Param registry object '" + std::to_string(nowhere) + "' is NULL."},
        {"an id never filed", 99, "No param registry object '99' found."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runWritten([&](CDataBuffer& m) { CSetCurrentProgramMessage::write(m, c.id, 1); }), c.error);
        EXPECT_EQ(runWritten([&](CDataBuffer& m) { CRequestBankMessage::write(m, c.id, 7, true); }), c.error);
        EXPECT_EQ(queued(0).size(), 0u) << "no reply";
    }
    // The failed commands asked for program 1, so an index still at 0 shows that they did not
    // reach the master.
    EXPECT_EQ(master->getCurrentPresetIndex(), 0);
    EXPECT_EQ(runWritten([](CDataBuffer& m) { CUnlistenRegistryMessage::write(m, 99); }), "")
        << "unlisten of an id never filed does nothing";
}

TEST_F(ParamInterfaceRegistry, ARenameReachesEveryClientsListener)
{
    Editor other = addEditor("other");
    tick();
    CRecordingRegistryListener mine;
    CRecordingRegistryListener theirs;
    const int32_t id = listen(mine, kMaster);
    listen(theirs, kMaster, &other);
    // Drops the lists received for listening, so that what remains afterwards comes from the
    // rename alone.
    mine.calls.clear();
    theirs.calls.clear();

    editor.client->renamePreset(id, 1, "Bold");
    tick();
    // Program 1 changes from Bright to Bold and the session list is sent again, to the editor that
    // asked for the rename as well. The factory list does not change and is not repeated.
    const Strings renamed = {"session 222l 0 [222l:Warm|222l:Bold|222l:Dark]"};
    EXPECT_EQ(mine.calls, renamed);
    EXPECT_EQ(theirs.calls, renamed);
}

TEST_F(ParamInterfaceRegistry, PresetsAndBanksComeBackWithTheirTag)
{
    CRecordingRegistryListener listener;
    const int32_t id = listen(listener, kMaster);
    listener.calls.clear();

    // The arguments are the listener id, the tag 7 and true for the factory bank. The tag returns
    // unchanged in the answer, which lets an editor match answers to its requests.
    editor.client->requestBank(id, 7, true);
    tick();
    // The registry keeps the stored programs under its own bank name.
    EXPECT_EQ(listener.calls, Strings{"bank 7 Factory ROM 3"});
    // Compares the whole record with its stored form, so the values of the programs are covered
    // and not just the bank's name and count.
    EXPECT_EQ(listener.lastRecord, bankForm("Factory ROM", {program("Warm", 11, 21, 1), program("Bright", 12, 22, 2),
                                                            program("Dark", 13, 23, 3)}));

    listener.calls.clear();
    // Index 1 counts from 0 and so means Bright; the -1 is the group.
    editor.client->requestPreset(id, 9, true, 1, -1);
    tick();
    EXPECT_EQ(listener.calls, Strings{"preset 9 222l:Bright"});
    EXPECT_EQ(listener.lastRecord, program("Bright", 12, 22, 2));

    // The session bank starts as a copy of the factory bank under its own name.
    listener.calls.clear();
    editor.client->requestBank(id, 8, false);
    tick();
    EXPECT_EQ(listener.calls, Strings{"bank 8 Session Bank 3"});
}

TEST_F(ParamInterfaceRegistry, ARecordTheRegistryCannotMakeEndsTheReplyAfterItsKind)
{
    CRecordingRegistryListener onMaster;
    CRecordingRegistryListener onRouting;
    const int32_t masterId = listen(onMaster, kMaster);
    const int32_t routingId = listen(onRouting, kRouting);
    struct Case
    {
        const char* name;
        std::function<void()> request;
        int32_t id;
        int32_t tag;
        int32_t kind;
    };
    // The banks hold three programs, so 3 is the first index past the end and 5 lies further out.
    // The requests return nothing to the caller; the short reply is how an editor learns that
    // there is no record.
    const Case cases[] = {
        {"a session preset beyond the bank", [&] { editor.client->requestPreset(masterId, 3, false, 5, -1); },
         masterId, 3, 1},
        {"a factory preset beyond the bank", [&] { editor.client->requestPreset(masterId, 4, true, 3, -1); },
         masterId, 4, 1},
        {"a bank of a registry that is not a master", [&] { editor.client->requestBank(routingId, 5, false); },
         routingId, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.request();
        // There is no tick before this, so the reply is still in the client's queue and can be
        // examined as raw bytes. Each row expects a single message, so it counts on the replies of
        // the rows before it being gone from the queue.
        const std::vector<Bytes> replies = queued(editor.client->clientId());
        ASSERT_EQ(replies.size(), 1u);
        CFieldReader in(replies[0]);
        EXPECT_EQ(in.str(), "registry-data");
        EXPECT_EQ(in.i32(), c.id);
        EXPECT_EQ(in.i32(), c.tag);
        EXPECT_EQ(in.i32(), c.kind);
        EXPECT_TRUE(in.ok());
        EXPECT_EQ(in.left(), 0u) << "exactly three i32 after the name";
    }
}

TEST_F(ParamInterfaceRegistry, RegistryCommandsReachTheirRegistry)
{
    CAudioPreset loud;
    ASSERT_EQ(takeMessage(loadFrom(loud, program("Loud", 40, 41, 0))), "");
    // Declared outside the loop because the commands in the table capture it by reference: each
    // row rebuilds the instance and stores its new id here before its command runs.
    int32_t id = 0;
    struct Case
    {
        const char* name;
        std::function<void()> before;  // on the audio side, before the command
        std::function<void()> command;
        double gain;
        std::string lastStep;  // the history's newest label ("" for none)
    };
    // Each row starts from Warm with a gain of 11. Program 2 is Dark with 13, factory preset 1 is
    // Bright with 12, and the editor's preset brings 40. The default preset turns 99 back into 11.
    // A program switch and a shadow exchange are expected to leave no step in the history.
    const Case cases[] = {
        {"switch to program 2", nullptr, [&] { editor.client->setCurrentProgram(id, 2); }, 13, ""},
        {"factory preset 1", nullptr, [&] { editor.client->activateFactoryPreset(id, 1); }, 12,
         "ROM preset activate"},
        {"a preset from the editor", nullptr, [&] { EXPECT_TRUE(editor.client->activatePreset(id, loud, -1)); }, 40,
         "Master preset activate"},
        {"the default preset", [&] { set("gain", {99}); }, [&] { editor.client->activateDefaultPreset(id); }, 11,
         "Master reset"},
        {"A/B: the shadow taken, then exchanged back", [&] { set("gain", {30}); },
         [&] {
             // The shadow takes the gain of 30, the parameter then moves to 31, and the exchange
             // brings the 30 back. Without the change in between, the exchange would have no
             // visible effect.
             editor.client->updateShadowPreset(id);
             set("gain", {31});
             editor.client->exchangeShadowPreset(id);
         },
         30, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rebuild();
        CRecordingRegistryListener listener;
        id = listen(listener, kMaster);
        if (c.before)
            c.before();
        c.command();
        EXPECT_EQ(value("gain"), c.gain);
        CStringArray labels;
        int32_t position = 0;
        base->getHistory(labels, position);
        // The first label stands for the start of the history, so a step exists from two labels
        // on, and the newest is the last one.
        EXPECT_EQ(labels.count() > 1 ? utf8(labels[labels.count() - 1]) : "", c.lastStep);
    }
}

TEST_F(ParamInterfaceRegistry, ANewDefaultPresetGoesIntoTheResetValues)
{
    CRecordingRegistryListener listener;
    const int32_t id = listen(listener, kMaster);
    CAudioPreset loud;
    ASSERT_EQ(takeMessage(loadFrom(loud, program("Loud", 40, 41, 0))), "");
    editor.client->setDefaultPreset(id, loud);
    // Setting the default changes what a reset leads to and leaves the current gain at 11; the
    // gain becomes 40 once the default is activated.
    EXPECT_EQ(resetValue("gain"), 40);
    EXPECT_EQ(value("gain"), 11);
    editor.client->activateDefaultPreset(id);
    EXPECT_EQ(value("gain"), 40);
}

TEST_F(ParamInterfaceRegistry, APresetCutShortChangesNothing)
{
    CRecordingRegistryListener listener;
    const int32_t id = listen(listener, kMaster);
    listener.calls.clear();
    CAudioPreset loud;
    ASSERT_EQ(takeMessage(loadFrom(loud, program("Loud", 40, 41, 0))), "");
    CDataBuffer whole;
    CActivatePresetMessage::write(whole, id, -1, loud);
    const Bytes bytes = bytesOf(whole);
    CDataBuffer cut;
    // Drops the last byte of a complete command. The listener id and the group can still be read,
    // so the failure comes while reading the preset, and nothing may have been applied by then.
    cut.assign(bytes.data(), uint32_t(bytes.size() - 1));
    EXPECT_NE(runCommand(cut), "");
    EXPECT_EQ(value("gain"), 11);
    EXPECT_EQ(value("drive"), 21);
    EXPECT_EQ(currentName(), "222l:Warm");
    CStringArray labels;
    int32_t position = 0;
    base->getHistory(labels, position);
    EXPECT_EQ(labels.count(), 1) << "no step";
    // Delivers whatever is queued, so that the empty list of calls proves that no update was sent,
    // not merely that it had not arrived yet.
    tick();
    EXPECT_EQ(listener.calls, Strings{});

    // Another registry's preset is refused and reported to the editor.
    CAudioPreset foreign;
    // The prefix ZKUS names a registry other than the master's 222l.
    ASSERT_EQ(takeMessage(loadFrom(foreign, presetForm("ZKUS:Night", {}))), "");
    EXPECT_FALSE(editor.client->activatePreset(id, foreign, -1));
    EXPECT_EQ(value("gain"), 11);
}

TEST_F(ParamInterfaceRegistry, AfterUnlistenNothingArrives)
{
    CRecordingRegistryListener listener;
    const int32_t id = listen(listener, kMaster);
    listener.calls.clear();
    editor.client->unlistenRegistry(id);
    master->renamePreset(1, "Bold", nullptr);
    master->setCurrentPreset(2, nullptr);
    // Looks into the queue before the tick, since the tick would deliver the messages. The rename
    // and the switch are both made directly on the master, yet one message is expected, and it
    // belongs to the history.
    EXPECT_EQ(queuedNames(editor.client->clientId()), Strings{"update-undo-history"})
        << "the program switch moves the history; no registry update";
    tick();
    EXPECT_EQ(listener.calls, Strings{});
}

TEST_F(ParamInterfaceRegistry, AfterTheBasesUninitNoRegistryUpdateLeaves)
{
    CRecordingRegistryListener listener;
    listen(listener, kMaster);
    // The listener is still registered at this point, so it is the base's uninit, not an unlisten,
    // that has to stop the updates.
    base->uninit();
    master->renamePreset(1, "Bold", nullptr);
    EXPECT_EQ(queued(editor.client->clientId()).size(), 0u);
}

// ---- threads ------------------------------------------------------------------------------------

class ParamInterfaceRegistryThreads : public ParamInterfaceRegistry
{
};

// A registry switching programs takes its mutex, then the undo mutex (the history moves
// with the program) and notifies its listeners inside its mutex; an editor listening
// meanwhile files and answers its listener. Neither may wait for the other.
TEST_F(ParamInterfaceRegistryThreads, ProgramSwitchesWhileEditorsListenAndUnlisten)
{
    constexpr int kRounds = 2000;
    CRecordingRegistryListener listener;
    std::atomic<int> finished{0};
    std::thread switching([&] {
        // The index runs through 0, 1 and 2 in turn, so each round really changes the program and
        // its notifications are sent.
        for (int i = 0; i < kRounds; ++i)
            master->setCurrentPreset(i % 3, nullptr);
        finished.fetch_add(1);
    });
    // The editor's commands run on a thread of their own so that a deadlock cannot stop
    // the test thread's watch.
    std::thread listening([&] {
        for (int i = 0; i < kRounds; ++i) {
            int32_t id = 0;
            // One listener object serves for all rounds, with a new listen each time. Nothing
            // ticks while the threads run, so the answers collect in the client's queue and are
            // counted at the end.
            editor.client->listenRegistry(kMaster, &listener, id);
            editor.client->unlistenRegistry(id);
        }
        finished.fetch_add(1);
    });
    // Waits on the counter before joining, because a join would block for good if the two threads
    // were stuck on each other.
    waitOrExit(finished, 2, "program switches against listening editors");
    switching.join();
    listening.join();
    // Every listen was answered with both lists; the switches' updates came on top for
    // the listeners filed at the time.
    int sessions = 0;
    int factories = 0;
    for (const Bytes& message : queued(editor.client->clientId())) {
        CFieldReader in(message);
        if (in.str() != "update-registry")
            continue;
        // Skips the listener id to get to the kind, which is 0 for a session list and 1 for a
        // factory list.
        in.i32();
        const int32_t kind = in.i32();
        sessions += kind == 0;
        factories += kind == 1;
    }
    // Factory lists are sent in answer to a listen and not for a switch, so their number is exact.
    // Session lists come from both, so the number of rounds is just their lower bound.
    EXPECT_EQ(factories, kRounds);
    EXPECT_GE(sessions, kRounds);
    // The last round has i = 1999, and 1999 % 3 is 1, so the loop must end on program 1.
    EXPECT_EQ(master->getCurrentPresetIndex(), (kRounds - 1) % 3);
}
