// The interfaces a plug-in calls on its host, through our C++ declarations, on the fake
// host's objects (written against travesty's tables): each call reaching the right slot
// with its arguments, and the fakes' own behaviour that later tests lean on.

#include "SDK/VstInterfaces.h"

#include "support/vst3/FakeHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;
using namespace zek::test;

namespace {

// A travesty object is a pointer to a pointer to a table of function pointers, the same shape as a
// C++ object whose first word points to its virtual table. The cast therefore makes a virtual call
// pick its slot by declaration order: a method moved or left out in our declarations would reach
// the wrong function. No reference is taken, so the result is borrowed from the fake and must not
// outlive it.
template <class I, class Table>
I* cpp(Table** travesty)
{
    return reinterpret_cast<I*>(travesty);
}

// Stops at the first zero byte and leaves the terminator out, so content with a zero inside has to
// be spelled out as a vector.
std::vector<uint8_t> bytes(const char* text)
{
    return std::vector<uint8_t>(text, text + std::strlen(text));
}

} // namespace

// One stream goes through the whole test, so every step starts from the position and content the
// one before it left.
TEST(HostStream, ReadsWritesSeeksAndTells)
{
    CFakeHost host;
    auto memory = host.make<CMemoryStream>(bytes("abcdef"));
    IBStream* stream = cpp<IBStream>(memory->stream());

    char buffer[8] = {};
    int32 count = -1;
    EXPECT_EQ(stream->read(buffer, 4, &count), kResultOk);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(std::string(buffer, 4), "abcd");
    EXPECT_EQ(stream->read(buffer, 8, &count), kResultOk); // short at the end
    EXPECT_EQ(count, 2);
    // The end of the stream is a success with a count of 0: a reader has to look at the count,
    // since the result does not tell it to stop.
    EXPECT_EQ(stream->read(buffer, 8, &count), kResultOk);
    EXPECT_EQ(count, 0);

    int64 position = -1;
    EXPECT_EQ(stream->seek(1, IBStream::kIBSeekSet, &position), kResultOk);
    EXPECT_EQ(position, 1);
    char xy[] = "XY";
    // Overwrites in place from position 1: "abcdef" becomes "aXYdef", still six bytes, and the
    // position moves on to 3.
    EXPECT_EQ(stream->write(xy, 2, &count), kResultOk);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(stream->tell(&position), kResultOk);
    EXPECT_EQ(position, 3);
    EXPECT_EQ(stream->seek(-1, IBStream::kIBSeekEnd, &position), kResultOk);
    EXPECT_EQ(position, 5);
    // From 5 this goes to 7, one beyond the size of 6. The write below then lands at index 7,
    // index 6 becomes 0, and the size grows to 8.
    EXPECT_EQ(stream->seek(2, IBStream::kIBSeekCur, &position), kResultOk); // past the end
    EXPECT_EQ(stream->write(xy, 1, nullptr), kResultOk);                     // fills the gap
    EXPECT_EQ(memory->bytes(), (std::vector<uint8_t>{'a', 'X', 'Y', 'd', 'e', 'f', 0, 'X'}));
    // The size is 8 by now, so -9 from the end would be position -1.
    EXPECT_EQ(stream->seek(-9, IBStream::kIBSeekEnd, &position), kInvalidArgument);
    EXPECT_EQ(stream->seek(0, 7, &position), kInvalidArgument);
    EXPECT_EQ(stream->read(buffer, -1, &count), kInvalidArgument);
}

TEST(HostStream, FaultsOnDemand)
{
    CFakeHost host;
    auto memory = host.make<CMemoryStream>(bytes("abcdef"));
    IBStream* stream = cpp<IBStream>(memory->stream());
    char buffer[8] = {};
    int32 count = -1;

    // A short read that is still a success, with four more bytes to come: what a plug-in's read
    // loop has to cope with.
    memory->setReadChunkLimit(2);
    EXPECT_EQ(stream->read(buffer, 6, &count), kResultOk);
    EXPECT_EQ(count, 2);

    memory->setReadsFail(true);
    EXPECT_EQ(stream->read(buffer, 6, &count), kResultFalse);
    EXPECT_EQ(count, 0);
    int64 position = -1;
    stream->tell(&position);
    EXPECT_EQ(position, 2); // a failed read moves nothing

    memory->reset();
    // The budget is used up by accepted bytes only: 4 fit, 2 more would make 6 and are refused
    // whole, then 1 brings it to exactly 5.
    memory->setWriteBudget(5);
    char data[] = "0123456789";
    EXPECT_EQ(stream->write(data, 4, &count), kResultOk);
    EXPECT_EQ(stream->write(data, 2, &count), kResultFalse); // would pass the budget
    EXPECT_EQ(count, 0);
    EXPECT_EQ(stream->write(data, 1, &count), kResultOk);
    // The content begins with the new data, so the reset dropped "abcdef" and went back to
    // position 0.
    EXPECT_EQ(memory->bytes(), bytes("01230"));
}

TEST(HostParameterChanges, HandOverTheirPointTables)
{
    CFakeHost host;
    // Each entry is a parameter id followed by its points, as sample offset and value.
    auto changes = host.make<CParameterChanges>(std::vector<CParameterChanges::Queue>{
        {4, {{0, 0.25}, {100, 0.5}}},
        {999, {{7, 1.0}}},
    });
    IParameterChanges* host2 = cpp<IParameterChanges>(changes->changes());
    ASSERT_EQ(host2->getParameterCount(), 2);
    // The valid indexes are 0 and 1: the count itself and a negative index both give null, not a
    // neighbouring queue.
    EXPECT_EQ(host2->getParameterData(2), nullptr);
    EXPECT_EQ(host2->getParameterData(-1), nullptr);

    IParamValueQueue* queue = host2->getParameterData(0);
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(queue->getParameterId(), 4u);
    EXPECT_EQ(queue->getPointCount(), 2);
    int32 offset = -1;
    double value = -1.0;
    EXPECT_EQ(queue->getPoint(1, offset, value), kResultOk);
    EXPECT_EQ(offset, 100);
    EXPECT_EQ(value, 0.5);
    EXPECT_EQ(queue->getPoint(2, offset, value), kResultFalse);
    // Makes an existing point refuse, so later tests can show a plug-in that checks the result of
    // getPoint, not just the count.
    changes->queueAt(0).failPoint(0);
    EXPECT_EQ(queue->getPoint(0, offset, value), kResultFalse);
    EXPECT_EQ(host2->getParameterData(1)->getParameterId(), 999u);
}

TEST(HostParameterChanges, CollectOutputPointsInOffsetOrder)
{
    CFakeHost host;
    auto changes = host.make<CParameterChanges>();
    IParameterChanges* output = cpp<IParameterChanges>(changes->changes());
    int32 index = -1;
    IParamValueQueue* queue = output->addParameterData(12, index);
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(output->addParameterData(12, index), queue); // the same queue again
    // The first queue is used again below, so adding a second one must leave the pointer to it
    // valid.
    EXPECT_NE(output->addParameterData(13, index), queue);
    EXPECT_EQ(index, 1);

    int32 at = -1;
    queue->addPoint(50, 0.5, at);
    // Offset 10 goes in front of 50 and reports index 0, which moves the point at 50 to index 1,
    // where the next call finds it.
    queue->addPoint(10, 0.1, at);
    EXPECT_EQ(at, 0);
    queue->addPoint(50, 0.75, at); // replaces the value at 50
    EXPECT_EQ(at, 1);
    EXPECT_EQ(changes->queueFor(12)->points(), (std::vector<CParamPoint>{{10, 0.1}, {50, 0.75}}));
}

TEST(HostComponentHandler, OffersTheUnitHandlerOnlyWhenAsked)
{
    CFakeHost host;
    for (bool offer : {false, true}) {
        SCOPED_TRACE(offer);
        auto recorder = host.make<CRecordingComponentHandler>(offer);
        IComponentHandler* handler = cpp<IComponentHandler>(recorder->handler());
        handler->beginEdit(5);
        handler->performEdit(5, 0.125);
        handler->endEdit(5);
        handler->restartComponent(8);
        // A successful query holds a reference until units goes out of scope at the end of this
        // pass. The raw handler pointer counts for nothing, hence the expected 1 or 0 below.
        IPtr<IUnitHandler> units = queryInterfacePtr<IUnitHandler>(handler);
        EXPECT_EQ(bool(units), offer);
        if (units) {
            units->notifyUnitSelection(0);
            units->notifyProgramListChange(999, -1);
        }
        std::vector<std::string> expected = {"beginEdit(5)", "performEdit(5, 0.125)", "endEdit(5)",
                                             "restartComponent(8)"};
        if (offer) {
            expected.push_back("notifyUnitSelection(0)");
            expected.push_back("notifyProgramListChange(999, -1)");
        }
        EXPECT_EQ(recorder->calls(), expected);
        EXPECT_EQ(recorder->pluginReferences(), offer ? 1 : 0);
    }
    // Checked after the loop, when the references both passes took have been given back.
    EXPECT_EQ(host.ledger().checkReferences(), std::vector<std::string>{});
}

TEST(HostAttributeList, AnswersEachKindOfValue)
{
    CFakeHost host;
    auto attributes = host.make<CAttributeList>();
    // The fake's own setter takes UTF-8 while the interface hands out UTF-16: the last three bytes
    // come back as the single unit U+2126.
    attributes->setString("channel name", "Bass \xE2\x84\xA6"); // UTF-8 of "Bass Ω"
    IAttributeList* list = cpp<IAttributeList>(attributes->list());

    String128 name{};
    EXPECT_EQ(list->getString("channel name", name, sizeof name), kResultOk);
    EXPECT_EQ(std::u16string(name), u"Bass \u2126");
    TChar small[4];
    // The size is in bytes, not characters: 4 units of 2 bytes make 8, room for three characters
    // and the terminator.
    EXPECT_EQ(list->getString("channel name", small, sizeof small), kResultOk);
    EXPECT_EQ(std::u16string(small), u"Bas"); // cut to the buffer, terminated
    EXPECT_EQ(list->getString("missing", name, sizeof name), kResultFalse);

    EXPECT_EQ(list->setInt("index", -3), kResultOk);
    EXPECT_EQ(list->setFloat("gain", 0.5), kResultOk);
    EXPECT_EQ(list->setString("label", u"L"), kResultOk);
    const uint8_t blob[] = {1, 2, 3};
    EXPECT_EQ(list->setBinary("blob", blob, sizeof blob), kResultOk);
    int64 integer = 0;
    double real = 0.0;
    const void* data = nullptr;
    uint32 size = 0;
    EXPECT_EQ(list->getInt("index", integer), kResultOk);
    EXPECT_EQ(integer, -3);
    EXPECT_EQ(list->getFloat("gain", real), kResultOk);
    EXPECT_EQ(real, 0.5);
    EXPECT_EQ(list->getString("label", name, sizeof name), kResultOk);
    EXPECT_EQ(std::u16string(name), u"L");
    // Unlike getString, this fills no buffer of the caller's: it hands back a pointer and a size
    // in bytes.
    EXPECT_EQ(list->getBinary("blob", data, size), kResultOk);
    EXPECT_EQ(std::vector<uint8_t>(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size),
              (std::vector<uint8_t>{1, 2, 3}));
    // The value was stored with setInt, and asking for it as a float fails instead of converting
    // it.
    EXPECT_EQ(list->getFloat("index", real), kResultFalse); // another kind
}

TEST(HostApplication, NamesItselfAndCreatesNothing)
{
    CFakeHost host;
    void* found = nullptr;
    IHostApplication* application = nullptr;
    // The query adds a reference, which the release at the end gives back; without that the ledger
    // check would report it.
    ASSERT_EQ(reinterpret_cast<FUnknown*>(host.context())->queryInterface(IHostApplication::iid, &found), kResultOk);
    application = static_cast<IHostApplication*>(found);
    String128 name{};
    EXPECT_EQ(application->getName(name), kResultOk);
    EXPECT_EQ(std::u16string(name), u"zek fake host");
    // A non-null marker that is not dereferenced: only if createInstance writes to it can the null
    // check below pass.
    void* object = reinterpret_cast<void*>(1);
    TUID cid{};
    TUID iid{};
    EXPECT_EQ(application->createInstance(cid, iid, &object), kNoInterface);
    EXPECT_EQ(object, nullptr);
    application->release();
    EXPECT_EQ(host.ledger().checkReferences(), std::vector<std::string>{});
}
