#include "Core/CStaticInit.h"
#include "Core/CUpdateListener.h"
#include "Core/CUpdateNotifier.h"

#include <gtest/gtest.h>
#include <sanitizer/asan_interface.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <new>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

using zek::COwnedUpdateListener;
using zek::CUpdateListener;
using zek::CUpdateNotifier;
using zek::CUpdateRecord;

namespace {

struct Call
{
    const CUpdateListener* listener;
    const CUpdateRecord* record;

    bool operator==(const Call&) const = default;
};

// Notes every update in a shared log; an optional action runs inside the update.
// Detaches in its own destructor, as a listener notified on other threads must.
class CRecordingListener : public CUpdateListener
{
public:
    explicit CRecordingListener(std::vector<Call>* log = nullptr) : mLog(log) {}
    ~CRecordingListener() override { setNotifier(nullptr); }

    void update(const CUpdateRecord* record) override
    {
        ++calls;
        if (mLog)
            mLog->push_back({this, record});
        if (action)
            action(record);
    }

    zek::platform::CRecursiveMutex& mutex() { return mMutex; }

    std::atomic<int> calls{0};
    std::function<void(const CUpdateRecord*)> action;

private:
    std::vector<Call>* mLog;
};

// Files its listeners under ten times the key they ask for.
class CScalingNotifier : public CUpdateNotifier
{
public:
    int64_t resolveKey(int64_t key) override { return key * 10; }
};

// A notifier destroyed in place; its bytes are then fenced off under AddressSanitizer,
// so only its address may be used.
class CDeadNotifier
{
public:
    CDeadNotifier()
    {
        auto* notifier = new (mBytes) CScalingNotifier;
        EXPECT_TRUE(CUpdateNotifier::isLive(notifier));
        notifier->~CScalingNotifier();
        ASAN_POISON_MEMORY_REGION(mBytes, sizeof mBytes);
        address = notifier;
    }
    ~CDeadNotifier() { ASAN_UNPOISON_MEMORY_REGION(mBytes, sizeof mBytes); }
    CDeadNotifier(const CDeadNotifier&) = delete;
    CDeadNotifier& operator=(const CDeadNotifier&) = delete;

    CUpdateNotifier* address;

private:
    alignas(CScalingNotifier) unsigned char mBytes[sizeof(CScalingNotifier)];
};

// n listeners, returned in ascending order of address.
std::vector<std::unique_ptr<CRecordingListener>> makeListeners(int n, std::vector<Call>* log)
{
    std::vector<std::unique_ptr<CRecordingListener>> listeners;
    for (int i = 0; i < n; ++i)
        listeners.push_back(std::make_unique<CRecordingListener>(log));
    std::sort(listeners.begin(), listeners.end(),
              [](const auto& a, const auto& b) { return std::less<>()(a.get(), b.get()); });
    return listeners;
}

} // namespace

// ---- stripe hash ---------------------------------------------------------------------

TEST(UpdateNotifier, StripeOfAddress)
{
    // Values worked out by hand from the multiply-fold steps (128-bit products).
    struct Case { const char* name; uint64_t address; uint32_t stripe; };
    const Case cases[] = {
        {"4096",                4096,                  17},
        {"zero",                0,                     57},
        {"one",                 1,                     63},
        {"16",                  16,                    36},
        {"4112",                4112,                  1},
        {"user-space address",  0x7fff00001000ull,     14},
        {"top bit only",        0x8000000000000000ull, 31},
        {"all ones",            0xffffffffffffffffull, 63},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CUpdateNotifier::stripeOf(c.address), c.stripe);
    }
    static_assert(CUpdateNotifier::stripeOf(4096) == 17);
}

TEST(UpdateNotifier, StripesAndLinkTablesAreStartUpItems)
{
    // The stripe locks come first, so the link tables are released before them.
    std::span<const zek::CStaticItem> items = zek::staticItems();
    auto named = [&](const char* name) {
        return std::find_if(items.begin(), items.end(),
                            [&](const zek::CStaticItem& item) { return std::string_view(item.name) == name; });
    };
    auto locks = named("striped lock table");
    auto tables = named("link tables");
    ASSERT_NE(locks, items.end());
    ASSERT_NE(tables, items.end());
    EXPECT_EQ(tables, locks + 1);
    EXPECT_EQ(locks->release, &CUpdateNotifier::releaseStripeLocks);
    EXPECT_EQ(tables->release, &CUpdateNotifier::releaseLinkTables);
}

TEST(UpdateNotifier, LiveFromConstructionToDestruction)
{
    CDeadNotifier dead;
    EXPECT_FALSE(CUpdateNotifier::isLive(dead.address));
}

// ---- notify --------------------------------------------------------------------------

TEST(UpdateNotifier, NotifyCallsListenersOfTheKeyInAddressOrder)
{
    std::vector<Call> log;
    CUpdateNotifier notifier;
    auto listeners = makeListeners(4, &log);
    // Attached out of address order; the last one under another key.
    listeners[2]->setNotifier(&notifier, 5);
    listeners[0]->setNotifier(&notifier, 5);
    listeners[1]->setNotifier(&notifier, 5);
    listeners[3]->setNotifier(&notifier, 6);
    EXPECT_EQ(notifier.keyCount(), 2);
    EXPECT_EQ(notifier.listenerCount(5), 3);

    CUpdateRecord record{&notifier, 5};
    notifier.notify(&record);
    const std::vector<Call> expected = {
        {listeners[0].get(), &record},
        {listeners[1].get(), &record},
        {listeners[2].get(), &record},
    };
    EXPECT_EQ(log, expected);
}

TEST(UpdateNotifier, NotifyKeysWithoutListenersAndNullRecord)
{
    std::vector<Call> log;
    CUpdateNotifier notifier;
    CRecordingListener zero(&log), seven(&log);
    zero.setNotifier(&notifier, 0);
    seven.setNotifier(&notifier, 7);

    CUpdateRecord unfiled{nullptr, 3};
    notifier.notify(&unfiled);
    EXPECT_TRUE(log.empty());

    // A null record stands for key 0 and reaches the listener as null.
    notifier.notify(nullptr);
    EXPECT_EQ(log, std::vector<Call>({{&zero, nullptr}}));
}

TEST(UpdateNotifier, NotifyAgainFromAnUpdate)
{
    // The notifier's mutex is recursive: an update may notify the same notifier.
    std::vector<Call> log;
    CUpdateNotifier notifier;
    CRecordingListener outer(&log), inner(&log);
    CUpdateRecord innerRecord{nullptr, 2};
    outer.action = [&](const CUpdateRecord*) { notifier.notify(&innerRecord); };
    outer.setNotifier(&notifier, 1);
    inner.setNotifier(&notifier, 2);

    CUpdateRecord outerRecord{nullptr, 1};
    notifier.notify(&outerRecord);
    EXPECT_EQ(log, std::vector<Call>({{&outer, &outerRecord}, {&inner, &innerRecord}}));
}

TEST(UpdateNotifier, UpdatesThatChangeTheSetBeingNotified)
{
    // Listeners a < b < c under key 1; the first one's update changes the set.
    struct Case { const char* name; int changed; int calledB; int calledC; int remaining; };
    const Case cases[] = {
        {"detach the next one", 1, 0, 1, 2},
        {"detach the last one", 2, 1, 0, 2},
        {"detach itself",       0, 1, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CUpdateNotifier notifier;
        auto listeners = makeListeners(3, nullptr);
        for (auto& listener : listeners)
            listener->setNotifier(&notifier, 1);
        CRecordingListener* changed = listeners[c.changed].get();
        listeners[0]->action = [&](const CUpdateRecord*) { changed->setNotifier(nullptr); };
        CUpdateRecord record{nullptr, 1};
        notifier.notify(&record);
        EXPECT_EQ(listeners[0]->calls, 1);
        EXPECT_EQ(listeners[1]->calls, c.calledB);
        EXPECT_EQ(listeners[2]->calls, c.calledC);
        EXPECT_EQ(notifier.listenerCount(1), c.remaining);
    }
}

TEST(UpdateNotifier, OnlyListenerDestroysItselfInItsUpdate)
{
    // The key's set goes away under the walk.
    CUpdateNotifier notifier;
    auto* listener = new CRecordingListener;
    listener->setNotifier(&notifier, 4);
    listener->action = [listener](const CUpdateRecord*) { delete listener; };
    CUpdateRecord record{nullptr, 4};
    notifier.notify(&record);
    EXPECT_EQ(notifier.keyCount(), 0);
}

TEST(UpdateNotifier, AddAndRemoveListenerByHand)
{
    CUpdateNotifier notifier;
    CRecordingListener listener;
    notifier.addListener(&listener, 9);
    notifier.addListener(&listener, 9);  // present already
    EXPECT_EQ(notifier.listenerCount(9), 1);
    // Neither touches the listener's own fields.
    EXPECT_EQ(listener.notifier(), nullptr);
    notifier.notify(nullptr);
    CUpdateRecord record{nullptr, 9};
    notifier.notify(&record);
    EXPECT_EQ(listener.calls, 1);

    notifier.removeListener(&listener, 8);  // not filed: nothing changes
    EXPECT_EQ(notifier.keyCount(), 1);
    notifier.removeListener(&listener, 9);
    EXPECT_EQ(notifier.keyCount(), 0);
}

// ---- changes made from inside an update ------------------------------------------------

TEST(UpdateNotifier, AttachFromAnUpdateWaitsForTheNotifyToEnd)
{
    // The walk holds the notifier's mutex; filing takes locks that come before it, so an
    // attach asked for by an update happens once the notify has released the mutex.
    CUpdateNotifier notifier, other;
    auto listeners = makeListeners(3, nullptr);
    CRecordingListener* first = listeners[0].get();
    CRecordingListener* above = listeners[1].get();
    CRecordingListener* moved = listeners[2].get();
    moved->setNotifier(&other, 1);
    first->setNotifier(&notifier, 1);
    first->action = [&](const CUpdateRecord*) {
        above->setNotifier(&notifier, 1);
        moved->setNotifier(&notifier, 1);
        EXPECT_EQ(above->notifier(), nullptr);
        EXPECT_EQ(moved->notifier(), &other);  // still filed there
        EXPECT_EQ(other.listenerCount(1), 1);
    };
    CUpdateRecord record{nullptr, 1};
    notifier.notify(&record);
    EXPECT_EQ(above->calls, 0);
    EXPECT_EQ(moved->calls, 0);
    EXPECT_EQ(notifier.listenerCount(1), 3);
    EXPECT_EQ(other.keyCount(), 0);
    EXPECT_EQ(moved->notifier(), &notifier);

    first->action = nullptr;
    notifier.notify(&record);
    EXPECT_EQ(above->calls, 1);
    EXPECT_EQ(moved->calls, 1);
}

TEST(UpdateNotifier, DeferredChangesOfOneUpdate)
{
    // What an update asks of another listener, and where that listener ends up once the
    // notify has returned. "here" is the notifier being notified, "there" another one.
    enum Where { nowhere, here, there, third };
    struct Case { const char* name; Where before; std::vector<Where> asked; Where after; int64_t key; };
    const Case cases[] = {
        {"attach there",                 nowhere, {there},        there,   3},
        {"move from here to there",      here,    {there},        there,   3},
        {"move from there to here",      there,   {here},         here,    3},
        {"detach from here",             here,    {nowhere},      nowhere, 0},
        {"detach from there",            there,   {nowhere},      nowhere, 0},
        {"the last request wins",        nowhere, {there, third}, third,   3},
        {"attach, then detach",          nowhere, {there, nowhere}, nowhere, 0},
        {"detach, then attach back",     here,    {nowhere, here}, here,   3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CUpdateNotifier notifiers[4];
        auto at = [&](Where w) { return w == nowhere ? nullptr : &notifiers[w]; };
        CRecordingListener trigger, subject;
        trigger.setNotifier(at(here), 9);
        if (c.before != nowhere)
            subject.setNotifier(at(c.before), 3);
        trigger.action = [&](const CUpdateRecord*) {
            for (Where w : c.asked)
                subject.setNotifier(at(w), 3);
        };
        CUpdateRecord record{nullptr, 9};
        notifiers[here].notify(&record);
        EXPECT_EQ(subject.notifier(), at(c.after));
        for (Where w : {here, there, third})
            EXPECT_EQ(notifiers[w].listenerCount(3), w == c.after ? 1 : 0) << "notifier " << int(w);
        subject.setNotifier(nullptr);
    }
}

TEST(UpdateNotifier, ListenerDestroyedWithAChangeWaiting)
{
    // The deferred change dies with the listener; nothing is filed afterwards (ASan
    // watches the freed listener).
    CUpdateNotifier notifier, other;
    CRecordingListener trigger;
    auto* doomed = new CRecordingListener;
    trigger.setNotifier(&notifier, 1);
    trigger.action = [&](const CUpdateRecord*) {
        doomed->setNotifier(&other, 2);
        delete doomed;
    };
    CUpdateRecord record{nullptr, 1};
    notifier.notify(&record);
    EXPECT_EQ(other.keyCount(), 0);
}

TEST(UpdateNotifier, NestedNotifyDefersToTheOutermost)
{
    CUpdateNotifier outer, inner, target;
    CRecordingListener outerListener, innerListener, subject;
    outerListener.setNotifier(&outer, 1);
    innerListener.setNotifier(&inner, 1);
    innerListener.action = [&](const CUpdateRecord*) { subject.setNotifier(&target, 5); };
    CUpdateRecord record{nullptr, 1};
    outerListener.action = [&](const CUpdateRecord*) {
        inner.notify(&record);
        EXPECT_EQ(target.keyCount(), 0);  // the inner notify has ended, the outer not
    };
    outer.notify(&record);
    EXPECT_EQ(innerListener.calls, 1);
    EXPECT_EQ(target.listenerCount(5), 1);
    // Outside any notify the change is made at once.
    subject.setNotifier(&inner, 6);
    EXPECT_EQ(inner.listenerCount(6), 1);
}

// ---- attach and detach ---------------------------------------------------------------

TEST(UpdateListener, DetachingTheLastListenerRemovesTheKey)
{
    CUpdateNotifier notifier;
    CRecordingListener a, b;
    a.setNotifier(&notifier, 3);
    b.setNotifier(&notifier, 3);
    a.setNotifier(nullptr);
    EXPECT_EQ(a.notifier(), nullptr);
    EXPECT_EQ(notifier.listenerCount(3), 1);
    EXPECT_EQ(notifier.keyCount(), 1);
    b.setNotifier(nullptr);
    EXPECT_EQ(notifier.keyCount(), 0);

    CUpdateRecord record{nullptr, 3};
    notifier.notify(&record);
    EXPECT_EQ(a.calls + b.calls, 0);
}

TEST(UpdateListener, ReattachingMovesTheListener)
{
    CUpdateNotifier first, second;
    CRecordingListener listener;
    listener.setNotifier(&first, 1);
    listener.setNotifier(&first, 2);  // same notifier, another key
    EXPECT_EQ(first.listenerCount(1), 0);
    EXPECT_EQ(first.listenerCount(2), 1);
    listener.setNotifier(&second, 2);
    EXPECT_EQ(first.keyCount(), 0);
    EXPECT_EQ(second.listenerCount(2), 1);
    EXPECT_EQ(listener.notifier(), &second);
    EXPECT_EQ(listener.key(), 2);
}

TEST(UpdateListener, FiledUnderTheResolvedKey)
{
    CScalingNotifier notifier;
    CRecordingListener listener;
    listener.setNotifier(&notifier, 4);
    EXPECT_EQ(listener.key(), 40);
    EXPECT_EQ(notifier.listenerCount(40), 1);
    CUpdateRecord record{nullptr, 40};
    notifier.notify(&record);
    EXPECT_EQ(listener.calls, 1);
    // Detaching removes it under the key it was filed under.
    listener.setNotifier(nullptr);
    EXPECT_EQ(notifier.keyCount(), 0);
}

TEST(UpdateListener, NullOnADetachedListenerOnlyStoresNull)
{
    CRecordingListener listener;
    listener.setNotifier(nullptr, 5);
    EXPECT_EQ(listener.notifier(), nullptr);
    EXPECT_EQ(listener.key(), 0);
}

TEST(UpdateListener, ClearNotifierForgetsWithoutDetaching)
{
    CUpdateNotifier notifier;
    CRecordingListener listener;
    listener.setNotifier(&notifier, 1);
    listener.clearNotifier();
    EXPECT_EQ(listener.notifier(), nullptr);
    EXPECT_EQ(notifier.listenerCount(1), 1);
    notifier.removeListener(&listener, 1);
}

TEST(UpdateListener, DestroyedListenerLeavesItsNotifier)
{
    CUpdateNotifier notifier;
    CRecordingListener kept;
    kept.setNotifier(&notifier, 1);
    {
        // The base destructor detaches even when the concrete listener does not.
        struct CPlainListener : CUpdateListener
        {
            void update(const CUpdateRecord*) override { ADD_FAILURE() << "destroyed listener called"; }
        } gone;
        gone.setNotifier(&notifier, 1);
        EXPECT_EQ(notifier.listenerCount(1), 2);
    }
    EXPECT_EQ(notifier.listenerCount(1), 1);
    CUpdateRecord record{nullptr, 1};
    notifier.notify(&record);
    EXPECT_EQ(kept.calls, 1);
}

// ---- notifier destruction ------------------------------------------------------------

TEST(UpdateNotifier, DestroyedNotifierClearsItsListeners)
{
    auto* notifier = new CScalingNotifier;
    auto listeners = makeListeners(3, nullptr);
    listeners[0]->setNotifier(notifier, 1);
    listeners[1]->setNotifier(notifier, 1);
    listeners[2]->setNotifier(notifier, 2);
    delete notifier;
    struct Case { const char* name; int index; int64_t key; };
    const Case cases[] = {
        {"first of key 10", 0, 10},
        {"second of key 10", 1, 10},
        {"only one of key 20", 2, 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(listeners[c.index]->notifier(), nullptr);
        EXPECT_EQ(listeners[c.index]->key(), c.key);  // left as it was
    }
    // Neither re-attaching nor destroying touches the dead notifier (ASan watches).
    listeners[0]->setNotifier(nullptr);
    listeners.clear();
}

TEST(UpdateListener, AttachingToADeadNotifierFilesNowhere)
{
    CUpdateNotifier live;
    CRecordingListener listener;
    listener.setNotifier(&live, 3);
    CDeadNotifier dead;
    listener.setNotifier(dead.address, 5);  // only the address is used (ASan watches)
    EXPECT_EQ(listener.notifier(), dead.address);
    EXPECT_EQ(listener.key(), 3);  // its old key
    EXPECT_EQ(live.keyCount(), 0);
    listener.setNotifier(&live, 4);
    EXPECT_EQ(live.listenerCount(4), 1);
}

// ---- owned listener ------------------------------------------------------------------

namespace {

class COwner
{
public:
    explicit COwner(CUpdateNotifier* notifier) { mListener.setNotifier(notifier, 12); }

    std::vector<const CUpdateRecord*> news;

private:
    class CListener : public COwnedUpdateListener<COwner>
    {
    public:
        using COwnedUpdateListener::COwnedUpdateListener;
        void update(const CUpdateRecord* record) override { owner()->news.push_back(record); }
    };

    CListener mListener{this};
};

} // namespace

TEST(OwnedUpdateListener, ForwardsToItsOwner)
{
    CUpdateNotifier notifier;
    COwner first(&notifier), second(&notifier);
    CUpdateRecord record{&notifier, 12};
    notifier.notify(&record);
    EXPECT_EQ(first.news, std::vector<const CUpdateRecord*>({&record}));
    EXPECT_EQ(second.news, std::vector<const CUpdateRecord*>({&record}));
}

// ---- threads -------------------------------------------------------------------------

// A listener destroyed on one thread while its notifier is destroyed on another: the
// notifier, out of its link table, must not reach the listener afterwards. The first
// listener's mutex, held by the test, stalls any notifier that would wait for it.
TEST(UpdateNotifierThreads, ListenerDestroyedWhileItsNotifierDies)
{
    auto* notifier = new CUpdateNotifier;
    auto listeners = makeListeners(2, nullptr);
    for (auto& listener : listeners)
        listener->setNotifier(notifier, 1);

    listeners[0]->mutex().lock();
    std::thread destroyer([notifier] { delete notifier; });
    while (CUpdateNotifier::isLive(notifier))
        std::this_thread::yield();
    listeners[1].reset();  // finds the notifier gone; must not be reached afterwards
    listeners[0]->mutex().unlock();
    destroyer.join();
    EXPECT_EQ(listeners[0]->notifier(), nullptr);
}

// A listener re-attached to another notifier while its old notifier dies keeps the new
// notifier (and so leaves it when destroyed).
TEST(UpdateNotifierThreads, ListenerMovedWhileItsNotifierDies)
{
    auto* old = new CUpdateNotifier;
    CUpdateNotifier next;
    auto listener = std::make_unique<CRecordingListener>();
    listener->setNotifier(old, 1);

    listener->mutex().lock();
    std::thread destroyer([old] { delete old; });
    while (CUpdateNotifier::isLive(old))
        std::this_thread::yield();
    listener->setNotifier(&next, 7);
    listener->mutex().unlock();
    destroyer.join();

    EXPECT_EQ(listener->notifier(), &next);
    EXPECT_EQ(next.listenerCount(7), 1);
    listener.reset();
    EXPECT_EQ(next.keyCount(), 0);
}

// Threads attach, move, detach, destroy and notify listeners of shared notifiers at once.
TEST(UpdateNotifierThreads, AttachDetachNotifyFromManyThreads)
{
    constexpr int kNotifiers = 4;
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    CUpdateNotifier notifiers[kNotifiers];

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            uint32_t seed = 12345u + uint32_t(t);
            auto next = [&seed] { return seed = seed * 1664525u + 1013904223u, seed >> 16; };
            std::unique_ptr<CRecordingListener> mine[3];
            for (int round = 0; round < kRounds; ++round) {
                auto& listener = mine[next() % 3];
                switch (next() % 4) {
                case 0:
                    listener = std::make_unique<CRecordingListener>();
                    break;
                case 1:
                    if (listener)
                        listener->setNotifier(&notifiers[next() % kNotifiers], int64_t(next() % 3));
                    break;
                case 2:
                    if (listener)
                        listener->setNotifier(nullptr);
                    break;
                case 3: {
                    CUpdateRecord record{nullptr, int64_t(next() % 3)};
                    notifiers[next() % kNotifiers].notify(&record);
                    break;
                }
                }
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    // Every listener is gone, and with it every key.
    for (CUpdateNotifier& notifier : notifiers)
        EXPECT_EQ(notifier.keyCount(), 0);
}

// Notifiers are destroyed and rebuilt while other threads attach listeners to them and
// destroy those listeners.
TEST(UpdateNotifierThreads, NotifiersAndListenersDieTogether)
{
    constexpr int kSlots = 4;
    constexpr int kAttachers = 3;
    constexpr int kRounds = 2000;
    std::atomic<CUpdateNotifier*> slots[kSlots];
    for (auto& slot : slots)
        slot.store(new CUpdateNotifier);

    std::atomic<bool> attachersDone{false};
    std::thread destroyer([&] {
        uint32_t round = 0;
        while (!attachersDone.load()) {
            CUpdateNotifier* old = slots[round++ % kSlots].exchange(new CUpdateNotifier);
            delete old;
        }
    });
    std::vector<std::thread> attachers;
    for (int t = 0; t < kAttachers; ++t)
        attachers.emplace_back([&, t] {
            std::unique_ptr<CRecordingListener> mine[2];
            for (int round = 0; round < kRounds; ++round) {
                auto& listener = mine[round % 2];
                if (round % 7 == t)
                    listener.reset();
                if (!listener)
                    listener = std::make_unique<CRecordingListener>();
                // The slot's notifier may be destroyed at any moment; only its address is
                // used until it is found live.
                listener->setNotifier(slots[(round + t) % kSlots].load(), round % 2);
            }
        });
    for (std::thread& thread : attachers)
        thread.join();
    attachersDone.store(true);
    destroyer.join();
    for (auto& slot : slots) {
        EXPECT_EQ(slot.load()->keyCount(), 0);
        delete slot.load();
    }
}

// Two threads notify two notifiers at once; every update moves a listener of a shared
// pool to the other notifier. An update that filed the listener at once would take a
// listener's mutex and a stripe lock inside the notifier's mutex while the other thread
// takes them in the documented order: the two would deadlock (and ThreadSanitizer
// reports the inversion). A deadlock fails the test after the deadline instead of
// hanging the run.
TEST(UpdateNotifierThreads, UpdatesReattachListenersWhileTwoThreadsNotify)
{
    constexpr int kPool = 16;
    constexpr int kRounds = 3000;

    class CMovingListener : public CUpdateListener
    {
    public:
        ~CMovingListener() override { setNotifier(nullptr); }
        // The record's sender is the notifier to move to.
        void update(const CUpdateRecord* record) override
        {
            uint32_t n = mTurn.fetch_add(1, std::memory_order_relaxed);
            CMovingListener* target = (*pool)[(n * 7u + 3u) % kPool].get();
            target->setNotifier(static_cast<CUpdateNotifier*>(record->sender), 0);
            ++moves;
        }
        std::vector<std::unique_ptr<CMovingListener>>* pool = nullptr;
        std::atomic<int> moves{0};

    private:
        std::atomic<uint32_t> mTurn{0};
    };

    CUpdateNotifier left, right;
    std::vector<std::unique_ptr<CMovingListener>> pool;
    for (int i = 0; i < kPool; ++i) {
        pool.push_back(std::make_unique<CMovingListener>());
        pool.back()->pool = &pool;
        pool.back()->setNotifier(i % 2 ? &left : &right, 0);
    }

    std::mutex doneMutex;
    std::condition_variable doneSignal;
    int finished = 0;
    auto notifyMany = [&](CUpdateNotifier* from, CUpdateNotifier* to) {
        CUpdateRecord record{to, 0};
        for (int round = 0; round < kRounds; ++round)
            from->notify(&record);
        std::lock_guard<std::mutex> guard(doneMutex);
        ++finished;
        doneSignal.notify_one();
    };
    std::thread first(notifyMany, &left, &right);
    std::thread second(notifyMany, &right, &left);
    {
        std::unique_lock<std::mutex> lock(doneMutex);
        if (!doneSignal.wait_for(lock, std::chrono::seconds(60), [&] { return finished == 2; })) {
            ADD_FAILURE() << "the notifying threads deadlocked";
            std::fflush(stdout);
            std::_Exit(1);  // the stuck threads cannot be joined
        }
    }
    first.join();
    second.join();

    // Every deferred move was made: each listener is filed exactly once.
    int moves = 0;
    for (auto& listener : pool)
        moves += listener->moves;
    EXPECT_GT(moves, 0);
    EXPECT_EQ(left.listenerCount(0) + right.listenerCount(0), kPool);
    for (auto& listener : pool)
        EXPECT_TRUE(listener->notifier() == &left || listener->notifier() == &right);
}
