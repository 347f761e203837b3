// The host's stream as a framework stream: every host answer and byte count checked, the
// size taken from the host's seek, the host stream left where it was.

#include "Audio/VST/CStreamVST.h"
#include "support/TestText.h"
#include "support/vst3/FakeHost.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zek::test {
namespace {

using Steinberg::IBStream;

// Runs the framework's input and output streams over an in-memory fake of the host's stream and
// compares the bytes, counts and message text that come back. A test makes the fake, sets its
// limits or failures, wraps it through host() and then calls the wrapper. The fakes are made with
// one shared ledger, which is checked after the test body.
class StreamVSTTest : public testing::Test
{
protected:
    // The body's locals are destroyed before this runs, so a reference still listed here was left
    // unreleased by the wrapper or the test.
    void TearDown() override { EXPECT_EQ(ledger.checkReferences(), std::vector<std::string>{}); }
    vst3host::CHostRef<CMemoryStream> stream(std::vector<uint8_t> bytes = {})
    {
        return vst3host::makeHostObject<CMemoryStream>(ledger, std::move(bytes));
    }
    // The cast changes only the pointer's type, so the fake's stream must match the binary layout
    // of IBStream.
    static IBStream* host(vst3host::CHostRef<CMemoryStream>& stream)
    {
        return reinterpret_cast<IBStream*>(stream->stream());
    }

    vst3host::CHostObjectLedger ledger;
};

TEST_F(StreamVSTTest, ExactReadsTakeExactlyWhatIsAsked)
{
    struct Case
    {
        const char* name;
        int32_t limit;  // bytes per host read, 0 for none
        bool fails;
        std::string error;  // first line, empty for success
    };
    const Case cases[] = {
        {"whole",            0, false, ""},
        {"reads of 3 bytes", 3, false, ""},
        {"reads of 1 byte",  1, false, ""},
        {"failing reads",    0, true,  "Host stream read failed (result 1, 0 of 4 bytes)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto memory = stream({1, 2, 3, 4, 5});
        // A limit of 0 becomes 1 << 30, far above the five bytes held, so one host read can supply
        // everything.
        memory->setReadChunkLimit(c.limit > 0 ? c.limit : 1 << 30);
        memory->setReadsFail(c.fails);
        CInputStreamVST in(host(memory));
        uint8_t bytes[4] = {};
        EXPECT_EQ(takeMessage(in.read(bytes, 4)), c.error);
        if (c.error.empty()) {
            EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
            uint8_t last = 0;
            // Reading 5 next shows that the exact read consumed four bytes and no more, however it
            // was split.
            EXPECT_EQ(takeMessage(in.read(&last, 1)), "");
            EXPECT_EQ(last, 5);
        }
    }
    // Short reads at the end: the end of the stream stops the loop.
    {
        auto memory = stream({1, 2, 3, 4, 5});
        memory->setReadChunkLimit(2);
        CInputStreamVST in(host(memory));
        uint8_t bytes[8] = {};
        // The host gives 2, 2 and 1 bytes, then none: 5 of 8, with result 0 because no host call
        // failed.
        EXPECT_EQ(takeMessage(in.read(bytes, 8)), "Host stream read failed (result 0, 5 of 8 bytes).");
    }
    // At the end: what is left is too little.
    auto memory = stream({1, 2});
    CInputStreamVST in(host(memory));
    uint8_t bytes[4] = {};
    EXPECT_EQ(takeMessage(in.read(bytes, 4)), "Host stream read failed (result 0, 2 of 4 bytes).");
    EXPECT_EQ(takeMessage(in.read(bytes, -1)), "Negative byte count -1 while reading the host stream.");
}

TEST_F(StreamVSTTest, CountedReadsTakeWhatTheHostHas)
{
    auto memory = stream({1, 2, 3, 4, 5});
    memory->setReadChunkLimit(3);
    CInputStreamVST in(host(memory));
    uint8_t bytes[8] = {};
    uint32_t count = 8;
    EXPECT_EQ(takeMessage(in.read(bytes, &count)), "");
    EXPECT_EQ(count, 3u);
    // The call overwrites count with the bytes received, so the wanted size must be set again
    // before each read.
    count = 8;
    EXPECT_EQ(takeMessage(in.read(bytes, &count)), "");
    EXPECT_EQ(count, 2u);
    count = 8;
    EXPECT_EQ(takeMessage(in.read(bytes, &count)), "");
    // Zero bytes at the end is a success here, whereas an exact read reports it as an error.
    EXPECT_EQ(count, 0u);
    memory->setReadsFail(true);
    count = 8;
    EXPECT_EQ(takeMessage(in.read(bytes, &count)), "Host stream read failed (result 1, 0 of 8 bytes).");
}

TEST_F(StreamVSTTest, PositionAndSizeComeFromTheHostsSeek)
{
    auto memory = stream({1, 2, 3, 4, 5});
    CInputStreamVST in(host(memory));
    uint8_t bytes[2] = {};
    ASSERT_EQ(takeMessage(in.read(bytes, 2)), "");
    uint64_t position = 0;
    uint64_t size = 0;
    EXPECT_EQ(takeMessage(in.getPosition(position)), "");
    EXPECT_EQ(position, 2u);
    EXPECT_EQ(takeMessage(in.getSize(size)), "");
    EXPECT_EQ(size, 5u);
    // Finding the size moves the host's position, so it must be put back: 2, not 5.
    EXPECT_EQ(memory->position(), 2);
    uint64_t left = 0;
    EXPECT_TRUE(in.bytesLeft(left));
    EXPECT_EQ(left, 3u);
}

TEST_F(StreamVSTTest, WritesMustBeTakenWhole)
{
    auto memory = stream();
    // The first write uses 4 of the 6, and the second needs 4 with 2 left, so the fake takes none
    // of it.
    memory->setWriteBudget(6);
    COutputStreamVST out(host(memory));
    const uint8_t bytes[4] = {1, 2, 3, 4};
    EXPECT_EQ(takeMessage(out.write(bytes, 4)), "");
    EXPECT_EQ(takeMessage(out.write(bytes, 4)), "Host stream write failed (result 1, 0 of 4 bytes).");
    EXPECT_EQ(takeMessage(out.write(bytes, 0)), "");
    EXPECT_EQ(takeMessage(out.write(bytes, -2)), "Negative byte count -2 while writing the host stream.");
    EXPECT_EQ(memory->bytes(), (std::vector<uint8_t>{1, 2, 3, 4}));
}

} // namespace
} // namespace zek::test
