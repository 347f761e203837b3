/*
 * Checks a byte buffer that grows as a chain of blocks, written with raw bytes or with text
 * converted to UTF-8. The tests feed it input sized to land on or just past a block edge, then
 * compare the chain's sizes and fill levels, and usually the joined content, with values worked
 * out by hand. Content leaves by copy, by a transfer that empties the buffer, or block by block to
 * an output or to stdout, which keep it. The expected chains fix the growth rule, so a change to
 * the block sizes has to be matched here.
 */
#include "Core/CDataBuffer.h"
#include "Core/CWriteSeqBuffer.h"

#include "CStreamTestHelpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using zek::CDataBuffer;
using zek::CErrorList;
using zek::CWriteSeqBuffer;
using zek::test::CRecordingOutput;

namespace {

using Bytes = std::vector<uint8_t>;

// n bytes of a pattern that shows any misplaced or lost byte.
Bytes pattern(size_t n, size_t offset = 0)
{
    Bytes bytes(n);
    // The cast keeps the low 8 bits. Because 31 is odd, 256 consecutive positions give 256
    // different values before the pattern repeats.
    for (size_t i = 0; i < n; ++i)
        bytes[i] = uint8_t((i + offset) * 31 + 7);
    return bytes;
}

// The chain as {size, used} pairs.
std::vector<std::pair<uint32_t, uint32_t>> chain(const CWriteSeqBuffer& buffer)
{
    std::vector<std::pair<uint32_t, uint32_t>> blocks;
    for (int i = 0; i < buffer.blockCount(); ++i)
        blocks.emplace_back(buffer.blockSize(i), buffer.blockUsed(i));
    return blocks;
}

Bytes contents(const CWriteSeqBuffer& buffer)
{
    Bytes bytes(buffer.getSize());
    // copyTo is given no length, so the destination must already hold getSize() bytes.
    buffer.copyTo(bytes.data());
    return bytes;
}

using Chain = std::vector<std::pair<uint32_t, uint32_t>>;

} // namespace

TEST(WriteSeqBuffer, NewBufferIsEmpty)
{
    CWriteSeqBuffer buffer;
    EXPECT_EQ(buffer.getSize(), 0u);
    // The first block exists before any write: an empty buffer is one block with 0 used, not an
    // empty chain.
    EXPECT_EQ(chain(buffer), (Chain{{1024, 0}}));

    CRecordingOutput out;
    ASSERT_EQ(buffer.writeTo(out), nullptr);
    EXPECT_EQ(out.calls, (std::vector<int32_t>{0}));  // one call of 0 bytes

    CDataBuffer data;
    // Start with a stale size, so the 0 below proves that getData replaces the old size even when
    // there is nothing to hand over.
    data.setSize(500);
    buffer.getData(data);
    EXPECT_EQ(data.size(), 0u);
}

TEST(WriteSeqBuffer, BlockSizes)
{
    // Writes (sizes in order) and the chain they leave.
    struct Case { const char* name; std::vector<int32_t> writes; Chain expected; };
    // A write fills the current block first; the rest goes into one new block of the step or of
    // the rest, whichever is larger. For {1000, 100}, 24 bytes complete the first block and 76
    // open a block of 2048. For 100000, the rest of 98976 exceeds the step and gets a block of
    // exactly that size.
    const Case cases[] = {
        {"1024 fills the first block",   {1024},          {{1024, 1024}}},
        {"one more starts 2048",         {1024, 1},       {{1024, 1024}, {2048, 1}}},
        {"split across blocks",          {1000, 100},     {{1024, 1024}, {2048, 76}}},
        {"100000 in one block",          {100000},        {{1024, 1024}, {98976, 98976}}},
        {"rest larger than the step",    {1024, 3000},    {{1024, 1024}, {3000, 3000}}},
        {"sixth block then 32768",       {1024, 2048, 2048, 2048, 2048, 2048, 1},
                                         {{1024, 1024}, {2048, 2048}, {2048, 2048}, {2048, 2048}, {2048, 2048}, {2048, 2048}, {32768, 1}}},
        {"zero and negative ignored",    {0, -5, 3},      {{1024, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CWriteSeqBuffer buffer;
        Bytes expected;
        for (int32_t n : c.writes) {
            // The offset continues the pattern where the previous write ended, so the joined
            // content is one unbroken run. A negative n yields no bytes here, but is still passed
            // to write unchanged.
            const Bytes bytes = pattern(n > 0 ? size_t(n) : 0, expected.size());
            ASSERT_EQ(buffer.write(bytes.data(), n), nullptr);
            expected.insert(expected.end(), bytes.begin(), bytes.end());
        }
        EXPECT_EQ(chain(buffer), c.expected);
        EXPECT_EQ(buffer.getSize(), expected.size());
        EXPECT_EQ(contents(buffer), expected);
    }
}

TEST(WriteSeqBuffer, TextClosesABlockThatLacksRoom)
{
    // 1,023 ASCII characters leave 1 byte; 0xE9 needs 2, so the first block is closed
    // with 1,023 bytes and the character goes into a new block.
    CWriteSeqBuffer buffer;
    const std::string ascii(1023, 'a');
    EXPECT_EQ(buffer.writeUTF8(reinterpret_cast<const uint8_t*>(ascii.c_str()), false), nullptr);
    EXPECT_EQ(chain(buffer), (Chain{{1024, 1023}}));
    // The narrow overload takes each byte as a code point: 0xE9 becomes the two bytes C3 A9. The 0
    // ends the input and is not written, since the flag is false.
    const uint8_t e9[] = {0xE9, 0};
    EXPECT_EQ(buffer.writeUTF8(e9, false), nullptr);
    EXPECT_EQ(chain(buffer), (Chain{{1024, 1023}, {2048, 2}}));
    EXPECT_EQ(buffer.getSize(), 1025u);
    const Bytes bytes = contents(buffer);
    // The byte left unused in the closed block must not show up between 'a' and C3.
    EXPECT_EQ(Bytes(bytes.end() - 3, bytes.end()), (Bytes{'a', 0xC3, 0xA9}));

    // 32-bit text wants 4 bytes free before any character, even a one-byte one.
    CWriteSeqBuffer wide;
    // 1021 bytes leave 3 free, one short of the 4 wanted, so 'A' and its terminator both land in
    // the new block.
    const Bytes filler = pattern(1021);
    EXPECT_EQ(wide.write(filler.data(), 1021), nullptr);
    const int32_t a[] = {'A', 0};
    EXPECT_EQ(wide.writeUTF8(a, true), nullptr);
    EXPECT_EQ(chain(wide), (Chain{{1024, 1021}, {2048, 2}}));
}

TEST(WriteSeqBuffer, TextEncoding)
{
    struct Case { const char* name; std::vector<int32_t> text; bool terminate; Bytes expected; };
    // Values that are not valid code points, such as 0xD800 and 0x110000, are dropped without an
    // error or a replacement character.
    const Case cases[] = {
        {"surrogate skipped, terminated", {0x41, 0xD800, 0x1F600}, true,  {0x41, 0xF0, 0x9F, 0x98, 0x80, 0x00}},
        {"two and three bytes",           {0xE9, 0x20AC},          false, {0xC3, 0xA9, 0xE2, 0x82, 0xAC}},
        {"last code point",               {0x10FFFF, 0x110000},    false, {0xF4, 0x8F, 0xBF, 0xBF}},
        {"empty terminated",              {},                      true,  {0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<int32_t> text = c.text;
        // The input needs its own end mark whatever c.terminate says; that flag decides whether a
        // 0 byte is also written to the buffer.
        text.push_back(0);
        CWriteSeqBuffer buffer;
        ASSERT_EQ(buffer.writeUTF8(text.data(), c.terminate), nullptr);
        EXPECT_EQ(contents(buffer), c.expected);
    }
}

TEST(WriteSeqBuffer, GetDataClearAndReuse)
{
    CWriteSeqBuffer buffer;
    const Bytes first = pattern(100000);
    EXPECT_EQ(buffer.write(first.data(), 70000), nullptr);
    // Two writes spread the content over several blocks, so getData has to join them in order.
    EXPECT_EQ(buffer.write(first.data() + 70000, 30000), nullptr);
    CDataBuffer data;
    buffer.getData(data);
    EXPECT_EQ(Bytes(data.data(), data.data() + data.size()), first);
    EXPECT_EQ(buffer.getSize(), 0u);
    EXPECT_EQ(chain(buffer), (Chain{{1024, 0}}));

    // Small again after reuse: the step starts over.
    const Bytes second = pattern(1500, 3);
    EXPECT_EQ(buffer.write(second.data(), 1500), nullptr);
    // 1500 - 1024 = 476 bytes go into a block of the first step, 2048.
    EXPECT_EQ(chain(buffer), (Chain{{1024, 1024}, {2048, 476}}));
    EXPECT_EQ(contents(buffer), second);

    buffer.clear();
    EXPECT_EQ(buffer.getSize(), 0u);
    EXPECT_EQ(chain(buffer), (Chain{{1024, 0}}));
    EXPECT_EQ(buffer.write(second.data(), 10), nullptr);
    buffer.getData(data);
    EXPECT_EQ(Bytes(data.data(), data.data() + data.size()), Bytes(second.begin(), second.begin() + 10));
    // The same object held 100000 bytes before; taking 10 bytes must bring it back to its inline
    // storage.
    EXPECT_TRUE(data.isInline());
}

TEST(WriteSeqBuffer, WriteToMakesOneCallPerBlock)
{
    CWriteSeqBuffer buffer;
    const Bytes bytes = pattern(1024 + 2048 + 10);
    // 3072 bytes fill the first block and then a 2048 block exactly, so the next 10 bytes have to
    // open a third.
    EXPECT_EQ(buffer.write(bytes.data(), 1024 + 2048), nullptr);
    EXPECT_EQ(buffer.write(bytes.data() + 3072, 10), nullptr);
    EXPECT_EQ(buffer.blockCount(), 3);

    CRecordingOutput out;
    ASSERT_EQ(buffer.writeTo(out), nullptr);
    EXPECT_EQ(out.calls, (std::vector<int32_t>{1024, 2048, 10}));
    EXPECT_EQ(out.data, bytes);
    EXPECT_EQ(buffer.getSize(), bytes.size());  // the content stays

    // A full current block still gets its call, and an empty new one is not invented.
    CWriteSeqBuffer full;
    EXPECT_EQ(full.write(bytes.data(), 1024), nullptr);
    CRecordingOutput fullOut;
    ASSERT_EQ(full.writeTo(fullOut), nullptr);
    EXPECT_EQ(fullOut.calls, (std::vector<int32_t>{1024}));
}

TEST(WriteSeqBuffer, WriteToStopsAtTheFirstError)
{
    CWriteSeqBuffer buffer;
    const Bytes bytes = pattern(3100);
    EXPECT_EQ(buffer.write(bytes.data(), 3100), nullptr);
    CRecordingOutput out;
    // Calls count from 0: the first block is accepted and the second, holding the other 2076
    // bytes, is refused.
    out.failAt = 1;
    CErrorList* error = buffer.writeTo(out);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->line(0), "Write refused.");
    EXPECT_EQ(error->lineCount(), 3);  // raised, then writeTo's frame
    // The caller owns the returned list and must release it.
    CErrorList::release(error);
    EXPECT_EQ(out.calls, (std::vector<int32_t>{1024}));  // the first block got there
    EXPECT_EQ(out.data, Bytes(bytes.begin(), bytes.begin() + 1024));
}

TEST(WriteSeqBuffer, WriteToStdout)
{
    CWriteSeqBuffer buffer;
    // 1028 characters span two blocks, so the output also shows that nothing is put between them.
    const std::string text = std::string(1024, 'x') + "tail";
    EXPECT_EQ(buffer.write(text.data(), int32_t(text.size())), nullptr);
    testing::internal::CaptureStdout();
    buffer.writeToStdout();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), text);
    EXPECT_EQ(buffer.getSize(), text.size());
}
