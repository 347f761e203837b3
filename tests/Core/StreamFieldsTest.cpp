/*
 * Checks that numbers are stored little-endian and read back unchanged, and that a stored entry
 * count is validated before a caller relies on it. Write and read calls return null on success,
 * otherwise an error whose text takeMessage yields for comparison. Reads advance a shared reader,
 * so their order must match the stored layout.
 */
#include "Core/StreamFields.h"

#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"

#include "CStreamTestHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace zek;
using zek::test::CScriptedInput;
using zek::test::takeMessage;

TEST(StreamFields, LittleEndianFields)
{
    CWriteSeqBuffer out;
    ASSERT_EQ(writeInt32(out, -2), nullptr);
    ASSERT_EQ(writeUInt32(out, 0x01020304u), nullptr);
    ASSERT_EQ(writeDouble(out, 1.0), nullptr);
    const double pair[] = {-2.0, 0.5};
    ASSERT_EQ(writeDoubles(out, pair, 2), nullptr);
    // 1.0 is 0x3FF0000000000000, -2.0 is 0xC000000000000000, 0.5 is 0x3FE0000000000000.
    const std::vector<uint8_t> expected = {
        0xFE, 0xFF, 0xFF, 0xFF, 0x04, 0x03, 0x02, 0x01,
        0, 0, 0, 0, 0, 0, 0xF0, 0x3F,
        0, 0, 0, 0, 0, 0, 0x00, 0xC0,
        0, 0, 0, 0, 0, 0, 0xE0, 0x3F,
    };
    std::vector<uint8_t> bytes(out.getSize());
    out.copyTo(bytes.data());
    // Comparing with bytes written out by hand catches a byte-order mistake that writer and reader
    // share, which a round trip alone would miss.
    EXPECT_EQ(bytes, expected);

    CMemoryReader reader(bytes.data(), int32_t(bytes.size()));
    int32_t i = 0;
    uint32_t u = 0;
    double d = 0;
    double read[2] = {};
    ASSERT_EQ(readInt32(reader, i), nullptr);
    ASSERT_EQ(readUInt32(reader, u), nullptr);
    ASSERT_EQ(readDouble(reader, d), nullptr);
    ASSERT_EQ(readDoubles(reader, read, 2), nullptr);
    EXPECT_EQ(i, -2);
    EXPECT_EQ(u, 0x01020304u);
    EXPECT_EQ(d, 1.0);
    EXPECT_EQ(read[0], -2.0);
    EXPECT_EQ(read[1], 0.5);
    // The reads above used 4 + 4 + 8 + 16 = 32 bytes, the whole buffer, so one more double must
    // fail.
    EXPECT_EQ(takeMessage(readDouble(reader, d)), "Premature end of memory resource while reading (pos 32, count 8, size 32).");
}

TEST(StreamFields, CountsAreCheckedBeforeUse)
{
    // Three counts, then 10 bytes.
    std::vector<uint8_t> bytes = {0xFF, 0xFF, 0xFF, 0xFF, 5, 0, 0, 0, 2, 0, 0, 0};
    bytes.resize(bytes.size() + 10);
    struct Case { const char* name; uint64_t minBytesEach; const char* error; int32_t count; };
    // Order matters: a refused count still uses up its four bytes. Of 22 bytes, 14 remain after
    // the second count, too few for 5 * 4 = 20; after the third, 10 remain, exactly 2 * 5.
    const Case cases[] = {
        {"negative",        4, "Negative count -1 in stored data.", 0},
        {"beyond the end",  4, "Count 5 of entries of at least 4 bytes each exceeds the 14 bytes left.", 0},
        {"fits",            5, "", 2},
    };
    CMemoryReader reader(bytes.data(), int32_t(bytes.size()));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from -99 shows that a refusal sets the count to 0 rather than leaving it alone.
        int32_t count = -99;
        EXPECT_EQ(takeMessage(readCount(reader, count, c.minBytesEach)), c.error);
        EXPECT_EQ(count, c.count);
    }

    // A stream that cannot tell its size: only the sign is checked.
    CScriptedInput unsized(std::vector<uint8_t>{0xE8, 0x03, 0, 0});
    int32_t count = 0;
    // 1000 entries of 8 bytes pass although nothing follows the count.
    EXPECT_EQ(takeMessage(readCount(unsized, count, 8)), "");
    EXPECT_EQ(count, 1000);
    EXPECT_EQ(takeMessage(checkCount(unsized, -3, 8)), "Negative count -3 in stored data.");
}
