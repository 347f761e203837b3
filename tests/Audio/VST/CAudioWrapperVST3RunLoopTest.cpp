// The editor's run loop over the host's (the host tool's loop, which takes descriptors or
// refuses them): a descriptor watch is the host's event handler on that descriptor, and
// the children of the plug-in (a program, a file panel, the web opener) are watched
// through their descriptors there, with no timer of ours on the host; a host that refuses
// descriptors gets the 20 ms poll. Every handler is unregistered while its descriptor is
// still open (the host checks the file behind it at that moment). Each child waits at a
// gate until the test opens it, so what the host holds while it runs is known.

#include "Audio/VST/CAudioWrapperVST3RunLoop.h"
#include "Core/CErrorList.h"
#include "Platform/ChildProcess.h"
#include "Platform/ChildWatch.h"
#include "Platform/DesktopFileDialog.h"
#include "UI/Window/CFileDialogCarrier.h"
#include "support/EnvironmentScope.h"
#include "support/RecordingConsole.h"
#include "support/StandInFilePanel.h"
#include "support/StandInWebOpener.h"
#include "support/TempFolder.h"
#include "support/URLOpenerObject.h"
#include "tools/vst3host/EditorHost.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zek::test {
namespace vst3_run_loop_test {

using Steinberg::Vst::CAudioWrapperVST3RunLoop;

// The host's loop and the editor's loop over it, installed as the thread's loop.
class CHostLoop
{
public:
    explicit CHostLoop(bool takesDescriptors) : CHostLoop(vst3host::CHostRunLoop::COptions{true, takesDescriptors}) {}
    explicit CHostLoop(vst3host::CHostRunLoop::COptions options)
        : host(vst3host::makeHostObject<vst3host::CHostRunLoop>(ledger, options)),
          loop(CAudioWrapperVST3RunLoop::fromFrame(reinterpret_cast<Steinberg::IPlugFrame*>(host->frame())))
    {
        if (loop)
            scope.emplace(loop.get());
    }
    ~CHostLoop()
    {
        scope.reset();
        loop.reset();
    }

    // Turns the host's loop until done holds (5 s at most, for a fault that never ends).
    // By the clock, not by passes: a descriptor left ready keeps a pass short.
    bool runUntil(const std::function<bool()>& done)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done() && std::chrono::steady_clock::now() < deadline)
            host->runOnce(10);
        return done();
    }

    vst3host::CHostObjectLedger ledger;
    vst3host::CHostRef<vst3host::CHostRunLoop> host;
    std::unique_ptr<CAudioWrapperVST3RunLoop> loop;
    std::optional<CAudioWrapperVST3RunLoop::CScope> scope;
};

// A folder a child waits on while it exists ("while [ -d gate ]"): the gate opens when
// it goes, at open() or with the test's temp folder, so no child waits past its test.
class CGate
{
public:
    CGate() { std::filesystem::create_directory(path()); }
    std::string path() const { return mTemp.file("gate"); }
    void open() { std::filesystem::remove(path()); }
    // The shell's loop that waits at the gate.
    std::string wait() const { return "while [ -d '" + path() + "' ]; do sleep 0.005; done"; }

private:
    CTempFolder mTemp;
};

// A program that waits at the gate, writes that many bytes and ends with the status.
std::unique_ptr<platform::CChildProcess> startGated(const CGate& gate, size_t bytes, int status)
{
    std::string error;
    auto child = platform::startChildProcess(
        {"/bin/sh", "-c", gate.wait() + "; head -c \"$0\" /dev/zero; exit \"$1\"", std::to_string(bytes),
         std::to_string(status)},
        error);
    EXPECT_EQ(error, "");
    return child;
}

void expectHostGot(const CHostLoop& h, size_t timers, size_t handlers)
{
    EXPECT_EQ(h.host->timerCount(), timers) << "the host's timers (the editor's post timer is one)";
    EXPECT_EQ(h.host->eventHandlerCount(), handlers) << "the host's event handlers";
    EXPECT_EQ(h.host->lateUnregisterCount(), 0u) << "no handler outlived its descriptor";
    EXPECT_EQ(h.host->unregistersInHandlerCallCount(), 0u) << "the host's handler list kept while it walks it";
}

// One tick of the editor's post timer: where watches removed inside a handler's call go.
void postTick(CHostLoop& h)
{
    h.host->fireTimers();
}

TEST(AudioWrapperVST3RunLoopWatch, AWatchIsTheHostsHandlerOnItsDescriptorUntilRemoved)
{
    CHostLoop h(true);
    ASSERT_TRUE(h.loop);
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
    // Reads part of what came, then removes its own watch and closes its descriptor, as
    // the owner of a child's pipe does when the child has ended.
    struct CReader
    {
        platform::CRunLoop* loop;
        int fd;
        std::string read;
        static void onReadable(platform::RunLoopWatchId watch, void* context)
        {
            auto* self = static_cast<CReader*>(context);
            char buffer[4];
            const ssize_t got = ::read(self->fd, buffer, sizeof buffer);
            self->read.append(buffer, size_t(std::max<ssize_t>(got, 0)));
            self->loop->removeDescriptorWatch(watch);
            close(self->fd);
        }
    } reader{h.loop.get(), ends[0], {}};
    const platform::RunLoopWatchId watch = h.loop->addDescriptorWatch(ends[0], CReader::onReadable, &reader);
    ASSERT_NE(watch, platform::kNoWatch);
    EXPECT_EQ(h.loop->addDescriptorWatch(ends[0], CReader::onReadable, &reader), platform::kNoWatch)
        << "one watch per descriptor";
    expectHostGot(h, 1, 1);

    // Still readable after the call: the removed watch is not called again, and its
    // handler leaves the host at the next post tick, its descriptor open until then.
    ASSERT_EQ(write(ends[1], "abcdef", 6), 6);
    EXPECT_TRUE(h.runUntil([&] { return !reader.read.empty(); }));
    for (int pass = 0; pass < 3; ++pass)
        h.host->runOnce(0);
    EXPECT_EQ(reader.read, "abcd");
    postTick(h);
    expectHostGot(h, 1, 0);

    // A watch still there when the loop goes is unregistered with it.
    ASSERT_NE(h.loop->addDescriptorWatch(ends[1], CReader::onReadable, &reader), platform::kNoWatch);
    h.scope.reset();
    h.loop.reset();
    expectHostGot(h, 0, 0);
    close(ends[1]);

    CHostLoop refusing(false);
    int other[2];
    ASSERT_EQ(pipe2(other, O_CLOEXEC), 0);
    EXPECT_EQ(refusing.loop->addDescriptorWatch(other[0], CReader::onReadable, &reader), platform::kNoWatch);
    close(other[0]);
    close(other[1]);
}

// A child's end, and its output as it writes (more than a pipe holds, more than the
// output keeps), come through its descriptors where the host takes them; a host that
// refuses them gets the poll timer; one that never looks at its highest descriptor (the
// child's pipe) has it read by the loop's sweep.
TEST(HostLoopChildren, AChildsEndIsTakenFromItsDescriptorsWithNoTimer)
{
    constexpr size_t kMax = platform::CChildProcess::kMaxOutputBytes;
    using Host = vst3host::CHostRunLoop::COptions;
    constexpr Host kTakes{true, true, true};
    struct Case
    {
        const char* name;
        Host host;
        size_t bytes;
        int status;
        size_t timers;   // while it runs
        size_t handlers; // while it runs
    };
    const Case cases[] = {
        {"quiet",                                   kTakes,              0,            3, 1, 2},
        {"more than the pipe holds",                kTakes,              300000,       5, 1, 2},
        {"more than the output keeps",              kTakes,              kMax + 70000, 0, 1, 2},
        {"a host that refuses descriptors",         {true, false, true}, 300000,       5, 2, 0},
        {"a host that misses its highest descriptor", {true, true, false}, 300000,     5, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CHostLoop h(c.host);
        CGate gate;
        std::optional<int> status;
        size_t kept = 0;
        bool cut = false;
        platform::CChildWatch watch(
            startGated(gate, c.bytes, c.status),
            [&](platform::CChildProcess& child) {
                status = child.exitStatus();
                kept = child.output().size();
                cut = child.outputCut();
            },
            true);
        ASSERT_TRUE(watch.isWatching());
        expectHostGot(h, c.timers, c.handlers);

        gate.open();
        ASSERT_TRUE(h.runUntil([&] { return status.has_value(); })) << "the end reached the loop";
        EXPECT_EQ(*status, c.status);
        EXPECT_EQ(kept, std::min(c.bytes, kMax));
        EXPECT_EQ(cut, c.bytes > kMax);
        postTick(h);
        expectHostGot(h, 1, 0);
    }
}

// A watch that goes while its child runs (the editor closed) takes its handlers off the
// host before the child's descriptors close, whether the child is ended or left to run.
TEST(HostLoopChildren, AWatchThatGoesFirstUnregistersItsDescriptors)
{
    for (bool endOnRelease : {true, false}) {
        SCOPED_TRACE(endOnRelease ? "ended" : "left to run");
        CHostLoop h(true);
        CGate gate;
        bool reported = false;
        auto watch = std::make_unique<platform::CChildWatch>(
            startGated(gate, 0, 0), [&](platform::CChildProcess&) { reported = true; }, endOnRelease);
        expectHostGot(h, 1, 2);
        watch.reset();
        expectHostGot(h, 1, 0);
        EXPECT_FALSE(reported);
    }
}

// The file dialog code's requests: the answers of the panels that ended.
class CRecordedRequests final : public CFileDialogRequests
{
public:
    CErrorList* handleEvent(int32_t) override { return nullptr; }
    void panelEnded(int32_t, const platform::CFileDialogAnswer& answer) override { answers.push_back(answer); }
    void finishRequest(int32_t) override {}

    std::vector<platform::CFileDialogAnswer> answers;
};

// A panel program is watched by the carrier through its descriptors where the host takes
// them, polled every 20 ms where it does not; its answer arrives either way, and a
// carrier that goes while the panel shows leaves no handler behind.
TEST(HostLoopChildren, APanelsEndIsTakenFromItsDescriptorsWithNoTimer)
{
    struct Case
    {
        const char* name;
        bool takesDescriptors;
        size_t timers;   // while it shows
        size_t handlers; // while it shows
    };
    const Case cases[] = {
        {"a host that takes descriptors",   true,  1, 2},
        {"a host that refuses descriptors", false, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CHostLoop h(c.takesDescriptors);
        CStandInFilePanel standIn;
        platform::CDesktopFileDialogProvider desktop(standIn.folder(), true);
        CRecordedRequests requests;
        auto carrier = std::make_unique<CFileDialogCarrier>(&requests);
        platform::CFileDialogPanel panel;
        carrier->watchPanel(1, desktop.start(panel));
        ASSERT_TRUE(carrier->isWatchingPanel());
        expectHostGot(h, c.timers, c.handlers);

        standIn.answer("/home/u/chosen.cbf\n");
        ASSERT_TRUE(h.runUntil([&] { return !requests.answers.empty(); }));
        const platform::CFileDialogAnswer chosen{platform::CFileDialogAnswer::Status::Chosen, {"/home/u/chosen.cbf"}, ""};
        EXPECT_EQ(requests.answers, std::vector<platform::CFileDialogAnswer>{chosen});
        postTick(h);
        expectHostGot(h, 1, 0);

        // The next panel shows when its carrier goes (the editor closed).
        standIn.clearAnswer();
        carrier->watchPanel(2, desktop.start(panel));
        expectHostGot(h, c.timers, c.handlers);
        carrier.reset();
        expectHostGot(h, 1, 0);
        EXPECT_EQ(requests.answers.size(), 1u);
    }
}

// The web opener's failure reaches the user from its descriptor: "open-url" returns while
// "xdg-open" runs, with no timer on the host. Its pidfd is the one handler: its output
// goes to /dev/null, with no pipe to watch.
TEST(HostLoopChildren, TheWebOpenersEndIsTakenFromItsDescriptors)
{
    CHostLoop h(true);
    CStandInWebOpener standIn(4);
    CRecordingConsole console;
    CURLOpenerObject link;
    EXPECT_EQ(link.setURL("https://example.com/update"), "");
    {
        CEnvironmentScope path("PATH", searchPathWith(standIn.folder()).c_str());
        EXPECT_EQ(link.open(), "") << "returned while xdg-open runs";
    }
    expectHostGot(h, 1, 1);
    EXPECT_TRUE(console.lines().empty());

    standIn.openGate();
    ASSERT_TRUE(h.runUntil([&] { return !console.lines().empty(); }));
    EXPECT_EQ(console.lines()[0],
              "The page https://example.com/update could not be opened: \"xdg-open\" ended with status 4.");
    postTick(h);
    expectHostGot(h, 1, 0);
}

} // namespace vst3_run_loop_test
} // namespace zek::test
