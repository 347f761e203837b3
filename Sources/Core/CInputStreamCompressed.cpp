// CInputStream: reading compressed blocks in the zlib and the Ruxpack form.

#include "Core/CInputStream.h"

#include "Core/ByteOrder.h"
#include "Core/CDataBuffer.h"
#include "Core/CErrorList.h"
#include "Core/CString.h"
#include "Core/CZipStream.h"
#include "Core/Ruxpack.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>

namespace zek {

namespace {

CString signedText(uint32_t value) { return CString::fromInt(int32_t(value)); }

CString unsignedText(uint64_t value) { return CString::fromInt64(int64_t(value)); }

// Deflate produces at most 1,032 bytes per input byte: a match of 258 bytes costs at
// least one bit of length code and one of distance code, a literal at least one bit, a
// stored byte itself. The zlib header and trailer produce nothing. The slack only keeps
// the bound clear of any argument about block headers.
constexpr uint64_t kZlibMostPerByte = 1032;
constexpr uint64_t kZlibSlackBytes = 1024;

// The most raw bytes one packed byte of a Ruxpack stream can stand for. The format byte
// produces nothing, a literal run costs its token (and count bytes) on top of the bytes
// it copies, so only matches expand. With the largest minimum match length m = 15:
//  - format 2: a match token takes the token byte, at least one distance byte, the
//    extension byte E and, when E is 255, a second one E2: at least 4 bytes for
//    m + 15 + 255 + 255 = 540 bytes, 135 per byte (without E2: 284 in 3, 94.7 per byte;
//    without E: 29 in 2);
//  - format 1: token, at least one distance byte and one extension byte: 3 bytes for
//    m + 15 + 255 = 285 bytes, 95 per byte.
// Distance carry bits change no byte count. So p packed bytes decode to at most
// 135 * (p - 1) raw bytes in either format; a raw size above 135 * p is forged.
constexpr uint64_t kRuxpackMostPerByte = 135;

uint32_t headerCheck(const uint8_t* bytes, uInt count)
{
    return uint32_t(adler32(1, bytes, count));
}

} // namespace

CErrorList* CInputStream::readCompressedData(CDataBuffer& out, uint32_t expectedId)
{
    uint8_t idBytes[4];
    if (CErrorList* error = read(idBytes, 4))
        return ZEK_PASS_ON(error);
    const uint32_t id = readU32LE(idBytes);
    if (id != expectedId)
        return ZEK_ERROR("@zekstr_CInputStream_readCompressedData_InvalidData Invalid ID encountered when reading compressed data (expected %1, read %2).",
                         signedText(expectedId), signedText(id));

    uint8_t head[8];
    if (CErrorList* error = read(head, 8))
        return ZEK_PASS_ON(error);
    const uint32_t rawSize = readU32LE(head);
    const uint32_t checkRead = readU32LE(head + 4);
    const uint32_t checkComputed = headerCheck(head, 4);
    if (checkRead != checkComputed)
        return ZEK_ERROR("@zekstr_CInputStream_readCompressedData_HeadCRC Invalid CRC encountered when reading compressed data (expected %1, read %2).",
                         signedText(checkRead), signedText(checkComputed));

    // A positioned stream tells how much deflate data there can be, and so how much it can
    // inflate to: a larger raw size is refused before the output is allocated. Sizes of
    // 2^31 or more never read back (the zip stream takes signed counts).
    uint64_t left = 0;
    if (bytesLeft(left)) {
        const uint64_t most = left >= uint64_t(INT32_MAX)
                                  ? uint64_t(INT32_MAX)
                                  : std::min<uint64_t>(left * kZlibMostPerByte + kZlibSlackBytes, uint64_t(INT32_MAX));
        if (rawSize > most)
            return ZEK_ERROR("@zekstr_CInputStream_readCompressedData_RawTooLarge Uncompressed size %1 too large for the %2 bytes left (at most %3).",
                             unsignedText(rawSize), unsignedText(left), unsignedText(most));
    }

    out.setSize(rawSize);
    CInputZipStream zip;
    if (CErrorList* error = zip.open(this))
        return ZEK_PASS_ON(error);
    if (CErrorList* error = zip.read(out.data(), int32_t(rawSize)))
        return ZEK_PASS_ON(error);
    // The data is taken only once the stream's own check word has been seen.
    if (CErrorList* error = zip.readEnd())
        return ZEK_PASS_ON(error);
    if (CErrorList* error = zip.close())
        return ZEK_PASS_ON(error);
    return nullptr;
}

CErrorList* CInputStream::readCompressedDataRuxpack(CDataBuffer& out, uint32_t expectedId)
{
    uint8_t idBytes[4];
    if (CErrorList* error = read(idBytes, 4))
        return ZEK_PASS_ON(error);
    const uint32_t id = readU32LE(idBytes);
    if (id != expectedId)
        return ZEK_ERROR("@zekstr_CInputStream_readCompressedDataRuxpack_InvalidData Invalid ID encountered when reading compressed data (expected %1, read %2).",
                         signedText(expectedId), signedText(id));

    uint8_t head[12];
    if (CErrorList* error = read(head, 12))
        return ZEK_PASS_ON(error);
    const uint32_t rawSize = readU32LE(head);
    const uint32_t packedSize = readU32LE(head + 4);
    const uint32_t checkRead = readU32LE(head + 8);
    const uint32_t checkComputed = headerCheck(head, 8);
    if (checkRead != checkComputed)
        return ZEK_ERROR("@zekstr_CInputStream_readCompressedDataRuxpack_HeadCRC Invalid CRC encountered when reading compressed data (expected %1, read %2).",
                         signedText(checkRead), signedText(checkComputed));

    // Sizes are handed to the decoder as signed 32-bit numbers: 2^31 or more is a bad
    // argument there, as is a non-empty output without packed bytes. Such a header is
    // answered as the decoder would answer it, before anything is allocated.
    const int32_t r = int32_t(rawSize);
    const int32_t p = int32_t(packedSize);
    int32_t result = kRuxpackBadArguments;
    if (r >= 0 && p >= 0 && (p > 0 || r == 0)) {
        const uint64_t most = kRuxpackMostPerByte * packedSize;
        if (rawSize > most)
            return ZEK_ERROR("@zekstr_CInputStream_readCompressedDataRuxpack_RawTooLarge Uncompressed size %1 too large for %2 packed bytes (at most %3).",
                             unsignedText(rawSize), unsignedText(packedSize), unsignedText(most));
        if (const uint8_t* packed = getStaticData()) {
            // Skipping first proves that the stream holds the p bytes the decoder reads.
            if (CErrorList* error = skip(p))
                return ZEK_PASS_ON(error);
            out.setSize(rawSize);
            result = ruxpackDecode(packed, p, out.data(), r);
        } else {
            uint64_t left = 0;
            if (bytesLeft(left) && packedSize > left)
                return ZEK_ERROR("@zekstr_CInputStream_readCompressedDataRuxpack_PackedBeyondEnd Packed size %1 exceeds the %2 bytes left.",
                                 unsignedText(packedSize), unsignedText(left));
            CDataBuffer scratch;
            scratch.setSize(packedSize);
            if (CErrorList* error = read(scratch.data(), p))
                return ZEK_PASS_ON(error);
            out.setSize(rawSize);
            result = ruxpackDecode(scratch.data(), p, out.data(), r);
        }
    }
    // A raw size of 4 GiB - 1 reads as -1, the bad-argument code: only a count is success.
    if (result < 0 || result != r)
        return ZEK_ERROR("@zekstr_CInputStream_readCompressedDataRuxpack_InvalidData2 Invalid uncompressed data (expected %1 bytes, read %2).",
                         CString::fromInt64(int64_t(rawSize)), CString::fromInt(result));
    return nullptr;
}

} // namespace zek
