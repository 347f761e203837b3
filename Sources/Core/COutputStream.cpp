#include "Core/COutputStream.h"

#include "Core/ByteOrder.h"
#include "Core/CDataBuffer.h"
#include "Core/CErrorList.h"
#include "Core/CInputStream.h"
#include "Core/CString.h"
#include "Core/CWriteSeqBuffer.h"

namespace zek {

namespace {

constexpr int32_t kTextBufferBytes = 512;

} // namespace

CErrorList* COutputStream::writeUTF8(const uint8_t* text, bool terminate)
{
    uint8_t buffer[kTextBufferBytes];
    int32_t used = 0;
    for (const uint8_t* p = text; *p; ++p) {
        const uint8_t c = *p;
        const bool full = c < 0x80 ? used >= kTextBufferBytes : used >= kTextBufferBytes - 1;
        if (full) {
            if (CErrorList* error = write(buffer, used))
                return ZEK_PASS_ON(error);
            used = 0;
        }
        if (c < 0x80) {
            buffer[used++] = c;
        } else {
            buffer[used++] = uint8_t(0xC0 | (c >> 6));
            buffer[used++] = uint8_t(0x80 | (c & 0x3F));
        }
    }
    if (terminate) {
        if (used >= kTextBufferBytes) {
            if (CErrorList* error = write(buffer, used))
                return ZEK_PASS_ON(error);
            used = 0;
        }
        buffer[used++] = 0;
    }
    return used > 0 ? write(buffer, used) : nullptr;
}

CErrorList* COutputStream::writeUTF8(const int32_t* text, bool terminate)
{
    uint8_t buffer[kTextBufferBytes];
    int32_t used = 0;
    for (const int32_t* p = text; *p; ++p) {
        const uint32_t c = uint32_t(*p);
        if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
            continue;
        const bool full = c < 0x80 ? used >= kTextBufferBytes : used >= kTextBufferBytes - 3;
        if (full) {
            if (CErrorList* error = write(buffer, used))
                return ZEK_PASS_ON(error);
            used = 0;
        }
        if (c < 0x80) {
            buffer[used++] = uint8_t(c);
        } else if (c < 0x800) {
            buffer[used++] = uint8_t(0xC0 | (c >> 6));
            buffer[used++] = uint8_t(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            buffer[used++] = uint8_t(0xE0 | (c >> 12));
            buffer[used++] = uint8_t(0x80 | ((c >> 6) & 0x3F));
            buffer[used++] = uint8_t(0x80 | (c & 0x3F));
        } else {
            buffer[used++] = uint8_t(0xF0 | (c >> 18));
            buffer[used++] = uint8_t(0x80 | ((c >> 12) & 0x3F));
            buffer[used++] = uint8_t(0x80 | ((c >> 6) & 0x3F));
            buffer[used++] = uint8_t(0x80 | (c & 0x3F));
        }
    }
    if (terminate) {
        if (used >= kTextBufferBytes) {
            if (CErrorList* error = write(buffer, used))
                return ZEK_PASS_ON(error);
            used = 0;
        }
        buffer[used++] = 0;
    }
    return used > 0 ? write(buffer, used) : nullptr;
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
