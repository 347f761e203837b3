// Compressed blocks in the zlib form and the Ruxpack form. Expected bytes are worked out
// by hand or with zlib itself: blocks written here are inflated by zlib directly, blocks
// deflated by zlib directly are read here, and header check words are zlib's adler32.

#include "Core/CDataBuffer.h"
#include "Core/CMemoryReader.h"
#include "Core/CString.h"

#include "CStreamTestHelpers.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

using zek::CDataBuffer;
using zek::CErrorList;
using zek::CMemoryReader;
using zek::CMemoryReaderStatic;
using zek::test::CRecordingOutput;
using zek::test::CScriptedInput;
using zek::test::takeMessage;

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint32_t fourCC(const char (&code)[5])
{
    return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 | uint32_t(uint8_t(code[2])) << 16 |
           uint32_t(uint8_t(code[3])) << 24;
}

Bytes u32le(uint32_t v) { return {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)}; }

Bytes concat(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Bytes slice(const Bytes& b, size_t from, size_t count) { return Bytes(b.begin() + long(from), b.begin() + long(from + count)); }

uint32_t zlibAdler(const Bytes& b) { return uint32_t(adler32(1, b.data(), uInt(b.size()))); }

// Raw test data: repeating text (compresses well) or an LCG's bytes (does not).
Bytes textData(size_t n)
{
    static const char kText[] = "Brevantis warms the signal with a triode stage. ";
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t(kText[i % (sizeof(kText) - 1)]);
    return b;
}

Bytes noiseData(size_t n, uint32_t seed = 12345)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        b[i] = uint8_t(seed >> 24);
    }
    return b;
}

void fill(CDataBuffer& buffer, const Bytes& bytes)
{
    buffer.setSize(uint32_t(bytes.size()));
    if (!bytes.empty())
        std::memcpy(buffer.data(), bytes.data(), bytes.size());
}

Bytes bytesOf(const CDataBuffer& buffer) { return Bytes(buffer.data(), buffer.data() + buffer.size()); }

// zlib's own deflate (compress2) and inflate (uncompress).
Bytes zlibDeflate(const Bytes& raw, int level)
{
    uLongf size = compressBound(uLong(raw.size()));
    Bytes out(size);
    EXPECT_EQ(compress2(out.data(), &size, raw.data(), uLong(raw.size()), level), Z_OK);
    out.resize(size);
    return out;
}

// Inflates a whole zlib stream with zlib; consumed receives the bytes the stream took.
Bytes zlibInflate(const Bytes& stream, size_t rawSize, size_t* consumed = nullptr)
{
    Bytes out(rawSize + 1);
    z_stream z{};
    EXPECT_EQ(inflateInit(&z), Z_OK);
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = uInt(stream.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    EXPECT_EQ(inflate(&z, Z_FINISH), Z_STREAM_END);
    out.resize(z.total_out);
    if (consumed)
        *consumed = z.total_in;
    inflateEnd(&z);
    return out;
}

// A zlib-form block built here: id, size, zlib's adler32 of the size field, stream.
Bytes zlibBlock(uint32_t id, uint32_t rawSize, const Bytes& stream)
{
    const Bytes size = u32le(rawSize);
    return concat(concat(concat(u32le(id), size), u32le(zlibAdler(size))), stream);
}

Bytes writeZlibBlock(const Bytes& raw, uint32_t id)
{
    CDataBuffer data;
    fill(data, raw);
    CRecordingOutput out;
    EXPECT_EQ(out.writeCompressedData(data, id), nullptr);
    return out.data;
}

Bytes writeRuxpackBlock(const Bytes& raw, uint32_t id)
{
    CDataBuffer data;
    fill(data, raw);
    CRecordingOutput out;
    EXPECT_EQ(out.writeCompressedDataRuxpack(data, id), nullptr);
    return out.data;
}

// An input stream without a position whose bounded read delivers at most piece bytes
// at a time, as a network or pipe source may: the inflater then sees its input in many
// small fetches, the zlib trailer among the last.
class CPieceInput : public zek::CInputStream
{
public:
    CPieceInput(Bytes bytes, uint32_t piece) : data(std::move(bytes)), piece(piece) {}

    CErrorList* read(void* buffer, int32_t count) override
    {
        if (count < 0 || position + size_t(count) > data.size())
            return ZEK_ERROR("@zekstr_Test_read_Refused Read refused.");
        if (count > 0)
            std::memcpy(buffer, data.data() + position, size_t(count));
        position += size_t(count);
        return nullptr;
    }
    CErrorList* read(void* buffer, uint32_t* count) override
    {
        *count = uint32_t(std::min<size_t>({*count, piece, data.size() - position}));
        return read(buffer, int32_t(*count));
    }

    Bytes data;
    size_t position = 0;
    uint32_t piece;
};

uint64_t positionOf(CMemoryReader& reader)
{
    uint64_t position = 0;
    EXPECT_EQ(reader.getPosition(position), nullptr);
    return position;
}

} // namespace

// ---- zlib form: bytes -------------------------------------------------------------

TEST(CompressedBlock, HeaderOfKnownBlock)
{
    const Bytes block = writeZlibBlock({'a', 'b', 'c'}, fourCC("dstr"));
    ASSERT_GE(block.size(), 14u);
    const Bytes head = {0x64, 0x73, 0x74, 0x72, 0x03, 0x00, 0x00, 0x00, 0x04, 0x00, 0x10, 0x00};
    EXPECT_EQ(slice(block, 0, 12), head);
    EXPECT_EQ(zlibAdler(u32le(3)), 0x00100004u);
    EXPECT_EQ(block[12], 0x78);
    EXPECT_EQ(block[13], 0x5E);  // level 5
    size_t consumed = 0;
    EXPECT_EQ(zlibInflate(slice(block, 12, block.size() - 12), 3, &consumed), (Bytes{'a', 'b', 'c'}));
    EXPECT_EQ(consumed, block.size() - 12);
}

TEST(CompressedBlock, EmptyBlockBytes)
{
    const Bytes block = writeZlibBlock({}, fourCC("adat"));
    const Bytes expected = {0x61, 0x64, 0x61, 0x74, 0, 0, 0, 0, 0x01, 0x00, 0x04, 0x00,
                            0x78, 0x5E, 0x03, 0x00, 0x00, 0x00, 0x00, 0x01};
    EXPECT_EQ(block, expected);
    EXPECT_EQ(zlibAdler(u32le(0)), 0x00040001u);

    CMemoryReader reader(block.data(), int32_t(block.size()));
    CDataBuffer out;
    fill(out, {1, 2, 3});
    ASSERT_EQ(reader.readCompressedData(out, fourCC("adat")), nullptr);
    EXPECT_EQ(out.size(), 0u);
    EXPECT_EQ(positionOf(reader), block.size());
}

// Compressed output reaches the target in whole 32,768-byte buffers and one shorter
// final write, after the three 4-byte header writes.
TEST(CompressedBlock, OutputLeavesInFullBuffers)
{
    const Bytes raw = noiseData(100000);
    CDataBuffer data;
    fill(data, raw);
    CRecordingOutput out;
    ASSERT_EQ(out.writeCompressedData(data, fourCC("abnk")), nullptr);
    ASSERT_GT(out.calls.size(), 5u);
    EXPECT_EQ(std::vector<int32_t>(out.calls.begin(), out.calls.begin() + 3), (std::vector<int32_t>{4, 4, 4}));
    for (size_t i = 3; i + 1 < out.calls.size(); ++i)
        EXPECT_EQ(out.calls[i], 32768) << "write " << i;
    EXPECT_LT(out.calls.back(), 32768);
    EXPECT_GT(out.data.size() - 12, 32768u);
    EXPECT_EQ(zlibInflate(slice(out.data, 12, out.data.size() - 12), raw.size()), raw);
}

// ---- zlib form: against zlib ------------------------------------------------------

TEST(CompressedBlock, WrittenBlocksInflateWithZlib)
{
    struct Case { const char* name; Bytes raw; };
    const Case cases[] = {
        {"one byte",           {0x5A}},
        {"text 1000",          textData(1000)},
        {"text 200000",        textData(200000)},
        {"noise 70000",        noiseData(70000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes block = writeZlibBlock(c.raw, fourCC("aprs"));
        ASSERT_GT(block.size(), 14u);
        EXPECT_EQ(slice(block, 0, 4), (Bytes{0x61, 0x70, 0x72, 0x73}));
        EXPECT_EQ(slice(block, 4, 4), u32le(uint32_t(c.raw.size())));
        EXPECT_EQ(slice(block, 8, 4), u32le(zlibAdler(u32le(uint32_t(c.raw.size())))));
        size_t consumed = 0;
        EXPECT_EQ(zlibInflate(slice(block, 12, block.size() - 12), c.raw.size(), &consumed), c.raw);
        EXPECT_EQ(consumed, block.size() - 12);
    }
}

TEST(CompressedBlock, ZlibDeflatedBlocksRead)
{
    struct Case { const char* name; Bytes raw; int level; };
    const Case cases[] = {
        {"empty, level 9",          {},                  9},
        {"one byte, level 1",       {0x00},              1},
        {"text 5000, stored",       textData(5000),      0},
        {"text 300000, level 9",    textData(300000),    9},
        {"noise 100000, level 6",   noiseData(100000),   6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes block = zlibBlock(fourCC("alst"), uint32_t(c.raw.size()), zlibDeflate(c.raw, c.level));
        CMemoryReader reader(block.data(), int32_t(block.size()));
        CDataBuffer out;
        ASSERT_EQ(reader.readCompressedData(out, fourCC("alst")), nullptr);
        EXPECT_EQ(bytesOf(out), c.raw);
        EXPECT_EQ(positionOf(reader), block.size());
    }
}

// ---- zlib form: failures ----------------------------------------------------------

TEST(CompressedBlock, ReadFailures)
{
    const Bytes raw = textData(3000);
    const Bytes noise = noiseData(70000);
    const Bytes stream = zlibDeflate(raw, 6);
    const Bytes good = zlibBlock(fourCC("aprs"), uint32_t(raw.size()), stream);

    // The raw size field with its lowest bit flipped, check word kept.
    Bytes sizeFlipped = good;
    sizeFlipped[4] ^= 0x01;
    const std::string headCRC = "Invalid CRC encountered when reading compressed data (expected " +
                                std::to_string(int32_t(zlibAdler(u32le(uint32_t(raw.size()))))) + ", read " +
                                std::to_string(int32_t(zlibAdler(slice(sizeFlipped, 4, 4)))) + ").";

    // The last byte of zlib's adler32 trailer broken: every data byte is right.
    Bytes trailerBroken = good;
    trailerBroken.back() ^= 0x01;
    Bytes noiseTrailerBroken = zlibBlock(fourCC("aprs"), uint32_t(noise.size()), zlibDeflate(noise, 1));
    noiseTrailerBroken.back() ^= 0x80;

    // Deflate data damaged: a stored block's length check broken.
    Bytes storedBroken = zlibBlock(fourCC("aprs"), 5000, zlibDeflate(textData(5000), 0));
    storedBroken[12 + 2 + 3] ^= 0xFF;

    // A complete 3-byte stream under a raw size of 5, with more bytes after it.
    const Bytes endsEarly = concat(zlibBlock(fourCC("aprs"), 5, zlibDeflate({'a', 'b', 'c'}, 5)), textData(40));
    // A 3-byte stream under a raw size of 2.
    const Bytes tooLong = zlibBlock(fourCC("aprs"), 2, zlibDeflate({'a', 'b', 'c'}, 5));
    // A preset dictionary is asked for (FDICT set, header check kept valid).
    const Bytes needsDict = zlibBlock(fourCC("aprs"), 3, {0x78, 0xBB, 0, 0, 0, 1, 0x4B, 0x4C, 0x4A, 0x06, 0x00});

    // piece 0 reads through a memory reader over the block, else through a CPieceInput.
    struct Case { const char* name; Bytes block; uint32_t piece; uint32_t expectedId; std::string message; };
    const Case cases[] = {
        {"other id",              good,                             0, fourCC("abnk"), "Invalid ID encountered when reading compressed data (expected 1802396257, read 1936879713)."},
        {"negative ids",          zlibBlock(0xFFFFFFFEu, 0, {}),    0, 0x80000000u,    "Invalid ID encountered when reading compressed data (expected -2147483648, read -2)."},
        {"size bit flipped",      sizeFlipped,                      0, fourCC("aprs"), headCRC},
        {"header cut",            slice(good, 0, 10),               0, fourCC("aprs"), "Premature end of memory resource while reading (pos 4, count 8, size 10)."},
        {"cut in the stream",     slice(good, 0, good.size() / 2),  0, fourCC("aprs"), "Premature end of file."},
        {"cut before the stream", slice(good, 0, 12),               0, fourCC("aprs"), "Uncompressed size 3000 too large for the 0 bytes left (at most 1024)."},
        {"cut before the stream, pieces", slice(good, 0, 12),       3, fourCC("aprs"), "Premature end of file."},
        {"trailer cut",           slice(good, 0, good.size() - 2),  0, fourCC("aprs"), "Premature end of file."},
        {"damaged deflate data",  storedBroken,                     0, fourCC("aprs"), "zlib inflate error -3 (invalid stored block lengths)."},
        {"preset dictionary",     needsDict,                        0, fourCC("aprs"), "zlib inflate error 2 ()."},
        {"stream ends early",     endsEarly,                        0, fourCC("aprs"), "Premature end of file."},
        {"stream ends early, pieces", endsEarly,                    3, fourCC("aprs"), "Premature end of file."},
        {"stream too long",       tooLong,                          0, fourCC("aprs"), "zlib stream holds more data than expected."},
        {"trailer broken",        trailerBroken,                    0, fourCC("aprs"), "zlib inflate error -3 (incorrect data check)."},
        {"trailer broken, pieces", trailerBroken,                   3, fourCC("aprs"), "zlib inflate error -3 (incorrect data check)."},
        {"large trailer broken",  noiseTrailerBroken,               0, fourCC("aprs"), "zlib inflate error -3 (incorrect data check)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMemoryReader memory(c.block.data(), int32_t(c.block.size()));
        CPieceInput pieces(c.block, c.piece);
        zek::CInputStream& reader = c.piece ? static_cast<zek::CInputStream&>(pieces) : memory;
        CDataBuffer out;
        CErrorList* error = reader.readCompressedData(out, c.expectedId);
        EXPECT_NE(error, nullptr);
        if (!error)
            continue;
        EXPECT_GE(error->lineCount(), 2);
        EXPECT_EQ(takeMessage(error), c.message);
    }
}

// A forged raw size (check word recomputed) is refused from the header when the stream
// tells its bytes left: deflate inflates at most 1,032 bytes per byte (plus 1,024 bytes
// of slack here). Nothing is allocated: out keeps its old bytes, and nothing after the
// header is read.
TEST(CompressedBlock, ForgedRawSizeRefusedBeforeAllocating)
{
    const Bytes empty = zlibDeflate({}, 6);
    ASSERT_EQ(empty.size(), 8u);
    const uint32_t id = fourCC("aprs");
    // 8 bytes left: at most 8 * 1032 + 1024 = 9280 bytes.
    // 108 bytes left (100 more after the stream): at most 108 * 1032 + 1024 = 112480.
    // 2,100,000 bytes left: 1032 times that is beyond 2^31 - 1, which caps the size.
    const Bytes afterStream(100, 0);
    const Bytes bigTail(2100000 - 8, 0);
    struct Case { const char* name; Bytes block; std::string message; };
    const Case cases[] = {
        {"4 GiB - 1 from 8 bytes",  zlibBlock(id, 0xFFFFFFFFu, empty),
         "Uncompressed size 4294967295 too large for the 8 bytes left (at most 9280)."},
        {"2^31 - 1 from 8 bytes",   zlibBlock(id, 0x7FFFFFFFu, empty),
         "Uncompressed size 2147483647 too large for the 8 bytes left (at most 9280)."},
        {"one above the bound",     zlibBlock(id, 9281, empty),
         "Uncompressed size 9281 too large for the 8 bytes left (at most 9280)."},
        {"at the bound",            zlibBlock(id, 9280, empty),                              "Premature end of file."},
        {"bytes after the block count", concat(zlibBlock(id, 112481, empty), afterStream),
         "Uncompressed size 112481 too large for the 108 bytes left (at most 112480)."},
        {"2^31 with 2 MB left",     concat(zlibBlock(id, 0x80000000u, empty), bigTail),
         "Uncompressed size 2147483648 too large for the 2100000 bytes left (at most 2147483647)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CMemoryReader reader(c.block.data(), int32_t(c.block.size()));
        CDataBuffer out;
        fill(out, {9, 8, 7});
        CErrorList* error = reader.readCompressedData(out, id);
        ASSERT_NE(error, nullptr);
        EXPECT_GE(error->lineCount(), 2);
        EXPECT_EQ(takeMessage(error), c.message);
        if (c.message.rfind("Uncompressed size", 0) == 0) {
            EXPECT_EQ(bytesOf(out), (Bytes{9, 8, 7}));
            EXPECT_EQ(positionOf(reader), 12u);
        }
    }
}

// Blocks near deflate's largest expansion still read back, from a stream that tells its
// size (with no byte after the block) and from one that does not.
TEST(CompressedBlock, LargestExpansionsReadBack)
{
    struct Case { const char* name; Bytes raw; int level; };
    const Case cases[] = {
        {"1 MiB of zeros, level 9", Bytes(1u << 20, 0),   9},
        {"1 MiB of 0xA5, level 1",  Bytes(1u << 20, 0xA5), 1},
        {"text 600000, level 9",    textData(600000),     9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes stream = zlibDeflate(c.raw, c.level);
        const Bytes block = zlibBlock(fourCC("abnk"), uint32_t(c.raw.size()), stream);

        CMemoryReader reader(block.data(), int32_t(block.size()));
        CDataBuffer out1;
        ASSERT_EQ(reader.readCompressedData(out1, fourCC("abnk")), nullptr);
        EXPECT_EQ(bytesOf(out1), c.raw);

        CPieceInput pieces(block, 4096);
        CDataBuffer out2;
        ASSERT_EQ(pieces.readCompressedData(out2, fourCC("abnk")), nullptr);
        EXPECT_EQ(bytesOf(out2), c.raw);
    }
    // zlib's own answer for the zeros expands by more than 1,000.
    EXPECT_GT((1u << 20) / zlibDeflate(Bytes(1u << 20, 0), 9).size(), 1000u);
}

// Read in small pieces, a good block still reads back whole.
TEST(CompressedBlock, SourceInSmallPieces)
{
    const Bytes raw = textData(20000);
    const Bytes block = writeZlibBlock(raw, fourCC("adat"));
    for (uint32_t piece : {1u, 7u, 4096u}) {
        SCOPED_TRACE(piece);
        CPieceInput source(block, piece);
        CDataBuffer out;
        ASSERT_EQ(source.readCompressedData(out, fourCC("adat")), nullptr);
        EXPECT_EQ(bytesOf(out), raw);
        EXPECT_EQ(source.position, block.size());
    }
}

// A failed header check leaves the caller's buffer as it was and reads no further.
TEST(CompressedBlock, HeadCRCLeavesOutAlone)
{
    Bytes block = writeZlibBlock(textData(100), fourCC("dstr"));
    block[8] ^= 0x10;
    CMemoryReader reader(block.data(), int32_t(block.size()));
    CDataBuffer out;
    fill(out, {9, 8, 7});
    EXPECT_NE(takeMessage(reader.readCompressedData(out, fourCC("dstr"))), "");
    EXPECT_EQ(bytesOf(out), (Bytes{9, 8, 7}));
    EXPECT_EQ(positionOf(reader), 12u);
}

TEST(CompressedBlock, WriteFailuresPassedOn)
{
    const Bytes raw = noiseData(40000);
    // Writes: id, size, check word, one full buffer during the write, the rest at close.
    for (int failAt = 0; failAt < 5; ++failAt) {
        SCOPED_TRACE(failAt);
        CDataBuffer data;
        fill(data, raw);
        CRecordingOutput out;
        out.failAt = failAt;
        CErrorList* error = out.writeCompressedData(data, fourCC("abnk"));
        ASSERT_NE(error, nullptr);
        EXPECT_GE(error->lineCount(), 3);
        EXPECT_EQ(takeMessage(error), "Write refused.");
    }
}

// ---- Ruxpack form ------------------------------------------------------------------

TEST(RuxpackBlock, EmptyBlockBytes)
{
    const Bytes block = writeRuxpackBlock({}, 0);
    const Bytes expected = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x00, 0x08, 0x00};
    EXPECT_EQ(block, expected);
    EXPECT_EQ(zlibAdler(Bytes(8, 0)), 0x00080001u);

    CMemoryReaderStatic reader(block.data(), int32_t(block.size()));
    CDataBuffer out;
    fill(out, {1});
    ASSERT_EQ(reader.readCompressedDataRuxpack(out, 0), nullptr);
    EXPECT_EQ(out.size(), 0u);
    EXPECT_EQ(positionOf(reader), 16u);
}

TEST(RuxpackBlock, KnownBlockBytes)
{
    const Bytes block = writeRuxpackBlock({'a', 'b', 'c'}, fourCC("imgs"));
    const Bytes sizes = {0x03, 0, 0, 0, 0x08, 0, 0, 0};
    const Bytes expected = concat(concat(concat({0x69, 0x6D, 0x67, 0x73}, sizes), u32le(zlibAdler(sizes))),
                                  {0x25, 0x03, 0x61, 0x62, 0x63, 0x00, 0x00, 0x00});
    EXPECT_EQ(block, expected);
}

// Reads through a static memory reader and records the sizes of its exact reads: the
// in-place path reads only the id and the rest of the header.
class CCountingStaticReader : public CMemoryReaderStatic
{
public:
    using CMemoryReaderStatic::CMemoryReaderStatic;
    using CMemoryReaderStatic::read;
    CErrorList* read(void* buffer, int32_t count) override
    {
        reads.push_back(count);
        return CMemoryReaderStatic::read(buffer, count);
    }
    std::vector<int32_t> reads;
};

// Every block round trips through the in-place reader, the buffered reader over a
// positioned stream and the buffered reader over a stream without a position, and each
// leaves its stream exactly behind the block: the 4 bytes after it read back.
TEST(RuxpackBlock, RoundTripThroughBothReaders)
{
    struct Case { const char* name; Bytes raw; };
    const Case cases[] = {
        {"empty",        {}},
        {"abc",          {'a', 'b', 'c'}},
        {"64 bytes",     textData(64)},
        {"65 bytes",     noiseData(65)},
        {"text 100000",  textData(100000)},
        {"noise 5000",   noiseData(5000)},
    };
    const Bytes tail = {0xDE, 0xAD, 0xBE, 0xEF};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t id = 0x12345678u;
        const Bytes block = writeRuxpackBlock(c.raw, id);
        const Bytes stream = concat(block, tail);
        uint8_t after[4] = {};

        CCountingStaticReader inPlace(stream.data(), int32_t(stream.size()));
        CDataBuffer out1;
        ASSERT_EQ(inPlace.readCompressedDataRuxpack(out1, id), nullptr);
        EXPECT_EQ(bytesOf(out1), c.raw);
        EXPECT_EQ(inPlace.reads, (std::vector<int32_t>{4, 12}));
        EXPECT_EQ(positionOf(inPlace), block.size());

        CMemoryReader buffered(stream.data(), int32_t(stream.size()));
        CDataBuffer out2;
        ASSERT_EQ(buffered.readCompressedDataRuxpack(out2, id), nullptr);
        EXPECT_EQ(bytesOf(out2), c.raw);
        ASSERT_EQ(buffered.read(after, 4), nullptr);
        EXPECT_EQ(Bytes(after, after + 4), tail);

        CScriptedInput plain(stream);
        CDataBuffer out3;
        ASSERT_EQ(plain.readCompressedDataRuxpack(out3, id), nullptr);
        EXPECT_EQ(bytesOf(out3), c.raw);
        EXPECT_EQ(plain.position, block.size());
    }
}

TEST(RuxpackBlock, ReadFailures)
{
    const Bytes abcPacked = {0x25, 0x03, 0x61, 0x62, 0x63, 0x00, 0x00, 0x00};
    // A block with header fields chosen here and a valid check word over them.
    auto block = [](uint32_t id, uint32_t r, uint32_t p, const Bytes& packed) {
        const Bytes sizes = concat(u32le(r), u32le(p));
        return concat(concat(concat(u32le(id), sizes), u32le(zlibAdler(sizes))), packed);
    };
    Bytes checkBroken = block(7, 3, 8, abcPacked);
    checkBroken[12] ^= 0x04;
    const std::string headCRC = "Invalid CRC encountered when reading compressed data (expected " +
                                std::to_string(int32_t(zlibAdler(slice(checkBroken, 4, 8)) ^ 0x04)) + ", read " +
                                std::to_string(int32_t(zlibAdler(slice(checkBroken, 4, 8)))) + ").";
    Bytes format3 = abcPacked;
    format3[0] = 0x35;

    enum Reader { kStatic, kBuffered, kBoth };
    struct Case { const char* name; Bytes block; uint32_t expectedId; Reader reader; std::string message; };
    const Case cases[] = {
        {"other id",                  block(7, 3, 8, abcPacked),              0xFFFFFFFFu, kBoth,     "Invalid ID encountered when reading compressed data (expected -1, read 7)."},
        {"check word broken",         checkBroken,                            7,           kBoth,     headCRC},
        {"header cut",                slice(block(7, 3, 8, abcPacked), 0, 15), 7,          kBoth,     "Premature end of memory resource while reading (pos 4, count 12, size 15)."},
        {"packed beyond end, static", block(7, 3, 9, abcPacked),              7,           kStatic,   "Premature end of memory resource while skipping (pos 16, count 9, size 24)."},
        {"packed beyond end, read",   block(7, 3, 9, abcPacked),              7,           kBuffered, "Packed size 9 exceeds the 8 bytes left."},
        {"packed size 2^31",          block(7, 3, 0x80000000u, abcPacked),    7,           kBoth,     "Invalid uncompressed data (expected 3 bytes, read -1)."},
        {"raw size 0 with bytes",     block(7, 0, 8, abcPacked),              7,           kBoth,     "Invalid uncompressed data (expected 0 bytes, read -1)."},
        {"no packed bytes",           block(7, 3, 0, {}),                     7,           kBoth,     "Invalid uncompressed data (expected 3 bytes, read -1)."},
        {"format 3",                  block(7, 3, 8, format3),                7,           kBoth,     "Invalid uncompressed data (expected 3 bytes, read -6)."},
        {"7 packed bytes",            block(7, 3, 7, slice(abcPacked, 0, 7)), 7,           kBoth,     "Invalid uncompressed data (expected 3 bytes, read -2)."},
        {"raw size too large",        block(7, 4, 8, abcPacked),              7,           kBoth,     "Invalid uncompressed data (expected 4 bytes, read -5)."},
        {"raw size too small",        block(7, 2, 8, abcPacked),              7,           kBoth,     "Invalid uncompressed data (expected 2 bytes, read -3)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (bool inPlace : {true, false}) {
            if ((c.reader == kStatic && !inPlace) || (c.reader == kBuffered && inPlace))
                continue;
            SCOPED_TRACE(inPlace ? "static" : "buffered");
            CMemoryReaderStatic staticReader(c.block.data(), int32_t(c.block.size()));
            CMemoryReader plainReader(c.block.data(), int32_t(c.block.size()));
            CMemoryReader& reader = inPlace ? staticReader : plainReader;
            CDataBuffer out;
            CErrorList* error = reader.readCompressedDataRuxpack(out, c.expectedId);
            ASSERT_NE(error, nullptr);
            EXPECT_GE(error->lineCount(), 2);
            EXPECT_EQ(takeMessage(error), c.message);
        }
    }
}

namespace {

// A block of header fields chosen here, with a valid check word over them.
Bytes ruxpackBlock(uint32_t id, uint32_t r, uint32_t p, const Bytes& packed)
{
    const Bytes sizes = concat(u32le(r), u32le(p));
    return concat(concat(concat(u32le(id), sizes), u32le(zlibAdler(sizes))), packed);
}

enum ERuxReader { kRuxStatic, kRuxPositioned, kRuxPlain };

// Reads one Ruxpack block through the chosen reader; position receives where it stopped.
CErrorList* readRuxpack(ERuxReader kind, const Bytes& block, uint32_t id, CDataBuffer& out, uint64_t& position)
{
    if (kind == kRuxPlain) {
        CScriptedInput plain(block);
        CErrorList* error = plain.readCompressedDataRuxpack(out, id);
        position = plain.position;
        return error;
    }
    CMemoryReaderStatic staticReader(block.data(), int32_t(block.size()));
    CMemoryReader plainReader(block.data(), int32_t(block.size()));
    CMemoryReader& reader = kind == kRuxStatic ? staticReader : plainReader;
    CErrorList* error = reader.readCompressedDataRuxpack(out, id);
    position = positionOf(reader);
    return error;
}

// "abcd" repeated up to n bytes.
Bytes abcdRepeated(size_t n)
{
    Bytes b(n);
    for (size_t i = 0; i < n; ++i)
        b[i] = uint8_t('a' + i % 4);
    return b;
}

// Hand-built streams that expand as far as each format allows: format byte with minimum
// match length 15, a literal token for "abcd", then longest matches of distance 4, and
// padding the decoder does not parse (its last token starts at least 7 bytes before the
// end in format 2, 6 in format 1).
//  - format 2: the first match 0x50 0x00 (distance 1 << 2, shifted by the literal's 2
//    carry bits) E = 0xFF E2 = 0xFF, then 0x10 0x01 0xFF 0xFF (distance 1 << 2): each
//    4 bytes give 15 + 15 + 255 + 255 = 540;
//  - format 1: 0x50 0x00 0xFF, then 0x10 0x01 0xFF: each 3 bytes give 15 + 15 + 255 = 285.
Bytes maxFormat2(size_t matches)
{
    Bytes b = {0x2F, 0x04, 'a', 'b', 'c', 'd', 0x50, 0x00, 0xFF, 0xFF};
    for (size_t i = 1; i < matches; ++i)
        b = concat(b, {0x10, 0x01, 0xFF, 0xFF});
    return concat(b, {0, 0, 0});
}

Bytes maxFormat1(size_t matches)
{
    Bytes b = {0x1F, 0x04, 'a', 'b', 'c', 'd', 0x50, 0x00, 0xFF};
    for (size_t i = 1; i < matches; ++i)
        b = concat(b, {0x10, 0x01, 0xFF});
    return concat(b, {0, 0, 0});
}

} // namespace

// Forged sizes (check word recomputed) are refused from the header: a raw size above 135
// times the packed size, sizes of 2^31 or more, or (buffered, positioned) a packed size
// beyond the bytes left. Nothing is allocated: out keeps its old bytes and the packed
// bytes are not read.
TEST(RuxpackBlock, ForgedSizesRefusedBeforeAllocating)
{
    const Bytes abcPacked = {0x25, 0x03, 0x61, 0x62, 0x63, 0x00, 0x00, 0x00};
    struct Case { const char* name; uint32_t r; uint32_t p; std::vector<ERuxReader> readers; std::string message; };
    const Case cases[] = {
        {"raw 4 GiB - 1",                0xFFFFFFFFu, 8,           {kRuxStatic, kRuxPositioned, kRuxPlain},
         "Invalid uncompressed data (expected 4294967295 bytes, read -1)."},
        {"raw 2^31",                     0x80000000u, 0x7FFFFFFFu, {kRuxStatic, kRuxPositioned, kRuxPlain},
         "Invalid uncompressed data (expected 2147483648 bytes, read -1)."},
        {"raw 2^31 - 1 from 8 bytes",    0x7FFFFFFFu, 8,           {kRuxStatic, kRuxPositioned, kRuxPlain},
         "Uncompressed size 2147483647 too large for 8 packed bytes (at most 1080)."},
        {"raw one above 135 * p",        1081,        8,           {kRuxStatic, kRuxPositioned, kRuxPlain},
         "Uncompressed size 1081 too large for 8 packed bytes (at most 1080)."},
        {"raw 2^31 - 1, packed 2^31",    0x7FFFFFFFu, 0x80000000u, {kRuxStatic, kRuxPositioned, kRuxPlain},
         "Invalid uncompressed data (expected 2147483647 bytes, read -1)."},
        {"raw 2^31 - 1, no packed bytes", 0x7FFFFFFFu, 0,          {kRuxStatic, kRuxPositioned, kRuxPlain},
         "Invalid uncompressed data (expected 2147483647 bytes, read -1)."},
        {"packed 2^31 - 1, buffered",    3,           0x7FFFFFFFu, {kRuxPositioned},
         "Packed size 2147483647 exceeds the 8 bytes left."},
        {"packed 2^31 - 1, in place",    3,           0x7FFFFFFFu, {kRuxStatic},
         "Premature end of memory resource while skipping (pos 16, count 2147483647, size 24)."},
        {"raw at 135 * p",               1080,        8,           {kRuxStatic, kRuxPositioned, kRuxPlain},
         "Invalid uncompressed data (expected 1080 bytes, read -5)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes block = ruxpackBlock(7, c.r, c.p, abcPacked);
        const bool refusedEarly = c.message.find("read -5") == std::string::npos;
        for (ERuxReader kind : c.readers) {
            SCOPED_TRACE(int(kind));
            CDataBuffer out;
            fill(out, {9, 8, 7});
            uint64_t position = 0;
            CErrorList* error = readRuxpack(kind, block, 7, out, position);
            ASSERT_NE(error, nullptr);
            EXPECT_GE(error->lineCount(), 2);
            EXPECT_EQ(takeMessage(error), c.message);
            if (refusedEarly) {
                EXPECT_EQ(bytesOf(out), (Bytes{9, 8, 7}));
                EXPECT_EQ(position, 16u);
            }
        }
    }
}

// A stream without a position that is cut short still fails in the read of the packed
// bytes, with that read's error.
TEST(RuxpackBlock, PackedBeyondEndOfPlainStream)
{
    CScriptedInput plain(ruxpackBlock(7, 3, 9, {0x25, 0x03, 0x61, 0x62, 0x63, 0x00, 0x00, 0x00}));
    CDataBuffer out;
    EXPECT_EQ(takeMessage(plain.readCompressedDataRuxpack(out, 7)), "Read refused.");
    EXPECT_EQ(plain.calls, (std::vector<int32_t>{4, 12, 9}));
}

// The largest expansions either format allows, and the encoder's own on repetitive data,
// read back through every reader.
TEST(RuxpackBlock, LargestExpansionsReadBack)
{
    struct Case { const char* name; Bytes packed; Bytes raw; };
    const Case cases[] = {
        {"format 2, 1000 longest matches", maxFormat2(1000), abcdRepeated(4 + 540 * 1000)},
        {"format 2, one longest match",    maxFormat2(1),    abcdRepeated(4 + 540)},
        {"format 1, 1000 longest matches", maxFormat1(1000), abcdRepeated(4 + 285 * 1000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes block = ruxpackBlock(5, uint32_t(c.raw.size()), uint32_t(c.packed.size()), c.packed);
        for (ERuxReader kind : {kRuxStatic, kRuxPositioned, kRuxPlain}) {
            SCOPED_TRACE(int(kind));
            CDataBuffer out;
            uint64_t position = 0;
            ASSERT_EQ(readRuxpack(kind, block, 5, out, position), nullptr);
            EXPECT_EQ(bytesOf(out), c.raw);
            EXPECT_EQ(position, block.size());
        }
    }
    // The format-2 stream comes within 1% of the bound.
    EXPECT_GT(uint64_t(4 + 540 * 1000), 134u * maxFormat2(1000).size());

    const Bytes zeros(1u << 20, 0);
    const Bytes written = writeRuxpackBlock(zeros, 5);
    EXPECT_GT(zeros.size() / (written.size() - 16), 100u);
    for (ERuxReader kind : {kRuxStatic, kRuxPositioned, kRuxPlain}) {
        SCOPED_TRACE(int(kind));
        CDataBuffer out;
        uint64_t position = 0;
        ASSERT_EQ(readRuxpack(kind, written, 5, out, position), nullptr);
        EXPECT_EQ(bytesOf(out), zeros);
    }
}

TEST(RuxpackBlock, WriteFailuresPassedOn)
{
    // Writes: id, the two sizes, the check word, the packed bytes.
    for (int failAt = 0; failAt < 4; ++failAt) {
        SCOPED_TRACE(failAt);
        CDataBuffer data;
        fill(data, textData(500));
        CRecordingOutput out;
        out.failAt = failAt;
        CErrorList* error = out.writeCompressedDataRuxpack(data, 0);
        ASSERT_NE(error, nullptr);
        EXPECT_GE(error->lineCount(), 3);
        EXPECT_EQ(takeMessage(error), "Write refused.");
    }
}
