// The host wrapper configured from shared trees of the tests' own: what it accepts and
// refuses, what it binds, start and stop, host information and the window size.

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioInterfaceBase.h"
#include "Audio/COversamplingHandover.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamLock.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioProcessBase.h"
#include "Core/CAppData.h"
#include "Core/CSeedCounter.h"
#include "support/AudioWrapperRig.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace zek::test {
namespace {

// Builds a shared tree from markup for a test or for one row of its table, sets a wrapper up on it
// and compares what the wrapper reports with literal expectations. The wrapper goes through two
// stages: init reads the configuration and binds the objects, then finishInit makes it ready, and
// tests stop after whichever stage they examine. The connector records the notices that are sent,
// so the tests can check their order and number. State that init reads, such as the markup and the
// stored UI scale, has to be in place before initWith runs.
class AudioWrapperTest : public AudioWrapperTreeTest
{
protected:
    // The derived fixture owns the wrapper, so the base class can drop it only through this hook.
    // Resetting an empty pointer does nothing, so a test may release the wrapper itself
    // beforehand.
    void releaseInstance() override { wrapper.reset(); }
    // A new wrapper configured from the markup: "" or the first line of init's error.
    std::string initWith(const CWrapperMarkup& markup)
    {
        // The tree comes first because init looks up the project and the plug-in's objects in it.
        load(markup);
        wrapper = std::make_unique<CTestWrapper>();
        return takeMessage(wrapper->init());
    }
    // The same, finished and ready; the connector's records forgotten.
    void ready(const CWrapperMarkup& markup)
    {
        // A fatal assertion in a helper leaves only the helper: the calling test carries on, with
        // a wrapper that never reached finishInit.
        ASSERT_EQ(initWith(markup), "");
        wrapper->finishInit();
        // finishInit sends notices of its own while priming. Without this they would stand in
        // front of the ones a test provokes.
        wrapper->connector()->forget();
    }
    CAudioParam* param(const char* name) { return wrapper->paramCollector()->getParam(name); }
    // Writes "ui-scale" into the local store; null removes the item.
    void setUIScale(const char* text)
    {
        if (text) {
            CAppData::writeString(CAppDataLocal::global(), "ui-scale", text, nullptr);
            return;
        }
        // The item's file is deleted directly, not through the store, so the global stores are
        // reset right after it. A file that does not exist is no error for remove.
        std::filesystem::remove(folders.prefs() + "Quenlar/Audio Plug-Ins/Brevantis/ui-scale");
        CAppDataTestFolders::resetGlobalStores();
    }

    // Empty until initWith builds one. The param helper and the tests dereference it without a
    // check.
    std::unique_ptr<CTestWrapper> wrapper;
};

// ---- configuration ------------------------------------------------------------------------

TEST_F(AudioWrapperTest, RefusesAFaultyConfiguration)
{
    struct Case
    {
        const char* name;
        Attributes changes;
        const char* error;
    };
    // The numeric rows lie just outside the accepted ranges: 1 and 16 channels and 8 groups pass
    // in the next test, while 0, 17 and 9 are refused here. A code needs exactly four characters,
    // and a version needs two or three non-negative numbers separated by single dots.
    const Case cases[] = {
        {"no product name",  {{"app-name", ""}},                  "Plug-in name is empty."},
        {"no vendor",        {{"app-vendor", ""}},                "Vendor name is empty."},
        {"channel count 0",  {{"plugin-intchannel-count", "0"}},  "Invalid 'plugin-intchannel-count' attribute value."},
        {"channel count 17", {{"plugin-intchannel-count", "17"}}, "Invalid 'plugin-intchannel-count' attribute value."},
        {"no channel count", {{"plugin-intchannel-count", ""}},   "Invalid 'plugin-intchannel-count' attribute value."},
        {"group count 9",    {{"plugin-group-count", "9"}},       "Invalid 'plugin-group-count' attribute value."},
        {"group count 0",    {{"plugin-group-count", "0"}},       "Invalid 'plugin-group-count' attribute value."},
        {"code of 3",        {{"plugin-code", "abc"}},            "Invalid plug-in code in string 'abc'."},
        {"code of 5",        {{"plugin-code", "abcde"}},          "Invalid plug-in code in string 'abcde'."},
        {"version 2",        {{"app-version", "2"}},              "Invalid version number in string '2'."},
        {"version 1.2.3.4",  {{"app-version", "1.2.3.4"}},        "Invalid version number in string '1.2.3.4'."},
        {"version 2.x",      {{"app-version", "2.x"}},            "Invalid version number in string '2.x'."},
        {"version 2..1",     {{"app-version", "2..1"}},           "Invalid version number in string '2..1'."},
        {"version -1.2",     {{"app-version", "-1.2"}},           "Invalid version number in string '-1.2'."},
    };
    for (const Case& c : cases) {
        // All rows run through the same lines, so the row's name is what tells their failures
        // apart.
        SCOPED_TRACE(c.name);
        CWrapperMarkup markup;
        markup.projectChanges = c.changes;
        // Not fatal, so one wrong row does not hide the rows after it.
        EXPECT_EQ(initWith(markup), c.error);
    }
}

TEST_F(AudioWrapperTest, TakesTheConfigurationsValues)
{
    struct Case
    {
        const char* name;
        Attributes changes;
        int32_t channels;
        // The four characters of the code with the first in the highest byte: "222l" is 0x32,
        // 0x32, 0x32, 0x6C and gives 0x3232326C.
        uint32_t code;
        // A version of two parts gets 0 as its third, so "2.9" becomes 2, 9, 0.
        int32_t version[3];
        // An empty tail attribute means no tail and 0.0 seconds. Text that is not a number still
        // leaves a tail, of the same 0.4 seconds as the unchanged project.
        bool hasTail;
        double tail;
    };
    // 'Qbrv' is 0x51627276.
    const Case cases[] = {
        {"the product's",     {},                                   8,  0x51627276, {1, 0, 0}, true,  0.4},
        {"16 channels",       {{"plugin-intchannel-count", "16"}},  16, 0x51627276, {1, 0, 0}, true,  0.4},
        {"1 channel",         {{"plugin-intchannel-count", "1"}},   1,  0x51627276, {1, 0, 0}, true,  0.4},
        {"code 222l",         {{"plugin-code", "222l"}},            8,  0x3232326C, {1, 0, 0}, true,  0.4},
        {"version 2.9",       {{"app-version", "2.9"}},             8,  0x51627276, {2, 9, 0}, true,  0.4},
        {"version 2.9.1",     {{"app-version", "2.9.1"}},           8,  0x51627276, {2, 9, 1}, true,  0.4},
        {"no tail",           {{"plugin-tail", ""}},                8,  0x51627276, {1, 0, 0}, false, 0.0},
        {"tail not a number", {{"plugin-tail", "abc"}},             8,  0x51627276, {1, 0, 0}, true,  0.4},
        {"tail 1.25",         {{"plugin-tail", "1.25"}},            8,  0x51627276, {1, 0, 0}, true,  1.25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CWrapperMarkup markup;
        markup.projectChanges = c.changes;
        // Fatal, unlike in the test above: after a failed init the values below would say nothing
        // about the row.
        ASSERT_EQ(initWith(markup), "");
        EXPECT_EQ(wrapper->getInternalChannelCount(), c.channels);
        EXPECT_EQ(wrapper->getGroupCount(), 8);
        EXPECT_EQ(wrapper->pluginCode(), c.code);
        // Copied into vectors because comparing the arrays directly would compare addresses, not
        // the three numbers.
        EXPECT_EQ(std::vector<int32_t>(wrapper->version(), wrapper->version() + 3),
                  std::vector<int32_t>(c.version, c.version + 3));
        EXPECT_EQ(wrapper->hasTail(), c.hasTail);
        EXPECT_EQ(wrapper->tailSeconds(), c.tail);
        EXPECT_EQ(utf8(wrapper->productName()), "Brevantis");
        EXPECT_EQ(utf8(wrapper->vendorName()), "Quenlar");
    }
}

TEST_F(AudioWrapperTest, BindsThePluginObjectsAndWiresTheGraph)
{
    ASSERT_EQ(initWith(CWrapperMarkup{}), "");
    CObject* root = wrapper->root();
    EXPECT_EQ(wrapper->pluginObject(), root->findObject("plugin"));
    // The getters return derived types while findObject returns a CObject, so the cast makes both
    // sides the same base pointer before they are compared.
    EXPECT_EQ(static_cast<CObject*>(wrapper->env()), root->findObject("plugin.audio-env"));
    EXPECT_EQ(static_cast<CObject*>(wrapper->paramCollector()), root->findObject("plugin.param-collector"));
    EXPECT_EQ(static_cast<CObject*>(wrapper->interfaceBase()), root->findObject("plugin.interface-base"));
    EXPECT_EQ(static_cast<CObject*>(wrapper->paramRegistry()), root->findObject("plugin.param-registry"));
    // Unlike the objects above, the project is looked up from the shared object and not from the
    // wrapper's root.
    EXPECT_EQ(wrapper->project(), CObject::sharedObject()->findObject("project"));
    // Fatal because the main process is dereferenced below.
    ASSERT_NE(wrapper->mainProcess(), nullptr);
    ASSERT_NE(wrapper->outputTerminal(), nullptr);
    EXPECT_EQ(utf8(*wrapper->mainProcess()->name()), "plugin.modMain");
    EXPECT_EQ(utf8(*wrapper->outputProcess()->name()), "plugin.modOutput");
    // The host's link arrives at the main process, which sends into the output process.
    EXPECT_EQ(wrapper->mainProcess()->mainPort()->links[0], wrapper->inputLink());
    ASSERT_EQ(wrapper->mainProcess()->outputConnectionCount(), 1);
    // Together with the count above, this shows a single connection seen from both ends: one
    // leaves the main process and one arrives at the output process.
    EXPECT_EQ(wrapper->outputProcess()->mainPort()->links.count(), 1);
    // The channel state before the host says anything.
    EXPECT_EQ(wrapper->getInputChannelCount(), 1);
    EXPECT_EQ(wrapper->getOutputChannelCount(), 1);
    EXPECT_EQ(wrapper->getSidechainChannelCount(), 0);
    EXPECT_EQ(wrapper->getSampleRate(), 44100.0);
    // A successful init is not enough to be ready; that takes finishInit.
    EXPECT_FALSE(wrapper->isReady());
}

TEST_F(AudioWrapperTest, AnOutputOfAnotherClassFailsAfterBothProcessesExist)
{
    CWrapperMarkup markup;
    // The counted leaf as main process lets the test see through CChainLeaf::live whether the
    // process exists and when it is destroyed.
    markup.mainTag = "test:counted-leaf";
    markup.outputTag = "audio:modNode";
    EXPECT_EQ(initWith(markup),
              "Output process object 'shared::audio.modOutput' is not of required 'CModOutput' type.");
    // The class of the output is refused only after both processes have been made, so a failed
    // init leaves them in the wrapper's hands.
    EXPECT_NE(wrapper->mainProcess(), nullptr);
    EXPECT_NE(wrapper->outputProcess(), nullptr);
    EXPECT_EQ(CChainLeaf::live, 1);
    wrapper.reset();
    // Destroying a wrapper whose init failed must free what that init had already created.
    EXPECT_EQ(CChainLeaf::live, 0);
}

TEST_F(AudioWrapperTest, AFailedInitIsReleasedByTheNextOne)
{
    CWrapperMarkup faulty;
    faulty.mainTag = "test:counted-leaf";
    faulty.outputTag = "audio:modNode";
    ASSERT_NE(initWith(faulty), "");
    // The starting point for the counts further down: the failed attempt still holds one leaf and
    // one connector.
    ASSERT_EQ(CChainLeaf::live, 1);
    ASSERT_EQ(CRecordingBaseConnector::live, 1);
    // The same wrapper again, now with a sound tree: the first attempt's tree and
    // processes go, they are not left beside the new ones.
    CWrapperMarkup sound;
    sound.mainTag = "test:counted-leaf";
    // The second tree is made by hand because initWith would build a new wrapper, and this test
    // needs the failed one to run init again.
    auto soundTree = std::make_unique<CWrapperSharedTree>(sound.xml());
    ASSERT_EQ(soundTree->error(), "");
    EXPECT_EQ(takeMessage(wrapper->init()), "");
    EXPECT_EQ(CChainLeaf::live, COversamplingHandover::kCopies) << "the graph and the oversampling hand-over's spares";
    // A connector left over from the first attempt would make this 2.
    EXPECT_EQ(CRecordingBaseConnector::live, 1);
    wrapper.reset();
    EXPECT_EQ(CChainLeaf::live, 0);
    EXPECT_EQ(CRecordingBaseConnector::live, 0);
    // Goes after the wrapper that was initialised from it.
    soundTree.reset();
}

TEST_F(AudioWrapperTest, MapsEveryExposedElementToItsHostIndex)
{
    CWrapperMarkup markup;
    const char* common = R"(param-collector="^^param-collector" param-name="plugin.modMain.gain")";
    // Host indices follow the order of these definitions, so "a" to "d" become 0 to 3. A missing
    // group or element-index counts as 0, which makes "a" group 0, element 0 of the gain.
    markup.hostParams = std::string(R"(<audio:ext-param name="a" ext-name="A" )") + common + "/>" +
                        R"(<audio:ext-param name="b" ext-name="B" element-index="1" )" + common + "/>" +
                        R"(<audio:ext-param name="c" ext-name="C" group="2" )" + common + "/>" +
                        R"(<audio:ext-param name="d" ext-name="D" param-collector="^^param-collector"
                                            param-name="plugin.modMain.drive"/>)";
    ASSERT_EQ(initWith(markup), "");
    CAudioParam* gain = param("plugin.modMain.gain");
    CAudioParam* drive = param("plugin.modMain.drive");
    struct Case
    {
        const char* name;
        CAudioParam* param;
        int32_t group;
        int32_t element;
        // Record, group and element must all match an exposed entry. The gain is exposed three
        // times, yet its element 2 and its group 1 still give -1.
        int32_t hostIndex;
    };
    const Case cases[] = {
        {"gain, element 0",          gain,  0, 0, 0},
        {"gain, element 1",          gain,  0, 1, 1},
        {"gain, group 2",            gain,  2, 0, 2},
        {"drive",                    drive, 0, 0, 3},
        {"gain, element not exposed", gain, 0, 2, -1},
        {"gain, group not exposed",  gain,  1, 0, -1},
        {"no host parameter",        param("plugin.modMain.other"), 0, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(wrapper->findHostIndex(c.param, c.group, c.element), c.hostIndex);
    }
    for (int32_t i = 0; i < wrapper->hostParams()->count(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(wrapper->hostParams()->entry(i)->hostIndex(), uint32_t(i));
        // The bridge is one of the wrapper's base classes; the cast yields the address of that
        // base, which is what the entry holds.
        EXPECT_EQ(wrapper->hostParams()->entry(i)->hostBridge(), static_cast<CAudioExtParamHostBridge*>(wrapper.get()));
    }
}

// The noise generator's step, written out again: m = (2b + 1)a; r = m with its halves
// swapped; c += 0xAAAAAAAAAAAAAAAA + r; b += 0x5555555555555555 + m; a = m ^ c.
CDenormNoiseState stepped(CDenormNoiseState s, int steps)
{
    for (int i = 0; i < steps; ++i) {
        // Computed from the old a and b, so it has to come before either changes. From {1, 0, 0}:
        // m = 1, r = 0x100000000, c = 0xAAAAAAABAAAAAAAA, b = 0x5555555555555556 and a =
        // 0xAAAAAAABAAAAAAAB. Larger values wrap modulo 2^64.
        const uint64_t m = (2 * s.b + 1) * s.a;
        const uint64_t r = (m << 32) | (m >> 32);
        s.c += 0xAAAAAAAAAAAAAAAAull + r;
        s.b += 0x5555555555555555ull + m;
        // Takes the c already advanced in this step, not the one the step began with.
        s.a = m ^ s.c;
    }
    return s;
}

TEST_F(AudioWrapperTest, EachInstanceSeedsItsNoiseFromTheCounter)
{
    CTestWrapper first;
    // Read directly after the construction, while the counter still shows the seed this wrapper
    // took; the next wrapper moves it on by one. No tree or init is needed, as the seeding belongs
    // to the constructor.
    const uint64_t firstSeed = CSeedCounter::global().value();
    CTestWrapper second;
    const uint64_t secondSeed = CSeedCounter::global().value();
    EXPECT_EQ(secondSeed, firstSeed + 1);
    for (const auto& [wrapperSeen, seed] : {std::pair{&first, firstSeed}, std::pair{&second, secondSeed}}) {
        // The constructor has already run the generator five steps from the seed with b and c at
        // zero, so the reference has to do the same.
        const CDenormNoiseState expected = stepped({seed, 0, 0}, 5);
        EXPECT_EQ(wrapperSeen->noiseState().a, expected.a);
        EXPECT_EQ(wrapperSeen->noiseState().b, expected.b);
        EXPECT_EQ(wrapperSeen->noiseState().c, expected.c);
    }
}

// ---- start and stop ----------------------------------------------------------------------

TEST_F(AudioWrapperTest, StartAndStopSendTheirNoticesOncePerChange)
{
    struct Case
    {
        const char* name;
        bool vizAlwaysActive;
        const char* steps;  // s: start, t: stop
        std::vector<std::string> sent;
    };
    const Case cases[] = {
        {"start twice",           false, "ss",  {"start-viz", "clear-client"}},
        {"start, stop twice",     false, "stt", {"start-viz", "clear-client", "stop-viz"}},
        {"stop while stopped",    false, "t",   {}},
        {"always active",         true,  "stt", {"start-viz", "clear-client"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CWrapperMarkup markup;
        if (c.vizAlwaysActive)
            markup.projectChanges = {{"is-viz-always-active", "true"}};
        // Leaves the wrapper stopped and the record empty, so the "t" row really is a stop while
        // stopped, and the first "s" really is a change.
        ready(markup);
        for (const char* step = c.steps; *step; ++step) {
            if (*step == 's')
                wrapper->start();
            else
                wrapper->stop();
        }
        // The whole list is compared, so a repeated, missing or reordered notice fails. With the
        // visualisation always active, stop sends nothing.
        EXPECT_EQ(wrapper->connector()->names(), c.sent);
    }
}

TEST_F(AudioWrapperTest, FinishInitLeavesTheInstanceReadyAndStopped)
{
    // Not the ready helper, because that would forget the very notices examined here.
    ASSERT_EQ(initWith(CWrapperMarkup{}), "");
    wrapper->finishInit();
    EXPECT_TRUE(wrapper->isReady());
    // Priming starts the wrapper and stops it again, which is why the list below holds both
    // "start-viz" and "stop-viz".
    EXPECT_FALSE(wrapper->isActive());
    // The first priming run lays out the host's link and tells the clients.
    EXPECT_EQ(wrapper->connector()->names(),
              (std::vector<std::string>{"start-viz", "clear-client", "update-io-channel-counts", "stop-viz"}));
    EXPECT_EQ(wrapper->interfaceBase()->dataProvider(), static_cast<CAudioInterfaceDataProvider*>(wrapper.get()));
}

TEST_F(AudioWrapperTest, ProgramChangesOfOthersReachTheReadyWrapper)
{
    ASSERT_EQ(initWith(CWrapperMarkup{}), "");
    CAudioParamRegistry* registry = wrapper->paramRegistry();
    // Before finishInit nothing listens.
    registry->renamePreset(0, "Early", nullptr);
    wrapper->finishInit();
    EXPECT_TRUE(wrapper->paramCollector()->isActive());
    struct Case
    {
        const char* name;
        // Identifies who made the change. The wrapper skips notices that carry its own address; a
        // null sender counts as somebody else.
        void* sender;
        int programChanges;
    };
    // Only its address is used, as a sender that cannot be the wrapper.
    int other = 0;
    // The wrapper has several base classes, so its address as a void pointer can depend on the
    // type it is converted from. The cast fixes it to the CAudioWrapper part.
    const Case cases[] = {
        {"by another",      &other,                                          1},
        {"by the wrapper",  static_cast<CAudioWrapper*>(wrapper.get()),     0},
        {"without sender",  nullptr,                                         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All rows share one wrapper, so the count has to start from zero for each.
        wrapper->programChanges = 0;
        registry->renamePreset(0, c.name, c.sender);
        EXPECT_EQ(wrapper->programChanges, c.programChanges);
        // The rename itself takes effect for every sender, including the wrapper; just the notice
        // is held back. The name reads back with its prefix, as in "222l:by another".
        EXPECT_EQ(utf8(registry->getCurrentPresetName()), std::string("222l:") + c.name);
    }
}

// ---- host information --------------------------------------------------------------------

TEST_F(AudioWrapperTest, ANewSampleRateIsSentOnce)
{
    ready(CWrapperMarkup{});
    // Differs from the initial 44100, so this call sends; the second one brings the same rate and
    // must not.
    wrapper->setSampleRate(48000.0);
    wrapper->setSampleRate(48000.0);
    EXPECT_EQ(wrapper->getSampleRate(), 48000.0);
    const std::vector<CRecordingBaseConnector::Sent> sent = wrapper->connector()->sent();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].name, "update-sample-rate");
    EXPECT_EQ(sent[0].clientId, -1);
    // Four bytes of sequence number and eight of rate, packed without padding.
    ASSERT_EQ(sent[0].payload.size(), 12u);
    int32_t sequence = 0;
    double rate = 0.0;
    // Copied out bytewise because the rate starts at offset 4, where a double need not be aligned.
    std::memcpy(&sequence, sent[0].payload.data(), 4);
    std::memcpy(&rate, sent[0].payload.data() + 4, 8);
    EXPECT_EQ(sequence, 1);
    EXPECT_EQ(rate, 48000.0);
}

// Counts the changes of one parameter record.
class CChangeCounter : public CUpdateListener
{
public:
    explicit CChangeCounter(CAudioParam* param)
    {
        // Listens at the collector with the record's address as the identifier, which narrows the
        // updates to this one parameter.
        setNotifier(param->collector(), int64_t(reinterpret_cast<intptr_t>(param)));
    }
    // Detaches before the base class is destroyed. As a local of the test, the counter also goes
    // before the fixture's wrapper and the collector inside it.
    ~CChangeCounter() override { setNotifier(nullptr); }
    void update(const CUpdateRecord*) override { ++changes; }
    int changes = 0;
};

TEST_F(AudioWrapperTest, TheTrackNameIsWrittenWhenItDiffers)
{
    ready(CWrapperMarkup{});
    CAudioParam* trackName = param("plugin.modMain.host-track-name");
    // Created after the wrapper is ready, so writes made during initialisation are not counted.
    CChangeCounter counter(trackName);
    wrapper->setHostTrackName("Drums");
    wrapper->setHostTrackName("Drums");
    EXPECT_EQ(utf8(trackName->getStringValue(0, 0)), "Drums");
    EXPECT_EQ(counter.changes, 1);
    // A prefix of the current name: a comparison over the new name's length alone would take the
    // two for equal and skip the write.
    wrapper->setHostTrackName("Drum");
    EXPECT_EQ(utf8(trackName->getStringValue(0, 0)), "Drum");
    EXPECT_EQ(counter.changes, 2);
}

TEST_F(AudioWrapperTest, TheOfflineFlagIsWrittenWhenItChanges)
{
    ready(CWrapperMarkup{});
    CAudioParam* offline = param("plugin.modMain.host-offline");
    CChangeCounter counter(offline);
    // The wrapper starts out online, so this is no change and must not touch the parameter.
    wrapper->setOffline(false);
    EXPECT_EQ(counter.changes, 0);
    wrapper->setOffline(true);
    wrapper->setOffline(true);
    EXPECT_TRUE(wrapper->isOffline());
    EXPECT_EQ(counter.changes, 1);
    // The flag is stored as a number, 1.0 for offline and 0.0 for online.
    EXPECT_EQ(offline->values().value(0, 0), 1.0);
    wrapper->setOffline(false);
    EXPECT_EQ(counter.changes, 2);
    EXPECT_EQ(offline->values().value(0, 0), 0.0);
}

// ---- window size ---------------------------------------------------------------------------

TEST_F(AudioWrapperTest, WindowSizeIsTheParameterScaledWithTheMinimum)
{
    struct Case
    {
        const char* name;
        const char* defaults;  // the parameter's (logical pixels); empty: no definition
        // Text that is not a number and a missing item both act as a scale of 1.0, so 624 by 163
        // stays as it is.
        const char* scale;     // "ui-scale"; null: no item
        const char* minWidth;
        const char* minHeight;
        int32_t width, height;
        // The minimum applies as a pair: with a height of 0 the width of 400 is dropped as well,
        // and the window stays at 300 x 2 = 600 instead of growing to 800.
        bool hasMinimum;
        // Scaled like the size itself: a minimum of 500 by 100 at 1.5 is reported as 750 by 150.
        int32_t minimumWidth, minimumHeight;
    };
    // In the second row 300 x 2 = 600 and 100 x 2 = 200 both fall below the scaled minimum of 800
    // by 300, which therefore becomes the size.
    const Case cases[] = {
        // 163 x 1.5 = 244.5 rounds up.
        {"scaled, above minimum", "624,163", "1.5", "500", "100", 936, 245, true,  750, 150},
        {"minimum wins",          "300,100", "2.0", "400", "150", 800, 300, true,  800, 300},
        {"height 0: no minimum",  "300,100", "2.0", "400", "0",   600, 200, false, 0,   0},
        {"scale not a number",    "624,163", "abc", "",    "",    624, 163, false, 0,   0},
        {"no scale item",         "624,163", nullptr, "",  "",    624, 163, false, 0,   0},
        {"no parameter",          "",        "2.0", "",    "",    400, 300, false, 0,   0},
        {"one element: height is its default", "500", "1.0", "", "", 500, 500, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Comes before initWith, which works out the window size from it. Each row writes or
        // removes the item, so no scale carries over from the row before.
        setUIScale(c.scale);
        CWrapperMarkup markup;
        markup.windowSizeDefaults = c.defaults;
        markup.projectChanges = {{"min-window-width", c.minWidth}, {"min-window-height", c.minHeight}};
        ASSERT_EQ(initWith(markup), "");
        EXPECT_EQ(wrapper->windowWidth(), c.width);
        EXPECT_EQ(wrapper->windowHeight(), c.height);
        int32_t width = 0;
        int32_t height = 0;
        EXPECT_EQ(wrapper->getMinWindowSize(width, height), c.hasMinimum);
        EXPECT_EQ(width, c.minimumWidth);
        EXPECT_EQ(height, c.minimumHeight);
        // No row turns window resizing on, and without it there is no listener.
        EXPECT_EQ(wrapper->winSizeListener(), nullptr);
    }
}

TEST_F(AudioWrapperTest, TheHostsWindowSizeIsStoredInLogicalPixels)
{
    setUIScale("1.5");
    CWrapperMarkup markup;
    markup.windowSizeDefaults = "400,200";
    markup.projectChanges = {{"use-window-resizing", "true"}};
    ready(markup);
    ASSERT_NE(wrapper->winSizeListener(), nullptr);
    // The defaults times the scale: 400 x 1.5 = 600 and 200 x 1.5 = 300.
    EXPECT_EQ(wrapper->windowWidth(), 600);
    EXPECT_EQ(wrapper->windowHeight(), 300);
    // The host speaks in scaled pixels: 936 / 1.5 = 624, and 245 / 1.5 = 163.3 is stored as 163.
    // Scaling back gives 244.5, which rounds up to the host's 245, so the round trip is stable.
    wrapper->setWindowSize(936, 245);
    CAudioParam* size = param("plugin.modMain.main-window-size");
    EXPECT_EQ(size->values().value(0, 0), 624.0);
    EXPECT_EQ(size->values().value(0, 1), 163.0);
    // The change came back through the listener, which asked the host for the size.
    EXPECT_EQ(wrapper->windowWidth(), 936);
    EXPECT_EQ(wrapper->windowHeight(), 245);
    // Exactly one request: the size coming back through the listener must not set off another
    // round.
    EXPECT_EQ(wrapper->resizeRequests, (std::vector<std::pair<int32_t, int32_t>>{{936, 245}}));
}

TEST_F(AudioWrapperTest, WithoutWindowResizingTheHostsSizeChangesNothing)
{
    setUIScale("1.5");
    CWrapperMarkup markup;
    markup.windowSizeDefaults = "400,200";
    // The same scale and defaults as in the test above, but without the attribute that enables
    // resizing.
    ready(markup);
    EXPECT_EQ(wrapper->winSizeListener(), nullptr);
    wrapper->setWindowSize(936, 245);
    CAudioParam* size = param("plugin.modMain.main-window-size");
    EXPECT_EQ(size->values().value(0, 0), 400.0);
    EXPECT_EQ(size->values().value(0, 1), 200.0);
    // Still 400 x 1.5; the host's 936 reached neither the parameter nor the wrapper's own size.
    EXPECT_EQ(wrapper->windowWidth(), 600);
    // Asking for an update directly reports no change either, and the host receives no request.
    EXPECT_FALSE(wrapper->updateWindowSize());
    EXPECT_TRUE(wrapper->resizeRequests.empty());
}

} // namespace
} // namespace zek::test
