// COutputStream: writing compressed blocks in the zlib and the Ruxpack form.

#include "Core/COutputStream.h"

#include "Core/ByteOrder.h"
#include "Core/CDataBuffer.h"
#include "Core/CErrorList.h"
#include "Core/CString.h"
#include "Core/CZipStream.h"
#include "Core/Ruxpack.h"

#include <zlib.h>

namespace zek {

namespace {

// The level trades speed against size only; readers inflate the data the same way whatever level
// is set here.
constexpr int32_t kBlockLevel = 5;

} // namespace

// Writes a plain 12-byte head, then the deflated data. The checksum covers just the four size
// bytes, not the id or the data: size 5 is stored as 05 00 00 00 and gives 0x00180006. A failure
// after the first write leaves a partial block in the stream.
CErrorList* COutputStream::writeCompressedData(const CDataBuffer& data, uint32_t id)
{
    uint8_t head[12];
    putU32LE(head, id);
    putU32LE(head + 4, data.size());
    putU32LE(head + 8, uint32_t(adler32(1, head + 4, 4)));
    if (CErrorList* error = write(head, 4))
        return ZEK_PASS_ON(error);
    if (CErrorList* error = write(head + 4, 4))
        return ZEK_PASS_ON(error);
    if (CErrorList* error = write(head + 8, 4))
        return ZEK_PASS_ON(error);

    COutputZipStream zip;
    if (CErrorList* error = zip.open(this, kBlockLevel))
        return ZEK_PASS_ON(error);
    if (CErrorList* error = zip.write(data.data(), int32_t(data.size())))
        return ZEK_PASS_ON(error);
    // Closed explicitly so that an error in finishing the deflated data reaches the caller.
    if (CErrorList* error = zip.close())
        return ZEK_PASS_ON(error);
    return nullptr;
}

CErrorList* COutputStream::writeCompressedDataRuxpack(const CDataBuffer& data, uint32_t id)
{
    // Packed before anything is written, so a failing encoder leaves the stream untouched.
    const int32_t rawSize = int32_t(data.size());
    // Stands as the result when the size check skips the encoder, so both cases end in the same
    // error. A size above the int32_t range turns negative and is caught there too.
    int32_t packedSize = kRuxpackBadArguments;
    CDataBuffer packed;
    if (rawSize >= 0 && rawSize <= kRuxpackMaxInput) {
        packed.setSize(uint32_t(ruxpackBound(rawSize)));
        packedSize = ruxpackEncode(data.data(), rawSize, packed.data());
    }
    if (packedSize < 0)
        return ZEK_ERROR("@zekstr_COutputStream_writeCompressedDataRuxpack_Encode Ruxpack encoder error %1.",
                         CString::fromInt(packedSize));

    uint8_t head[16];
    putU32LE(head, id);
    putU32LE(head + 4, data.size());
    putU32LE(head + 8, uint32_t(packedSize));
    // Covers the raw and the packed size, bytes 4 to 11 of the head; the id stays outside.
    putU32LE(head + 12, uint32_t(adler32(1, head + 4, 8)));
    if (CErrorList* error = write(head, 4))
        return ZEK_PASS_ON(error);
    if (CErrorList* error = write(head + 4, 8))
        return ZEK_PASS_ON(error);
    if (CErrorList* error = write(head + 12, 4))
        return ZEK_PASS_ON(error);
    if (packedSize > 0) {
        if (CErrorList* error = write(packed.data(), packedSize))
            return ZEK_PASS_ON(error);
    }
    return nullptr;
}

} // namespace zek
