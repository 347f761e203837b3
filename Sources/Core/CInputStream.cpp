/*
 * Builds skipping and the stored forms of strings and data buffers on top of the one exact read
 * that a concrete stream supplies. Stored strings and buffers start with a four-byte count, which
 * is checked against a fixed limit and, where the stream can tell, against the bytes left, before
 * memory is sized from it. Errors travel up as returned pointers, mostly with a frame added. The
 * stream position is the only state shared between the calls, so a failed call can leave it
 * partway through a record.
 */
#include "Core/CInputStream.h"

#include "Core/ByteOrder.h"
#include "Core/CDataBuffer.h"
#include "Core/CErrorList.h"
#include "Core/CPosStream.h"
#include "Core/CString.h"
#include "Core/CWriteSeqBuffer.h"

#include <algorithm>

namespace zek {

namespace {

// Callers pass 32-bit counts or byte totals; widening to 64 bits keeps a count such as 4294967295
// from being printed as -1.
CString unsignedText(uint64_t value) { return CString::fromInt64(int64_t(value)); }

} // namespace

const uint8_t* CInputStream::getStaticData()
{
    return nullptr;
}

CErrorList* CInputStream::skip(int32_t count)
{
    if (count < 0)
        return ZEK_ERROR("@zekstr_CInputStream_skip_NegativeCount Negative byte count %1 in skip().",
                         CString::fromInt(count));
    if (count == 0)
        return nullptr;
    // One scratch buffer serves all rounds: a count of 70000 is read as 32768, 32768 and 4464
    // bytes, while a count of 10 takes just 10 bytes of scratch.
    const int32_t chunk = std::min(count, kChunkBytes);
    CDataBuffer scratch;
    scratch.setSize(uint32_t(chunk));
    int32_t remaining = count;
    while (remaining > 0) {
        const int32_t step = std::min(remaining, chunk);
        if (CErrorList* error = read(scratch.data(), step))
            return ZEK_PASS_ON(error);
        remaining -= step;
    }
    return nullptr;
}

CErrorList* CInputStream::read(void* buffer, uint32_t* count)
{
    return read(buffer, int32_t(*count));
}

bool CInputStream::bytesLeft(uint64_t& left)
{
    // Being positioned is a separate base class, so it is found at run time; a stream without it
    // yields null here.
    CPosStream* positioned = dynamic_cast<CPosStream*>(this);
    if (!positioned)
        return false;
    uint64_t position = 0;
    uint64_t size = 0;
    if (CErrorList* error = positioned->getPosition(position)) {
        // The error is dropped, not returned, so it must be released here; the caller just learns
        // that the remainder is unknown.
        CErrorList::release(error);
        return false;
    }
    if (CErrorList* error = positioned->getSize(size)) {
        CErrorList::release(error);
        return false;
    }
    // A position may lie past the end, for instance after a file seek; the unsigned subtraction
    // would then wrap to a huge number.
    left = size > position ? size - position : 0;
    return true;
}

CErrorList* CInputStream::readString(CString& out)
{
    out.assign("");
    uint8_t countBytes[4];
    if (CErrorList* error = read(countBytes, 4))
        return ZEK_PASS_ON(error);
    const uint32_t count = readU32LE(countBytes);
    // A count with its top bit set is above the limit too: no writer produces one.
    if (count > kMaxStringBytes)
        return ZEK_ERROR("@zekstr_CInputStream_readString_StringDataTooLong String length %1 too long in readString().",
                         unsignedText(count));
    if (count == 0)
        return nullptr;
    // Measured after the count was consumed, so it compares directly with the text bytes. When the
    // remainder is unknown, the read below is what detects a short stream.
    uint64_t left = 0;
    if (bytesLeft(left) && count > left)
        return ZEK_ERROR("@zekstr_CInputStream_readString_StringBeyondEnd String length %1 exceeds the %2 bytes left in readString().",
                         unsignedText(count), unsignedText(left));
    CDataBuffer scratch;
    scratch.setSize(count);
    if (CErrorList* error = read(scratch.data(), int32_t(count)))
        return ZEK_PASS_ON(error);
    // Decoding waits until all bytes have arrived, so a failed read leaves out empty.
    out.setFromUTF8(reinterpret_cast<const char*>(scratch.data()), int32_t(count));
    return nullptr;
}

CErrorList* CInputStream::readFixedString(uint32_t count, CString& out)
{
    out.assign("");
    // Sized up front so that the read can fill the string's own characters without a scratch
    // buffer.
    out.setLength(int32_t(count), false);
    if (CErrorList* error = read(out.narrowChars(), int32_t(count)))
        return ZEK_PASS_ON(error);
    const uint8_t* chars = out.narrowChars();
    int32_t length = 0;
    // A field of 8 bytes holding "Bass" and four zeros gives length 4; a field without a zero
    // keeps all its characters.
    while (length < out.length() && chars[length] != 0)
        ++length;
    out.setLength(length, true);
    return nullptr;
}

CErrorList* CInputStream::readData(CDataBuffer& out)
{
    uint8_t sizeBytes[4];
    if (CErrorList* error = read(sizeBytes, 4))
        return ZEK_PASS_ON(error);
    const uint32_t size = readU32LE(sizeBytes);
    // Sizes from here on fit the signed counts that read takes.
    if (size > uint32_t(INT32_MAX)) {
        out.setSize(0);
        return ZEK_ERROR("@zekstr_CInputStream_readData_DataTooLong Data size %1 too large in readData().",
                         unsignedText(size));
    }
    uint64_t left = 0;
    const bool known = bytesLeft(left);
    if (known && size > left) {
        out.setSize(0);
        return ZEK_ERROR("@zekstr_CInputStream_readData_DataBeyondEnd Data size %1 exceeds the %2 bytes left in readData().",
                         unsignedText(size), unsignedText(left));
    }
    // A known remainder has already proved the size plausible, and an unproved one costs at most
    // 32768 bytes, so both can be allocated whole.
    if (known || size <= uint32_t(kChunkBytes)) {
        out.setSize(size);
        return read(out.data(), int32_t(size));
    }
    // The stream cannot tell how much it holds: collect the bytes chunk by chunk, so a
    // wrong size costs no more memory than the bytes that are really there.
    CWriteSeqBuffer collected;
    CDataBuffer chunk;
    chunk.setSize(uint32_t(kChunkBytes));
    uint32_t remaining = size;
    while (remaining > 0) {
        const int32_t step = int32_t(std::min(remaining, uint32_t(kChunkBytes)));
        if (CErrorList* error = read(chunk.data(), step)) {
            // Chunks collected so far are discarded with the local buffer, so out never shows a
            // partial result on this path.
            out.setSize(0);
            return error;
        }
        collected.append(chunk.data(), step);
        remaining -= uint32_t(step);
    }
    collected.getData(out);
    return nullptr;
}

CErrorList* CInputStream::skipData(uint32_t* size)
{
    uint8_t sizeBytes[4];
    if (CErrorList* error = read(sizeBytes, 4))
        return ZEK_PASS_ON(error);
    const uint32_t stored = readU32LE(sizeBytes);
    // Filled in before the checks, so the caller has the stored size even when it is refused.
    if (size)
        *size = stored;
    if (stored > uint32_t(INT32_MAX))
        return ZEK_ERROR("@zekstr_CInputStream_skipData_DataTooLong Data size %1 too large in skipData().",
                         unsignedText(stored));
    uint64_t left = 0;
    // Needed because a stream's own skip may accept a step past the end, as the file reader's seek
    // does.
    if (bytesLeft(left) && stored > left)
        return ZEK_ERROR("@zekstr_CInputStream_skipData_DataBeyondEnd Data size %1 exceeds the %2 bytes left in skipData().",
                         unsignedText(stored), unsignedText(left));
    if (CErrorList* error = skip(int32_t(stored)))
        return ZEK_PASS_ON(error);
    return nullptr;
}

} // namespace zek
