// The parameter lock: deferred updates delivered once, at the last release in the
// instance, and by one thread at a time; and the merging of a later change into a queued
// copy.

#include "Audio/CAudioParamLock.h"

#include "AudioParamCollectorFixture.h"

#include "Platform/RecursiveMutex.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

using Strings = std::vector<std::string>;

// Deferred updates as delivered: the value, and the delivering thread. A hook may hold
// a delivery up.
class CDeliveryLog : public CAudioParamDeferredListener
{
public:
    struct Entry
    {
        double value;
        std::thread::id thread;
    };

    void onDeferredUpdate(uint32_t, double value) override
    {
        {
            std::lock_guard<std::mutex> guard(mMutex);
            // The delivering thread is read here, inside the callback, because the tests compare
            // it with the thread that queued the update.
            mEntries.push_back({value, std::this_thread::get_id()});
        }
        // The hook runs after the guard's scope has ended. A hook that blocks therefore leaves
        // mMutex free, and another thread can still call entries() while this delivery is held up.
        if (onDelivery)
            onDelivery(value);
    }

    std::vector<Entry> entries() const
    {
        std::lock_guard<std::mutex> guard(mMutex);
        return mEntries;
    }
    std::vector<double> values() const
    {
        std::vector<double> out;
        // values() takes no lock itself: entries() locks and returns a copy, and locking the
        // non-recursive mMutex around that call would deadlock.
        for (const Entry& entry : entries())
            out.push_back(entry.value);
        return out;
    }

    // Read without mMutex, so it must be set before another thread can deliver. May stay empty, in
    // which case deliveries are only recorded.
    std::function<void(double)> onDelivery;

private:
    mutable std::mutex mMutex;
    std::vector<Entry> mEntries;
};

// A listener that, like a host-exposed parameter, queues a deferred update with the first
// value of every change of its record.
class CQueueingListener : public CUpdateListener
{
public:
    CQueueingListener(CAudioParamCollector* collector, CAudioParam* param, CDeliveryLog* log)
        : mCollector(collector), mLog(log)
    {
        // The parameter's address, widened to 64 bits, serves as the record id under which the
        // listener is set up with the collector.
        setNotifier(collector, int64_t(reinterpret_cast<intptr_t>(param)));
    }
    // Detached here, while the object is still a complete CQueueingListener and update() can still
    // be dispatched to it.
    ~CQueueingListener() override { setNotifier(nullptr); }

    void update(const CUpdateRecord* record) override
    {
        // The cast is unchecked, so the listener may only be set up for a record whose updates are
        // of this type.
        const auto* update = static_cast<const CAudioParamUpdate*>(record);
        // A change without a values array is queued as -1.0, a value none of the tests set, so it
        // would stand out in the log.
        mCollector->queueUpdate(mLog, 0, update->change->values ? update->change->values[0] : -1.0);
    }

private:
    CAudioParamCollector* mCollector;
    CDeliveryLog* mLog;
};

// Two float parameters, each with a listener that queues into the same log, so the order of the
// logged values shows the delivery order across parameters.
class AudioParamLock : public AudioParamCollectorTest
{
protected:
    void SetUp() override
    {
        AudioParamCollectorTest::SetUp();
        a = boundParam("a", floats(), "0");
        b = boundParam("b", floats(), "0");
        listenA = std::make_unique<CQueueingListener>(collector, a, &log);
        listenB = std::make_unique<CQueueingListener>(collector, b, &log);
    }
    void TearDown() override
    {
        // The listeners go before the base fixture is torn down, because their destructors still
        // call setNotifier and they hold the collector's pointer.
        listenA.reset();
        listenB.reset();
        AudioParamCollectorTest::TearDown();
    }

    CAudioParam* a = nullptr;
    CAudioParam* b = nullptr;
    CDeliveryLog log;
    std::unique_ptr<CQueueingListener> listenA;
    std::unique_ptr<CQueueingListener> listenB;
};

using AudioParamDelivery = AudioParamLock;

// A one-shot signal between two threads.
class CLatch
{
public:
    void open()
    {
        std::lock_guard<std::mutex> guard(mMutex);
        mOpen = true;
        mCondition.notify_all();
    }
    bool wait()
    {
        std::unique_lock<std::mutex> lock(mMutex);
        // The predicate lets a wait that starts after open() return at once and ignores spurious
        // wakeups. After 30 seconds the result is false, so a missing signal fails the test
        // instead of hanging it.
        return mCondition.wait_for(lock, std::chrono::seconds(30), [this] { return mOpen; });
    }

private:
    std::mutex mMutex;
    std::condition_variable mCondition;
    bool mOpen = false;
};

} // namespace

TEST_F(AudioParamLock, NestedLocksDeliverAtTheOuterRelease)
{
    CAudioParamLock outer(a, nullptr);
    a->setValue(0, nullptr, &outer, 1.0);
    {
        CAudioParamLock inner(a, &outer);
        EXPECT_EQ(inner.root(), &outer);
        CAudioParamLock innermost(a, &inner);
        // The root is the outermost lock of the chain, not the direct parent, which here is inner.
        EXPECT_EQ(innermost.root(), &outer);
        a->setValue(0, nullptr, &innermost, 2.0);
        innermost.release();
        inner.release();
    }
    // Another parameter's own lock counts up and down inside the outer one.
    b->setValue(0, nullptr, nullptr, 3.0);
    // Two nested releases and b's own lock have ended by now, yet the three queued updates still
    // wait for outer.
    EXPECT_TRUE(log.values().empty());

    outer.release();
    // 1.0 is delivered although 2.0 has since replaced it: an update keeps the value it was queued
    // with.
    EXPECT_EQ(log.values(), (std::vector<double>{1.0, 2.0, 3.0}));
    outer.release();  // a second release does nothing
    EXPECT_EQ(log.values().size(), 3u);
}

TEST_F(AudioParamLock, RegistryHoldDeliversOnce)
{
    platform::CRecursiveMutex registryMutex;
    CAudioParamRegistryHold hold(*collector, registryMutex);
    a->setValue(0, nullptr, nullptr, 1.0);
    b->setValue(0, nullptr, nullptr, 2.0);
    {
        // Takes the same mutex again on the same thread, which needs a recursive one. It is never
        // released explicitly, so its destructor ends the nested hold at the closing brace.
        CAudioParamRegistryHold nested(*collector, registryMutex);
        a->setValue(0, nullptr, nullptr, 3.0);
    }
    EXPECT_TRUE(log.values().empty());

    hold.release();
    EXPECT_EQ(log.values(), (std::vector<double>{1.0, 2.0, 3.0}));
    // With no hold left, this change is delivered before setValue returns.
    a->setValue(0, nullptr, nullptr, 4.0);
    EXPECT_EQ(log.values(), (std::vector<double>{1.0, 2.0, 3.0, 4.0}));
}

// An update queued while another thread delivers goes out in that thread's next round;
// the queueing thread's own release delivers nothing.
TEST_F(AudioParamDelivery, UpdateQueuedDuringDeliveryGoesToTheDeliveringThread)
{
    CLatch delivering;
    CLatch proceed;
    log.onDelivery = [&](double value) {
        if (value == 1.0) {
            delivering.open();
            proceed.wait();
        }
    };
    std::thread deliverer([&] { a->setValue(0, nullptr, nullptr, 1.0); });
    // Taken before join(), after which get_id() no longer names the thread.
    const std::thread::id delivererId = deliverer.get_id();
    ASSERT_TRUE(delivering.wait());

    b->setValue(0, nullptr, nullptr, 2.0);
    // The first thread is still held in its hook here, so a delivery of 2.0 by this thread would
    // already show as a second entry. The copy is checked only after the join, because a failing
    // ASSERT returns from the test and destroying a joinable std::thread ends the program.
    const std::vector<CDeliveryLog::Entry> whileDelivering = log.entries();
    proceed.open();
    deliverer.join();

    ASSERT_EQ(whileDelivering.size(), 1u);  // only the update being delivered
    const std::vector<CDeliveryLog::Entry> entries = log.entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].value, 1.0);
    EXPECT_EQ(entries[1].value, 2.0);
    EXPECT_EQ(entries[1].thread, delivererId);
}

// ---- merging -----------------------------------------------------------------------------------

// A later change folded into a queued [2+3) of 1,2,3; results computed by hand.
TEST(AudioParamQueuedChange, Merge)
{
    struct Case
    {
        const char* name;
        bool queuedResizes;
        int32_t start;
        std::vector<double> values;
        bool resize;
        // Written as group, [start+count], values, and "resize" when the change also sets the
        // group's size.
        const char* expected;  // null: refused
    };
    // In "overlapping the start" the later change covers elements 1 and 2, so element 2 becomes 8
    // while 3 and 4 keep 2 and 3. In "gap before" element 1 would belong to neither change, hence
    // the refusal. A resizing change ends the group after its last element: 7 at element 3 leaves
    // four elements and drops the queued value of element 4.
    const Case cases[] = {
        {"same range", false, 2, {7, 8, 9}, false, "g0 [2+3] 7,8,9"},
        {"covering", false, 0, {4, 5, 6, 7, 8, 9}, false, "g0 [0+6] 4,5,6,7,8,9"},
        {"overlapping the start", false, 1, {7, 8}, false, "g0 [1+4] 7,8,2,3"},
        {"adjacent before", false, 0, {7, 8}, false, "g0 [0+5] 7,8,1,2,3"},
        {"gap before", false, 0, {7}, false, nullptr},
        {"resizing before, over a gap", false, 0, {7}, true, "g0 [0+1] 7 resize"},
        {"inside", false, 3, {7}, false, "g0 [2+3] 1,7,3"},
        {"overlapping the end", false, 4, {7, 8, 9}, false, "g0 [2+5] 1,2,7,8,9"},
        {"adjacent after", false, 5, {7}, false, "g0 [2+4] 1,2,3,7"},
        {"gap after", false, 6, {7}, false, nullptr},
        {"resizing inside cuts off", false, 3, {7}, true, "g0 [2+2] 1,7 resize"},
        {"resizing past the end", false, 4, {7, 8}, true, "g0 [2+4] 1,2,7,8 resize"},
        {"inside a resizing one", true, 3, {7}, false, "g0 [2+3] 1,7,3 resize"},
        {"covering a resizing one", true, 1, {7, 8, 9, 6}, false, "g0 [1+4] 7,8,9,6 resize"},
        {"no elements inside", false, 3, {}, false, "g0 [2+3] 1,2,3"},
        {"no elements, resizing inside", false, 3, {}, true, "g0 [2+1] 1 resize"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, since a merge alters the queued copy.
        CTestChange first(0, 2, {1, 2, 3}, floats(), c.queuedResizes);
        CAudioParamQueuedChange queued(nullptr, first.change);
        CTestChange later(0, c.start, c.values, floats(), c.resize);
        const bool merged = queued.merge(later.change);
        EXPECT_EQ(merged, c.expected != nullptr);
        // A refused merge must leave the queued copy as it was, including its resize flag.
        EXPECT_EQ(shown(queued.change()), c.expected ? c.expected : "g0 [2+3] 1,2,3" + std::string(c.queuedResizes ? " resize" : ""));
    }

    CTestChange first(0, 0, {1, 2});
    CAudioParamQueuedChange queued(nullptr, first.change);
    // Group, start and values equal the queued ones, so only the layout can cause the refusal.
    CTestChange pairs(0, 0, {1, 2}, floats(2));
    EXPECT_FALSE(queued.merge(pairs.change));  // another layout
}

// String items of overwritten and cut-off elements leave the copy's set; the later
// change's items are copied in.
TEST(AudioParamQueuedChange, MergeKeepsOneItemPerElement)
{
    struct Case
    {
        const char* name;
        int32_t start;
        Strings texts;
        bool resize;
        const char* expected;
    };
    // The queued texts a, b, c stand at elements 1 to 3. In "past the end" x replaces c at element
    // 3 and y extends the range to element 4, giving four elements from 1.
    const Case cases[] = {
        {"covering", 0, {"x", "y", "z", "w"}, false, "g0 [0+4] x,y,z,w"},
        {"overlapping the start", 0, {"x", "y"}, false, "g0 [0+4] x,y,b,c"},
        {"resizing before", 0, {"x"}, true, "g0 [0+1] x resize"},
        {"inside", 2, {"x"}, false, "g0 [1+3] a,x,c"},
        {"resizing inside", 2, {"x"}, true, "g0 [1+2] a,x resize"},
        {"past the end", 3, {"x", "y"}, false, "g0 [1+4] a,b,x,y"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CTestChange first(0, 1, CTexts{{"a", "b", "c"}});
        CAudioParamQueuedChange queued(nullptr, first.change);
        EXPECT_EQ(queued.data().itemCount(), 3);
        CTestChange later(0, c.start, CTexts{c.texts}, c.resize);
        EXPECT_TRUE(queued.merge(later.change));
        EXPECT_EQ(shown(queued.change()), c.expected);
        // Catches items left behind: in "resizing before" one element remains, whereas a set that
        // kept a, b and c beside x would count four.
        EXPECT_EQ(queued.data().itemCount(), queued.change().elementCount);
    }
}
