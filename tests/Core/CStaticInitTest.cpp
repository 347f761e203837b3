/*
 * Checks the ordered construction of process-wide objects, their release at exit, and the counter
 * that hands out seeds. Start-up items are built in table order, and each one with a release
 * function adds it to an exit handler list, which later runs its handlers backwards. One test
 * drives this with a small local table whose functions write to a shared event log; others inspect
 * the real table and the objects it has already built. The seed tests use a counter of their own
 * where they can, and the process-wide one for the threaded case, so expected values there are
 * relative to a value read first.
 */
#include "Core/CSeedCounter.h"
#include "Core/CStaticInit.h"
#include "Platform/Clock.h"
#include "Platform/CpuCount.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// A local start-up list whose items record what happens to them.
struct CRecorder
{
    // Static because the table holds plain function pointers, which cannot carry a reference to a
    // log. The test must clear it before use.
    static inline std::vector<std::string> events;
    // Must point to the list in use before any construct function runs, since note() reads through
    // it without a check.
    static inline zek::CExitHandlerList* exits = nullptr;

    // Stores the number of handlers at the moment of construction, which shows whether the release
    // functions of earlier items were already registered by then.
    static void note(const char* what)
    {
        events.push_back(std::string(what) + " with " + std::to_string(exits->count()) + " handlers");
    }
};

void constructA() { CRecorder::note("construct A"); }
void releaseA() { CRecorder::events.push_back("release A"); }
void constructB() { CRecorder::note("construct B"); }
void constructC() { CRecorder::note("construct C"); }
void releaseC() { CRecorder::events.push_back("release C"); }
void constructD() { CRecorder::note("construct D"); }
void releaseD() { CRecorder::events.push_back("release D"); }

} // namespace

TEST(StaticInit, ConstructsInOrderAndReleasesInReverse)
{
    // B has no release function, so it adds no handler: the counts seen on construction are 0, 1,
    // 1 and 2, and the list ends with 3 handlers for 4 items.
    const zek::CStaticItem items[] = {
        {"A", constructA, releaseA},
        {"B", constructB, nullptr},
        {"C", constructC, releaseC},
        {"D", constructD, releaseD},
    };
    zek::CExitHandlerList exits;
    CRecorder::exits = &exits;
    CRecorder::events.clear();

    zek::constructStaticItems(items, exits);
    EXPECT_EQ(exits.count(), 3);
    exits.runAll();
    EXPECT_EQ(exits.count(), 0);

    // Each handler is registered right after its own object, before the next is built.
    const std::vector<std::string> expected = {
        "construct A with 0 handlers",
        "construct B with 1 handlers",
        "construct C with 1 handlers",
        "construct D with 2 handlers",
        "release D",
        "release C",
        "release A",
    };
    EXPECT_EQ(CRecorder::events, expected);
    // The list is a local of this test, so the pointer to it must not outlive the function.
    CRecorder::exits = nullptr;
}

TEST(StaticInit, TableOrder)
{
    // Every object in the framework's order; the pool's release handler comes before its
    // classes are set up.
    struct Case { const char* name; bool releases; };
    // The position in this list is part of the check. An item added to, moved in or removed from
    // the real table needs the same change here, and the flag says whether it has a release
    // function.
    const Case expected[] = {
        {"process start time",     false},
        {"seed counter",           true},
        {"log mutex",              true},
        {"pool size classes",      true},
        {"pool size class set-up", false},
        {"timing counters",        true},
        {"CPU count",              false},
        {"global empty string",    true},
        {"global empty array",     true},
        {"build-information map",  true},
        {"bundle path",            true},
        {"bundle folder",          true},
        {"author credit",          true},
        {"thread-name registry",   true},
        {"idle-worker mutex",      true},
        {"idle-worker list",       true},
        {"striped lock table",     true},
        {"link tables",            true},
        {"resource map",           true},
        {"CAppDataGlobal store",   true},
        {"CAppDataGroup store",    true},
        {"CAppDataLocal store",    true},
        {"shared object pointer",  true},
        {"CObject class information", true},
        {"class registry",         true},
        {"registry table",         true},
        {"registry-table mutex",   true},
        {"class-information list", true},
        {"visualisation exchange mutex", true},
        {"visualisation exchange table", true},
        {"global empty data buffer", true},
        {"global empty value-set record", true},
        {"focus holder",           true},
        {"window registry",        true},
        {"unavailable-item prefix", true},
        {"separator item",         true},
        {"file-dialog state",      true},
        {"UI event-bridge table",  true},
        {"resampling record list", true},
        {"FFT set-up mutex",       true},
        {"FFT set-up table",       true},
        {"application",            true},
    };
    std::span<const zek::CStaticItem> items = zek::staticItems();
    // The application is the last item: its handler runs first at unload.
    ASSERT_EQ(items.size(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_STREQ(items[i].name, expected[i].name);
        EXPECT_NE(items[i].construct, nullptr);
        // Only the presence of a release function is compared, not which function it is.
        EXPECT_EQ(items[i].release != nullptr, expected[i].releases);
    }
}

TEST(StaticInit, ObjectsExistAfterStartUp)
{
    uint64_t start = zek::processStartTime();
    EXPECT_GT(start, 0u);
    // Both values come from the same monotonic clock in the same unit, so the start can never lie
    // after the present reading.
    EXPECT_LE(start, zek::platform::rawMonotonicNanoseconds());
    EXPECT_EQ(zek::cpuCount(), zek::platform::onlineCpuCount());

    // The log mutex is recursive.
    zek::platform::CRecursiveMutex& mutex = zek::logMutex();
    // The second lock is a try on the same thread: with a plain mutex it would fail, and a
    // blocking call would hang the test. Two successful locks need two unlocks, or the mutex would
    // stay held for the rest of the process.
    mutex.lock();
    EXPECT_TRUE(mutex.tryLock());
    mutex.unlock();
    mutex.unlock();

    // A second start-up before unload changes nothing.
    zek::staticInitialise();
    // Equality shows that the time was not read again, because a new reading would normally be
    // later.
    EXPECT_EQ(zek::processStartTime(), start);
}

TEST(ExitHandlerList, HoldsItsCapacity)
{
    // A full list runs every handler once and is empty afterwards.
    static int runs = 0;
    // The variable is static so that the handler can count without capturing anything. It keeps
    // its value when the test is repeated in one process, hence the reset.
    runs = 0;
    zek::CExitHandlerList exits;
    // Fills the list to its last place and no further; adding beyond the capacity is not covered
    // here.
    for (int i = 0; i < zek::CExitHandlerList::kCapacity; ++i)
        exits.add([] { ++runs; });
    EXPECT_EQ(exits.count(), zek::CExitHandlerList::kCapacity);
    exits.runAll();
    EXPECT_EQ(runs, zek::CExitHandlerList::kCapacity);
    EXPECT_EQ(exits.count(), 0);
}

// ---- seed counter ------------------------------------------------------------------

TEST(SeedCounter, FirstTakerGetsStartValuePlusOne)
{
    // A counter of its own keeps this test independent of takers elsewhere. It needs init() before
    // the first use and release() at the end.
    zek::CSeedCounter counter;
    counter.init();
    // Reading the value does not use up a seed: with a start of 100 the first taker gets 101 and
    // the second 102.
    uint64_t start = counter.value();
    EXPECT_EQ(counter.take(), start + 1);
    EXPECT_EQ(counter.take(), start + 2);
    counter.release();
}

TEST(SeedCounter, SeedsAreUniqueAcrossThreads)
{
    constexpr int kThreads = 4;
    constexpr int kPerThread = 5000;
    zek::CSeedCounter& counter = zek::CSeedCounter::global();
    // The exact sums below hold only if nobody else takes from the global counter while the
    // threads run.
    uint64_t before = counter.value();

    // One list per thread, so the counter is the only thing the threads share.
    std::vector<uint64_t> seeds[kThreads];
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kPerThread; ++i)
                seeds[t].push_back(counter.take());
        });
    for (std::thread& t : threads)
        t.join();

    std::vector<uint64_t> all;
    for (auto& s : seeds)
        all.insert(all.end(), s.begin(), s.end());
    std::sort(all.begin(), all.end());
    // Sorting puts equal seeds next to each other, so finding no equal neighbours proves them
    // unique. With 4 x 5000 = 20000 distinct seeds between before + 1 and before + 20000 there can
    // be no gap either.
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    // Nothing lost: exactly the values after the start were handed out.
    EXPECT_EQ(counter.value(), before + kThreads * kPerThread);
    EXPECT_EQ(all.front(), before + 1);
    EXPECT_EQ(all.back(), before + kThreads * kPerThread);
}

TEST(SeedCounter, EveryInputMovesTheStartValue)
{
    int a = 0, b = 0, c = 0, d = 0;
    // The time is fixed, and every case below changes exactly one of the five inputs. The variable
    // d takes the place of one pointer at a time, giving an address that differs from the one in
    // the base call.
    const uint64_t base = zek::CSeedCounter::mix(1700000000, 250000, &a, &b, &c);
    struct Case { const char* name; uint64_t value; };
    const Case cases[] = {
        {"seconds",      zek::CSeedCounter::mix(1700000001, 250000, &a, &b, &c)},
        {"microseconds", zek::CSeedCounter::mix(1700000000, 250001, &a, &b, &c)},
        {"heap block",   zek::CSeedCounter::mix(1700000000, 250000, &d, &b, &c)},
        {"stack A",      zek::CSeedCounter::mix(1700000000, 250000, &a, &d, &c)},
        {"stack B",      zek::CSeedCounter::mix(1700000000, 250000, &a, &b, &d)},
    };
    for (const Case& cs : cases) {
        SCOPED_TRACE(cs.name);
        // Each result is compared with the base only, not with the other cases.
        EXPECT_NE(cs.value, base);
    }
}
