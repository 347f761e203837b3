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

#include "Audio/VST/ProductHostParameters.h"
#include "Platform/HeadlessHostView.h"
#include "support/ProcessState.h"
#include "support/vst3/BundleFixture.h"
#include "support/vst3/LockingComponentHandler.h"
#include "support/vst3/ParameterChanges.h"
#include "support/vst3/PlugFrame.h"
#include "tools/vst3host/ProcessDataBuilder.h"

#include <travesty/view.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <thread>
#include <string>
#include <vector>

#include <dlfcn.h>

namespace zek::test {
namespace {

using vst3host::CHostRunLoop;
using vst3host::CV3Ptr;

// How long after its call a host may wait for what the call changed.
constexpr std::chrono::milliseconds kTold{1500};
// The host's quiet interval before the plug-in's thread sends.
constexpr std::chrono::milliseconds kQuiet{100};

// Ardour 7.3's load_state, under its lock: setState, then setComponentState; taken, its
// copy reads every value back (update_shadow_data); refused, it hands the controller the
// component's state again first (synchronize_states).
void restoreAsArdour(CFakeHost& host, vst3host::CPluginInstance& instance, CLockingComponentHandler& ardour,
                     const std::vector<uint8_t>& chunk)
{
    const CV3Ptr<v3_edit_controller>& controller = instance.controller();
    ardour.hostCall([&] {
        EXPECT_EQ(instance.loadState(host.ledger(), chunk), V3_OK);
        auto stream = host.make<CMemoryStream>(chunk);
        v3_result taken = controller->set_component_state(controller.get(), stream->stream());
        if (taken != V3_OK) {
            auto synchronised = host.make<CMemoryStream>(stateOf(host, instance));
            taken = controller->set_component_state(controller.get(), synchronised->stream());
        }
        if (taken == V3_OK)
            ardour.readEveryValue();
    });
}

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
    const int32_t programs = programCount();
    ASSERT_GE(programs, 3);
    for (const CServedBy& c : kServedBy) {
        SCOPED_TRACE(c.name);
        auto loop = host.make<CHostRunLoop>();
        auto copyHost = handlerServed(host, c, *loop);
        CHostRunLoop* serve = c.loop ? loop.get() : nullptr;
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
            EXPECT_EQ(call.onMainThread, c.loop) << "the road";
            restarts += call.line == "restartComponent(4)";
        }
        EXPECT_GE(restarts, 1);
        tearDown(*copyHost);
        EXPECT_EQ(loop->timerCount(), 0u);
        EXPECT_EQ(loop->eventHandlerCount(), 0u);
    }
}

// A host's restore is the host's: it reads the values back itself (Ardour does once
// setComponentState is taken), and nothing reaches it for the restore, nor for a program
// it chose just before (as Ardour's session restore does), on either road.
TEST_F(HostCopyBundle, AHostsRestoreIsAnnouncedToNobody)
{
    const int32_t programs = programCount();
    ASSERT_GE(programs, 8);
    struct Case
    {
        const char* name;
        int32_t programJustBefore;  // -1: none
    };
    const Case cases[] = {
        {"the state alone",                       -1},
        {"a program the host chose, then the state", 7},
    };
    for (const CServedBy& road : kServedBy) {
        SCOPED_TRACE(road.name);
        auto loop = host.make<CHostRunLoop>();
        auto copyHost = handlerServed(host, road, *loop);
        CHostRunLoop* serve = road.loop ? loop.get() : nullptr;
        setUp(*copyHost);
        // The session: a program, then an edit beyond it.
        chooseProgram(*copyHost, 6.0 / double(programs - 1));
        ASSERT_TRUE(copyHost->waitUntil([&] { return copyHost->copyDifferences().empty(); }, kTold, serve));
        copyHost->hostCall([&] { controller()->set_parameter_normalised(controller().get(), kVoltageTag, 0.8); });
        copyHost->setOwnValue(kVoltageTag, 0.8);
        const std::vector<uint8_t> session = stateOf(host, *instance);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            chooseProgram(*copyHost, 2.0 / double(programs - 1));
            ASSERT_TRUE(copyHost->waitUntil([&] { return copyHost->copyDifferences().empty(); }, kTold, serve));
            copyHost->clear();
            if (c.programJustBefore >= 0)
                chooseProgram(*copyHost, double(c.programJustBefore) / double(programs - 1));
            restoreAsArdour(host, *instance, *copyHost, session);
            EXPECT_EQ(copyHost->copyDifferences(), std::vector<std::string>{}) << "read back at once";
            copyHost->waitUntil([] { return false; }, 3 * kQuiet, serve);
            EXPECT_EQ(copyHost->calls(), std::vector<std::string>{});
            EXPECT_EQ(copyHost->copyDifferences(), std::vector<std::string>{});
            EXPECT_EQ(loop->timerCount(), 0u) << "nothing pending";
            EXPECT_EQ(stateOf(host, *instance), session);
        }
        tearDown(*copyHost);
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


// ---- a session restored as Ardour 7.3 restores it ---------------------------------------------

namespace {

// What Ardour keeps of an instance in its session: the program its menu chose last, its
// copy of the values ("Port" nodes, 32-bit) and the plug-in's chunk.
struct ArdourSession
{
    int32_t program = 0;
    std::map<v3_param_id, double> ports;
    std::vector<uint8_t> chunk;
};

// One instance as Ardour 7.3 drives it without a run loop (no editor made): its copy,
// its blocks (the copy's queued values at the first sample), and its idle pass.
struct ArdourInstance
{
    CInitializedInstance instance;
    vst3host::CHostRef<CLockingComponentHandler> ardour;

    const CV3Ptr<v3_edit_controller>& controller() const { return instance->controller(); }
    void block(CFakeHost& host)
    {
        std::vector<CParameterChanges::Queue> queues;
        for (const auto& [id, value] : ardour->takeBlockQueue())
            queues.push_back({id, {{0, value}}});
        auto changes = host.make<CParameterChanges>(queues);
        vst3host::CProcessDataBuilder data(V3_SAMPLE_32, 256);
        data.addInput(2);
        data.addOutput(2);
        data.setInputParameterChanges(changes->changes());
        const CV3Ptr<v3_audio_processor>& processor = instance->processor();
        EXPECT_EQ(processor->process(processor.get(), &data.data(256)), V3_OK);
    }
    // Ardour's engine (a block every 10 ms on its audio thread) and its GUI (an idle pass
    // every 40 ms on this, the main thread) for a while.
    void run(CFakeHost& host, std::chrono::milliseconds length)
    {
        std::atomic<bool> running{true};
        std::thread audio([&] {
            ardour->setAudioThread(std::this_thread::get_id());
            while (running.load()) {
                block(host);
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
        for (int i = 0; i * 40 < length.count(); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
            ardour->idlePass();
        }
        running = false;
        audio.join();
    }
};

} // namespace

// Ardour 7.3 restores an instance of a session (VST3Plugin::set_state): the program its
// menu chose last on the controller; every saved value into its copy and into its queue
// for the next block; the chunk (setState, then setComponentState: taken, its copy reads
// every value back; refused, its getState and setComponentState again); later its idle
// pass sets the controller from its copy. Its restartComponent(kParamValuesChanged) re-reads every value on whatever thread
// it comes and queues each that differs from its copy (update_shadow_data). A program
// chosen from its menu, then edits, saved and reopened five times, an edit after each
// reopen, with various pauses between its calls: every value plays and shows as saved.
TEST_F(HostCopyBundle, ASessionReopenedFiveTimesAsArdourRestoresItKeepsEveryEdit)
{
    const int32_t programs = programCount();
    ASSERT_GE(programs, 8);
    const auto programValue = [&](int32_t program) { return float(program) / float(programs - 1); };
    const auto open = [&]() {
        ArdourInstance opened{host.createEffect(*module), host.make<CLockingComponentHandler>()};
        EXPECT_TRUE(opened.instance);
        opened.ardour->keepArdoursCopyOf(opened.controller());
        opened.ardour->hostCall([&] {
            EXPECT_EQ(opened.controller()->set_component_handler(opened.controller().get(),
                                                                opened.ardour->handler()), V3_OK);
        });
        const CV3Ptr<v3_audio_processor>& processor = opened.instance->processor();
        const CV3Ptr<v3_component>& component = opened.instance->component();
        v3_process_setup setup{V3_REALTIME, V3_SAMPLE_32, 256, 48000.0};
        opened.ardour->hostCall([&] { EXPECT_EQ(processor->setup_processing(processor.get(), &setup), V3_OK); });
        opened.ardour->hostCall([&] { EXPECT_EQ(component->set_active(component.get(), true), V3_OK); });
        opened.ardour->hostCall([&] { EXPECT_EQ(processor->set_processing(processor.get(), true), V3_OK); });
        return opened;
    };
    const auto save = [&](ArdourInstance& at, int32_t program) {
        ArdourSession session;
        session.program = program;
        session.ports = at.ardour->copy();
        session.chunk = stateOf(host, *at.instance);
        return session;
    };
    // What the user sees and hears is what was saved: Ardour's copy, and the instance's
    // values after its blocks (at the copy's precision), and the chunk it saves again.
    const auto expectAsSaved = [&](ArdourInstance& at, const ArdourSession& session) {
        EXPECT_EQ(at.ardour->copy(), session.ports) << "Ardour's copy";
        for (const auto& [id, value] : session.ports) {
            SCOPED_TRACE(kHostParameters[id].title);
            EXPECT_EQ(float(at.controller()->get_parameter_normalised(at.controller().get(), id)), float(value));
        }
        EXPECT_EQ(stateOf(host, *at.instance), session.chunk) << "the chunk saved again";
    };

    // A program from Ardour's menu (its set_program: the program parameter in its queue
    // and on the controller, under its process lock), then edits in its generic controls.
    ArdourSession session;
    {
        ArdourInstance first = open();
        const int32_t program = 6;
        first.ardour->hostCall([&] {
            EXPECT_EQ(first.controller()->set_parameter_normalised(first.controller().get(), kProgramTag,
                                                                   programValue(program)), V3_OK);
        });
        first.run(host, std::chrono::milliseconds(200));
        for (const auto& [id, value] : first.ardour->copy()) {
            SCOPED_TRACE(kHostParameters[id].title);
            EXPECT_EQ(float(value), float(first.controller()->get_parameter_normalised(first.controller().get(), id)))
                << "the program reached the copy";
        }
        first.ardour->setAsArdour(kModelTag, 0.25);
        first.ardour->setAsArdour(kVoltageTag, 0.8);
        first.run(host, std::chrono::milliseconds(60));
        session = save(first, program);
    }
    struct Reopen
    {
        std::chrono::milliseconds beforePorts;  // between the program and its copy's values
        std::chrono::milliseconds beforeIdle;   // between the chunk and the first idle pass
        uint32_t edited;
        double value;
    };
    const Reopen reopens[] = {
        {std::chrono::milliseconds(0),  std::chrono::milliseconds(0),   3, 0.3},
        {std::chrono::milliseconds(30), std::chrono::milliseconds(150), 0, 0.75},
        {std::chrono::milliseconds(0),  std::chrono::milliseconds(40),  2, 0.1},
        {std::chrono::milliseconds(60), std::chrono::milliseconds(250), 3, 0.9},
        {std::chrono::milliseconds(10), std::chrono::milliseconds(0),   4, 0.65},
    };
    for (const Reopen& reopen : reopens) {
        SCOPED_TRACE("reopened, then " + std::string(kHostParameters[reopen.edited].title) + " edited");
        ArdourInstance at = open();
        at.ardour->hostCall([&] {
            at.controller()->set_parameter_normalised(at.controller().get(), kProgramTag, programValue(session.program));
        });
        std::this_thread::sleep_for(reopen.beforePorts);
        for (const auto& [id, value] : session.ports)
            at.ardour->setAsArdour(id, value);
        restoreAsArdour(host, *at.instance, *at.ardour, session.chunk);
        std::this_thread::sleep_for(reopen.beforeIdle);
        at.run(host, std::chrono::milliseconds(250));
        expectAsSaved(at, session);
        for (const std::string& line : at.ardour->calls())
            EXPECT_EQ(line.find("inside"), std::string::npos) << line;

        at.ardour->setAsArdour(reopen.edited, reopen.value);
        at.run(host, std::chrono::milliseconds(60));
        session = save(at, session.program);
        EXPECT_EQ(float(session.ports.at(reopen.edited)), float(reopen.value));
    }
}

// ---- many instances, no run loop ---------------------------------------------------------------

// 32 instances in a host that offers no run loop add one thread to the process, however
// many; the program each host chooses reaches its copy, and nothing but a restart that
// the host re-reads arrives, off the host's main thread.
TEST_F(HostCopyBundle, ThirtyTwoInstancesAddOneThreadThatSendsOnlyWhatAHostReReads)
{
    const int before = notifierThreads() + threadCount();
    std::vector<CInitializedInstance> instances;
    std::vector<vst3host::CHostRef<CLockingComponentHandler>> hosts;
    for (int i = 0; i < 32; ++i) {
        instances.push_back(host.createEffect(*module));
        ASSERT_TRUE(instances.back());
        hosts.push_back(host.make<CLockingComponentHandler>());
        const CV3Ptr<v3_edit_controller>& controller = instances.back()->controller();
        hosts.back()->keepCopyOf(controller);
        hosts.back()->hostCall([&] {
            EXPECT_EQ(controller->set_component_handler(controller.get(), hosts.back()->handler()), V3_OK);
        });
        hosts.back()->hostCall([&] {
            controller->set_parameter_normalised(controller.get(), kProgramTag, double(i % 8) / 10.0);
        });
    }
    const int after = notifierThreads() + threadCount();
    EXPECT_LE(after - before, 2) << "one notifier thread, counted twice at most";
    for (size_t i = 0; i < hosts.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(hosts[i]->waitUntil([&] { return hosts[i]->copyDifferences().empty(); }, kTold));
        for (const CLockingComponentHandler::CCall& call : hosts[i]->callsWithThreads())
            EXPECT_EQ(call.line, "restartComponent(4)");
    }
    for (size_t i = 0; i < hosts.size(); ++i) {
        const CV3Ptr<v3_edit_controller>& controller = instances[i]->controller();
        hosts[i]->hostCall([&] { controller->set_component_handler(controller.get(), nullptr); });
    }
}

// ---- a host that releases the instance inside a notification ------------------------------------

// A host takes the instance down from inside the first restartComponent it gets
// (inactive, handler dropped, terminate, its last reference), on the notifier thread and
// inside its run loop's timer; then it unloads the module (TearDown): both return, and
// nothing of the instance is touched after it went.
TEST_F(HostCopyBundle, AnInstanceReleasedInsideANotificationThenTheModuleUnloaded)
{
    for (const CServedBy& c : kServedBy) {
        SCOPED_TRACE(c.name);
        if (!instance) {
            instance = host.createEffect(*module);
            ASSERT_TRUE(instance);
        }
        auto loop = host.make<CHostRunLoop>();
        auto copyHost = handlerServed(host, c, *loop);
        setUp(*copyHost);
        std::atomic<bool> released{false};
        copyHost->duringRestart([&] {
            if (released.exchange(true))
                return;
            const CV3Ptr<v3_component>& component = instance->component();
            component->set_active(component.get(), false);
            controller()->set_component_handler(controller().get(), nullptr);
            instance.reset(); // terminate, and every reference the host held
        });
        chooseProgram(*copyHost, 1.0);
        EXPECT_TRUE(copyHost->waitUntil([&] { return released.load() && !copyHost->restartUnderWay(); }, kTold,
                                        c.loop ? loop.get() : nullptr));
        EXPECT_FALSE(instance);
        EXPECT_EQ(loop->timerCount(), 0u);
        EXPECT_EQ(loop->eventHandlerCount(), 0u);
        copyHost->duringRestart(nullptr);
    }
}

// A host that leaves the module (ModuleExit) while it still holds an instance: no thread
// of the plug-in's runs from then on (the host may unload the module), nor starts while
// the host's calls change things; entered again, the host hears of them again.
TEST_F(HostCopyBundle, NoNotificationThreadOutlivesTheModulesExit)
{
    // The tests' own process may run a notifier of the in-process copy besides.
    const int others = notifierThreads();
    auto copyHost = host.make<CLockingComponentHandler>();
    setUp(*copyHost);
    EXPECT_EQ(notifierThreads(), others + 1);
    void* handle = dlopen(BREVANTIS_MODULE_PATH, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    auto* moduleEntry = reinterpret_cast<bool (*)(void*)>(dlsym(handle, "ModuleEntry"));
    auto* moduleExit = reinterpret_cast<bool (*)()>(dlsym(handle, "ModuleExit"));
    ASSERT_TRUE(moduleEntry && moduleExit);

    EXPECT_TRUE(moduleExit());
    EXPECT_EQ(notifierThreads(), others);
    chooseProgram(*copyHost, 1.0);
    EXPECT_EQ(notifierThreads(), others);

    EXPECT_TRUE(moduleEntry(handle));
    chooseProgram(*copyHost, 0.5);
    EXPECT_TRUE(copyHost->waitUntil([&] { return copyHost->copyDifferences().empty(); }, kTold));
    EXPECT_EQ(notifierThreads(), others + 1);
    tearDown(*copyHost);
    dlclose(handle);
}

// A host whose main thread enters the module again while another of its threads leaves
// it (the last exit): whichever comes first, the module stays entered and the host hears
// again what its calls change, from the plug-in's thread.
TEST_F(HostCopyBundle, AnEntryDuringTheLastExitOnAnotherThreadKeepsTheNotifications)
{
    void* handle = dlopen(BREVANTIS_MODULE_PATH, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(handle, nullptr);
    auto* moduleEntry = reinterpret_cast<bool (*)(void*)>(dlsym(handle, "ModuleEntry"));
    auto* moduleExit = reinterpret_cast<bool (*)()>(dlsym(handle, "ModuleExit"));
    ASSERT_TRUE(moduleEntry && moduleExit);
    auto copyHost = host.make<CLockingComponentHandler>();
    setUp(*copyHost);
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        std::atomic<bool> go{false};
        std::thread leaving([&] {
            while (!go.load())
                std::this_thread::yield();
            EXPECT_TRUE(moduleExit());
        });
        go.store(true);
        const auto enterAt = std::chrono::steady_clock::now() + round * std::chrono::microseconds(50);
        while (std::chrono::steady_clock::now() < enterAt)
            std::this_thread::yield();
        EXPECT_TRUE(moduleEntry(handle));
        leaving.join();
        chooseProgram(*copyHost, double(round % 4) / 10.0);
        EXPECT_TRUE(copyHost->waitUntil([&] { return copyHost->copyDifferences().empty(); }, kTold))
            << ::testing::PrintToString(copyHost->copyDifferences());
    }
    tearDown(*copyHost);
    dlclose(handle);
}

} // namespace
} // namespace zek::test
