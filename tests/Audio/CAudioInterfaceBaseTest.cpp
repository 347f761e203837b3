// The audio side of the audio interface: the answers with and without the host
// wrapper, the senders, the sample rate's sequence numbers, viz listeners handed to the
// visualisation collector, the export slot names, channel labels, commands cut short,
// and an edit gesture from an editor to the host and back to every editor.
//
// Replies are taken from the base connector's queue and read field by field as the
// message tables give them; the editors' clients are real audio interface clients.

#include "AudioInterfaceFixture.h"

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioVizSlotManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

// A reply of the audio interface, its fields in words: "update-io-channel-counts 1 1 0",
// "update-sample-rate #1 44100", "start-viz".
std::string describeReply(const Bytes& message)
{
    CFieldReader in(message);
    std::string text = in.str();
    if (text == "update-internal-channel-count" || text == "update-group-count") {
        text += " " + std::to_string(in.i32());
    } else if (text == "update-io-channel-counts") {
        const int32_t inputs = in.i32();
        const int32_t outputs = in.i32();
        const int32_t sidechains = in.i32();
        text += " " + std::to_string(inputs) + " " + std::to_string(outputs) + " " + std::to_string(sidechains);
    } else if (text == "update-sample-rate") {
        const int32_t sequence = in.i32();
        const double rate = in.f64();
        text += " #" + std::to_string(sequence) + " " + std::to_string(int(rate));
    } else if (text == "export-slot-names") {
        text += " " + std::to_string(in.i32());
    } else if (text == "update-undo-history") {
        in.rest();
    }
    if (!in.ok())
        text += " (cut)";
    else if (in.left() > 0)
        text += " (+" + std::to_string(in.left()) + " bytes)";
    return text;
}

class AudioInterfaceBase : public AudioInterfaceTest
{
protected:
    Strings replies(int32_t clientId)
    {
        Strings out;
        for (const Bytes& message : queued(clientId))
            out.push_back(describeReply(message));
        return out;
    }

    // The listener changes waiting for the collector's audio thread, as "<name> <delta>",
    // taken.
    Strings takeListenerChanges()
    {
        Strings out;
        bool slotsDirty = false;
        env->lock.lock();
        CAudioVizCollector::CListenerChanges* changes = viz->takeListenerChanges(slotsDirty);
        env->lock.unlock();
        if (changes) {
            for (const CAudioVizCollector::CListenerChange& change : changes->entries)
                out.push_back(utf8(*change.listener->name) + " " + std::to_string(change.delta));
        }
        delete changes;
        return out;
    }
    // The listener changes waiting on an export slot, as "<name> <delta>", taken.
    Strings takeSlotChanges(int32_t slot)
    {
        Strings out;
        CAudioVizSlot::CListenerCounts* pending = viz->slotManager()->slot(slot)->takePendingListeners();
        if (pending) {
            for (auto* node = pending->names.first(); node; node = pending->names.next(node))
                out.push_back(utf8(node->key) + " " + std::to_string(node->value));
        }
        delete pending;
        return out;
    }

    CRecordingProvider provider;
};

} // namespace

TEST_F(AudioInterfaceBase, AnEditorsFirstRequestsAreAnsweredWithoutTheWrapper)
{
    buildInstance();
    Editor editor = addEditor("editor");
    // The client's init asks for the history, the counts and the sample rate.
    EXPECT_EQ(baseConnector->names(), (Strings{"request-undo-history", "request-internal-channel-count",
                                               "request-group-count", "request-io-channel-counts",
                                               "request-sample-rate"}));
    EXPECT_EQ(replies(editor.client->clientId()),
              (Strings{"update-undo-history", "update-internal-channel-count 1", "update-group-count 1",
                       "update-io-channel-counts 1 1 0", "update-sample-rate #1 44100"}));
    EXPECT_EQ(base->sampleRateSequence(), 1);
}

TEST_F(AudioInterfaceBase, TheWrappersValuesAndOneSequenceForEveryClient)
{
    buildInstance();
    Editor first = addEditor("first");
    tick();
    EXPECT_EQ(first.client->lastSampleRateSequence(), 1);
    EXPECT_DOUBLE_EQ(first.client->sampleRate(), 44100.0);

    base->setDataProvider(&provider);
    Editor second = addEditor("second");
    EXPECT_EQ(replies(second.client->clientId()),
              (Strings{"update-undo-history", "update-internal-channel-count 8", "update-group-count 4",
                       "update-io-channel-counts 6 2 2", "update-sample-rate #2 96000"}));

    // A new rate from the wrapper goes to every client with the next number.
    provider.sampleRate = 48000.0;
    base->sendSampleRate(CAudioInterfaceBase::kEveryClient);
    EXPECT_EQ(replies(first.client->clientId()), Strings{"update-sample-rate #3 48000"});
    EXPECT_EQ(replies(second.client->clientId()), Strings{"update-sample-rate #3 48000"});
}

TEST_F(AudioInterfaceBase, SendersReachOneClientOrEvery)
{
    buildInstance();
    base->setDataProvider(&provider);
    addEditor("first");
    addEditor("second");
    queued(0);
    queued(1);
    struct Case
    {
        const char* name;
        void (*send)(CAudioInterfaceBase&);
        Strings first;
        Strings second;
    };
    const Case cases[] = {
        {"start to client 0",    [](CAudioInterfaceBase& b) { b.sendStartViz(0); },  {"start-viz"}, {}},
        {"stop to every client", [](CAudioInterfaceBase& b) { b.sendStopViz(-1); },  {"stop-viz"}, {"stop-viz"}},
        {"clear",                [](CAudioInterfaceBase& b) { b.sendClearClient(); }, {"clear-client"}, {"clear-client"}},
        {"io counts to client 1", [](CAudioInterfaceBase& b) { b.sendIoChannelCounts(1); },
         {}, {"update-io-channel-counts 6 2 2"}},
        {"internal channels to every client", [](CAudioInterfaceBase& b) { b.sendInternalChannelCount(-1); },
         {"update-internal-channel-count 8"}, {"update-internal-channel-count 8"}},
        {"groups to client 0",   [](CAudioInterfaceBase& b) { b.sendGroupCount(0); }, {"update-group-count 4"}, {}},
        {"slot names to client 1", [](CAudioInterfaceBase& b) { b.sendExportSlotNames(1); },
         {}, {"export-slot-names 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.send(*base);
        EXPECT_EQ(replies(0), c.first);
        EXPECT_EQ(replies(1), c.second);
    }
}

TEST_F(AudioInterfaceBase, RequestsAnswerTheRequesterOnly)
{
    buildInstance();
    base->setDataProvider(&provider);
    Editor first = addEditor("first");
    Editor second = addEditor("second");
    queued(0);
    queued(1);
    first.client->requestIoChannelCounts();
    first.client->requestSampleRate();
    // No export slot is in use: the names are only the count 0.
    first.client->requestExportSlotNames();
    second.client->requestGroupCount();
    EXPECT_EQ(replies(0), (Strings{"update-io-channel-counts 6 2 2", "update-sample-rate #3 96000",
                                   "export-slot-names 0"}));
    EXPECT_EQ(replies(1), Strings{"update-group-count 4"});
}

TEST_F(AudioInterfaceBase, VizDataCarriesTheCollectorsRecordsAndKeepsTheRequestRate)
{
    buildInstance();
    Editor editor = addEditor("editor");
    CRecordingVizProcessor processor;
    editor.client->setVizProcessor(&processor);
    env->lock.lock();
    env->vizStamp = 12.5;
    env->lock.unlock();
    editor.client->requestVizData(25.0);
    EXPECT_DOUBLE_EQ(env->requestedVizRate, 25.0) << "the client's rate reaches the collector as it was";
    tick();
    // The first reply finds the slot table's names new to it: the collector tells its
    // listeners, and the export slot names go to every client ahead of the reply.
    ASSERT_EQ(processor.calls, (Strings{"export-slot-names", "viz-data"}));
    EXPECT_EQ(processor.payloads[0], CBytes().i32(0).bytes);
    // The environment's stamp, then no listener group: the end mark u32 0.
    EXPECT_EQ(processor.payloads[1], CBytes().f64(12.5).u32(0).bytes);

    // Only when the names move again.
    editor.client->requestVizData(25.0);
    tick();
    EXPECT_EQ(processor.calls, (Strings{"export-slot-names", "viz-data", "viz-data"}));
    editor.client->setVizProcessor(nullptr);
}

TEST_F(AudioInterfaceBase, VizListenersGoToTheCollectorOnceAndComeBackExactly)
{
    buildInstance();
    addEditor("editor");
    takeListenerChanges();
    takeSlotChanges(3);
    struct Step
    {
        const char* name;
        int32_t slot;  // for listen; INT32_MIN: unlisten
        int32_t id;
        Strings localChanges;
        Strings slotChanges;
    };
    constexpr int32_t kUnlisten = INT32_MIN;
    const Step steps[] = {
        {"own visualisation",        -1,        1, {"spectrum 1"},  {}},
        {"the same id again",        3,         1, {},              {}},
        {"export slot 3",            3,         2, {},              {"scope 1"}},
        {"unlisten the slot one",    kUnlisten, 2, {},              {"scope -1"}},
        {"unlisten the own one",     kUnlisten, 1, {"spectrum -1"}, {}},
        {"unlisten again",           kUnlisten, 1, {},              {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        CDataBuffer command;
        if (step.slot == kUnlisten)
            CUnlistenVizMessage::write(command, step.id);
        else
            CListenVizMessage::write(command, step.slot, step.slot == -1 ? "spectrum" : "scope", step.id);
        EXPECT_EQ(runCommand(command), "");
        EXPECT_EQ(takeListenerChanges(), step.localChanges);
        EXPECT_EQ(takeSlotChanges(3), step.slotChanges);
    }

    // The record of an own-visualisation listener holds the collector's listener of the
    // name; a slot listener keeps the name instead.
    ASSERT_EQ(runWritten([](CDataBuffer& m) { CListenVizMessage::write(m, -1, "meter", 7); }), "");
    ASSERT_EQ(runWritten([](CDataBuffer& m) { CListenVizMessage::write(m, 5, "scope", 8); }), "");
    CAudioInterfaceBase::CVizListener own;
    CAudioInterfaceBase::CVizListener slot;
    ASSERT_TRUE(base->findVizListener(7, own));
    ASSERT_TRUE(base->findVizListener(8, slot));
    EXPECT_EQ(own.localListener, viz->findOrAddLocalListener("meter"));
    EXPECT_EQ(utf8(own.name), "");
    EXPECT_EQ(slot.localListener, nullptr);
    EXPECT_EQ(utf8(slot.name), "scope");
    EXPECT_EQ(slot.slotIndex, 5);

    // The base's uninit withdraws both from the collector, keeping the records.
    takeListenerChanges();
    takeSlotChanges(5);
    base->uninit();
    EXPECT_EQ(takeListenerChanges(), Strings{"meter -1"});
    EXPECT_EQ(takeSlotChanges(5), Strings{"scope -1"});
    EXPECT_TRUE(base->findVizListener(7, own));
    base->uninit();
    EXPECT_EQ(takeListenerChanges(), Strings{}) << "once only";
    EXPECT_EQ(takeSlotChanges(5), Strings{});
}

TEST_F(AudioInterfaceBase, ChannelLabelsAreTheWrappersToImport)
{
    buildInstance();
    Editor editor = addEditor("editor");
    CDataBuffer command;
    CImportChannelLabelsMessage::write(command);
    EXPECT_EQ(runCommand(command), "") << "without a wrapper nothing happens";
    base->setDataProvider(&provider);
    EXPECT_EQ(runCommand(command), "");
    EXPECT_EQ(provider.calls, Strings{"import"});
    EXPECT_EQ(queued(editor.client->clientId()).size(), 5u) << "only the init's answers; no reply";
}

TEST_F(AudioInterfaceBase, CommandsCutShortAnswerNothing)
{
    buildInstance();
    addEditor("editor");
    queued(0);
    struct Case
    {
        const char* name;
        Bytes whole;
        size_t cut;  // bytes taken off the end
    };
    auto bytes = [](auto write) {
        CDataBuffer message;
        write(message);
        return bytesOf(message);
    };
    const Case cases[] = {
        {"sample rate, client id of 3 bytes",
         bytes([](CDataBuffer& m) { CRequestSampleRateMessage::write(m, 0); }), 1},
        {"viz data without its whole rate",
         bytes([](CDataBuffer& m) { CRequestVizDataMessage::write(m, 0, 30.0); }), 4},
        {"listen-viz without its id",
         bytes([](CDataBuffer& m) { CListenVizMessage::write(m, -1, "meter", 1); }), 4},
        {"io counts without the client id",
         bytes([](CDataBuffer& m) { CRequestIoChannelCountsMessage::write(m, 0); }), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDataBuffer message;
        message.assign(c.whole.data(), uint32_t(c.whole.size() - c.cut));
        EXPECT_NE(runCommand(message).find("Premature end of memory resource"), std::string::npos);
        EXPECT_EQ(queued(0).size(), 0u);
        EXPECT_EQ(takeListenerChanges(), Strings{});
    }
    EXPECT_EQ(base->sampleRateSequence(), 1);
}

TEST_F(AudioInterfaceBase, AGestureReachesTheHostEveryEditorAndTheHistory)
{
    buildInstance();
    base->setDataProvider(&provider);
    Editor first = addEditor("first");
    Editor second = addEditor("second");
    CRecordingParamListener firstBridge;
    CRecordingParamListener secondBridge;
    const char* name = "plugin.modMain.io-params.sidechain";
    const int32_t firstId = first.client->listenParam(name, &firstBridge);
    second.client->listenParam(name, &secondBridge);
    tick();
    EXPECT_EQ(firstBridge.calls, (Strings{"info 1", "g9999 [0+2] 0 1", "g0 [0+2] 0 1"}));
    firstBridge.calls.clear();
    secondBridge.calls.clear();

    const int32_t undoId = first.client->createUndoData("Sidechain", false, -1);
    const double values[] = {1.0, 0.0};
    CAudioParamChange change;
    change.group = 0;
    change.elementStart = 0;
    change.elementCount = 2;
    change.layout = firstBridge.info->layout();
    change.values = values;
    first.client->changeParam(firstId, change, undoId);
    EXPECT_EQ(provider.calls, (Strings{"begin " + std::string(name) + " 0 0", "begin " + std::string(name) + " 0 1"}));
    first.client->submitUndoData(undoId, "");
    EXPECT_EQ(provider.calls, (Strings{"begin " + std::string(name) + " 0 0", "begin " + std::string(name) + " 0 1",
                                       "end " + std::string(name) + " 0 0", "end " + std::string(name) + " 0 1"}));
    EXPECT_EQ(value("io-params.sidechain", 0, 0), 1.0);
    EXPECT_EQ(value("io-params.sidechain", 0, 1), 0.0);

    tick();
    EXPECT_EQ(firstBridge.calls, Strings{"g0 [0+2] 1 0"});
    EXPECT_EQ(secondBridge.calls, Strings{"g0 [0+2] 1 0"});
    for (CTestAudioClient* client : {first.client, second.client}) {
        SCOPED_TRACE(utf8(client->getFullName()));
        const CStringArray& labels = client->undoHistoryLabels();
        ASSERT_EQ(labels.count(), 2);
        EXPECT_EQ(utf8(labels[0]), "Undo history start");
        EXPECT_EQ(utf8(labels[1]), "Sidechain");
        EXPECT_EQ(client->undoHistoryPosition(), 1);
    }
}

// ---- threads ------------------------------------------------------------------------------------

class AudioInterfaceBaseThreads : public AudioInterfaceBase
{
};

// The wrapper reports changed channel counts from the host's audio thread while the
// editor runs its ticks and commands on its own: every report arrives, in order.
TEST_F(AudioInterfaceBaseThreads, ChannelCountsFromTheAudioThreadWhileTheEditorWorks)
{
    buildInstance();
    Editor editor = addEditor("editor");
    tick();
    watch(editor.client, {"update-io-channel-counts"});
    constexpr int kReports = 500;
    std::atomic<int> reported{0};
    std::thread audio([&] {
        base->setDataProvider(&provider);
        for (int i = 1; i <= kReports; ++i) {
            provider.inputs = i;
            base->sendIoChannelCounts(CAudioInterfaceBase::kEveryClient);
            reported.fetch_add(1);
        }
    });
    int lastInputs = 0;
    int updates = 0;
    // Bounded only so that a lost report fails instead of hanging.
    for (int round = 0; round < 100000 && (reported.load() < kReports || updates < kReports); ++round) {
        editor.client->requestSampleRate();
        tick();
        updates += int(events().size());
        EXPECT_GE(editor.client->inputChannelCount(), lastInputs) << "in order";
        lastInputs = editor.client->inputChannelCount();
    }
    audio.join();
    EXPECT_EQ(updates, kReports);
    EXPECT_EQ(editor.client->inputChannelCount(), kReports);
}
