// Shared attributes: the store chosen by "storage-type", the attribute set from the
// stored item or the default, the errors of a bad set-up, and a change written by one
// object reaching every object bound to the item through its own bridge and thread.

#include "support/CAppDataTestSupport.h"
#include "EventTestSupport.h"

#include "Core/CAppData.h"
#include "Core/CSharedAttribute.h"
#include "Platform/Thread.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace zek;
using namespace zek::test;
namespace fs = std::filesystem;

namespace {

// Records the thread of every update it runs.
class CRecordingSharedAttribute : public CSharedAttribute
{
public:
    // The thread is noted before the base update runs, so an update that fails is still recorded.
    // The tests read the size of the list as the number of updates, and entry 1 as the one caused
    // by a notification.
    CErrorList* update() override
    {
        updateThreads.push_back(platform::CThreadId::current());
        return CSharedAttribute::update();
    }

    // The class table below pairs this creator with the registration function of CSharedAttribute,
    // so the recording class is registered just as its base is.
    static CObject* create() { return new CRecordingSharedAttribute(); }

    // There is no lock around this list. An object is updated on the thread of its own tree, and a
    // test on another thread must take a copy there and hand it over, as the two-thread test does.
    std::vector<platform::CThreadId> updateThreads;
};

// The fixture calls this before every test, while the class registry lives as long as the process.
// The flag turns each call after the first into a no-op.
void registerSharedAttributeClasses()
{
    static bool registered = false;
    if (registered)
        return;
    // Set before the registrations, so a failing one is reported once and not attempted again by
    // each later test.
    registered = true;
    EXPECT_EQ(takeMessage(CClassRegistry::registerClassTable(coreSharedAttributeClassTable())), "");
    // Static, so the entries outlive this call. The row of null pointers ends the table and must
    // stay last.
    static const CClassTableEntry table[] = {
        {"test:shared-attribute", CRecordingSharedAttribute::create, CSharedAttribute::registerClass},
        {nullptr, nullptr, nullptr},
    };
    EXPECT_EQ(takeMessage(CClassRegistry::registerClassTable(table)), "");
}

using Attributes = std::vector<std::pair<const char*, const char*>>;

// Creates and initialises a shared attribute under owner with these early attributes.
CErrorList* makeShared(CObject* owner, const char* name, const Attributes& attributes, CRecordingSharedAttribute*& out)
{
    // The early attributes go in with the creation call because the set-up during that call
    // already needs them: the storage type and the data name decide which item is bound. Setting
    // them afterwards would be too late.
    CVariantMap early;
    for (const auto& [key, value] : attributes)
        early.get(key)->value.setFromCString(value);
    // The error is passed to the caller, who has to release it. The object is handed out through
    // the reference even when its set-up fails.
    return owner->createChild(out, "test:shared-attribute", name, false, nullptr, &early);
}

// For set-ups that must succeed. A failure is reported with the object's name but does not stop
// the test, so callers still check the pointer before using it.
CRecordingSharedAttribute* shared(CObject* owner, const char* name, const Attributes& attributes)
{
    CRecordingSharedAttribute* made = nullptr;
    EXPECT_EQ(takeMessage(makeShared(owner, name, attributes, made)), "") << name;
    return made;
}

std::string value(CObject* object, const char* attribute = "value")
{
    return utf8(object->getAttrString(attribute));
}

// The event tree of the core tests ("ui" is a bridge on this thread's loop) beside a
// shared object (objects of trees built without one are read-only once complete), with
// the preferences root and the bundle in a temp folder and fresh process-wide stores.
class SharedAttribute : public EventTreeTest
{
protected:
    // The order matters: the shared object has to be in place before the base class builds the
    // tree, otherwise the attributes of that tree could not be changed by the tests.
    void SetUp() override
    {
        registerSharedAttributeClasses();
        sharedRoot = CObject::create();
        sharedRoot->initAsRoot(nullptr);
        CObject::setSharedObject(sharedRoot);
        EventTreeTest::SetUp();
    }
    // Undoes the set-up in reverse. The tree goes while the shared object still exists, and the
    // global pointer is cleared before the object behind it is destroyed, so it never dangles.
    void TearDown() override
    {
        EventTreeTest::TearDown();
        CObject::setSharedObject(nullptr);
        CObject::destroy(sharedRoot);
    }

    CObject* sharedRoot = nullptr;

    // Folder of the "local" store, with a closing slash, so that a test can append an item name
    // and write the file before any object asks for it.
    std::string local() const { return folders.prefs() + "Quenlar/Audio Plug-Ins/Brevantis/"; }

    CAppDataTestFolders folders;
};

// Steps handed between two threads.
class CSteps
{
public:
    // The step is changed under the lock, so a waiter cannot miss it between testing its condition
    // and going to sleep. Whatever a thread wrote before reaching a step is visible to the thread
    // that waited for it.
    void reach(int step)
    {
        {
            std::lock_guard<std::mutex> lock(mMutex);
            mStep = step;
        }
        mChanged.notify_all();
    }
    // Compares with "at least", so a thread that arrives after the step has passed returns at
    // once. The predicate also covers wake-ups without a notification.
    void waitFor(int step)
    {
        std::unique_lock<std::mutex> lock(mMutex);
        mChanged.wait(lock, [&] { return mStep >= step; });
    }

private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    int mStep = 0;
};

} // namespace

TEST_F(SharedAttribute, StorageTypeChoosesTheStore)
{
    struct Case
    {
        const char* storage;
        CAppData* store;
        const char* folder;  // under the preferences root
    };
    const Case cases[] = {
        {"local",  &CAppDataLocal::global(),  "Quenlar/Audio Plug-Ins/Brevantis/"},
        {"group",  &CAppDataGroup::global(),  "Quenlar/Audio Plug-Ins/"},
        {"global", &CAppDataGlobal::global(), "Quenlar/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.storage);
        const std::string item = std::string("scale-") + c.storage;
        CRecordingSharedAttribute* sa = shared(bridge, c.storage, {{"storage-type", c.storage}, {"attribute", "value"},
                                                                   {"data-name", item.c_str()}, {"def-value", "1"}});
        ASSERT_NE(sa, nullptr);
        EXPECT_EQ(sa->store(), c.store);
        EXPECT_EQ(value(sa), "1");

        // The file is checked before the loop is pumped, so the write must happen within this
        // call, while the object's own attribute waits for the notification.
        EXPECT_EQ(takeMessage(sa->storeValue("1.5")), "");
        EXPECT_EQ(value(sa), "1") << "set only through the notification";
        std::string type, raw;
        ASSERT_TRUE(unpackBlock(readBytes(folders.prefs() + c.folder + item), type, raw));
        EXPECT_EQ(type, "dstr");
        EXPECT_EQ(raw, dstr("1.5"));

        loop.pumpUntilIdle();
        EXPECT_EQ(value(sa), "1.5");
        EXPECT_EQ(sa->updateThreads.size(), 2u) << "init, then the notification";
    }
}

TEST_F(SharedAttribute, BadSetUpGivesItsError)
{
    struct Case
    {
        const char* name;
        Attributes attributes;
        const char* message;
    };
    // Matching is case-sensitive, so "Global" is refused. A missing storage type is reported as an
    // empty one, and the last case has a good storage type, which leaves the attribute name as the
    // only thing to complain about.
    const Case cases[] = {
        {"capital", {{"storage-type", "Global"}, {"attribute", "value"}},  "Invalid storage type \"Global\" specified."},
        {"unknown", {{"storage-type", "user"}, {"attribute", "value"}},    "Invalid storage type \"user\" specified."},
        {"none",    {{"attribute", "value"}},                              "Invalid storage type \"\" specified."},
        {"noattr",  {{"storage-type", "local"}, {"data-name", "x"}, {"def-value", "1"}},
                                                                           "No attached attribute name specified."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRecordingSharedAttribute* sa = nullptr;
        CErrorList* error = makeShared(bridge, c.name, c.attributes, sa);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(utf8(error->line(0)), c.message);
        const std::string text = utf8(CErrorList::toString(error));
        // The error text must hold a line with the path of the failing object, for example "//
        // ui.capital". The text is copied out before the error is released.
        EXPECT_NE(text.find(std::string("// ui.") + c.name + "\n"), std::string::npos) << text;
        CErrorList::release(error);
        ASSERT_NE(sa, nullptr);
        // A failed set-up leaves the object without a store and without a single update.
        EXPECT_EQ(sa->store(), nullptr);
        EXPECT_TRUE(sa->updateThreads.empty());
    }
}

TEST_F(SharedAttribute, ValueFromTheItemOrTheDefault)
{
    // Both items must be on disk before the objects are created, since the first value is taken
    // during creation.
    writeBytes(local() + "ui-scale", zlibBlock("dstr", dstr("2")));
    writeBytes(local() + "blank", zlibBlock("dstr", dstr("")));
    struct Case
    {
        const char* name;
        Attributes attributes;
        const char* item;
        const char* expected;
    };
    // The first case gives no data name, so the object's own name selects the item. A stored item
    // wins over the default even when its text is empty, as "blank" shows; without item and
    // default the attribute is empty.
    const Case cases[] = {
        {"ui-scale", {{"def-value", "1"}},                             "ui-scale", "2"},
        {"absent",   {{"data-name", "nothing"}, {"def-value", "1"}},   "nothing",  "1"},
        {"bare",     {{"data-name", "nothing"}},                       "nothing",  ""},
        {"blank",    {{"data-name", "blank"}, {"def-value", "1"}},     "blank",    ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Attributes attributes = c.attributes;
        attributes.push_back({"storage-type", "local"});
        attributes.push_back({"attribute", "scale"});
        CRecordingSharedAttribute* sa = shared(bridge, c.name, attributes);
        ASSERT_NE(sa, nullptr);
        EXPECT_EQ(utf8(sa->dataName()), c.item);
        EXPECT_EQ(value(sa, "scale"), c.expected);
    }
}

TEST_F(SharedAttribute, TwoObjectsOnOneItemEachFollowOnItsOwnThread)
{
    const Attributes attributes = {{"storage-type", "local"}, {"attribute", "value"}, {"data-name", "ui-scale"},
                                   {"def-value", "1"}};
    CRecordingSharedAttribute* here = shared(bridge, "scale", attributes);
    ASSERT_NE(here, nullptr);

    // A second plug-in instance: its own tree, bridge and loop, on its own thread.
    CSteps steps;
    platform::CThreadId otherThread;
    std::string otherBefore, otherAfter;
    std::vector<platform::CThreadId> otherUpdates;
    // Step 1 means this tree is built and its first value read, step 2 that the main thread has
    // written and delivered the change, step 3 that the results are copied.
    std::thread other([&] {
        CManualClockRunLoop otherLoop;
        CObject* otherRoot = CObject::create();
        otherRoot->initAsRoot(new CObjectListenerRegistry());
        CObject* otherBridge = nullptr;
        EXPECT_EQ(takeMessage(otherRoot->createChild(otherBridge, "test:bridge", "ui", false)), "");
        CRecordingSharedAttribute* there = shared(otherBridge, "scale", attributes);
        otherThread = platform::CThreadId::current();
        // A null object is handled without leaving the lambda early: a return here would skip step
        // 1 and leave the main thread waiting for ever.
        otherBefore = there ? value(there) : "?";
        steps.reach(1);

        steps.waitFor(2);
        otherLoop.pumpUntilIdle();
        if (there) {
            otherAfter = value(there);
            otherUpdates = there->updateThreads;
        }
        steps.reach(3);
        // The tree is destroyed on the thread that built it, while its run loop still exists.
        CObject::destroy(otherRoot);
    });

    steps.waitFor(1);
    // Only non-fatal checks may stand between here and the join. A fatal one would return with the
    // thread still joinable, and its destructor would then end the process.
    EXPECT_EQ(otherBefore, "1");
    EXPECT_EQ(takeMessage(here->storeValue("1.25")), "");
    EXPECT_EQ(value(here), "1") << "nothing set before the bridge delivers";
    loop.pumpUntilIdle();
    EXPECT_EQ(value(here), "1.25");
    steps.reach(2);
    steps.waitFor(3);
    other.join();

    EXPECT_EQ(otherAfter, "1.25");
    ASSERT_EQ(otherUpdates.size(), 2u);
    EXPECT_EQ(otherUpdates[1], otherThread);
    ASSERT_EQ(here->updateThreads.size(), 2u);
    EXPECT_EQ(here->updateThreads[1], platform::CThreadId::current());
}

TEST_F(SharedAttribute, DestroyedObjectNoLongerFollows)
{
    const Attributes attributes = {{"storage-type", "group"}, {"attribute", "value"}, {"data-name", "ui-theme"}};
    CRecordingSharedAttribute* stays = shared(bridge, "stays", attributes);
    CRecordingSharedAttribute* goes = shared(bridge, "goes", attributes);
    ASSERT_NE(stays, nullptr);
    ASSERT_NE(goes, nullptr);
    CAppData& store = CAppDataGroup::global();
    const int64_t item = store.getItemId("ui-theme");
    EXPECT_EQ(store.listenerCount(item), 2);

    // A notification already on its way, then the object goes: nothing reaches it.
    EXPECT_EQ(stays->storeValue("dark"), nullptr);
    // The loop has not been pumped since the write, so the notification is still pending.
    // Destroying the object drops its listener at once, from 2 to 1, not at the next delivery.
    CObject::destroy(goes);
    EXPECT_EQ(store.listenerCount(item), 1);
    loop.pumpUntilIdle();
    EXPECT_EQ(value(stays), "dark");

    EXPECT_EQ(stays->storeValue("light"), nullptr);
    loop.pumpUntilIdle();
    EXPECT_EQ(value(stays), "light");
    EXPECT_EQ(store.listenerCount(item), 1);
}
