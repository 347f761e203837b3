// What a block changes reaches the host after the block, as what its other calls change
// does: in process, an instance with two host parameters, "Level" and "Mirror", which a
// filter keeps at Level's mirror image; the host automates Level, so each block changes
// Mirror outside any gesture. The host keeps its own copy of the values and locks around
// its calls (support/vst3/LockingComponentHandler.h). A host that renders on its main
// thread gets nothing from inside process; one that renders on an audio thread hears of
// the change too; with and without a run loop on offer. An instance kept past its
// terminate for the thread that renders is not let go of inside a block.

#include "support/AudioHostBlock.h"
#include "support/AudioWrapperVST3Rig.h"
#include "support/vst3/HostNotificationQueueProbe.h"
#include "support/vst3/LockingComponentHandler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace zek::test {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;

constexpr ParamID kLevel = 0;
constexpr ParamID kMirror = 1;
constexpr std::chrono::milliseconds kTold{1500};

class AudioWrapperNotificationThreads : public AudioWrapperVST3TreeTest
{
protected:
    void TearDown() override
    {
        AudioWrapperVST3TreeTest::TearDown();
        held.clear();
        EXPECT_EQ(ledger.checkReferences(), std::vector<std::string>{});
    }
    // The instance, initialised, set up and processing.
    void processing()
    {
        CWrapperMarkup markup;
        markup.extraParams = R"(
            <audio:param name="level" element-size="1" converter="real" min-values="0" max-values="1"
                def-values="0.5" is-global="true"/>
            <audio:param name="mirror" element-size="1" converter="real" min-values="0" max-values="1"
                def-values="0.5" is-global="true"/>
            <audio:param-filter-invert name="mirror-filter" src="level" dst="mirror"/>)";
        markup.hostParams = hostParamMarkup("a", "Level", "level") + hostParamMarkup("b", "Mirror", "mirror");
        load(markup);
        startProcessing();
    }
    // The instance's controller as a host holds it.
    vst3host::CV3Ptr<v3_edit_controller> controller()
    {
        IEditController* edit = &instance();
        edit->addRef();
        return vst3host::CV3Ptr<v3_edit_controller>::adopt(reinterpret_cast<v3_edit_controller**>(edit));
    }
    // One block in which the host moves Level to value.
    void block(double value)
    {
        CHostBlock one(64);
        one.data.inputParameterChanges = changes({{kLevel, {{0, value}}}});
        EXPECT_EQ(instance().process(one.data), kResultOk);
    }
};

TEST_F(AudioWrapperNotificationThreads, WhatABlockChangesReachesTheHostAfterTheBlock)
{
    struct Case
    {
        const char* name;
        bool audioThread;  // the host renders on an audio thread (else on its main thread)
        bool offerRunLoop;
    };
    const Case cases[] = {
        {"main thread, no run loop",    false, false},
        {"main thread, a run loop",     false, true},
        {"audio thread, no run loop",   true,  false},
        {"audio thread, a run loop",    true,  true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        processing();
        auto loop = vst3host::makeHostObject<vst3host::CHostRunLoop>(ledger);
        auto host = vst3host::makeHostObject<CLockingComponentHandler>(ledger);
        if (c.offerRunLoop)
            host->offerRunLoop(loop.get());
        host->keepCopyOf(controller());
        host->hostCall([&] { instance().setComponentHandler(reinterpret_cast<IComponentHandler*>(host->handler())); });
        ASSERT_EQ(host->copyDifferences(), std::vector<std::string>{});

        for (double level : {0.25, 0.875}) {
            SCOPED_TRACE(level);
            host->setOwnValue(kLevel, level);
            if (c.audioThread) {
                std::thread audio([&] { block(level); });
                audio.join();
            } else {
                host->hostCall([&] { block(level); });
            }
            EXPECT_TRUE(host->waitUntil([&] { return host->copyDifferences().empty(); }, kTold,
                                        c.offerRunLoop ? loop.get() : nullptr))
                << ::testing::PrintToString(host->copyDifferences());
            EXPECT_NEAR(host->copy().at(kMirror), 1.0 - level, 1e-12);
        }
        for (const std::string& line : host->calls())
            EXPECT_EQ(line, "restartComponent(4)");
        EXPECT_FALSE(host->calls().empty());
        host->hostCall([&] { instance().setComponentHandler(nullptr); });
        EXPECT_EQ(loop->timerCount(), 0u);
        EXPECT_EQ(loop->eventHandlerCount(), 0u);
        effect.reset();
    }
}

// Automation of Level on the host's audio thread, a block every 2 ms for half a second:
// each block changes Mirror, yet at most one restart per 100 ms reaches the host (it
// re-reads every value on each), and the last leaves its copy as the instance holds it.
TEST_F(AudioWrapperNotificationThreads, ContinuousAutomationOfALinkedValueRestartsAtMostTenTimesASecond)
{
    processing();
    auto host = vst3host::makeHostObject<CLockingComponentHandler>(ledger);
    host->keepCopyOf(controller());
    host->hostCall([&] { instance().setComponentHandler(reinterpret_cast<IComponentHandler*>(host->handler())); });
    constexpr auto kAutomated = std::chrono::milliseconds(500);
    std::thread audio([&] {
        host->setAudioThread(std::this_thread::get_id());
        const auto end = std::chrono::steady_clock::now() + kAutomated;
        for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
            block(0.25 + 0.5 * double(i % 100) / 100.0);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    audio.join();
    EXPECT_TRUE(host->waitUntil([&] { return host->copyDifferences().empty(); }, kTold))
        << ::testing::PrintToString(host->copyDifferences());
    const std::vector<std::string> calls = host->calls();
    EXPECT_GE(calls.size(), 2u);
    EXPECT_LE(calls.size(), 7u) << "at most ten a second over half a second, and the last";
    for (const std::string& line : calls)
        EXPECT_EQ(line, "restartComponent(4)");
    host->hostCall([&] { instance().setComponentHandler(nullptr); });
    effect.reset();
}

// A host that renders on the thread it terminated another instance on (its main thread,
// offline), while a send to that instance's handler kept it: the instance goes at the
// thread's next call outside a block, never inside process or at its end.
TEST_F(AudioWrapperNotificationThreads, ABlockLetsGoOfNothingKeptForItsThread)
{
    processing();
    std::atomic<std::thread::id> endedOn{};
    HostNotificationQueueProbe::keepForCallingThread(new KeptInstance(endedOn));
    block(0.5);
    EXPECT_EQ(endedOn.load(), std::thread::id()) << "let go of by process";
    {
        HostCallScope hostsNextCall;
    }
    EXPECT_EQ(endedOn.load(), std::this_thread::get_id());
    effect.reset();
}

} // namespace
} // namespace zek::test
