// The audio interface base's notices through the in-process transport: what a client
// finds in its queue, byte for byte, and the edit hooks passed to the data provider.

#include "Audio/CAudioInterfaceBase.h"
#include "Audio/CAudioInterfaceDataProvider.h"
#include "Core/CDataBuffer.h"
#include "Other/CParamInterfaceTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace zek::test {
namespace {

// A provider with fixed answers that records the edit hooks.
class CRecordingProvider : public CAudioInterfaceDataProvider
{
public:
    int32_t getInternalChannelCount() override { return 8; }
    int32_t getGroupCount() override { return 4; }
    int32_t getInputChannelCount() override { return 2; }
    int32_t getOutputChannelCount() override { return 2; }
    int32_t getSidechainChannelCount() override { return 0; }
    double getSampleRate() override { return sampleRate; }
    void beginParamEdit(CAudioParam* param, int32_t group, int32_t element) override
    {
        // Each hook call becomes one line of hook, full parameter name, group and element, such as
        // "begin plugin.gain 1 2", so comparing the vector checks the arguments and the order of
        // calls together.
        edits.push_back("begin " + utf8(*param->name()) + " " + std::to_string(group) + " " + std::to_string(element));
    }
    void endParamEdit(CAudioParam* param, int32_t group, int32_t element) override
    {
        edits.push_back("end " + utf8(*param->name()) + " " + std::to_string(group) + " " + std::to_string(element));
    }
    void importChannelLabels() override {}

    // getSampleRate() reads this at the moment of the call, so a test can change it between two
    // sends and expect the new rate in the second.
    double sampleRate = 48000.0;
    std::vector<std::string> edits;
};

// A message as the transport holds it, taken apart by hand: a u32 byte count and the
// name, then the payload.
struct Message
{
    std::string name;
    std::vector<uint8_t> payload;
};

// The four bytes are copied as they lie in memory, so 1 gives 01 00 00 00 on a little-endian host.
std::vector<uint8_t> le32(int32_t value)
{
    std::vector<uint8_t> bytes(4);
    std::memcpy(bytes.data(), &value, 4);
    return bytes;
}

std::vector<uint8_t> f64(double value)
{
    std::vector<uint8_t> bytes(8);
    std::memcpy(bytes.data(), &value, 8);
    return bytes;
}

// The first vector is taken by value, so it can grow and be returned while the caller's own stays
// as it was.
std::vector<uint8_t> join(std::vector<uint8_t> a, const std::vector<uint8_t>& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class AudioInterfaceBase : public ParamInterfaceTreesTest
{
protected:
    const char* baseTag() const override { return "audio:interface-base"; }

    void SetUp() override
    {
        // The parent's set-up has to run first, because baseEnd is read on the next line.
        ParamInterfaceTreesTest::SetUp();
        audioBase = dynamic_cast<CAudioInterfaceBase*>(baseEnd);
        // A fatal failure here keeps the test body from running, so no test has to check audioBase
        // for null.
        ASSERT_NE(audioBase, nullptr);
        // Both editors are connected before any notice is sent, and their ids are kept so that
        // each queue can be read on its own.
        first = addEditor("first").connector->clientId();
        second = addEditor("second").connector->clientId();
    }

    // Every message queued for the client, oldest first (the queue is emptied).
    std::vector<Message> takeQueued(int32_t client)
    {
        std::vector<Message> out;
        // One buffer serves all fetches, so the name and the payload are copied out of it before
        // the next one.
        CDataBuffer message;
        while (baseConnector->fetchClientData(client, message)) {
            uint32_t length = 0;
            std::memcpy(&length, message.data(), 4);
            const uint8_t* bytes = message.data();
            // For "stop-viz" the count is 8, so the payload would begin at byte 12; the message
            // ends there and the payload is empty.
            out.push_back({std::string(reinterpret_cast<const char*>(bytes) + 4, length),
                           std::vector<uint8_t>(bytes + 4 + length, bytes + message.size())});
        }
        return out;
    }
    static std::vector<std::string> names(const std::vector<Message>& messages)
    {
        std::vector<std::string> out;
        for (const Message& message : messages)
            out.push_back(message.name);
        return out;
    }

    CAudioInterfaceBase* audioBase = nullptr;
    int32_t first = -1;
    int32_t second = -1;
};

TEST_F(AudioInterfaceBase, NoticesGoToTheClientsAddressedWithoutPayload)
{
    // The client -1 addresses every client, as both queues show, while the last notice names the
    // second client alone.
    audioBase->sendStartViz(-1);
    audioBase->sendClearClient();
    audioBase->sendStopViz(second);
    // The queues are read only after all three sends, so the names also show the order in which
    // they were queued.
    const std::vector<Message> toFirst = takeQueued(first);
    const std::vector<Message> toSecond = takeQueued(second);
    EXPECT_EQ(names(toFirst), (std::vector<std::string>{"start-viz", "clear-client"}));
    EXPECT_EQ(names(toSecond), (std::vector<std::string>{"start-viz", "clear-client", "stop-viz"}));
    for (const Message& message : toSecond)
        EXPECT_TRUE(message.payload.empty()) << message.name;
}

TEST_F(AudioInterfaceBase, SampleRateCarriesARisingSequenceNumber)
{
    CRecordingProvider provider;
    audioBase->sendSampleRate(-1);  // no provider yet
    audioBase->setDataProvider(&provider);
    // The number belongs to the base and not to a client: this send to the first client uses up 2,
    // so the second client sees 1 and then 3.
    audioBase->sendSampleRate(first);
    provider.sampleRate = 96000.0;
    audioBase->sendSampleRate(-1);
    const std::vector<Message> toFirst = takeQueued(first);
    ASSERT_EQ(names(toFirst), (std::vector<std::string>{"update-sample-rate", "update-sample-rate", "update-sample-rate"}));
    // Without a provider the base still sends a rate, 44100, and that send already counts as
    // number 1.
    EXPECT_EQ(toFirst[0].payload, join(le32(1), f64(44100.0)));
    EXPECT_EQ(toFirst[1].payload, join(le32(2), f64(48000.0)));
    EXPECT_EQ(toFirst[2].payload, join(le32(3), f64(96000.0)));
    const std::vector<Message> toSecond = takeQueued(second);
    ASSERT_EQ(toSecond.size(), 2u);
    EXPECT_EQ(toSecond[1].payload, join(le32(3), f64(96000.0)));
    // The provider is a local of this test while the base belongs to the fixture, so the pointer
    // is taken back before the provider goes.
    audioBase->setDataProvider(nullptr);
}

TEST_F(AudioInterfaceBase, EditHooksReachTheProviderWhenOneIsSet)
{
    CAudioParam* param = collector->getParam("plugin.gain");
    audioBase->beginParamEdit(param, 1, 2);  // no provider: nothing
    CRecordingProvider provider;
    audioBase->setDataProvider(&provider);
    audioBase->beginParamEdit(param, 1, 2);
    audioBase->endParamEdit(param, 1, 2);
    // The exact match also shows that the edit begun without a provider was not kept and handed
    // over later.
    EXPECT_EQ(provider.edits, (std::vector<std::string>{"begin plugin.gain 1 2", "end plugin.gain 1 2"}));
    audioBase->setDataProvider(nullptr);
}

} // namespace
} // namespace zek::test
