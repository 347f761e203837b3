// The in-process transport of the parameter interface: client ids, queueing for one
// client and for every client, message blocks inline and pooled, delivery at the timer's
// ticks in queue order, commands run on the base at once, failing batches, the timer
// child, and what happens when either side is missing or goes first.

#include "CParamInterfaceTestSupport.h"

#include "Core/CZekMemAllocator.h"
#include "support/RecordingConsole.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <thread>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

// A "note" of exactly size bytes: name (8 bytes), text count (4), text.
std::string noteTextFor(uint32_t size)
{
    // The 12 bytes are the fixed part of the message: a size of 64 gives 52 letters, 65 gives 53.
    // The size must be at least 12, since the unsigned subtraction would wrap below that.
    return std::string(size - 12, 'x');
}

// Counts lines, not occurrences: a line that holds the text twice still counts once.
int linesContaining(const CRecordingConsole& console, const std::string& text)
{
    const std::vector<std::string> lines = console.lines();
    return int(std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& line) { return line.find(text) != std::string::npos; }));
}

using ParamInterfaceTransport = ParamInterfaceTreesTest;

} // namespace

TEST_F(ParamInterfaceTransport, ClientIdsCountUpAndAreNeverReused)
{
    Editor first = addEditor("first");
    Editor second = addEditor("second");
    Editor third = addEditor("third");
    EXPECT_EQ(first.connector->clientId(), 0);
    EXPECT_EQ(second.connector->clientId(), 1);
    EXPECT_EQ(third.connector->clientId(), 2);
    EXPECT_EQ(second.client->clientId(), 1);
    EXPECT_EQ(first.connector->baseConnector(), baseConnector);

    // Destroying the holder takes the connector under it along, and with that the registration of
    // id 1. The ids around it stay as they are.
    CObject::destroy(second.holder);
    EXPECT_FALSE(baseConnector->isRegistered(1));
    EXPECT_TRUE(baseConnector->isRegistered(2));
    // The new editor gets 3 although 1 is free again, so a message still addressed to the old
    // client 1 cannot reach a newcomer.
    EXPECT_EQ(addEditor("fourth").connector->clientId(), 3);
}

TEST_F(ParamInterfaceTransport, BroadcastCopiesForAllButTheLastClient)
{
    addEditor("a");
    addEditor("b");
    addEditor("c");
    CDataBuffer message;
    // 200 letters make a message of 212 bytes, well over the 64 that stay inline. It therefore has
    // a block of its own, whose address can be followed through the queues.
    writeNote(message, std::string(200, 'b'));
    const Bytes sent = bytesOf(message);
    // The address is taken before the send, because sending leaves the message empty.
    const uint8_t* original = message.data();

    baseConnector->sendToClient(-1, message);
    EXPECT_EQ(message.size(), 0u);
    for (int32_t id = 0; id < 3; ++id) {
        SCOPED_TRACE("client " + std::to_string(id));
        EXPECT_EQ(baseConnector->getClientDataCount(id), 1);
        CDataBuffer fetched;
        ASSERT_TRUE(baseConnector->fetchClientData(id, fetched));
        EXPECT_EQ(bytesOf(fetched), sent);
        // The last client in id order gets the sender's block itself, the others copies.
        EXPECT_EQ(fetched.data() == original, id == 2);
        // Each queue held just one message, so a second fetch reports false, and it also clears
        // what the buffer held from the first.
        EXPECT_FALSE(baseConnector->fetchClientData(id, fetched));
        EXPECT_EQ(fetched.size(), 0u);
    }
}

TEST_F(ParamInterfaceTransport, MessagesNobodyTakesAreDropped)
{
    // A 100-byte message lives in a pool block; dropped, that block is the next one its
    // size class hands out.
    struct Case { const char* name; int32_t destination; bool registerFirst; };
    const Case cases[] = {
        {"broadcast without client", -1, false},
        {"id never registered",       5, false},
        {"id unregistered",           0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.registerFirst) {
            // No earlier case makes an editor, so this one gets id 0, the destination that its
            // case and the check after the destroy rely on.
            Editor editor = addEditor("gone");
            CDataBuffer early;
            writeNote(early, "queued before");
            baseConnector->sendToClient(editor.connector->clientId(), early);
            EXPECT_EQ(baseConnector->getClientDataCount(editor.connector->clientId()), 1);
            CObject::destroy(editor.holder);
            EXPECT_EQ(baseConnector->getClientDataCount(0), 0) << "its queue went with it";
        }
        CDataBuffer message;
        writeNote(message, std::string(88, 'd'));
        // 8 bytes of name, 4 of text count and 88 letters. The exact size matters because the
        // allocation below must ask for the same size class.
        ASSERT_EQ(message.size(), 100u);
        // Kept only to compare addresses. After the send the block may already be back in the
        // pool, so it must not be read through this pointer.
        void* block = message.data();
        baseConnector->sendToClient(c.destination, message);
        EXPECT_EQ(message.size(), 0u);
        EXPECT_EQ(baseConnector->getClientDataCount(c.destination), 0);
        void* next = CZekMemAllocator::alloc(100);
        // Getting the same address back shows that the dropped message returned its block instead
        // of leaking it. No other allocation of this size class may come between the send and this
        // check.
        EXPECT_EQ(next, block);
        CZekMemAllocator::free(next);
    }
}

TEST_F(ParamInterfaceTransport, BlocksUpTo64BytesStayInline)
{
    Editor editor = addEditor("editor");
    // The direct fetch below works without a timer, but the delivery through tick() at the end of
    // each case needs one.
    setFps(editor.connector, "40");
    struct Case { const char* name; uint32_t size; bool inlineBlock; };
    const Case cases[] = {
        {"64 bytes", 64, true},
        {"65 bytes", 65, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDataBuffer message;
        writeNote(message, noteTextFor(c.size));
        ASSERT_EQ(message.size(), c.size);
        const Bytes sent = bytesOf(message);
        const uint8_t* original = message.data();
        baseConnector->sendToClient(0, message);
        EXPECT_EQ(baseConnector->getClientDataSize(0), c.size);

        CDataBuffer fetched;
        // The clock has not moved since the send, so the message is still in the base's queue and
        // the test can take it in the client's place.
        ASSERT_TRUE(baseConnector->fetchClientData(0, fetched));
        EXPECT_EQ(fetched.isInline(), c.inlineBlock);
        EXPECT_EQ(bytesOf(fetched), sent);
        // A pool block travels without a copy.
        EXPECT_EQ(fetched.data() == original, !c.inlineBlock);

        // And all the way to the client end.
        editor.client->received.clear();
        // The fetched buffer is sent on as it is, so the same block makes the trip a second time,
        // now up to the client's handler.
        baseConnector->sendToClient(0, fetched);
        tick();
        EXPECT_EQ(editor.client->received, std::vector<std::string>{"note " + noteTextFor(c.size)});
    }
}

TEST_F(ParamInterfaceTransport, QueuedMessagesRunInOrderAtTheNextTick)
{
    Editor editor = addEditor("editor");
    setFps(editor.connector, "40");
    for (const char* text : {"a", "b", "c"}) {
        CDataBuffer message;
        writeNote(message, text);
        baseConnector->sendToClient(0, message);
    }
    // Stops one nanosecond short of the first tick, at 24,999,999 ns after the rate was set. The
    // full tick() below then ends at 49,999,999 ns, past the 25 ms tick but short of the one at 50
    // ms, so all three messages must come from a single poll.
    loop.advance(kTick - 1);
    loop.pumpUntilIdle();
    EXPECT_TRUE(editor.client->received.empty());
    tick();
    EXPECT_EQ(editor.client->received, (std::vector<std::string>{"note a", "note b", "note c"}));
    EXPECT_EQ(baseConnector->getClientDataCount(0), 0);
}

TEST_F(ParamInterfaceTransport, CommandsRunOnTheBaseAtOnceAndRepliesWaitForATick)
{
    Editor editor = addEditor("editor");
    Editor other = addEditor("other");
    setFps(editor.connector, "40");
    setFps(other.connector, "40");

    CDataBuffer request;
    CRequestUndoHistoryMessage::write(request, editor.client->clientId());
    // The base's handler runs inside this call, so its log line is there on return. The reply it
    // sends goes into the queue of client 0 and waits there.
    EXPECT_TRUE(editor.client->sendToBase(request));
    EXPECT_EQ(base->log, std::vector<std::string>{"request-undo-history 0"});
    EXPECT_TRUE(editor.client->received.empty());
    tick();
    // The position is 1 because addEditor took the requests made on attaching out of the base's
    // count, which makes this the first one.
    EXPECT_EQ(editor.client->received, std::vector<std::string>{"update-undo-history 1"});
    EXPECT_TRUE(other.client->received.empty()) << "the reply goes to the requester only";

    // Commands that fail on the base report false and change nothing.
    struct Case { const char* name; Bytes bytes; };
    CDataBuffer unlisten;
    CUnlistenParamMessage::write(unlisten, 65539);
    const Bytes whole = bytesOf(unlisten);
    CDataBuffer note;
    writeNote(note, "hi");
    // Each case fails at a different stage. The test base registers no handler for "note"; the
    // second message lacks its final byte, so reading its fields fails; six bytes hold the 4-byte
    // name length and only two letters of the name; the last has no name at all.
    const Case failing[] = {
        {"unknown command",    bytesOf(note)},
        {"payload cut short",  Bytes(whole.begin(), whole.end() - 1)},
        {"name cut short",     Bytes(whole.begin(), whole.begin() + 6)},
        {"empty message",      Bytes{}},
    };
    for (const Case& c : failing) {
        SCOPED_TRACE(c.name);
        CDataBuffer message;
        message.assign(c.bytes.data(), uint32_t(c.bytes.size()));
        EXPECT_FALSE(editor.client->sendToBase(message));
    }
    // The base's handlers write to the log only after the whole message was read, so a command
    // that fails part way leaves no line.
    EXPECT_EQ(base->log.size(), 1u);
    // The complete form of the command that was cut short above still succeeds, so the failures
    // have not left the connector unable to take commands.
    EXPECT_TRUE(editor.client->sendToBase(unlisten));
    EXPECT_EQ(base->log.back(), "unlisten-param 65539");
}

TEST_F(ParamInterfaceTransport, EchoEndGetsOneRoundPerTick)
{
    // The client answers every history update with a new request, whose reply the base
    // queues while the poll runs: it waits for the next tick instead of keeping this one
    // going (the echo would otherwise run up to its 1,000 answers in one poll).
    Editor editor = addEditor("editor");
    // Far more echoes than the three rounds use up, so it is the poll that ends each round and not
    // the client running out of answers.
    editor.client->echoes = 1000;
    setFps(editor.connector, "40");
    CStringArray labels;
    labels.add("Undo history start");
    CDataBuffer first;
    CUpdateUndoHistoryMessage::write(first, 0, labels);
    // Position 0 starts the chain. The first tick delivers it, the client's request raises the
    // base's count to 1, and the reply with position 1 waits for the second tick, so the position
    // seen always equals the round.
    base->sendToClient(0, first);

    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE("tick " + std::to_string(round));
        tick();
        EXPECT_EQ(editor.client->received.size(), size_t(round + 1));
        EXPECT_EQ(editor.client->received.back(), "update-undo-history " + std::to_string(round));
        EXPECT_EQ(baseConnector->getClientDataCount(0), 1) << "the reply waits";
    }
}

TEST_F(ParamInterfaceTransport, WithoutAClientTheBatchIsDropped)
{
    CRecordingConsole console;
    Editor editor = addEditor("editor");
    setFps(editor.connector, "40");
    // Only the client is detached. The connector keeps its id and its timer, so it still polls and
    // empties the base's queue.
    editor.connector->detachClient();
    CDataBuffer message;
    writeNote(message, "lost");
    baseConnector->sendToClient(0, message);
    tick();
    EXPECT_EQ(linesContaining(console, "No client object defined."), 1);
    // The poll took the message out of the queue before it was dropped, so nothing builds up at
    // the base while no client is attached.
    EXPECT_EQ(baseConnector->getClientDataCount(0), 0);

    // Attaching the client again tells a dropped message from one held back: a message that was
    // only kept would arrive at the next tick.
    editor.connector->attachClient(editor.client);
    tick();
    EXPECT_TRUE(editor.client->received.empty());
}

TEST_F(ParamInterfaceTransport, FpsMakesOneTimerAndThenSetsItsRate)
{
    Editor editor = addEditor("editor");
    CDataBuffer message;
    writeNote(message, "waiting");
    baseConnector->sendToClient(0, message);
    // 25 seconds on the manual clock, enough for 1,000 polls if a timer were running.
    loop.advance(1000 * kTick);
    loop.pumpUntilIdle();
    EXPECT_EQ(editor.connector->timer(), nullptr);
    EXPECT_TRUE(editor.client->received.empty()) << "nothing is collected before the first fps";

    setFps(editor.connector, "40");
    CObject* timer = editor.connector->timer();
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->typeTag(), CString("core:timer"));
    EXPECT_EQ(utf8(timer->getFullName()), "ui.editor.connector.timer");
    EXPECT_EQ(editor.connector->childCount(), 1);

    // The clock has not moved since the first rate was set, so the 50 ms of the new rate count
    // from the same moment.
    setFps(editor.connector, "20");
    // A new rate goes to the existing timer. A second one would show up as another pointer,
    // another child or another timer on the loop, and would poll at its own rate beside the first.
    EXPECT_EQ(editor.connector->timer(), timer);
    EXPECT_EQ(editor.connector->childCount(), 1);
    EXPECT_DOUBLE_EQ(timer->getAttrDouble("fps"), 20.0);
    EXPECT_EQ(loop.loop().timerCount(), 1u);

    // 20 ticks a second: nothing after 25 ms, the message after 50 ms.
    tick();
    EXPECT_TRUE(editor.client->received.empty());
    tick();
    EXPECT_EQ(editor.client->received, std::vector<std::string>{"note waiting"});
}

TEST_F(ParamInterfaceTransport, InitFailsWithoutABaseConnectorAtThePath)
{
    struct Case { const char* name; const char* path; bool rootPointer; const char* message; };
    // The case without the root pointer has to stay last: it removes the attribute from the shared
    // UI root, and a case after it would fail for that reason instead of its own.
    const Case cases[] = {
        {"path to nothing",         "plugin.nowhere",                  true,
         "Unable to find object 'plugin.nowhere' ('plugin.nowhere') at ."},
        {"another class",           "plugin.interface-base",           true,
         "Incompatible type of object 'plugin.interface-base' ('plugin.interface-base') at ."},
        {"own tree without pointer", "plugin.interface-base-connector", false,
         "Unable to find object 'plugin.interface-base-connector' ('plugin.interface-base-connector') at ."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!c.rootPointer)
            uiRoot->attributes().remove(CString("BaseConnectorRootPtr"));
        std::string error;
        auto* connector = tryAdd<CParamInterfaceClientConnectorUni>(
            ui, "broken", "other:param-interface-client-connector-uni",
            {{"timer-tag", "core:timer"}, {"base-connector", c.path}}, error);
        EXPECT_EQ(error, c.message);
        // A failed init still leaves the object in the tree, so a broken connector can be called
        // and must cope with having no base.
        ASSERT_NE(connector, nullptr);
        EXPECT_EQ(connector->baseConnector(), nullptr);
        EXPECT_EQ(connector->clientId(), -1);

        // Its commands fail and its polls find nothing, whatever is queued.
        CDataBuffer request;
        CRequestUndoHistoryMessage::write(request, 0);
        EXPECT_FALSE(connector->sendToBase(request));
        // Polling without a base connector is not an error. It just finds nothing, whereas a
        // command has to report that it was not carried out.
        EXPECT_EQ(takeMessage(connector->pollBaseData()), "");
        EXPECT_TRUE(base->log.empty());
    }
    // None of them took an id.
    uiRoot->attributes().get("BaseConnectorRootPtr")->value.setPointer(audioRoot);
    // Needs the root pointer put back just above. The id is 0 because the base connector hands one
    // out only to a connector that finds it.
    EXPECT_EQ(addEditor("working").connector->clientId(), 0);
}

TEST_F(ParamInterfaceTransport, ClientIdsStopAt32767)
{
    // Higher ids would make negative ids on the client; 65,535 would mean every client.
    CParamInterfaceClientConnectorUni stand;
    int32_t last = -1;
    // The bound is included, so this registers 32,768 times and uses up the ids 0 to 32767. The
    // same connector stands for all of them, which is enough because only the ids count here.
    for (int32_t i = 0; i <= CParamInterfaceBaseConnectorUni::kMaxClientId; ++i)
        last = baseConnector->registerClient(&stand);
    EXPECT_EQ(last, 32767);
    EXPECT_EQ(baseConnector->registerClient(&stand), -1);

    std::string error;
    Editor refused;
    refused.holder = add<CObject>(ui, "refused", "test:plain", {});
    // An editor's connector meets the full base here: the refusal turns into an init error that
    // names the path, and the connector ends up without a base, as if none had been found.
    auto* connector = tryAdd<CParamInterfaceClientConnectorUni>(
        refused.holder, "connector", "other:param-interface-client-connector-uni",
        {{"base-connector", "plugin.interface-base-connector"}}, error);
    EXPECT_EQ(error, "No client id left at the base connector 'plugin.interface-base-connector'.");
    ASSERT_NE(connector, nullptr);
    EXPECT_EQ(connector->baseConnector(), nullptr);
    EXPECT_FALSE(baseConnector->isRegistered(32768));

    for (int32_t i = 0; i <= CParamInterfaceBaseConnectorUni::kMaxClientId; ++i)
        baseConnector->unregisterClient(i);
}

TEST_F(ParamInterfaceTransport, DetachedBaseRefusesCommands)
{
    Editor editor = addEditor("editor");
    CDataBuffer request;
    CRequestUndoHistoryMessage::write(request, 0);
    CObject::destroy(base);  // its uninit detaches it
    // The fixture's pointer would otherwise refer to the destroyed base end.
    base = nullptr;
    EXPECT_EQ(baseConnector->base(), nullptr);
    // The connector itself is still there and the client still registered, but there is no base to
    // run the command, so it fails and queues no reply.
    EXPECT_FALSE(editor.client->sendToBase(request));
    EXPECT_EQ(baseConnector->getClientDataCount(0), 0);
}

TEST_F(ParamInterfaceTransport, BaseConnectorGoneFirstDetachesItsClients)
{
    Editor editor = addEditor("editor");
    setFps(editor.connector, "40");
    CDataBuffer pending;
    writeNote(pending, "never delivered");
    baseConnector->sendToClient(0, pending);

    // The reverse of TearDown's order, in which the editor tree goes first. The base connector has
    // to clear the pointers its clients hold to it, and the queued message goes with it. The
    // fixture's own pointers into the audio tree must not be used from here on.
    CObject::destroy(audioRoot);
    // Keeps TearDown from destroying the same tree a second time.
    audioRoot = nullptr;
    EXPECT_EQ(editor.connector->baseConnector(), nullptr);
    CDataBuffer request;
    CRequestUndoHistoryMessage::write(request, 0);
    EXPECT_FALSE(editor.client->sendToBase(request));
    // The client's timer outlives the base connector, so its next poll must find the pointer
    // cleared and do nothing.
    tick();
    EXPECT_TRUE(editor.client->received.empty());
    // TearDown then releases the client connector, which has nobody to unregister from.
}

TEST(ParamInterfaceClassTable, RegistersBothConnectors)
{
    // This test uses no fixture, so it registers the classes itself instead of relying on a SetUp.
    registerParamInterfaceTestClasses();
    const CClassRegistry::Entry* base = CClassRegistry::find(CString("other:param-interface-base-connector-uni"));
    const CClassRegistry::Entry* client = CClassRegistry::find(CString("other:param-interface-client-connector-uni"));
    ASSERT_NE(base, nullptr);
    ASSERT_NE(client, nullptr);
    // The object is made straight from the class entry and never joins a tree or gets initialised,
    // so a plain delete is enough.
    CObject* made = base->create();
    EXPECT_NE(dynamic_cast<CParamInterfaceBaseConnectorUni*>(made), nullptr);
    delete made;
    made = client->create();
    EXPECT_NE(dynamic_cast<CParamInterfaceClientConnectorUni*>(made), nullptr);
    delete made;
    for (const char* event : {"release-child-bridged", "process-base-data", "timer"})
        EXPECT_NE(client->classInfo->eventHandlers().find(CString(event)), nullptr) << event;
    EXPECT_NE(client->classInfo->attrHandlers().find(CString("fps")), nullptr);
}

// Takes and appends in turn, across the points where the queue reuses the slots of taken
// messages: every message comes out once, oldest first, and what is left reads in order
// (the client runs its inbox by index) and is freed with the queue.
TEST(ParamMessageQueue, TakesAndAppendsInTurnKeepTheOrder)
{
    struct Round { int appends; int takes; };
    // The messages left after the rounds number 0, 1, 5, 15, 3, 4, 13 and 9. No round takes more
    // than the queue holds, so every take in the loop must succeed, while the count falls to zero
    // once and later rises and falls by large steps.
    const Round rounds[] = {{1, 1}, {3, 2}, {5, 1}, {40, 30}, {2, 14}, {100, 99}, {9, 0}, {0, 4}};
    CParamMessageQueue queue;
    std::deque<uint32_t> expected;
    uint32_t next = 0;
    for (const Round& round : rounds) {
        SCOPED_TRACE("round " + std::to_string(round.appends) + "/" + std::to_string(round.takes));
        for (int i = 0; i < round.appends; ++i, ++next) {
            CDataBuffer message;
            // Each message carries its own running number as its bytes, so a lost, repeated or
            // misplaced one shows up as a wrong value.
            message.assign(&next, sizeof next);
            queue.append(message);
            expected.push_back(next);
        }
        for (int i = 0; i < round.takes; ++i) {
            CDataBuffer taken;
            ASSERT_TRUE(queue.takeOldest(taken));
            uint32_t value = 0;
            ASSERT_EQ(taken.size(), sizeof value);
            std::memcpy(&value, taken.data(), sizeof value);
            EXPECT_EQ(value, expected.front());
            expected.pop_front();
        }
        ASSERT_EQ(queue.count(), int(expected.size()));
        // Index 0 is the oldest message still held, wherever the queue keeps it. Reading by index
        // must not take anything out, since later rounds expect these messages again.
        for (int i = 0; i < queue.count(); ++i) {
            uint32_t value = 0;
            std::memcpy(&value, queue.at(i).data(), sizeof value);
            EXPECT_EQ(value, expected[size_t(i)]) << "at " << i;
        }
    }
    CDataBuffer none;
    // Takes the 9 messages left by the last round, so that the next call meets an empty queue.
    while (!expected.empty()) {
        ASSERT_TRUE(queue.takeOldest(none));
        expected.pop_front();
    }
    EXPECT_FALSE(queue.takeOldest(none));
    CDataBuffer last;
    last.assign(&next, sizeof next);
    // A queue that was emptied must accept messages again. This one is left inside, so the queue
    // is destroyed while it still holds something.
    queue.append(last);
    EXPECT_EQ(queue.count(), 1);
}

// ---- threads ----------------------------------------------------------------------------

using ParamInterfaceTransportThreads = ParamInterfaceTreesTest;

TEST_F(ParamInterfaceTransportThreads, SendsFromAnotherThreadArriveInOrder)
{
    // Another thread queues notifications (as listeners on host threads and the audio
    // thread do) while this one ticks and runs them.
    constexpr int kMessages = 2000;
    Editor editor = addEditor("editor");
    // This editor never gets a rate and so has no timer. Nothing empties its queue, which lets the
    // last check count every broadcast.
    addEditor("second");
    setFps(editor.connector, "40");
    std::thread sender([&] {
        for (int i = 0; i < kMessages; ++i) {
            CDataBuffer message;
            writeNote(message, std::to_string(i));
            // Every third message goes to all clients and the rest to client 0 alone. Client 0
            // gets both kinds and must see them in one common order.
            baseConnector->sendToClient(i % 3 == 0 ? -1 : 0, message);
        }
    });
    // The limit on rounds makes the test fail instead of running forever if a message is lost. The
    // clock is manual, so the ticks cost no waiting time.
    for (int round = 0; round < 100000 && editor.client->received.size() < size_t(kMessages); ++round)
        tick();
    sender.join();
    // After the join nothing more can be sent, so one more tick collects whatever is left, and a
    // message delivered twice would raise the count above the expected one.
    tick();
    ASSERT_EQ(editor.client->received.size(), size_t(kMessages));
    for (int i = 0; i < kMessages; ++i)
        ASSERT_EQ(editor.client->received[size_t(i)], "note " + std::to_string(i));
    // The broadcasts are 0, 3, 6 up to 1998, which makes 667, and (2000 + 2) / 3 gives the same in
    // whole numbers.
    EXPECT_EQ(baseConnector->getClientDataCount(1), (kMessages + 2) / 3) << "every broadcast reached the second";
}

TEST_F(ParamInterfaceTransportThreads, BatchStopsAtTheFirstFailingMessage)
{
    // Messages handed over on another thread wait in the inbox and run as one batch on
    // the connector's thread.
    CRecordingConsole console;
    Editor editor = addEditor("editor");
    // Hands the messages straight to the connector, past the base's queue. No rate is set in this
    // test, so no timer takes part in the delivery.
    std::thread other([&] {
        CDataBuffer message;
        writeNote(message, "first");
        editor.connector->queueBaseData(message);
        writeParamMessage(message, "no-such-event", CString("second"));
        editor.connector->queueBaseData(message);
        writeNote(message, "third");
        editor.connector->queueBaseData(message);
    });
    // Joining before the loop is pumped puts all three messages in the inbox first, so they run as
    // one batch and the third is there to be dropped.
    other.join();
    EXPECT_TRUE(editor.client->received.empty());
    // The clock does not advance: handing a message over on another thread also posts the work to
    // the connector's loop, and pumping is all it takes to run it.
    loop.pumpUntilIdle();
    // The message before the failing one has taken effect and stays so. The third is well formed
    // but is dropped together with the rest of the batch.
    EXPECT_EQ(editor.client->received, std::vector<std::string>{"note first"});
    EXPECT_EQ(linesContaining(console, "Unknown event 'no-such-event'."), 1);

    // The batch is gone: later messages run on their own.
    CDataBuffer later;
    writeNote(later, "later");
    // This call comes from the connector's own thread, so the message runs before it returns,
    // without pumping the loop.
    editor.connector->queueBaseData(later);
    EXPECT_EQ(editor.client->received, (std::vector<std::string>{"note first", "note later"}));
}
