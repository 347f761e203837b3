// The editor's end of the audio interface: the values until the base answers and the
// events after, sample-rate messages by sequence number, counts cut short, the group
// names (none, from the group-names parameter, and the reading rule for elements the
// values lack), the viz listener ids and the visualisation traffic handed to the
// editor's processor, and the channel-label command.

#include "AudioInterfaceFixture.h"

#include "Audio/CAudioParamInfo.h"
#include "support/RecordingConsole.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

// An editor is given this full name in its "group-names-param" attribute, whereas setText() below
// takes the part after "plugin.modMain.".
const char* const kGroupNames = "plugin.modMain.io-params.group-names";

class AudioInterfaceClient : public AudioInterfaceTest
{
protected:
    void SetUp() override
    {
        AudioInterfaceTest::SetUp();
        buildInstance();
    }

};

// Puts six values in a fixed order so that one comparison covers them: internal channels, groups,
// inputs, outputs, sidechain channels and the rate. "8 4 6 2 2 96000" thus means 8 internal
// channels, 4 groups, 6 inputs, 2 outputs and 2 sidechain channels. The rate is cut to a whole
// number, so a wrong fraction would not show here.
std::string counts(const CAudioInterfaceClient& client)
{
    return std::to_string(client.internalChannelCount()) + " " + std::to_string(client.groupCount()) + " " +
           std::to_string(client.inputChannelCount()) + " " + std::to_string(client.outputChannelCount()) + " " +
           std::to_string(client.sidechainChannelCount()) + " " + std::to_string(int(client.sampleRate()));
}

// A group-names description as the base sends it: string data read by "cvt.text", the
// defaults given (elements split at ",").
struct CGroupNamesInfo
{
    // Sets up the description in steps: layout, converter, range, then defaults, which are parsed
    // with the info itself passed in. The checks are EXPECT and not ASSERT because a fatal
    // assertion returns from its function, which a constructor does not allow.
    explicit CGroupNamesInfo(const char* defaults)
    {
        CAudioParamLayout layout;
        layout.dataType = kAudioParamDataString;
        info.setLayout(layout);
        info.converterNames().add("cvt.text");
        EXPECT_EQ(takeMessage(info.parseConverterNames()), "");
        EXPECT_EQ(takeMessage(info.parseMinMaxValues("0", "0")), "");
        EXPECT_EQ(takeMessage(info.defaultValues().parseDefValues(defaults, info)), "");
    }

    // "update-param-info": the description and the defaults as the layout change.
    void writeInfo(CDataBuffer& out, int32_t listenerId) const
    {
        // The change only points at the defaults held by info, so it is written out at once while
        // they are alive. For "A,B,C" it announces three elements.
        const CAudioParamStorage& defaults = info.defaultValues();
        CAudioParamChange change;
        change.group = CAudioParamChange::kLayoutGroup;
        change.elementCount = defaults.defaultElementCount();
        change.resize = true;
        change.layout = info.layout();
        change.values = defaults.defaultValues().data();
        change.data = &defaults.data();
        CUpdateParamInfoMessage::write(out, listenerId, &info, &change);
    }
    // "update-param": group 0 holding the texts.
    void writeGroup0(CDataBuffer& out, int32_t listenerId, const Strings& texts) const
    {
        // String elements travel as numbers: addString() returns an id for each text, the ids
        // become the element values, and the texts stay in items. Both locals have to live until
        // write() has run, because the change holds only pointers to them.
        CAudioParamData items;
        std::vector<double> ids;
        for (const std::string& text : texts)
            ids.push_back(items.addString(text.c_str()));
        // The group is left at its default, which is how the texts come to land in group 0.
        CAudioParamChange change;
        change.elementCount = int32_t(ids.size());
        change.resize = true;
        change.layout = info.layout();
        change.values = ids.data();
        change.data = &items;
        CUpdateParamMessage::write(out, listenerId, change);
    }

    CAudioParamInfo info;
};

} // namespace

TEST_F(AudioInterfaceClient, ItsValuesUntilTheBaseAnswersAndTheEventsAfter)
{
    CRecordingProvider provider;
    // The provider is set before the editor connects, so the base's first answers already carry
    // its numbers.
    base->setDataProvider(&provider);
    Editor editor = addEditor("editor");
    watch(editor.client, {"update-internal-channel-count", "update-group-count", "update-io-channel-counts",
                          "update-sample-rate"});
    // Nothing has been ticked yet, so these are the client's own starting values. They differ from
    // the base's fallbacks in the next test, which makes it possible to tell whether an answer has
    // come.
    EXPECT_EQ(counts(*editor.client), "2 2 2 2 0 44100");
    tick();
    EXPECT_EQ(counts(*editor.client), "8 4 6 2 2 96000");
    EXPECT_EQ(events(), (Strings{"watcher update-internal-channel-count value=", "watcher update-group-count value=",
                                 "watcher update-io-channel-counts value=", "watcher update-sample-rate value="}));
}

TEST_F(AudioInterfaceClient, WithoutTheWrapperTheBasesFallbacks)
{
    Editor editor = addEditor("editor");
    tick();
    EXPECT_EQ(counts(*editor.client), "1 1 1 1 0 44100");
    // The rate sent to this editor is the base's first, so its number is 1; later tests start from
    // that.
    EXPECT_EQ(editor.client->lastSampleRateSequence(), 1);
}

TEST_F(AudioInterfaceClient, AnOlderSampleRateIsDropped)
{
    Editor editor = addEditor("editor");
    tick();
    // The watch begins after the first tick, so the event of the base's own answer is not counted
    // with those of the cases.
    watch(editor.client, {"update-sample-rate"});
    struct Case
    {
        int32_t sequence;
        double rate;
        int32_t kept;
        double keptRate;
        bool event;
    };
    // The cases run in order on one editor and each starts from what the last one kept. From
    // number 1, 3 is taken; 2 is below 3, so its rate is dropped and no event comes; a second 3
    // replaces the rate with 96000; 4 is taken as usual.
    const Case cases[] = {
        {3, 48000.0, 3, 48000.0, true},
        {2, 22050.0, 3, 48000.0, false},
        {3, 96000.0, 3, 96000.0, true},  // an equal number is taken
        {4, 88200.0, 4, 88200.0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("sequence " + std::to_string(c.sequence));
        CDataBuffer message;
        CUpdateSampleRateMessage::write(message, c.sequence, c.rate);
        deliver(editor.client->clientId(), message);
        tick();
        EXPECT_EQ(editor.client->lastSampleRateSequence(), c.kept);
        EXPECT_DOUBLE_EQ(editor.client->sampleRate(), c.keptRate);
        // events() has to empty its list as it is read: the case that is dropped expects none,
        // although the one before it raised one.
        EXPECT_EQ(events().size(), c.event ? 1u : 0u);
    }
}

TEST_F(AudioInterfaceClient, CountsCutShortChangeNothing)
{
    Editor editor = addEditor("editor");
    tick();
    watch(editor.client, {"update-io-channel-counts", "update-group-count", "update-sample-rate"});
    CRecordingConsole console;
    struct Case
    {
        const char* name;
        Bytes message;
    };
    // Each message ends inside its fields: the channel counts have two of three numbers, the group
    // count has none, and the rate has its number 9 but only four of its eight bytes.
    const Case cases[] = {
        {"io counts of two i32", CBytes().str("update-io-channel-counts").i32(4).i32(4).bytes},
        {"group count without its i32", CBytes().str("update-group-count").bytes},
        {"sample rate without its whole rate", CBytes().str("update-sample-rate").i32(9).i32(0).bytes},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Lines of the previous case are cleared, so the first line read below belongs to this
        // message.
        console.forget();
        deliverBytes(editor.client->clientId(), c.message);
        tick();
        // The values are still the base's fallbacks. The two 4s that did arrive are not taken
        // over, so a message has to be read whole before any of it is stored.
        EXPECT_EQ(counts(*editor.client), "1 1 1 1 0 44100");
        EXPECT_EQ(events(), Strings{});
        const Strings lines = console.lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_NE(lines[0].find("Premature end of memory resource"), std::string::npos);
    }
    // The 9 in the cut rate message was readable but must not be kept; otherwise later rates with
    // numbers below 9 would be dropped.
    EXPECT_EQ(editor.client->lastSampleRateSequence(), 1);
}

TEST_F(AudioInterfaceClient, GroupNamesFollowTheGroupNamesParameter)
{
    struct Case
    {
        const char* name;
        const char* defaults;  // null: no description arrives
        Strings group0;
        int32_t group;
        std::string text;
    };
    // A group's name is looked for in steps. With the values "L", "R" group 1 gives "R"; group 5
    // lies beyond them and takes default element 5, "F"; with only "A,B" as defaults it falls back
    // to element 0, "A". With no description the name is the group's number counted from 1, so
    // group 2 is "3". The first case has to stay first, as a later one would leave a description
    // behind, and the last relies on a new description discarding the "L", "R" received earlier.
    const Case cases[] = {
        {"no description: the number",                 nullptr,       {},         2, "3"},
        {"a received element",                         "A,B,C,D,E,F", {"L", "R"}, 1, "R"},
        {"beyond the values: that element's default",  "A,B,C,D,E,F", {"L", "R"}, 5, "F"},
        {"beyond the defaults too: default element 0", "A,B",         {"L", "R"}, 5, "A"},
        {"no values: the defaults",                    "A,B,C",       {},         1, "B"},
    };
    // Its name finds no definition: the base's answer carries no description.
    Editor editor = addEditor("editor", {{"group-names-param", "plugin.names"}});
    tick();
    // The group-names parameter is the first this client listens to, so its listener id is 1. The
    // messages made by hand below are addressed to that id, which is why it is checked first.
    const int32_t listenerId = 1;
    ASSERT_NE(editor.client->paramListeners().find(listenerId), nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDataBuffer message;
        if (c.defaults) {
            const CGroupNamesInfo names(c.defaults);
            // The description has to be delivered before the values, because a new description
            // discards the values held.
            names.writeInfo(message, listenerId);
            deliver(editor.client->clientId(), message);
            if (!c.group0.empty()) {
                names.writeGroup0(message, listenerId, c.group0);
                deliver(editor.client->clientId(), message);
            }
        } else {
            // With neither an info nor a change the message says that there is no description.
            CUpdateParamInfoMessage::write(message, listenerId, nullptr, nullptr);
            deliver(editor.client->clientId(), message);
        }
        tick();
        EXPECT_EQ(utf8(editor.client->getGroupName(c.group)), c.text);
    }
}

TEST_F(AudioInterfaceClient, TheGroupNamesParameterArrivesFromTheBase)
{
    Editor editor = addEditor("editor", {{"group-names-param", kGroupNames}});
    // Until the tick there is no description at the client, so the name is the group's number
    // counted from 1.
    EXPECT_EQ(utf8(editor.client->getGroupName(0)), "1") << "before the answer";
    tick();
    ASSERT_NE(editor.client->groupNamesInfo(), nullptr);
    EXPECT_EQ(utf8(editor.client->groupNamesValues().stringValue(0, 1)), "Side");
    // The change is made on the instance's parameter and not at the client, so the new text can
    // only get there through the base's update.
    setText("io-params.group-names", "Left");
    tick();
    EXPECT_EQ(utf8(editor.client->groupNamesValues().stringValue(0, 0)), "Left");

    // A description withdrawn: the values go, the names are numbers again.
    CDataBuffer message;
    // Id 1 is the listener made for the group names when the editor was added.
    CUpdateParamInfoMessage::write(message, 1, nullptr, nullptr);
    deliver(editor.client->clientId(), message);
    tick();
    EXPECT_EQ(editor.client->groupNamesInfo(), nullptr);
    EXPECT_EQ(editor.client->groupNamesValues().groupCount(), 0);
    EXPECT_EQ(utf8(editor.client->getGroupName(0)), "1");
}

TEST_F(AudioInterfaceClient, AnEmptyGroupNamesParameterListensToNothing)
{
    Editor editor = addEditor("editor", {{"group-names-param", ""}});
    EXPECT_EQ(editor.client->paramListeners().count(), 0);
    // An empty attribute must not send a request for a parameter without a name, so the names
    // recorded at the base are searched for one.
    for (const std::string& name : baseConnector->names())
        EXPECT_NE(name, "listen-param");
    CRecordingParamListener bridge;
    EXPECT_EQ(editor.client->listenParam("plugin.modMain.gain", &bridge), 1) << "the first id is still free";
}

TEST_F(AudioInterfaceClient, ImportChannelLabelsSendsOneBareCommand)
{
    Editor editor = addEditor("editor");
    CRecordingProvider provider;
    base->setDataProvider(&provider);
    // Connecting the editor has already sent commands, so the test counts from here and not from
    // zero.
    const size_t before = baseConnector->commands.size();
    EXPECT_EQ(takeMessage(editor.client->runEvent("import-channel-labels")), "");
    ASSERT_EQ(baseConnector->commands.size(), before + 1);
    EXPECT_EQ(baseConnector->commands.back(), CBytes().str("import-channel-labels").bytes);
    // No tick comes between the event and this check: the command reaches the base and its
    // provider within runEvent().
    EXPECT_EQ(provider.calls, Strings{"import"});
}

TEST_F(AudioInterfaceClient, VizListenerIdsAndCommands)
{
    addEditor("first");
    addEditor("second");
    Editor third = addEditor("third");
    // The ids below depend on this one: 131073 is 2 * 65536 + 1, with 2 as the client id, and the
    // next listener gets one more. Two editors are added first so that the client id is not zero
    // and its part in the result can be seen.
    ASSERT_EQ(third.client->clientId(), 2);
    EXPECT_EQ(third.client->listenViz(-1, "meter"), 131073);
    EXPECT_EQ(third.client->listenViz(3, "scope"), 131074);
    const size_t sent = baseConnector->commands.size();
    third.client->unlistenViz(999);
    EXPECT_EQ(baseConnector->commands.size(), sent) << "an id never made sends nothing";
    third.client->unlistenViz(131073);
    // The last command is read field by field: its name, then the listener id.
    CFieldReader in(baseConnector->commands.back());
    EXPECT_EQ(in.str(), "unlisten-viz");
    EXPECT_EQ(in.i32(), 131073);
    EXPECT_EQ(third.client->vizListeners().count(), 1);
    CAudioInterfaceBase::CVizListener kept;
    // The base has to have dropped the first listener and kept the second, so removing one leaves
    // the client's others alone.
    EXPECT_FALSE(base->findVizListener(131073, kept));
    ASSERT_TRUE(base->findVizListener(131074, kept));
    // 3 is the first argument of the second listenViz() call, so the base has kept it with the
    // listener.
    EXPECT_EQ(kept.slotIndex, 3);
}

TEST_F(AudioInterfaceClient, VisualisationTrafficGoesToTheProcessorWhenThereIsOne)
{
    Editor editor = addEditor("editor");
    // The base's first answers are handled before the console starts to record, so the final check
    // covers only the messages below.
    tick();
    CRecordingConsole console;
    CRecordingVizProcessor processor;
    struct Case
    {
        const char* name;
        bool withProcessor;
        Bytes message;
        Strings calls;
    };
    // The cases without a processor come with no expected calls, and the console check at the end
    // makes sure that dropping them is not reported as an error either.
    const Case cases[] = {
        {"start without a processor", false, CBytes().str("start-viz").bytes, {}},
        {"viz data without a processor", false, CBytes().str("viz-data").i32(1).bytes, {}},
        {"start", true, CBytes().str("start-viz").bytes, {"start"}},
        {"stop", true, CBytes().str("stop-viz").bytes, {"stop"}},
        {"clear", true, CBytes().str("clear-client").bytes, {"clear"}},
        {"viz data", true, CBytes().str("viz-data").i32(1).i32(2).bytes, {"viz-data"}},
        {"slot names", true, CBytes().str("export-slot-names").i32(0).bytes, {"export-slot-names"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        processor.calls.clear();
        processor.payloads.clear();
        editor.client->setVizProcessor(c.withProcessor ? &processor : nullptr);
        deliverBytes(editor.client->clientId(), c.message);
        tick();
        EXPECT_EQ(processor.calls, c.calls);
        // The payload is compared only when the processor recorded one, which a call without data
        // need not do.
        if (!c.calls.empty() && !processor.payloads.empty()) {
            const Bytes& whole = c.message;
            // For "viz-data" the name has 8 bytes, so the payload starts at byte 12 and holds the
            // two numbers, 8 bytes in all.
            const Bytes payload(whole.begin() + std::ptrdiff_t(4 + messageName(whole).size()), whole.end());
            EXPECT_EQ(processor.payloads[0], payload) << "the payload after the name, whole";
        }
    }
    // The processor was declared after the editor and so is destroyed first; the client must not
    // be left pointing at it.
    editor.client->setVizProcessor(nullptr);
    EXPECT_EQ(console.lines(), Strings{}) << "nothing failed";
}
