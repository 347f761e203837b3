#include "Core/COutputStream.h"

#include "Core/ByteOrder.h"
#include "Core/CDataBuffer.h"
#include "Core/CErrorList.h"
#include "Core/CInputStream.h"
#include "Core/CString.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/UTF8.h"

#include <cstring>

namespace zek {

namespace {

constexpr int32_t kTextBufferBytes = 512;

// Encodes the characters up to the first zero into a buffer on the stack and writes it
// whenever a character might not fit: an ASCII character needs 1 free byte, any other
// widest (2 for 8-bit text, 4 for 32-bit).
template <class Char>
[[nodiscard]] CErrorList* writeEncoded(COutputStream& stream, const Char* text, bool terminate, int32_t widest)
{
    uint8_t buffer[kTextBufferBytes];
    int32_t used = 0;
    for (const Char* p = text; *p; ++p) {
        const uint32_t c = uint32_t(*p);
        uint8_t bytes[kUTF8MaxBytes];
        const int n = encodeUTF8(c, bytes);
        if (n == 0)
            continue;
        if (used + (c < 0x80 ? 1 : widest) > kTextBufferBytes) {
            if (CErrorList* error = stream.write(buffer, used))
                return ZEK_PASS_ON(error);
            used = 0;
        }
        std::memcpy(buffer + used, bytes, size_t(n));
        used += n;
    }
    if (terminate) {
        if (used >= kTextBufferBytes) {
            if (CErrorList* error = stream.write(buffer, used))
                return ZEK_PASS_ON(error);
            used = 0;
        }
        buffer[used++] = 0;
    }
    return used > 0 ? stream.write(buffer, used) : nullptr;
}

} // namespace

CErrorList* COutputStream::writeUTF8(const uint8_t* text, bool terminate)
{
    return writeEncoded(*this, text, terminate, 2);
}

CErrorList* COutputStream::writeUTF8(const int32_t* text, bool terminate)
{
    return writeEncoded(*this, text, terminate, kUTF8MaxBytes);
}

CErrorList* COutputStream::writeString(const CString& text)
{
    CWriteSeqBuffer encoded;
    // Memory writes succeed; an error would still reach the caller.
    if (CErrorList* error = text.isWide() ? encoded.writeUTF8(text.wideChars(), false)
                                          : encoded.writeUTF8(text.narrowChars(), false))
        return ZEK_PASS_ON(error);
    const uint32_t size = encoded.getSize();
    // A longer string would be written but could never be read back.
    if (size > CInputStream::kMaxStringBytes)
        return ZEK_ERROR("@zekstr_COutputStream_writeString_StringDataTooLong String length %1 too long in writeString().",
                         CString::fromInt64(size));
    uint8_t countBytes[4];
    putU32LE(countBytes, size);
    if (CErrorList* error = write(countBytes, 4))
        return ZEK_PASS_ON(error);
    return encoded.writeTo(*this);
}

CErrorList* COutputStream::writeData(const CDataBuffer& buffer)
{
    uint8_t sizeBytes[4];
    putU32LE(sizeBytes, buffer.size());
    if (CErrorList* error = write(sizeBytes, 4))
        return ZEK_PASS_ON(error);
    if (CErrorList* error = write(buffer.data(), int32_t(buffer.size())))
        return ZEK_PASS_ON(error);
    return nullptr;
}

} // namespace zek
