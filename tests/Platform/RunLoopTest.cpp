/*
 * Tests the run loop, which runs posted work and timers on its owner's thread when that thread
 * pumps. Other threads may post, and the work waits in a queue; a pump runs the posts already
 * waiting and each due timer once, and returns the counts of both. What a callback adds waits for
 * a later pump. Timer tests move a clock by hand, so a timer falls due at an exact instant and
 * nothing has to sleep. The last tests cover who destroys the tasks, the current loop of each
 * thread and the default clock.
 */
#include "Platform/Clock.h"
#include "Platform/HeadlessRunLoop.h"
#include "Platform/RunLoop.h"
#include "Platform/Thread.h"
#include "tests/support/ManualClockRunLoop.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace zek::platform;
using zek::test::CManualClockRunLoop;

namespace {

// Nanoseconds in a millisecond: the loop takes its intervals in nanoseconds, while the tests count
// in milliseconds.
constexpr uint64_t kMs = 1000000ull;

// Counts how many times it ran and how many times it was destroyed.
class CCountingTask final : public CRunLoopTask
{
public:
    CCountingTask(int& runs, int& destroyed) : mRuns(runs), mDestroyed(destroyed) {}
    ~CCountingTask() override { ++mDestroyed; }
    void run() override { ++mRuns; }

private:
    // These refer to the test's own counters, which must outlive the task; a task that never ran
    // ends only with its loop.
    int& mRuns;
    int& mDestroyed;
};

} // namespace

TEST(RunLoop, PostsFromAnotherThreadRunOnlyWhenTheOwnerPumps)
{
    CManualClockRunLoop f{0};
    std::vector<int> order;
    std::vector<CThreadId> ranOn;
    std::thread poster([&] {
        for (int i = 0; i < 5; ++i)
            f.loop().post([&, i] {
                order.push_back(i);
                ranOn.push_back(CThreadId::current());
            });
    });
    // After the join all five posts are in the queue, so an empty order means "not run" and not
    // "not posted yet".
    poster.join();
    EXPECT_TRUE(order.empty()) << "nothing runs before the owner pumps";
    EXPECT_EQ(f.loop().pendingPostCount(), 5u);

    CRunLoopCounts ran = f.pump();
    EXPECT_EQ(ran.posts, 5u);
    EXPECT_EQ(ran.timers, 0u);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
    for (CThreadId id : ranOn)
        EXPECT_EQ(id, CThreadId::current());
    EXPECT_EQ(f.loop().pendingPostCount(), 0u);
    EXPECT_EQ(f.pump().total(), 0u) << "each post runs once";
}

TEST(RunLoop, PostFromTheOwnerNeverRunsInsideThePost)
{
    CManualClockRunLoop f{0};
    bool ran = false;
    f.loop().post([&] { ran = true; });
    EXPECT_FALSE(ran);
    f.pump();
    EXPECT_TRUE(ran);
}

TEST(RunLoop, PostsFromCallbacksRunOnALaterPump)
{
    CManualClockRunLoop f{0};
    struct Context
    {
        CRunLoop* loop;
        std::string log;
    } context{&f.loop(), {}};

    f.loop().post([&] {
        context.log += "outer ";
        f.loop().post([&] { context.log += "inner "; });
    });
    f.loop().addTimer(10 * kMs, [](RunLoopTimerId, void* c) {
        auto* ctx = static_cast<Context*>(c);
        ctx->log += "tick ";
        ctx->loop->post([ctx] { ctx->log += "from-tick "; });
    }, &context);

    EXPECT_EQ(f.pump().posts, 1u);
    EXPECT_EQ(context.log, "outer ");
    EXPECT_EQ(f.pump().posts, 1u);
    EXPECT_EQ(context.log, "outer inner ");

    CRunLoopCounts ran = f.advance(10 * kMs);
    EXPECT_EQ(ran.timers, 1u);
    EXPECT_EQ(ran.posts, 0u);
    EXPECT_EQ(context.log, "outer inner tick ");
    EXPECT_EQ(f.pump().posts, 1u);
    EXPECT_EQ(context.log, "outer inner tick from-tick ");

    // The totals add up all the pumps: outer, inner and from-tick make 3 posts, the single tick 1
    // timer.
    CRunLoopCounts totals = f.loop().totals();
    EXPECT_EQ(totals.posts, 3u);
    EXPECT_EQ(totals.timers, 1u);
}

TEST(RunLoop, PostsFromManyThreadsWhilePumpingRunOnceInPostOrder)
{
    constexpr int kPosters = 4;
    constexpr int kPostsEach = 200;
    CManualClockRunLoop f{0};
    // One list per poster, as the threads interleave in no fixed order and only each thread's own
    // order is checked. The posts fill the lists on the pumping thread, so they need no lock.
    std::vector<std::vector<int>> seen(kPosters);
    std::vector<std::thread> posters;
    for (int p = 0; p < kPosters; ++p)
        posters.emplace_back([&, p] {
            for (int i = 0; i < kPostsEach; ++i)
                f.loop().post([&seen, p, i] { seen[p].push_back(i); });
        });
    // Pumps while the posters are still posting, until all 4 x 200 = 800 posts have run; the pump
    // after the joins then finds nothing left.
    while (f.loop().totals().posts < uint64_t(kPosters * kPostsEach))
        f.pump();
    for (std::thread& poster : posters)
        poster.join();
    EXPECT_EQ(f.pump().total(), 0u);

    for (int p = 0; p < kPosters; ++p) {
        SCOPED_TRACE(p);
        ASSERT_EQ(seen[p].size(), size_t(kPostsEach));
        for (int i = 0; i < kPostsEach; ++i)
            ASSERT_EQ(seen[p][i], i);
    }
}

TEST(RunLoop, TimersFireAtTheirIntervals)
{
    struct Step
    {
        // Milliseconds on from the step before, not from the start; firesSoFar is the total since
        // the timer was installed.
        uint64_t advance;
        int firesSoFar;
    };
    struct Case
    {
        const char* name;
        uint64_t interval;
        std::vector<Step> steps;
    };
    // Due times stay on multiples of the interval. In the late case the pump at 15 runs the fire
    // due at 10, the one at 20 is on time, the pump at 45 runs once for both 30 and 40, and 50 is
    // on time again, which makes 4.
    const Case cases[] = {
        {"first fire one interval after install", 10, {{9, 0}, {1, 1}, {9, 1}, {1, 2}}},
        {"a pump without time moving runs none",  10, {{10, 1}, {0, 1}, {0, 1}, {10, 2}}},
        {"several due in one advance run once",   10, {{35, 1}, {0, 1}, {5, 2}, {10, 3}}},
        {"a late pump keeps the schedule",        10, {{15, 1}, {5, 2}, {25, 3}, {5, 4}}},
        {"long interval",                         1000, {{999, 0}, {1, 1}, {1000, 2}, {999, 2}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CManualClockRunLoop f{0};
        int fires = 0;
        // The callback captures nothing and reaches the counter through the context pointer, which
        // has to stay valid as long as the timer may fire.
        RunLoopTimerId id = f.loop().addTimer(c.interval * kMs, [](RunLoopTimerId, void* n) {
            ++*static_cast<int*>(n);
        }, &fires);
        ASSERT_NE(id, kNoTimer);
        for (const Step& step : c.steps) {
            f.advance(step.advance * kMs);
            EXPECT_EQ(fires, step.firesSoFar) << "after advancing " << step.advance;
        }
        EXPECT_EQ(f.loop().totals().timers, uint64_t(fires));
    }
}

TEST(RunLoop, TimerRemovesItselfInItsCallback)
{
    CManualClockRunLoop f{0};
    struct Context
    {
        CRunLoop* loop;
        int fires;
    } context{&f.loop(), 0};
    f.loop().addTimer(10 * kMs, [](RunLoopTimerId self, void* c) {
        auto* ctx = static_cast<Context*>(c);
        ++ctx->fires;
        // A timer may be removed from inside its own callback: the count is 0 after this pass, and
        // another 100 ms bring no second fire.
        ctx->loop->removeTimer(self);
    }, &context);

    EXPECT_EQ(f.advance(10 * kMs).timers, 1u);
    EXPECT_EQ(f.loop().timerCount(), 0u);
    EXPECT_EQ(f.advance(100 * kMs).timers, 0u);
    EXPECT_EQ(context.fires, 1);
}

namespace {

// Timers that append their letter to a shared log; one of them may remove another.
struct CLetterTimers
{
    CRunLoop* loop = nullptr;
    std::string log;
    RunLoopTimerId ids[2] = {kNoTimer, kNoTimer};
    bool firstRemovesSecond = false;

    // A timer passes a single context pointer, so each one gets an Entry that holds both the
    // shared object and its own index. The entries point back at this object, so a copy of it
    // would still refer to the original.
    struct Entry
    {
        CLetterTimers* owner;
        int index;
    } entries[2] = {{this, 0}, {this, 1}};

    static void fire(RunLoopTimerId, void* context)
    {
        auto* entry = static_cast<Entry*>(context);
        CLetterTimers& t = *entry->owner;
        t.log += char('A' + entry->index);
        if (entry->index == 0 && t.firstRemovesSecond)
            t.loop->removeTimer(t.ids[1]);
    }
};

} // namespace

TEST(RunLoop, TimersDueInOnePumpRunEarliestFirst)
{
    struct Case
    {
        const char* name;
        uint64_t intervalA; // installed first
        uint64_t intervalB;
        uint64_t advance;
        bool aRemovesB;
        const char* expected;
    };
    // Order goes by due time first. At 60, B has been due since 20 and A since 30, so B goes
    // first, and each runs once. With both due at 20, A goes first, and where it removes B, B is
    // dropped although already due. In the last case B, due at 10, has run before A removes it.
    const Case cases[] = {
        {"earlier due time first",       30, 20, 60, false, "BA"},
        {"equal due times: install order", 20, 20, 20, false, "AB"},
        {"only the due one runs",        30, 20, 25, false, "B"},
        {"removed while due: not run",   20, 20, 20, true,  "A"},
        {"removed later in the pass",    20, 10, 20, true,  "BA"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CManualClockRunLoop f{0};
        CLetterTimers timers;
        timers.loop = &f.loop();
        timers.firstRemovesSecond = c.aRemovesB;
        timers.ids[0] = f.loop().addTimer(c.intervalA * kMs, &CLetterTimers::fire, &timers.entries[0]);
        // Both ids are stored before the clock moves, so A's callback finds the id of B.
        timers.ids[1] = f.loop().addTimer(c.intervalB * kMs, &CLetterTimers::fire, &timers.entries[1]);
        f.advance(c.advance * kMs);
        EXPECT_EQ(timers.log, c.expected);
    }
}

TEST(RunLoop, TimerAddedInACallbackWaitsAWholeInterval)
{
    CManualClockRunLoop f{0};
    struct Context
    {
        CRunLoop* loop;
        int added = 0;
    } context{&f.loop()};
    f.loop().addTimer(10 * kMs, [](RunLoopTimerId self, void* c) {
        auto* ctx = static_cast<Context*>(c);
        ctx->loop->removeTimer(self);
        // The interval counts from the clock's 10 ms at this point, so the new timer is due at 11.
        ctx->loop->addTimer(1 * kMs, [](RunLoopTimerId, void* n) { ++static_cast<Context*>(n)->added; }, ctx);
    }, &context);

    EXPECT_EQ(f.advance(10 * kMs).timers, 1u) << "the new timer is not due in the pass that made it";
    EXPECT_EQ(context.added, 0);
    f.advance(1 * kMs);
    EXPECT_EQ(context.added, 1);
}

TEST(RunLoop, BadTimerRequestsChangeNothing)
{
    CManualClockRunLoop f{0};
    auto callback = [](RunLoopTimerId, void*) {};
    EXPECT_EQ(f.loop().addTimer(0, callback, nullptr), kNoTimer);
    RunLoopTimerId kept = f.loop().addTimer(5 * kMs, callback, nullptr);
    f.loop().removeTimer(kNoTimer);
    f.loop().removeTimer(kept + 100);
    EXPECT_EQ(f.loop().timerCount(), 1u);
    f.loop().removeTimer(kept);
    f.loop().removeTimer(kept); // twice: ignored
    EXPECT_EQ(f.loop().timerCount(), 0u);
    RunLoopTimerId next = f.loop().addTimer(5 * kMs, callback, nullptr);
    EXPECT_NE(next, kept) << "ids are not reused";
}

TEST(RunLoop, PumpInsideACallbackDoesNothing)
{
    CManualClockRunLoop f{0};
    std::string log;
    // Starts at 99 so that a total of 0 can only come from the nested pump's result.
    CRunLoopCounts nested{99, 99};
    f.loop().post([&] {
        log += "1";
        // The nested call returns zero counts and leaves "2" to the outer pump, which counts both
        // posts.
        nested = f.loop().pump();
    });
    f.loop().post([&] { log += "2"; });
    EXPECT_EQ(f.pump().posts, 2u);
    EXPECT_EQ(nested.total(), 0u);
    EXPECT_EQ(log, "12");
}

TEST(RunLoop, DestroyingTheLoopFreesPendingPosts)
{
    int runs = 0;
    int destroyed = 0;
    auto payload = std::make_shared<std::vector<int>>(1000, 7);
    {
        // Declared before the loop, so that the clock outlives the loop that was given its
        // address.
        CManualRunLoopClock clock;
        CHeadlessRunLoop loop(&clock);
        for (int i = 0; i < 3; ++i)
            loop.postTask(std::make_unique<CCountingTask>(runs, destroyed));
        // Would add 1000 to runs if it ran. The captured copy is the second owner that use_count
        // shows below.
        loop.post([payload, &runs] { runs += payload->size(); });
        loop.postTask(nullptr); // ignored
        EXPECT_EQ(loop.pendingPostCount(), 4u);
        EXPECT_EQ(payload.use_count(), 2);
    }
    EXPECT_EQ(runs, 0) << "pending posts are discarded, not run";
    EXPECT_EQ(destroyed, 3);
    EXPECT_EQ(payload.use_count(), 1) << "the discarded callable released what it held";
}

TEST(RunLoop, RanPostsAreDestroyedOnTheOwner)
{
    CManualClockRunLoop f{0};
    int runs = 0;
    int destroyed = 0;
    f.loop().postTask(std::make_unique<CCountingTask>(runs, destroyed));
    f.pump();
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(destroyed, 1);
}

TEST(RunLoop, CurrentLoopIsPerThread)
{
    std::thread([] { EXPECT_EQ(CRunLoop::current(), nullptr) << "a fresh thread has no loop"; }).join();
    {
        CManualClockRunLoop f{0};
        EXPECT_EQ(CRunLoop::current(), &f.loop());
        EXPECT_TRUE(f.loop().isOwnerThread());
        EXPECT_EQ(f.loop().ownerThread(), CThreadId::current());

        // Both variables start with the value that would be wrong on the other thread, so the
        // checks prove that the thread has set them.
        CRunLoop* seenThere = &f.loop();
        bool ownerThere = true;
        std::thread([&] {
            seenThere = CRunLoop::current();
            ownerThere = f.loop().isOwnerThread();
        }).join();
        EXPECT_EQ(seenThere, nullptr);
        EXPECT_FALSE(ownerThere);

        CHeadlessRunLoop inner;
        {
            CCurrentRunLoopScope scope(inner);
            EXPECT_EQ(CRunLoop::current(), &inner);
        }
        EXPECT_EQ(CRunLoop::current(), &f.loop()) << "the scope restores the previous loop";
    }
    EXPECT_EQ(CRunLoop::current(), nullptr);
}

TEST(RunLoop, DefaultClockIsTheRawMonotonicClock)
{
    CHeadlessRunLoop loop;
    // The loop's reading is taken between two direct ones; lying between them shows that it uses
    // the same time base.
    uint64_t before = rawMonotonicNanoseconds();
    uint64_t now = loop.clock().nowNanoseconds();
    uint64_t after = rawMonotonicNanoseconds();
    EXPECT_LE(before, now);
    EXPECT_LE(now, after);
}
