// Shared parameters: a parameter mirrored in an app-data item (stores in a temp folder):
// the default text of a missing item, loads without write-back, two instances following
// each other, raw items, the converter's standard text, and two instances changing at
// once without waiting on each other.

#include "Audio/CAudioParamCollector.h"

#include "AudioParamCollectorFixture.h"

#include "Core/CAppData.h"
#include "Core/CAppDataListener.h"
#include "Core/CDataBuffer.h"
#include "support/CAppDataTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

// Text that tells the modes apart: three decimals in the standard mode, the mode's
// number otherwise.
class CModeTextConverter : public CTestLinearConverter
{
public:
    // An item written in any mode but the standard one would hold "mode " and a number, so a wrong
    // mode shows up in the stored text. In standard mode 1.23456 becomes "1.235".
    CString toText(const CAudioParamInfo&, int32_t, const CAudioParamData*, int32_t mode, double value) const override
    {
        if (mode == kTextStandard)
            return fixedText(value, 3);
        return CString("mode ") + CString::fromInt(mode, 0, 10);
    }

    static CObject* create() { return new CModeTextConverter(); }
};

// Every write of one item: the sender and what the item holds afterwards.
class CItemWrites
{
public:
    // Subscribes in the body, when the mutex and the list that update() uses already exist. The
    // key is made from the member mItem, not from the caller's text.
    CItemWrites(CAppData& store, const char* item) : mStore(store), mItem(item), mListener(this)
    {
        mListener.setNotifier(&store, CAppData::nameKey(&mItem));
    }
    // Unsubscribes while the mutex and the list are still alive, so no later write reaches a
    // half-destroyed object.
    ~CItemWrites() { mListener.setNotifier(nullptr); }

    // Returns a copy made under the lock, so a test compares a fixed list even if another write is
    // being recorded.
    std::vector<void*> senders() const
    {
        std::lock_guard<std::mutex> guard(mMutex);
        return mSenders;
    }

private:
    class CListener : public CAppDataListener<CItemWrites>
    {
    public:
        explicit CListener(CItemWrites* owner) : CAppDataListener<CItemWrites>(owner) {}
        // Appends the sender pointer that the writer passed along. It serves as an identity to
        // compare and is not dereferenced here. The lock is needed because a write may come from
        // another thread than the one calling senders().
        void update(const CUpdateRecord* record) override
        {
            std::lock_guard<std::mutex> guard(owner()->mMutex);
            owner()->mSenders.push_back(info(record)->sender);
        }
    };

    [[maybe_unused]] CAppData& mStore;
    CString mItem;
    // Mutable so that the const senders() can lock it.
    mutable std::mutex mMutex;
    std::vector<void*> mSenders;
    // Declared last: it is built after the members its update() touches and destroyed before them.
    CListener mListener;
};

// Runs two plugin instances over one store: the one of the base fixture and "second". Both can
// bind a parameter to the same item, so a change in one has to travel through the store to reach
// the other.
class AudioSharedParam : public AudioParamCollectorTest
{
protected:
    void SetUp() override
    {
        // The folders come first here and go last in TearDown, so both instances live entirely
        // within their lifetime.
        folders = std::make_unique<CAppDataTestFolders>();
        AudioParamCollectorTest::SetUp();
        // Static, so the table stays valid after this SetUp returns, since it is registered once
        // and not for each test. The null entry ends it.
        static const CClassTableEntry table[] = {
            {"test:cvt-modes", CModeTextConverter::create, CObject::registerClass},
            {nullptr, nullptr, nullptr},
        };
        registerClassTableOnce(table);
        // Registered as "modes"; parameters refer to it as "cvt.modes".
        addConverter<CModeTextConverter>("modes", "test:cvt-modes", {});
        second = std::make_unique<CInstance>();
    }
    void TearDown() override
    {
        // Reverse order of SetUp: the second instance goes before the base fixture, and the
        // folders after both.
        second.reset();
        AudioParamCollectorTest::TearDown();
        folders.reset();
    }

    static CAppData& store() { return CAppDataLocal::global(); }
    static std::string storedText(const char* item) { return utf8(CAppData::readString(store(), item, "<none>")); }
    static std::string floatText(CAudioParam* param) { return shown(param->values()); }

    std::unique_ptr<CAppDataTestFolders> folders;
    std::unique_ptr<CInstance> second;
};

using AudioSharedParamThreads = AudioSharedParam;

} // namespace

TEST_F(AudioSharedParam, MissingItemReadsAsTheDefault)
{
    struct Case
    {
        const char* name;
        CAudioParamLayout layout;
        const char* defaults;
        const char* defaultText;
        const char* value;
    };
    // The default text is that of the first element: "hello,x" parses into two string elements and
    // gives "hello", while the parameter keeps both. Raw data has no text form, so "x" yields an
    // empty item and an empty default text.
    const Case cases[] = {
        {"float", floats(), "42,7", "42.00", "42"},  // a single value: the group is one element
        {"string", strings(), "hello,x", "hello", "hello,x"},
        {"raw", raws(), "x", "", ""},
    };
    // Subscribed before the first shared parameter is added, so a write made while adding one
    // would be recorded. The cases share one item, which therefore has to stay missing throughout.
    CItemWrites writes(store(), "item");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAudioParam* param = boundParam(c.name, c.layout, c.defaults);
        CAudioParamCollector::CSharedParam* shared = collector->addSharedParam(c.name, store(), "item");
        EXPECT_EQ(utf8(shared->defaultText()), c.defaultText);
        EXPECT_EQ(shown(param->values()), c.value);
    }
    // Adding a shared parameter to a missing item must not store the default.
    EXPECT_TRUE(writes.senders().empty());
    EXPECT_EQ(storedText("item"), "<none>");
}

TEST_F(AudioSharedParam, StoredItemIsLoaded)
{
    // The items are written before the shared parameters exist, so the values checked below can
    // come only from the load done while adding, not from a change notice.
    CAppData::writeString(store(), "gain", "12.5", nullptr);
    CAppData::writeString(store(), "name", "abc", nullptr);
    CDataBuffer bytes;
    bytes.assign("\x05\x06", 2);
    store().writeData("blob", bytes, nullptr, CAppData::typeCode("adat"));

    CAudioParam* gain = boundParam("gain", floats(), "42");
    CAudioParam* name = boundParam("name", strings(), "hello");
    CAudioParam* blob = boundParam("blob", raws(), "x");
    collector->addSharedParam("gain", store(), "gain");
    collector->addSharedParam("name", store(), "name");
    collector->addSharedParam("blob", store(), "blob");
    EXPECT_EQ(floatText(gain), "12.5");
    EXPECT_EQ(shown(name->values()), "abc");
    EXPECT_EQ(bytesOf(blob->values().rawValue(0, 0)), (Bytes{5, 6}));
}

// A parameter that wrote back what it had just loaded would add a second sender and turn the
// stored "20" into "20.00", the converter's two-decimal text. Both signs are checked.
TEST_F(AudioSharedParam, OwnReloadIsNotWrittenBack)
{
    CAudioParam* param = boundParam("gain", floats(), "42");
    collector->addSharedParam("gain", store(), "gain");
    CItemWrites writes(store(), "gain");
    // Its address is a sender that belongs to no shared parameter.
    int outsider = 0;

    CAppData::writeString(store(), "gain", "20", &outsider);
    EXPECT_EQ(floatText(param), "20");
    EXPECT_EQ(writes.senders(), std::vector<void*>{&outsider});
    EXPECT_EQ(storedText("gain"), "20");
}

// A change of one instance's parameter is written once and loaded by the other instance,
// which does not write it again; and back.
TEST_F(AudioSharedParam, TwoInstancesFollowEachOtherWithOneWrite)
{
    CAudioParam* mine = boundParam("plugin.gain", floats(), "42");
    CAudioParam* theirs = boundParam("plugin.gain", floats(), "42", second->collector);
    CAudioParamCollector::CSharedParam* myShared = collector->addSharedParam("plugin.gain", store(), "gain");
    CAudioParamCollector::CSharedParam* theirShared = second->collector->addSharedParam("plugin.gain", store(), "gain");
    CItemWrites writes(store(), "gain");

    // The path of one change: 30.0 is stored as "30.00" with myShared as sender, the other
    // instance loads it as 30, and the sender list must still have one entry.
    mine->setValue(0, nullptr, nullptr, 30.0);
    EXPECT_EQ(floatText(theirs), "30");
    EXPECT_EQ(storedText("gain"), "30.00");
    EXPECT_EQ(writes.senders(), std::vector<void*>{myShared});

    theirs->setValue(0, nullptr, nullptr, 55.0);
    EXPECT_EQ(floatText(mine), "55");
    EXPECT_EQ(writes.senders(), (std::vector<void*>{myShared, theirShared}));

    // Several changes under one lock write once, with the value in place at the end.
    {
        // The write falls due when the lock is released at the end of the block, so the checks
        // stand after it. The list grows from two entries to three, and the other instance sees
        // the last value, 3.
        CAudioParamLock lock(mine, nullptr);
        mine->setValue(0, nullptr, &lock, 1.0);
        mine->setValue(0, nullptr, &lock, 2.0);
        mine->setValue(0, nullptr, &lock, 3.0);
    }
    EXPECT_EQ(writes.senders().size(), 3u);
    EXPECT_EQ(floatText(theirs), "3");
}

TEST_F(AudioSharedParam, EmptyRawItemKeepsTheValue)
{
    CAudioParam* mine = boundParam("blob", raws(), "x");
    CAudioParam* theirs = boundParam("blob", raws(), "x", second->collector);
    collector->addSharedParam("blob", store(), "blob");
    second->collector->addSharedParam("blob", store(), "blob");
    CDataBuffer bytes;
    bytes.assign("\x01\x02", 2);
    // Brings both instances to {1, 2} through the store, so that a cleared value would be noticed
    // afterwards.
    mine->setRawValue(0, 0, bytes, nullptr, nullptr, CAudioParamChangeContext());
    EXPECT_EQ(bytesOf(theirs->values().rawValue(0, 0)), (Bytes{1, 2}));

    CDataBuffer empty;
    int outsider = 0;
    // A zero-length item is written by neither instance, so both get the notice, and both must
    // ignore it.
    store().writeData("blob", empty, &outsider, CAppData::typeCode("adat"));
    EXPECT_EQ(bytesOf(mine->values().rawValue(0, 0)), (Bytes{1, 2}));
    EXPECT_EQ(bytesOf(theirs->values().rawValue(0, 0)), (Bytes{1, 2}));
}

// Floats are kept as the converter's standard text, and read back through the converter.
TEST_F(AudioSharedParam, FloatsAsTheConvertersStandardText)
{
    // The null collector stands for the fixture's own one.
    CAudioParam* param = boundParam("gain", floats(), "4", nullptr, "cvt.modes");
    CAudioParamCollector::CSharedParam* shared = collector->addSharedParam("gain", store(), "gain");
    EXPECT_EQ(utf8(shared->defaultText()), "4.000");

    param->setValue(0, nullptr, nullptr, 1.23456);
    EXPECT_EQ(storedText("gain"), "1.235");

    struct Case
    {
        const char* name;
        const char* stored;
        const char* value;
    };
    // The cases share one parameter and depend on their order. "250" is clamped to 100, and the
    // 100 expected for the two refused texts is that leftover value.
    const Case cases[] = {
        {"a number", "2.5", "2.5"},
        {"beyond the range", "250", "100"},
        {"not a number", "loud", "100"},  // refused: the value stays
        {"a unit", "3 dB", "100"},
    };
    int outsider = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAppData::writeString(store(), "gain", c.stored, &outsider);
        EXPECT_EQ(floatText(param), c.value);
    }
}

// A shared parameter is identified by parameter name, store and item together. Changing the item
// or the store gives a new object, while repeating the three returns the first.
TEST_F(AudioSharedParam, AddingTwiceReusesTheSharedParameter)
{
    boundParam("gain", floats(), "4");
    CAudioParamCollector::CSharedParam* first = collector->addSharedParam("gain", store(), "gain");
    EXPECT_EQ(collector->addSharedParam("gain", store(), "gain"), first);
    EXPECT_NE(collector->addSharedParam("gain", store(), "other"), first);
    EXPECT_NE(collector->addSharedParam("gain", CAppDataGlobal::global(), "gain"), first);

    // One shared parameter, one write per change.
    CItemWrites writes(store(), "gain");
    // Three shared parameters now follow "gain", but one of them writes this item in this store. A
    // duplicate from the second call would show as a second entry.
    collector->getParam("gain")->setValue(0, nullptr, nullptr, 9.0);
    EXPECT_EQ(writes.senders(), std::vector<void*>{first});
}

// Two instances changing their shared parameters at the same time never wait for each
// other's lock while holding their own.
TEST_F(AudioSharedParamThreads, TwoInstancesChangingAtOnce)
{
    CAudioParam* mine = boundParam("plugin.gain", floats(), "42");
    CAudioParam* theirs = boundParam("plugin.gain", floats(), "42", second->collector);
    collector->addSharedParam("plugin.gain", store(), "gain");
    second->collector->addSharedParam("plugin.gain", store(), "gain");

    auto changes = [](CAudioParam* param, double base) {
        // Captures by value, because the thread runs on after the call that started it has
        // returned.
        return std::async(std::launch::async, [param, base] {
            // The two threads use separate ranges, 10 to 19 and 60 to 69, so the final value tells
            // which thread it came from.
            for (int i = 0; i < 200; ++i)
                param->setValue(0, nullptr, nullptr, base + i % 10);
        });
    };
    auto first = changes(mine, 10.0);
    auto other = changes(theirs, 60.0);
    // One deadline for both waits, so the test gives up after about 60 seconds in total.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const bool finished = first.wait_until(deadline) == std::future_status::ready &&
                          other.wait_until(deadline) == std::future_status::ready;
    if (!finished) {
        ADD_FAILURE() << "the two instances wait for each other";
        // _Exit need not flush open streams, so the failure message is pushed out first. A plain
        // return would hang, because the futures of std::async wait for their threads when
        // destroyed.
        std::fflush(nullptr);
        std::_Exit(1);  // the threads cannot be joined
    }
    const double value = mine->values().value(0, 0);
    // Either thread may write last, so the value may lie in either range. Anything else would be a
    // mix or a leftover such as the default 42.
    EXPECT_TRUE((value >= 10.0 && value < 20.0) || (value >= 60.0 && value < 70.0)) << value;
}
