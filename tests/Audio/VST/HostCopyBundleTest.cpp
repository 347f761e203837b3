// A host that keeps its own copy of every value, as Ardour 7 and 8 do (it shows the copy,
// saves it in the session and applies it again on reload), through the built bundle: it
// starts from each ParameterInfo default, follows performEdit, reads every value again on
// restartComponent(kParamValuesChanged), and holds a lock of its own around each of its
// calls that its restartComponent takes. After the set-up, and after each program it
// chooses through the program parameter, its copy is what the instance reads, and nothing
// came back inside one of its calls: without a run loop (the plug-in's own thread tells
// it) and with one on offer (the plug-in's timer on it, served here). An editor view the
// host lets go of without removed() leaves nothing on its frame's loop. The plug-in's
// thread does not outlive the module's exit.

#include "Platform/HeadlessHostView.h"
#include "support/vst3/BundleFixture.h"
#include "support/vst3/LockingComponentHandler.h"
#include "support/vst3/PlugFrame.h"

#include <travesty/view.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <dlfcn.h>

namespace zek::test {
namespace {

using vst3host::CHostRunLoop;
using vst3host::CV3Ptr;

constexpr uint32_t kProgramTag = 999;
// How long after its call a host may wait for what the call changed.
constexpr std::chrono::milliseconds kTold{1500};

class HostCopyBundle : public BundleTest
{
protected:
    void SetUp() override
    {
        BundleTest::SetUp();
        ASSERT_TRUE(loadInstance());
    }

    const CV3Ptr<v3_edit_controller>& controller() const { return instance->controller(); }
    // The host gives its handler and sets the instance up for processing, each call under
    // its lock.
    void setUp(CLockingComponentHandler& copyHost)
    {
        copyHost.keepCopyOf(controller());
        copyHost.hostCall([&] {
            EXPECT_EQ(controller()->set_component_handler(controller().get(), copyHost.handler()), V3_OK);
        });
        const CV3Ptr<v3_audio_processor>& processor = instance->processor();
        const CV3Ptr<v3_component>& component = instance->component();
        v3_process_setup setup{V3_REALTIME, V3_SAMPLE_32, 512, 48000.0};
        copyHost.hostCall([&] { EXPECT_EQ(processor->setup_processing(processor.get(), &setup), V3_OK); });
        copyHost.hostCall([&] { EXPECT_EQ(component->set_active(component.get(), true), V3_OK); });
    }
    void tearDown(CLockingComponentHandler& copyHost)
    {
        const CV3Ptr<v3_component>& component = instance->component();
        copyHost.hostCall([&] { EXPECT_EQ(component->set_active(component.get(), false), V3_OK); });
        copyHost.hostCall([&] {
            EXPECT_EQ(controller()->set_component_handler(controller().get(), nullptr), V3_OK);
        });
    }
    // The host chooses a program from its preset box: the program parameter, set under
    // its lock, and its copy of it.
    void chooseProgram(CLockingComponentHandler& copyHost, double value)
    {
        copyHost.hostCall([&] {
            EXPECT_EQ(controller()->set_parameter_normalised(controller().get(), kProgramTag, value), V3_OK);
        });
        copyHost.setOwnValue(kProgramTag, value);
    }
    int32_t programCount() const
    {
        for (int32_t i = 0; i < controller()->get_parameter_count(controller().get()); ++i) {
            v3_param_info info{};
            if (controller()->get_parameter_info(controller().get(), i, &info) == V3_OK && info.param_id == kProgramTag)
                return info.step_count + 1;
        }
        return 0;
    }
};

// The copy follows every program the host chooses, within a moment after its call, and
// nothing reaches the host inside one of its calls; the road: the plug-in's own thread
// without a loop, the main thread (the loop's timer) with one.
TEST_F(HostCopyBundle, TheHostsCopyFollowsEveryProgramItChooses)
{
    struct Case
    {
        const char* name;
        bool offerRunLoop;
    };
    const Case cases[] = {
        {"no run loop on offer", false},
        {"the handler offers the host's run loop", true},
    };
    const int32_t programs = programCount();
    ASSERT_GE(programs, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto loop = host.make<CHostRunLoop>();
        auto copyHost = host.make<CLockingComponentHandler>();
        if (c.offerRunLoop)
            copyHost->offerRunLoop(loop.get());
        CHostRunLoop* serve = c.offerRunLoop ? loop.get() : nullptr;
        setUp(*copyHost);
        EXPECT_EQ(copyHost->copyDifferences(), std::vector<std::string>{}) << "after the set-up";

        // Every program from the second, then the first again.
        for (int32_t k = 1; k <= programs; ++k) {
            const int32_t program = k % programs;
            SCOPED_TRACE("program " + std::to_string(program));
            chooseProgram(*copyHost, double(program) / double(programs - 1));
            EXPECT_TRUE(copyHost->waitUntil([&] { return copyHost->copyDifferences().empty(); }, kTold, serve))
                << ::testing::PrintToString(copyHost->copyDifferences());
            EXPECT_EQ(loop->timerCount(), 0u) << "no timer while nothing waits";
        }
        int restarts = 0;
        for (const CLockingComponentHandler::CCall& call : copyHost->callsWithThreads()) {
            SCOPED_TRACE(call.line);
            EXPECT_EQ(call.line.find("inside"), std::string::npos);
            EXPECT_EQ(call.onMainThread, c.offerRunLoop) << "the road";
            restarts += call.line == "restartComponent(4)";
        }
        EXPECT_GE(restarts, 1);
        tearDown(*copyHost);
        EXPECT_EQ(loop->timerCount(), 0u);
        EXPECT_EQ(loop->eventHandlerCount(), 0u);
    }
}

// A host that lets go of an open editor's view without removed() (while its handler
// offers no loop, the frame's loop carries the notifications): nothing of the plug-in
// stays on the frame's loop, and what the host's calls change afterwards still arrives,
// from the plug-in's own thread.
TEST_F(HostCopyBundle, AViewReleasedWithoutRemovedLeavesNothingOnItsFramesLoop)
{
    auto copyHost = host.make<CLockingComponentHandler>();
    setUp(*copyHost);
    // A frame that refuses descriptors: the notifications keep a timer there while used.
    auto frame = host.make<CFakePlugFrame>(true);
    auto view = CV3Ptr<v3_plugin_view>::adopt(controller()->create_view(controller().get(), "editor"));
    ASSERT_TRUE(view);
    ASSERT_EQ(view->set_frame(view.get(), reinterpret_cast<v3_plugin_frame**>(frame->frame())), V3_OK);
    ZekHeadlessParent parent{};
    parent.structSize = sizeof parent;
    parent.backingScale = 1.0;
    copyHost->hostCall([&] { ASSERT_EQ(view->attached(view.get(), &parent, "ZekHeadlessParent"), V3_OK); });
    const size_t timers = frame->timerCount();
    copyHost->hostCall([&] { ASSERT_EQ(view->removed(view.get()), V3_OK); });
    EXPECT_EQ(frame->timerCount(), 0u);
    copyHost->hostCall([&] { ASSERT_EQ(view->attached(view.get(), &parent, "ZekHeadlessParent"), V3_OK); });
    EXPECT_EQ(frame->timerCount(), timers);

    chooseProgram(*copyHost, 1.0);
    frame->runTimers();
    EXPECT_TRUE(copyHost->copyDifferences().empty()) << "told from the frame's loop";

    view.reset();
    EXPECT_EQ(parent.view, nullptr);
    EXPECT_EQ(frame->timerCount(), 0u) << timers << " timers before, the notifications' among them";
    chooseProgram(*copyHost, 0.0);
    EXPECT_TRUE(copyHost->waitUntil([&] { return copyHost->copyDifferences().empty(); }, kTold));
    for (const std::string& line : copyHost->calls())
        EXPECT_EQ(line.find("inside"), std::string::npos) << line;
    tearDown(*copyHost);
}

// The threads of this process with the name the plug-in gives its notification thread.
int notifierThreads()
{
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        count += name == "host notifier";
    }
    return count;
}

// A host that leaves the module (ModuleExit) while it still holds an instance: no thread
// of the plug-in's runs from then on (the host may unload the module), nor starts while
// the host's calls change things; entered again, the host hears of them again.
TEST_F(HostCopyBundle, NoNotificationThreadOutlivesTheModulesExit)
{
    auto copyHost = host.make<CLockingComponentHandler>();
    setUp(*copyHost);
    EXPECT_EQ(notifierThreads(), 1);
    void* handle = dlopen(BREVANTIS_MODULE_PATH, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    auto* moduleEntry = reinterpret_cast<bool (*)(void*)>(dlsym(handle, "ModuleEntry"));
    auto* moduleExit = reinterpret_cast<bool (*)()>(dlsym(handle, "ModuleExit"));
    ASSERT_TRUE(moduleEntry && moduleExit);

    EXPECT_TRUE(moduleExit());
    EXPECT_EQ(notifierThreads(), 0);
    chooseProgram(*copyHost, 1.0);
    EXPECT_EQ(notifierThreads(), 0);

    EXPECT_TRUE(moduleEntry(handle));
    chooseProgram(*copyHost, 0.5);
    EXPECT_TRUE(copyHost->waitUntil([&] { return copyHost->copyDifferences().empty(); }, kTold));
    EXPECT_EQ(notifierThreads(), 1);
    tearDown(*copyHost);
    EXPECT_EQ(notifierThreads(), 0);
    dlclose(handle);
}

} // namespace
} // namespace zek::test
