// CInputStream: reading compressed blocks in the zlib and the Ruxpack form.

#include "Core/CInputStream.h"

#include "Core/CDataBuffer.h"
#include "Core/CErrorList.h"
#include "Core/CString.h"
#include "Core/CZipStream.h"
#include "Core/Ruxpack.h"

#include <zlib.h>

namespace zek {

namespace {

uint32_t readU32LE(const uint8_t* bytes)
{
    return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

CString signedText(uint32_t value) { return CString::fromInt(int32_t(value)); }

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

    out.setSize(rawSize);
    // Sizes are handed to the decoder as signed 32-bit numbers: 2^31 or more is a bad
    // argument there, and no stream can deliver that many packed bytes in one read.
    const int32_t r = int32_t(rawSize);
    const int32_t p = int32_t(packedSize);
    int32_t result = kRuxpackBadArguments;
    if (p >= 0) {
        if (const uint8_t* packed = getStaticData()) {
            // Skipping first proves that the stream holds the p bytes the decoder reads.
            if (CErrorList* error = skip(p))
                return ZEK_PASS_ON(error);
            result = ruxpackDecode(packed, p, out.data(), r);
        } else {
            CDataBuffer scratch;
            scratch.setSize(packedSize);
            if (CErrorList* error = read(scratch.data(), p))
                return ZEK_PASS_ON(error);
            result = ruxpackDecode(scratch.data(), p, out.data(), r);
        }
    }
    if (result != r)
        return ZEK_ERROR("@zekstr_CInputStream_readCompressedDataRuxpack_InvalidData2 Invalid uncompressed data (expected %1 bytes, read %2).",
                         CString::fromInt64(int64_t(rawSize)), CString::fromInt(result));
    return nullptr;
}

} // namespace zek
