// Work for the UI thread: the manual-clock loop runs posts (from any thread) and timers
// on the loop's own thread, in order; the file-dialog carrier runs its requests at the
// loop's next turn, never inside the post, and not at all once it is gone.

#include "UI/Window/CFileDialogCarrier.h"

#include "Core/CErrorList.h"
#include "Platform/Thread.h"
#include "support/ManualClockRunLoop.h"
#include "support/RecordingConsole.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

constexpr uint64_t kThreadWorkTestMs = 1000000;

struct Recorder
{
    std::vector<std::string> steps;
    std::vector<platform::CThreadId> threads;

    void note(const std::string& step)
    {
        steps.push_back(step);
        threads.push_back(platform::CThreadId::current());
    }
};

void onTimer(platform::RunLoopTimerId, void* context)
{
    static_cast<Recorder*>(context)->note("timer");
}

class DialogRequests final : public CFileDialogRequests
{
public:
    CErrorList* handleEvent(int32_t id) override
    {
        log.push_back("open " + std::to_string(id));
        return id == 13 ? ZEK_ERROR("Dialog 13 failed") : nullptr;
    }
    void finishRequest(int32_t id) override { log.push_back("close " + std::to_string(id)); }

    std::vector<std::string> log;
};

} // namespace

TEST(UIThreadLoop, RunsPostsAndTimersOnTheUIThreadInOrder)
{
    CManualClockRunLoop loop;
    Recorder recorder;
    loop.loop().addTimer(10 * kThreadWorkTestMs, onTimer, &recorder);
    loop.loop().post([&recorder] { recorder.note("post here"); });
    std::thread other([&] { loop.loop().post([&recorder] { recorder.note("post from a worker"); }); });
    other.join();
    loop.loop().post([&recorder] { recorder.note("post here again"); });

    EXPECT_EQ(loop.advance(9 * kThreadWorkTestMs).total(), 3u) << "posts run at once, the timer is not due";
    EXPECT_EQ(loop.advance(1 * kThreadWorkTestMs).timers, 1u);
    EXPECT_EQ(loop.advance(35 * kThreadWorkTestMs).timers, 1u) << "missed ticks are dropped";
    EXPECT_EQ(recorder.steps,
              (std::vector<std::string>{"post here", "post from a worker", "post here again", "timer", "timer"}));
    for (const platform::CThreadId& thread : recorder.threads)
        EXPECT_EQ(thread, platform::CThreadId::current());
}

TEST(FileDialogCarrier, RunsRequestsAtTheLoopsNextTurn)
{
    CManualClockRunLoop loop;
    CRecordingConsole console;
    DialogRequests requests;
    auto carrier = std::make_unique<CFileDialogCarrier>(&requests);
    carrier->postZekEventOpen(7);
    carrier->postZekEventOpen(13);
    carrier->postZekEventClose(7);
    EXPECT_TRUE(requests.log.empty());
    loop.pump();
    EXPECT_EQ(requests.log, (std::vector<std::string>{"open 7", "open 13", "close 7"}));
    ASSERT_FALSE(console.lines().empty());
    EXPECT_EQ(console.lines()[0], "Dialog 13 failed") << "the error is printed";

    // A carrier gone before its turn leaves nothing to run.
    carrier->postZekEventClose(13);
    carrier.reset();
    loop.pump();
    EXPECT_EQ(requests.log.size(), 3u);
}
