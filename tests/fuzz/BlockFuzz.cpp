// libFuzzer target: the two compressed-block readers on arbitrary bytes, read through
// memory readers. Whatever the bytes, a read must end in success or an error list, never
// touch memory outside its buffers, loop or leak. A block read successfully must agree
// with an independent reference:
//  - zlib form: zlib's own inflate of the bytes after the 12-byte header gives exactly
//    the same raw bytes and ends its stream;
//  - Ruxpack form: the in-place reader (static memory) and the buffered reader give the
//    same result, and both leave the stream exactly behind the block (16 + p bytes).
//
// Input layout: byte 0 selects the reader (bit 0: Ruxpack form instead of zlib form) and
// whether the header's check word is recomputed before reading (bit 1), so that the
// fuzzer reaches the bodies as easily as the header checks; the rest is the block. The
// expected id is the block's own id, except with bit 2, which expects id + 1.
//
// Sizes in headers are capped at 1 MiB (larger ones are skipped, not read): the readers
// size their output from the header, and a forged header could otherwise ask for
// gigabytes, which the fuzzer counts as running out of memory.
//
// Run (see CMakeLists.txt beside this file and scripts/test):
//   build/asan/tests/fuzz/block_fuzz -max_total_time=20 CORPUS_DIR tests/fuzz/corpus/block
#include "Core/CDataBuffer.h"
#include "Core/CErrorList.h"
#include "Core/CMemoryReader.h"
#include "Core/CStaticInit.h"

#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t kMaxSize = 1u << 20;

void check(bool ok)
{
    if (!ok)
        std::abort();
}

uint32_t u32At(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

void putU32(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// Reads the block; returns true on success. position receives the reader's position.
template <class Reader>
bool readBlock(const std::vector<uint8_t>& block, bool ruxpack, uint32_t expectedId, zek::CDataBuffer& out,
               uint64_t& position)
{
    Reader reader(block.data(), int32_t(block.size()));
    zek::CErrorList* error = ruxpack ? reader.readCompressedDataRuxpack(out, expectedId)
                                     : reader.readCompressedData(out, expectedId);
    check(reader.getPosition(position) == nullptr);
    if (!error)
        return true;
    check(error->lineCount() >= 2);
    zek::CErrorList::release(error);
    return false;
}

void checkAgainstZlib(const std::vector<uint8_t>& block, const zek::CDataBuffer& out)
{
    std::vector<uint8_t> reference(size_t(out.size()) + 1);
    z_stream z{};
    check(inflateInit(&z) == Z_OK);
    z.next_in = const_cast<Bytef*>(block.data() + 12);
    z.avail_in = uInt(block.size() - 12);
    z.next_out = reference.data();
    z.avail_out = uInt(reference.size());
    const int result = inflate(&z, Z_FINISH);
    const uLong produced = z.total_out;
    inflateEnd(&z);
    check(result == Z_STREAM_END);
    check(produced == out.size());
    check(produced == 0 || std::memcmp(reference.data(), out.data(), produced) == 0);
}

void fuzzOne(const uint8_t* data, size_t size)
{
    const uint8_t mode = data[0];
    const bool ruxpack = mode & 1;
    std::vector<uint8_t> block(data + 1, data + size);
    const size_t headerBytes = ruxpack ? 16 : 12;
    if (block.size() >= headerBytes) {
        const uint32_t rawSize = u32At(block.data() + 4);
        const uint32_t packedSize = ruxpack ? u32At(block.data() + 8) : 0;
        if (rawSize > kMaxSize || (packedSize > kMaxSize && packedSize < 0x80000000u))
            return;
        if (mode & 2)
            putU32(block.data() + headerBytes - 4, uint32_t(adler32(1, block.data() + 4, uInt(headerBytes - 8))));
    }
    const uint32_t expectedId = (block.size() >= 4 ? u32At(block.data()) : 0) + ((mode & 4) ? 1 : 0);

    if (!ruxpack) {
        zek::CDataBuffer out;
        uint64_t position = 0;
        if (readBlock<zek::CMemoryReader>(block, false, expectedId, out, position))
            checkAgainstZlib(block, out);
        return;
    }

    zek::CDataBuffer inPlace;
    zek::CDataBuffer buffered;
    uint64_t inPlaceEnd = 0;
    uint64_t bufferedEnd = 0;
    const bool inPlaceOk = readBlock<zek::CMemoryReaderStatic>(block, true, expectedId, inPlace, inPlaceEnd);
    const bool bufferedOk = readBlock<zek::CMemoryReader>(block, true, expectedId, buffered, bufferedEnd);
    check(inPlaceOk == bufferedOk);
    if (inPlaceOk) {
        const uint64_t end = 16 + uint64_t(u32At(block.data() + 8));
        check(inPlaceEnd == end && bufferedEnd == end);
        check(inPlace.size() == buffered.size() && inPlace.size() == u32At(block.data() + 4));
        check(inPlace.size() == 0 || std::memcmp(inPlace.data(), buffered.data(), inPlace.size()) == 0);
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    zek::staticInitialiseWithoutApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 || size > kMaxSize)
        return 0;
    fuzzOne(data, size);
    return 0;
}
