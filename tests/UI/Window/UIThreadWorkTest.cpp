// Work for the UI thread: the manual-clock loop runs posts (from any thread) and timers
// on the loop's own thread, in order; the file-dialog carrier runs its requests at the
// loop's next turn, never inside the post, and not at all once it is gone, and watches a
// request's panel from the loop's timer until it ends, never waiting for it.

#include "UI/Window/CFileDialogCarrier.h"

#include "Core/CErrorList.h"
#include "Platform/Thread.h"
#include "Platform/WindowSystem.h"
#include "support/ManualClockRunLoop.h"
#include "support/RecordingConsole.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

// The loop's clock counts nanoseconds, as the poll interval passed to advance() below does, so 10
// * kThreadWorkTestMs is ten milliseconds.
constexpr uint64_t kThreadWorkTestMs = 1000000;

// Each note adds one entry to both vectors, so steps[i] ran on threads[i]. Nothing locks them: a
// worker may post a lambda that calls note(), but must not call note() itself.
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

// The context must be the Recorder given to addTimer(), since the cast is unchecked.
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
        // Only id 13 fails. Null means success, so the other ids leave nothing to print.
        return id == 13 ? ZEK_ERROR("Dialog 13 failed") : nullptr;
    }
    void panelEnded(int32_t id, const platform::CFileDialogAnswer& answer) override
    {
        log.push_back("answer " + std::to_string(id) + " " + (answer.paths.empty() ? "-" : answer.paths[0]));
        // Called after the entry is logged, because the handler may destroy the carrier that is
        // making this call.
        if (onAnswer)
            onAnswer();
    }
    void finishRequest(int32_t id) override { log.push_back("close " + std::to_string(id)); }

    // Panels write here too, which lets a test compare the order of a panel's closing and its
    // answer in one list.
    std::vector<std::string> log;
    std::function<void()> onAnswer;
};

// A panel whose user answers at its nth poll; its close is noted in the log.
class CountdownPanel final : public platform::CFileDialogSession
{
public:
    // The log is kept by reference, so its owner must outlive the panel. The tests declare the
    // requests before the carrier for this reason.
    CountdownPanel(int polls, std::vector<std::string>& log) : mLeft(polls), mLog(log) {}
    ~CountdownPanel() override { mLog.push_back("panel closed"); }
    bool poll(platform::CFileDialogAnswer& answer) override
    {
        mLog.push_back("poll");
        // Counts down before comparing: with 3, the polls leave 2, 1 and 0, and the third answers.
        // With 1 the first poll answers.
        if (--mLeft > 0)
            return false;
        answer = {platform::CFileDialogAnswer::Status::Chosen, {"/p/a.cbf"}, {}};
        return true;
    }

private:
    int mLeft;
    std::vector<std::string>& mLog;
};

} // namespace

TEST(UIThreadLoop, RunsPostsAndTimersOnTheUIThreadInOrder)
{
    CManualClockRunLoop loop;
    Recorder recorder;
    loop.loop().addTimer(10 * kThreadWorkTestMs, onTimer, &recorder);
    loop.loop().post([&recorder] { recorder.note("post here"); });
    // Joining before the next post fixes the order of the three posts; otherwise the worker's
    // could land last.
    std::thread other([&] { loop.loop().post([&recorder] { recorder.note("post from a worker"); }); });
    other.join();
    loop.loop().post([&recorder] { recorder.note("post here again"); });

    EXPECT_EQ(loop.advance(9 * kThreadWorkTestMs).total(), 3u) << "posts run at once, the timer is not due";
    EXPECT_EQ(loop.advance(1 * kThreadWorkTestMs).timers, 1u);
    // The clock goes from 10 ms to 45 ms, passing the ticks at 20, 30 and 40 ms, yet the timer
    // runs once.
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
    // The failure of 13 must not hold back the close queued behind it.
    carrier->postZekEventOpen(13);
    carrier->postZekEventClose(7);
    EXPECT_TRUE(requests.log.empty());
    loop.pump();
    EXPECT_EQ(requests.log, (std::vector<std::string>{"open 7", "open 13", "close 7"}));
    // Stops the test here when nothing was printed, as lines()[0] would then read out of range.
    ASSERT_FALSE(console.lines().empty());
    EXPECT_EQ(console.lines()[0], "Dialog 13 failed") << "the error is printed";

    // A carrier gone before its turn leaves nothing to run.
    carrier->postZekEventClose(13);
    // Destroyed with the close of 13 still queued, so the log must stay at three entries.
    carrier.reset();
    loop.pump();
    EXPECT_EQ(requests.log.size(), 3u);
}

TEST(FileDialogCarrier, WatchesAPanelFromTheLoopsTimerUntilItEnds)
{
    using Log = std::vector<std::string>;
    constexpr uint64_t kPoll = CFileDialogCarrier::kPanelPollIntervalNanoseconds;
    CManualClockRunLoop loop;
    DialogRequests requests;
    CFileDialogCarrier carrier(&requests);
    carrier.watchPanel(4, std::make_unique<CountdownPanel>(3, requests.log));
    EXPECT_EQ(requests.log, Log{"poll"}) << "polled at once";
    EXPECT_TRUE(carrier.isWatchingPanel());
    EXPECT_EQ(loop.loop().timerCount(), 1u);
    // One nanosecond short of the interval nothing runs; the next advance of 1 makes the second
    // poll due.
    EXPECT_EQ(loop.advance(kPoll - 1).total(), 0u);
    EXPECT_EQ(loop.advance(1).timers, 1u);
    EXPECT_EQ(requests.log, (Log{"poll", "poll"}));
    loop.advance(kPoll);
    EXPECT_EQ(requests.log, (Log{"poll", "poll", "poll", "panel closed", "answer 4 /p/a.cbf"}))
        << "the panel let go before its answer is handled";
    EXPECT_FALSE(carrier.isWatchingPanel());
    EXPECT_EQ(loop.loop().timerCount(), 0u);
    // Five more intervals add no entry, so polling ended with the answer.
    loop.advance(5 * kPoll);
    EXPECT_EQ(requests.log.size(), 5u);
}

TEST(FileDialogCarrier, EndsItsWatchWhenItGoes)
{
    using Log = std::vector<std::string>;
    constexpr uint64_t kPoll = CFileDialogCarrier::kPanelPollIntervalNanoseconds;
    struct Case
    {
        const char* name;
        int polls;          // the panel answers at this poll
        bool answerEndsIt;  // the answer's handler destroys the carrier
        Log log;
    };
    const Case cases[] = {
        {"answered at once: no timer", 1, false, {"poll", "panel closed", "answer 1 /p/a.cbf"}},
        {"the carrier goes while the panel shows: closed, unanswered", 100, false, {"poll", "poll", "panel closed"}},
        {"the answer's handler destroys the carrier", 2, true, {"poll", "poll", "panel closed", "answer 1 /p/a.cbf"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CManualClockRunLoop loop;
        DialogRequests requests;
        auto carrier = std::make_unique<CFileDialogCarrier>(&requests);
        // The handler captures the carrier's pointer by reference and resets it inside the
        // carrier's own call. With polls at 2 that happens during advance(), after watchPanel()
        // has returned.
        if (c.answerEndsIt)
            requests.onAnswer = [&carrier] { carrier.reset(); };
        carrier->watchPanel(1, std::make_unique<CountdownPanel>(c.polls, requests.log));
        loop.advance(kPoll);
        // Closes the panel still showing in the second case, and does nothing in the third, where
        // the pointer is already null.
        carrier.reset();
        EXPECT_EQ(loop.loop().timerCount(), 0u);
        // A further interval would expose a poll that outlived the carrier as an extra log entry.
        loop.advance(kPoll);
        EXPECT_EQ(requests.log, c.log);
    }
}
