// The routing parameters following the host's channel layout through the VST3 class in
// process: the pattern written for a layout, what stops the updates, the label import
// as one undo step, and the audio thread's update of a layout change, which never waits
// for the routing mutex.

#include "Audio/CAudioInterfaceBase.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamLock.h"
#include "Audio/VST/CAudioWrapperVST3.h"
#include "Core/CStringArray.h"
#include "support/AudioHostBlock.h"
#include "support/AudioWrapperRig.h"
#include "support/AudioWrapperVST3Instance.h"
#include "support/PacedEditor.h"
#include "tools/vst3host/HostApplication.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zek::test {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using SpeakerArr::kMono;
using SpeakerArr::kStereo;

using Ints = std::vector<int>;
using Strings = std::vector<std::string>;

constexpr int kChannels = 8;

// The routing definitions. Their defaults are the pattern of a layout without channels,
// with names the pattern never writes ("-", "1" ... "8").
const char* const kRoutingParams = R"(<core:object name="io-params">
    <audio:param name="in-channel-names" element-size="1" data-type="string" converter="text" def-values="-"
        is-storable="true"/>
    <audio:param name="group-names" element-size="1" data-type="string" converter="text"
        def-values="1,2,3,4,5,6,7,8" is-storable="true"/>
    <audio:param name="in-routing" element-size="1" converter="real" min-values="0" max-values="16" def-values="0"
        is-storable="true"/>
    <audio:param name="grouping" element-size="1" converter="real" min-values="0" max-values="7"
        def-values="0,0,1,1,2,2,3,3" is-storable="true"/>
    <audio:param name="out-routing" element-size="1" converter="real" min-values="0" max-values="16" def-values="0"
        is-storable="true"/>
    <audio:param name="ms-pairs" element-size="1" converter="real" min-values="0" max-values="8" def-values="0"
        is-storable="true"/>
    <audio:param name="sidechain" element-size="1" converter="real" min-values="0" max-values="15"
        def-values="0,1,2,3,4,5,6,7" is-storable="true"/>
    <audio:param name="sidechain-mute" element-size="1" converter="real" min-values="0" max-values="1"
        def-values="0" is-storable="true"/>
  </core:object>)";

// The speakers L, R, C, Lfe ... of the lowest count bits.
constexpr SpeakerArrangement firstSpeakers(int count)
{
    return (SpeakerArrangement(1) << count) - 1;
}

class RoutingFixture : public AudioWrapperTreeTest
{
protected:
    void releaseInstance() override { effect.reset(); }
    // An instance with routing (and the sidechain unless told otherwise), initialised.
    void initialized(const Attributes& project = {{"use-sidechain", "true"}})
    {
        CWrapperMarkup markup;
        markup.projectChanges = withChanges({{"use-routing", "true"}}, project);
        markup.extraParams = kRoutingParams;
        load(markup);
        effect = std::make_unique<CEffect>();
        ASSERT_EQ(instance().initialize(reinterpret_cast<FUnknown*>(application->context())), kResultOk);
    }
    CAudioWrapperVST3& instance() { return **effect; }
    CAudioParam* param(const std::string& name)
    {
        return instance().paramCollector()->getParam(("plugin.modMain.io-params." + name).c_str());
    }
    // Elements 0 .. count - 1 of group 0, rounded.
    Ints ints(const std::string& name, int count = kChannels)
    {
        CAudioParam* record = param(name);
        CAudioParamLock lock(record, nullptr);
        Ints out;
        for (int i = 0; i < count; ++i)
            out.push_back(int(record->values().value(0, i)));
        return out;
    }
    Strings strings(const std::string& name, int count)
    {
        Strings out;
        for (int i = 0; i < count; ++i)
            out.push_back(utf8(param(name)->getStringValue(0, i)));
        return out;
    }
    // An edit as a user makes it: one element of group 0, no undo step.
    void setInt(const std::string& name, int element, int value)
    {
        CAudioParam* record = param(name);
        CAudioParamLock lock(record, nullptr);
        const double v = value;
        CAudioParamChange change;
        change.elementStart = element;
        change.elementCount = 1;
        change.layout = record->values().layout();
        change.values = &v;
        record->applyChange(change, &lock, CAudioParamChangeContext{});
    }
    void setText(const std::string& name, int element, const char* text)
    {
        param(name)->setStringValue(0, element, CString(text), nullptr, nullptr, CAudioParamChangeContext{});
    }
    // The host's bus arrangement: main inputs (and a sidechain bus when given), stereo out.
    void arrange(SpeakerArrangement main, SpeakerArrangement sidechain = 0)
    {
        SpeakerArrangement inputs[2] = {main, sidechain};
        SpeakerArrangement output = kStereo;
        ASSERT_EQ(instance().setBusArrangements(inputs, sidechain ? 2 : 1, &output, 1), kResultTrue);
    }
    // The history's lines; its position in position.
    Strings history(int32_t* position = nullptr)
    {
        CStringArray lines;
        int32_t at = 0;
        instance().interfaceBase()->getHistory(lines, at);
        if (position)
            *position = at;
        Strings out;
        for (int i = 0; i < lines.count(); ++i)
            out.push_back(utf8(lines[i]));
        return out;
    }

    vst3host::CHostObjectLedger ledger;
    vst3host::CHostRef<vst3host::CHostApplication> application =
        vst3host::makeHostObject<vst3host::CHostApplication>(ledger, "in-process host");
    std::unique_ptr<CEffect> effect;
};

class AudioWrapperRouting : public RoutingFixture
{
};

TEST_F(AudioWrapperRouting, ALayoutWritesThePattern)
{
    struct Case
    {
        const char* name;
        SpeakerArrangement main, sidechain;
        Strings names, groupNames;
        Ints in, out, grouping, sidechainOf, mute;
    };
    const Strings stereoGroups = {"STEREO", "G-2", "G-3", "G-4", "G-5", "G-6", "G-7", "G-8"};
    const Strings monoGroups = {"MONO", "G-2", "G-3", "G-4", "G-5", "G-6", "G-7", "G-8"};
    const Strings multiGroups = {"MULTI", "G-2", "G-3", "G-4", "G-5", "G-6", "G-7", "G-8"};
    const Case cases[] = {
        {"stereo", kStereo, 0, {"L", "R"}, stereoGroups,
         {1, 2, 0, 0, 0, 0, 0, 0}, {1, 2, 0, 0, 0, 0, 0, 0}, {0, 0, 1, 1, 2, 2, 3, 3},
         {0, 1, 2, 3, 4, 5, 6, 7}, {0, 0, 0, 0, 0, 0, 0, 0}},
        {"stereo with a stereo sidechain", kStereo, kStereo, {"L", "R", "L", "R"}, stereoGroups,
         {1, 2, 3, 4, 0, 0, 0, 0}, {1, 2, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 2, 2, 3, 3},
         {2, 3, 2, 3, 0, 0, 0, 0}, {0, 0, 1, 1, 0, 0, 0, 0}},
        {"mono with a stereo sidechain", kMono, kStereo, {"M", "L", "R"}, monoGroups,
         {1, 2, 3, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 1, 2, 2, 3, 3},
         {1, 1, 2, 0, 0, 0, 0, 0}, {0, 1, 1, 0, 0, 0, 0, 0}},
        {"mono with a mono sidechain", kMono, kMono, {"M", "M"}, monoGroups,
         {1, 2, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 1, 1, 2, 2, 3, 3},
         {1, 1, 0, 0, 0, 0, 0, 0}, {0, 1, 0, 0, 0, 0, 0, 0}},
        // Only one sidechain channel fits beside seven main channels.
        {"seven with a stereo sidechain", firstSpeakers(7), kStereo, {"L", "R", "C", "Lfe", "Ls", "Rs", "Lc", "L"},
         multiGroups, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 0}, {0, 0, 0, 0, 0, 0, 0, 0},
         {7, 7, 7, 7, 7, 7, 7, 7}, {0, 0, 0, 0, 0, 0, 0, 1}},
        // None fits beside eight.
        {"eight with a stereo sidechain", firstSpeakers(8), kStereo,
         {"L", "R", "C", "Lfe", "Ls", "Rs", "Lc", "Rc"}, multiGroups, {1, 2, 3, 4, 5, 6, 7, 8},
         {1, 2, 3, 4, 5, 6, 7, 8}, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 1, 2, 3, 4, 5, 6, 7}, {0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        initialized();
        instance().setSpeakerLabels(c.main, c.sidechain);
        EXPECT_EQ(strings("in-channel-names", int(c.names.size())), c.names);
        EXPECT_EQ(strings("group-names", 8), c.groupNames);
        EXPECT_EQ(ints("in-routing"), c.in);
        EXPECT_EQ(ints("out-routing"), c.out);
        EXPECT_EQ(ints("grouping"), c.grouping);
        EXPECT_EQ(ints("sidechain"), c.sidechainOf);
        EXPECT_EQ(ints("sidechain-mute"), c.mute);
    }
}

TEST_F(AudioWrapperRouting, TheBusArrangementBringsTheRoutingUpToDate)
{
    initialized();
    arrange(kStereo, kStereo);
    EXPECT_EQ(ints("in-routing"), (Ints{1, 2, 3, 4, 0, 0, 0, 0}));
    arrange(kMono);
    EXPECT_EQ(strings("in-channel-names", 1), Strings{"M"});
    EXPECT_EQ(ints("in-routing"), (Ints{1, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(ints("sidechain-mute"), (Ints{0, 0, 0, 0, 0, 0, 0, 0}));
}

// Every layout's pattern passes the recogniser: the next layout replaces it.
TEST_F(AudioWrapperRouting, EveryWrittenPatternIsRecognised)
{
    initialized();
    // Three main channels labelled apart from every layout of the table.
    const SpeakerArrangement probe = (SpeakerArrangement(1) << 9) | (SpeakerArrangement(1) << 10) | 1 << 8;
    for (int main = 1; main <= kChannels; ++main) {
        for (SpeakerArrangement sidechain : {SpeakerArrangement(0), kMono, kStereo}) {
            SCOPED_TRACE(std::to_string(main) + " main, sidechain " + std::to_string(sidechain));
            instance().setSpeakerLabels(firstSpeakers(main), sidechain);
            EXPECT_EQ(strings("in-channel-names", 1), Strings{"L"});
            EXPECT_EQ(ints("in-routing")[size_t(main - 1)], main);
            instance().setSpeakerLabels(probe, 0);
            EXPECT_EQ(strings("in-channel-names", 3), (Strings{"S", "Sl", "Sr"}));
            EXPECT_EQ(ints("in-routing"), (Ints{1, 2, 3, 0, 0, 0, 0, 0}));
        }
    }
}

TEST_F(AudioWrapperRouting, AUsersEditStopsTheUpdatesUntilItIsUndone)
{
    struct Case
    {
        const char* name;
        const char* record;
        int element;
        int edited, original;   // numbers
        const char* text;       // or a group name (original "STEREO")
        bool midSide;
    };
    const Case cases[] = {
        {"input routed elsewhere",      "in-routing",     0, 2, 1, nullptr,  false},
        {"a routing after a gap",       "in-routing",     3, 4, 0, nullptr,  false},
        {"output routed elsewhere",     "out-routing",    1, 1, 2, nullptr,  false},
        {"grouped by hand",             "grouping",       4, 0, 2, nullptr,  false},
        {"a sidechain assigned",        "sidechain",      0, 1, 0, nullptr,  false},
        {"a sidechain-only channel",    "sidechain-mute", 5, 1, 0, nullptr,  false},
        {"a group named Drums",         "group-names",    0, 0, 0, "Drums",  false},
        {"a mid/side pair",             "ms-pairs",       0, 1, 0, nullptr,  true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        initialized(c.midSide ? Attributes{{"use-sidechain", "true"}, {"use-mid-side", "true"}}
                              : Attributes{{"use-sidechain", "true"}});
        arrange(kStereo);
        if (c.text)
            setText(c.record, c.element, c.text);
        else
            setInt(c.record, c.element, c.edited);
        arrange(kMono);
        EXPECT_EQ(strings("in-channel-names", 2), (Strings{"L", "R"}));
        EXPECT_EQ(ints("in-routing", 1), Ints{c.record == std::string("in-routing") && c.element == 0 ? 2 : 1});
        // Brought back to the pattern, the values follow the next layout again.
        if (c.text)
            setText(c.record, c.element, "STEREO");
        else
            setInt(c.record, c.element, c.original);
        arrange(kMono);
        EXPECT_EQ(strings("in-channel-names", 1), Strings{"M"});
        EXPECT_EQ(ints("in-routing", 2), (Ints{1, 0}));
    }
}

TEST_F(AudioWrapperRouting, NothingHappensBeforeTheHostGivesALayout)
{
    initialized();
    {
        platform::CRecursiveMutexGuard guard(instance().routingMutex());
        instance().mainSpeakerLabels().add(CString("L"));
    }
    instance().refreshRouting(nullptr, nullptr);
    EXPECT_EQ(strings("in-channel-names", 1), Strings{"-"});
    EXPECT_EQ(ints("in-routing"), (Ints{0, 0, 0, 0, 0, 0, 0, 0}));
    // Once armed by a layout, a refresh writes the pattern of the current labels.
    {
        platform::CRecursiveMutexGuard guard(instance().routingMutex());
        instance().updateRouting(true);
        instance().mainSpeakerLabels().add(CString("R"));
    }
    EXPECT_EQ(ints("in-routing", 2), (Ints{1, 0}));
    instance().refreshRouting(nullptr, nullptr);
    EXPECT_EQ(ints("in-routing", 2), (Ints{1, 2}));
    EXPECT_EQ(strings("group-names", 1), Strings{"STEREO"});
}

TEST_F(AudioWrapperRouting, WithoutRoutingNothingIsWritten)
{
    initialized({{"use-routing", "false"}, {"use-sidechain", "true"}});
    arrange(kStereo, kStereo);
    EXPECT_EQ(strings("in-channel-names", 1), Strings{"-"});
    EXPECT_EQ(ints("in-routing"), (Ints{0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(ints("sidechain-mute"), (Ints{0, 0, 0, 0, 0, 0, 0, 0}));
}

TEST_F(AudioWrapperRouting, TheLabelImportIsOneUndoStepWhenItChangesSomething)
{
    initialized();
    arrange(kStereo, kMono);
    const Strings before = history();
    // Names equal to the labels: no step.
    instance().importChannelLabels();
    EXPECT_EQ(history(), before);

    setText("in-channel-names", 0, "Kick");
    setText("in-channel-names", 2, "Key");
    instance().importChannelLabels();
    Strings after = before;
    after.push_back("Channel label import");
    int32_t position = 0;
    EXPECT_EQ(history(&position), after);
    EXPECT_EQ(strings("in-channel-names", 3), (Strings{"L", "R", "M"}));

    instance().interfaceBase()->setHistoryPos(position - 1, true);
    EXPECT_EQ(strings("in-channel-names", 3), (Strings{"Kick", "R", "Key"}));
    instance().interfaceBase()->setHistoryPos(position, true);
    EXPECT_EQ(strings("in-channel-names", 3), (Strings{"L", "R", "M"}));
}

// ---- the audio thread's update ------------------------------------------------------------

class AudioWrapperRoutingThreads : public RoutingFixture
{
protected:
    void processing()
    {
        initialized();
        arrange(kStereo);
        ProcessSetup setup{kRealtime, kSample64, 4096, 48000.0};
        ASSERT_EQ(instance().setupProcessing(setup), kResultOk);
        ASSERT_EQ(instance().setProcessing(true), kResultOk);
        CHostBlock stereo(64);
        ASSERT_EQ(instance().process(stereo.data), kResultOk);
    }
    // A block of the stereo arrangement's mono or stereo main input.
    static std::unique_ptr<CHostBlock> block(int32 inputChannels)
    {
        auto made = std::make_unique<CHostBlock>(64);
        made->inputs.numChannels = inputChannels;
        return made;
    }
};

// Another thread holds the routing mutex while it gives the wrapper new labels, as the
// binding does, or holds the lock of one of the routing records (an editor writing
// "in-routing"): a block with a new layout neither waits for it nor reads the labels
// half built; the update runs at the first block after the lock is free.
TEST_F(AudioWrapperRoutingThreads, AHeldRoutingLockPostponesTheUpdateToALaterBlock)
{
    processing();
    for (bool recordLock : {false, true}) {
        SCOPED_TRACE(recordLock ? "a routing record's lock" : "the routing mutex");
        if (recordLock) {
            // Back to stereo with its labels first, so that mono is a new layout again.
            instance().routingMutex().lock();
            instance().mainSpeakerLabels().clear();
            instance().mainSpeakerLabels().add(CString("L"));
            instance().mainSpeakerLabels().add(CString("R"));
            instance().routingMutex().unlock();
            auto stereo = block(2);
            ASSERT_EQ(instance().process(stereo->data), kResultOk);
            ASSERT_FALSE(instance().isRoutingUpdatePending());
            ASSERT_EQ(strings("in-channel-names", 2), (Strings{"L", "R"}));
        }
        std::mutex mutex;
        std::condition_variable changed;
        bool held = false, processed = false;
        std::atomic<bool> released{false};
        std::thread holder([&] {
            CAudioParamLock recordGuard;
            instance().routingMutex().lock();
            instance().mainSpeakerLabels().clear();
            instance().mainSpeakerLabels().add(CString("M"));
            if (recordLock) {
                recordGuard.lock(param("in-routing"), nullptr);
                instance().routingMutex().unlock();
            }
            {
                std::unique_lock<std::mutex> lock(mutex);
                held = true;
                changed.notify_all();
                // A process that waits for the lock would never come back: give up after
                // a while so that the test fails instead of hanging.
                changed.wait_for(lock, std::chrono::seconds(20), [&] { return processed; });
            }
            released = true;
            if (recordLock)
                recordGuard.release();
            else
                instance().routingMutex().unlock();
        });
        {
            std::unique_lock<std::mutex> lock(mutex);
            changed.wait(lock, [&] { return held; });
        }
        auto mono = block(1);
        EXPECT_EQ(instance().process(mono->data), kResultOk);
        EXPECT_FALSE(released.load());
        EXPECT_TRUE(instance().isRoutingUpdatePending());
        EXPECT_EQ(strings("in-channel-names", 2), (Strings{"L", "R"}));
        {
            std::lock_guard<std::mutex> lock(mutex);
            processed = true;
            changed.notify_all();
        }
        holder.join();

        EXPECT_EQ(instance().process(mono->data), kResultOk);
        EXPECT_FALSE(instance().isRoutingUpdatePending());
        EXPECT_EQ(strings("in-channel-names", 1), Strings{"M"});
        EXPECT_EQ(strings("group-names", 1), Strings{"MONO"});
        EXPECT_EQ(ints("in-routing"), (Ints{1, 0, 0, 0, 0, 0, 0, 0}));
    }
}

// Layout changes on the audio thread while the main thread refreshes the routing and
// imports the labels: every update runs under the routing mutex (the sanitizer's
// concern), and the values end as the pattern of the labels.
TEST_F(AudioWrapperRoutingThreads, LayoutChangesRaceRefreshesAndImports)
{
    processing();
    CPacedEditor pace;
    std::thread audio([&] {
        auto mono = block(1), stereo = block(2);
        for (int i = 0; i < 400; ++i) {
            instance().process(i % 2 ? stereo->data : mono->data);
            pace.blockDone();
        }
        pace.finish();
    });
    while (pace.nextRound()) {
        instance().refreshRouting(nullptr, nullptr);
        instance().importChannelLabels();
    }
    audio.join();
    auto stereo = block(2);
    ASSERT_EQ(instance().process(stereo->data), kResultOk);
    EXPECT_FALSE(instance().isRoutingUpdatePending());
    EXPECT_EQ(strings("in-channel-names", 2), (Strings{"L", "R"}));
    EXPECT_EQ(ints("in-routing"), (Ints{1, 2, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(ints("grouping"), (Ints{0, 0, 1, 1, 2, 2, 3, 3}));
}

} // namespace
} // namespace zek::test
