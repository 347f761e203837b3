// The zip streams on their own: the open/close life cycle, reopening, finishing at
// destruction, reads in odd pieces, and zlib's working memory from the pool. Output is
// checked by inflating it with zlib directly; input is deflated by zlib directly.

#include "Core/CMemoryReader.h"
#include "Core/CZekMemAllocator.h"
#include "Core/CZipStream.h"

#include "CStreamTestHelpers.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <vector>

using zek::CErrorList;
using zek::CInputZipStream;
using zek::CMemoryReader;
using zek::COutputZipStream;
using zek::CZekMemAllocator;
using zek::CZipStream;
using zek::test::CRecordingOutput;
using zek::test::takeMessage;

namespace {

using Bytes = std::vector<uint8_t>;

Bytes patterned(size_t n)
{
    Bytes b(n);
    uint32_t seed = 99;
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1103515245u + 12345u;
        b[i] = uint8_t((seed >> 16) % 7 + 'a');
    }
    return b;
}

Bytes zlibInflate(const Bytes& stream, size_t rawSize)
{
    Bytes out(rawSize + 16);
    uLongf size = uLongf(out.size());
    EXPECT_EQ(uncompress(out.data(), &size, stream.data(), uLong(stream.size())), Z_OK);
    out.resize(size);
    return out;
}

Bytes zlibDeflate(const Bytes& raw)
{
    uLongf size = compressBound(uLong(raw.size()));
    Bytes out(size);
    EXPECT_EQ(compress2(out.data(), &size, raw.data(), uLong(raw.size()), 9), Z_OK);
    out.resize(size);
    return out;
}

} // namespace

TEST(ZipStream, ClosedStreamsRefuse)
{
    uint8_t byte = 0;
    CInputZipStream in;
    COutputZipStream out;
    EXPECT_EQ(takeMessage(in.read(&byte, 1)), "Input stream not specified.");
    EXPECT_EQ(takeMessage(in.readEnd()), "Input stream not specified.");
    EXPECT_EQ(takeMessage(out.write(&byte, 1)), "Output stream not specified.");
    EXPECT_EQ(in.close(), nullptr);
    EXPECT_EQ(out.close(), nullptr);
}

TEST(ZipStream, NegativeCountsRefused)
{
    CRecordingOutput target;
    COutputZipStream out;
    ASSERT_EQ(out.open(&target, 5), nullptr);
    uint8_t byte = 0;
    EXPECT_EQ(takeMessage(out.write(&byte, -1)), "Negative byte count -1 while writing.");

    const Bytes stream = zlibDeflate({'x'});
    CMemoryReader source(stream.data(), int32_t(stream.size()));
    CInputZipStream in;
    ASSERT_EQ(in.open(&source), nullptr);
    EXPECT_EQ(takeMessage(in.read(&byte, -5)), "Negative byte count -5 while reading.");
}

TEST(ZipStream, BadLevelLeavesStreamClosed)
{
    CRecordingOutput target;
    COutputZipStream out;
    EXPECT_EQ(takeMessage(out.open(&target, 42)), "zlib deflateInit error -2 ().");
    EXPECT_FALSE(out.isOpen());
    EXPECT_TRUE(target.calls.empty());
}

// An output zip stream opened again after a close starts a fresh zlib stream, and one
// destroyed without a close still finishes its stream into the target.
TEST(ZipStream, ReopenAndFinishAtDestruction)
{
    const Bytes first = patterned(50000);
    const Bytes second = patterned(300);
    CRecordingOutput targetA;
    CRecordingOutput targetB;
    {
        COutputZipStream out;
        ASSERT_EQ(out.open(&targetA, 9), nullptr);
        ASSERT_EQ(out.write(first.data(), 20000), nullptr);
        ASSERT_EQ(out.write(first.data() + 20000, 0), nullptr);
        ASSERT_EQ(out.write(first.data() + 20000, 30000), nullptr);
        ASSERT_EQ(out.open(&targetB, 1), nullptr);  // closes the first stream
        ASSERT_EQ(out.write(second.data(), int32_t(second.size())), nullptr);
    }
    EXPECT_EQ(zlibInflate(targetA.data, first.size()), first);
    EXPECT_EQ(zlibInflate(targetB.data, second.size()), second);
    EXPECT_EQ(targetB.data[0], 0x78);
    EXPECT_EQ(targetB.data[1], 0x01);  // level 1
}

// A failed write at close leaves the stream closed; zlib's memory is given back (the
// sanitizer build's leak check sees it otherwise).
TEST(ZipStream, FailedCloseLeavesStreamClosed)
{
    CRecordingOutput target;
    target.failAt = 0;
    COutputZipStream out;
    ASSERT_EQ(out.open(&target, 5), nullptr);
    const Bytes raw = patterned(1000);
    ASSERT_EQ(out.write(raw.data(), int32_t(raw.size())), nullptr);
    EXPECT_EQ(takeMessage(out.close()), "Write refused.");
    EXPECT_FALSE(out.isOpen());
    EXPECT_EQ(out.close(), nullptr);
}

// Inflated bytes come out the same whatever the sizes of the reads.
TEST(ZipStream, ReadsInOddPieces)
{
    const Bytes raw = patterned(100000);
    const Bytes stream = zlibDeflate(raw);
    CMemoryReader source(stream.data(), int32_t(stream.size()));
    CInputZipStream in;
    ASSERT_EQ(in.open(&source), nullptr);
    Bytes back(raw.size());
    size_t done = 0;
    for (int32_t step = 1; done < raw.size(); step = step * 3 + 1) {
        const int32_t count = int32_t(std::min<size_t>(size_t(step), raw.size() - done));
        ASSERT_EQ(in.read(back.data() + done, count), nullptr);
        ASSERT_EQ(in.read(back.data() + done, 0), nullptr);
        done += size_t(count);
    }
    EXPECT_EQ(back, raw);
    EXPECT_EQ(in.readEnd(), nullptr);
    uint8_t extra = 0;
    EXPECT_EQ(takeMessage(in.read(&extra, 1)), "Premature end of file.");
    EXPECT_EQ(in.close(), nullptr);
    EXPECT_FALSE(in.isOpen());
}

TEST(ZipStream, SourceErrorPassedOnAtOpen)
{
    zek::test::CScriptedInput source({1, 2, 3});
    source.failAt = 0;
    CInputZipStream in;
    CErrorList* error = in.open(&source);
    ASSERT_NE(error, nullptr);
    EXPECT_GE(error->lineCount(), 3);
    EXPECT_EQ(takeMessage(error), "Read refused.");
    EXPECT_FALSE(in.isOpen());
}

// zlib's callbacks take items * size bytes from the pool: a pooled block up to 4,080
// bytes, a large block beyond; freeing null does nothing.
TEST(ZipStream, AllocationCallbacksUseThePool)
{
    struct Case { const char* name; uInt items; uInt size; bool large; };
    const Case cases[] = {
        {"small",        3,     5,    false},
        {"largest pooled", 1,   4080, false},
        {"large",        4081,  1,    true},
        {"window",       32768, 2,    true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        void* block = CZipStream::allocSlot(nullptr, c.items, c.size);
        ASSERT_NE(block, nullptr);
        const uint8_t tag = static_cast<const uint8_t*>(block)[-1];
        if (c.large) {
            EXPECT_EQ(tag, CZekMemAllocator::kLargeBlockTag);
            EXPECT_EQ(CZekMemAllocator::largeSize(block), uint64_t(c.items) * c.size);
        } else {
            EXPECT_EQ(tag, CZekMemAllocator::sizeClassOf(size_t(c.items) * c.size));
        }
        CZipStream::freeSlot(nullptr, block);
    }
    CZipStream::freeSlot(nullptr, nullptr);
}
