/*
 * These tests drive a bounded reader over a ten-byte block and check both its results and its
 * position after each call. The fixture starts two bytes before the end, so small counts already
 * cross the boundary. Exact reads and skips that do not fit fail with a message and move nothing,
 * while the read taking a pointer to the count shortens the request and succeeds. The last test
 * compares direct access to the memory through the two reader classes.
 */
#include "Core/CMemoryReader.h"

#include "CStreamTestHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

using zek::CErrorList;
using zek::CMemoryReader;
using zek::CMemoryReaderStatic;
using zek::test::takeMessage;

namespace {

// A reader over the ten bytes 0..9, placed at position 8.
class MemoryReaderAt8 : public testing::Test
{
protected:
    void SetUp() override
    {
        // Each byte equals its index, so a copied value also tells which position it came from.
        for (int i = 0; i < 10; ++i)
            bytes[i] = uint8_t(i);
        ASSERT_EQ(reader.setPosition(8), nullptr);
    }

    uint64_t position()
    {
        uint64_t p = 0;
        EXPECT_EQ(reader.getPosition(p), nullptr);
        return p;
    }

    uint8_t bytes[10];
    // Built before SetUp fills the array, so the tests rely on the reader using this memory in
    // place, not a copy.
    CMemoryReader reader{bytes, 10};
    uint8_t target[16] = {};
};

} // namespace

TEST_F(MemoryReaderAt8, ExactRead)
{
    EXPECT_EQ(takeMessage(reader.read(target, 3)),
              "Premature end of memory resource while reading (pos 8, count 3, size 10).");
    EXPECT_EQ(position(), 8u);
    EXPECT_EQ(target[0], 0);  // nothing copied
    ASSERT_EQ(reader.read(target, 2), nullptr);
    EXPECT_EQ(target[0], 8);
    EXPECT_EQ(target[1], 9);
    EXPECT_EQ(position(), 10u);
    // At position 10 nothing is left, yet a read of zero bytes still succeeds.
    ASSERT_EQ(reader.read(target, 0), nullptr);
}

TEST_F(MemoryReaderAt8, BoundedRead)
{
    // The count goes in as the wish and comes back as the bytes copied: 5 asked at position 8
    // gives 2, then 0 at the end without an error.
    uint32_t count = 5;
    ASSERT_EQ(reader.read(target, &count), nullptr);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(target[1], 9);
    count = 5;
    ASSERT_EQ(reader.read(target, &count), nullptr);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(position(), 10u);
}

TEST_F(MemoryReaderAt8, SkipAndSetPosition)
{
    EXPECT_EQ(takeMessage(reader.skip(3)),
              "Premature end of memory resource while skipping (pos 8, count 3, size 10).");
    EXPECT_EQ(position(), 8u);
    ASSERT_EQ(reader.skip(2), nullptr);
    EXPECT_EQ(position(), 10u);

    ASSERT_EQ(reader.setPosition(10), nullptr);  // the end itself is allowed
    EXPECT_EQ(takeMessage(reader.setPosition(11)),
              "Positioning beyond memory resource end (newpos 11, size 10).");
    // The refused move to 11 leaves the earlier position standing.
    EXPECT_EQ(position(), 10u);
    uint64_t size = 0;
    ASSERT_EQ(reader.getSize(size), nullptr);
    EXPECT_EQ(size, 10u);
}

TEST_F(MemoryReaderAt8, NegativeCountsAreRefused)
{
    // A negative count would move before the block or copy a huge amount.
    EXPECT_EQ(takeMessage(reader.read(target, -1)), "Negative byte count -1 while reading.");
    EXPECT_EQ(takeMessage(reader.skip(-8)), "Negative byte count -8 while skipping.");
    EXPECT_EQ(takeMessage(reader.read(target, INT32_MIN)), "Negative byte count -2147483648 while reading.");
    EXPECT_EQ(position(), 8u);
}

TEST_F(MemoryReaderAt8, CountsNearTheTopDoNotWrap)
{
    // In signed 32 bits, 8 + 2147483647 would turn negative and pass a check against size 10.
    EXPECT_EQ(takeMessage(reader.read(target, INT32_MAX)),
              "Premature end of memory resource while reading (pos 8, count 2147483647, size 10).");
    EXPECT_EQ(takeMessage(reader.skip(INT32_MAX)),
              "Premature end of memory resource while skipping (pos 8, count 2147483647, size 10).");
    // In unsigned 32 bits, 8 + 0xFFFFFFFF wraps to 7, which would look like a position inside the
    // block.
    uint32_t count = 0xFFFFFFFF;
    ASSERT_EQ(reader.read(target, &count), nullptr);
    EXPECT_EQ(count, 2u);
}

TEST(MemoryReader, StaticDataOnlyForStaticMemory)
{
    static const uint8_t image[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    CMemoryReaderStatic fixed(image, 10);
    EXPECT_EQ(fixed.getStaticData(), image);
    ASSERT_EQ(fixed.skip(3), nullptr);
    EXPECT_EQ(fixed.getStaticData(), image + 3);
    ASSERT_EQ(fixed.setPosition(10), nullptr);
    // At the end there is no byte to point to, so the result is null, not image + 10.
    EXPECT_EQ(fixed.getStaticData(), nullptr);

    // Same static array, but the plain reader gives null: the class decides, not the memory.
    CMemoryReader plain(image, 10);
    EXPECT_EQ(plain.getStaticData(), nullptr);
}
