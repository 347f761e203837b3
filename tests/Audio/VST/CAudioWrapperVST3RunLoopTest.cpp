// The editor's run loop over the host's (the host tool's loop, which takes descriptors or
// refuses them): a descriptor watch is the host's event handler on that descriptor, until
// it is removed or the loop goes. Every handler is unregistered while its descriptor is
// still open (the host checks the file behind it at that moment).

#include "Audio/VST/CAudioWrapperVST3RunLoop.h"
#include "tools/vst3host/EditorHost.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace zek::test {
namespace vst3_run_loop_test {

using Steinberg::Vst::CAudioWrapperVST3RunLoop;

// The host's loop and the editor's loop over it, installed as the thread's loop.
class CHostLoop
{
public:
    explicit CHostLoop(bool takesDescriptors)
        : host(vst3host::makeHostObject<vst3host::CHostRunLoop>(
              ledger, vst3host::CHostRunLoop::COptions{true, takesDescriptors})),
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
    bool runUntil(const std::function<bool()>& done)
    {
        for (int pass = 0; pass < 500 && !done(); ++pass)
            host->runOnce(10);
        return done();
    }

    vst3host::CHostObjectLedger ledger;
    vst3host::CHostRef<vst3host::CHostRunLoop> host;
    std::unique_ptr<CAudioWrapperVST3RunLoop> loop;
    std::optional<CAudioWrapperVST3RunLoop::CScope> scope;
};

void expectHostGot(const CHostLoop& h, size_t timers, size_t handlers)
{
    EXPECT_EQ(h.host->timerCount(), timers) << "the host's timers (the editor's post timer is one)";
    EXPECT_EQ(h.host->eventHandlerCount(), handlers) << "the host's event handlers";
    EXPECT_EQ(h.host->lateUnregisterCount(), 0u) << "no handler outlived its descriptor";
}

TEST(AudioWrapperVST3RunLoopWatch, AWatchIsTheHostsHandlerOnItsDescriptorUntilRemoved)
{
    CHostLoop h(true);
    ASSERT_TRUE(h.loop);
    int ends[2];
    ASSERT_EQ(pipe2(ends, O_CLOEXEC | O_NONBLOCK), 0);
    // Reads what came, then removes its own watch.
    struct CReader
    {
        platform::CRunLoop* loop;
        int fd;
        std::string read;
        static void onReadable(platform::RunLoopWatchId watch, void* context)
        {
            auto* self = static_cast<CReader*>(context);
            char buffer[16];
            const ssize_t got = ::read(self->fd, buffer, sizeof buffer);
            self->read.append(buffer, size_t(std::max<ssize_t>(got, 0)));
            self->loop->removeDescriptorWatch(watch);
        }
    } reader{h.loop.get(), ends[0], {}};
    const platform::RunLoopWatchId watch = h.loop->addDescriptorWatch(ends[0], CReader::onReadable, &reader);
    ASSERT_NE(watch, platform::kNoWatch);
    EXPECT_EQ(h.loop->addDescriptorWatch(ends[0], CReader::onReadable, &reader), platform::kNoWatch)
        << "one watch per descriptor";
    expectHostGot(h, 1, 1);

    ASSERT_EQ(write(ends[1], "ab", 2), 2);
    EXPECT_TRUE(h.runUntil([&] { return !reader.read.empty(); }));
    EXPECT_EQ(reader.read, "ab");
    expectHostGot(h, 1, 0);

    // A watch still there when the loop goes is unregistered with it.
    ASSERT_NE(h.loop->addDescriptorWatch(ends[1], CReader::onReadable, &reader), platform::kNoWatch);
    h.scope.reset();
    h.loop.reset();
    expectHostGot(h, 0, 0);
    close(ends[0]);
    close(ends[1]);

    CHostLoop refusing(false);
    int other[2];
    ASSERT_EQ(pipe2(other, O_CLOEXEC), 0);
    EXPECT_EQ(refusing.loop->addDescriptorWatch(other[0], CReader::onReadable, &reader), platform::kNoWatch);
    close(other[0]);
    close(other[1]);
}

} // namespace vst3_run_loop_test
} // namespace zek::test
