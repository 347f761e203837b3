/*
 * Gathers bytes in mBuffer and hands them to the bound target in large pieces. Raw writes and
 * encoded text both append at mUsed, and sendBuffered passes on whatever has gathered; only a long
 * remainder of a raw write bypasses the buffer. mUsed rises above 0 only after a target was
 * checked, so sending needs no check of its own.
 */
#include "Core/COutputBufStream.h"

#include "Core/CErrorList.h"
#include "Core/UTF8.h"

#include <cstring>

namespace zek {

namespace {

[[nodiscard]] CErrorList* notOpened()
{
    return ZEK_ERROR("@zekstr_COutputBufStream_write_NotOpened No target stream was opened.");
}

} // namespace

COutputBufStream::~COutputBufStream()
{
    if (CErrorList* error = flush()) {
        CErrorList::print(error);
        CErrorList::release(error);
    }
}

CErrorList* COutputBufStream::open(COutputStream& target)
{
    if (mUsed > 0)
        return ZEK_ERROR("@zekstr_COutputBufStream_open_NoPriorFlushCall A previously opened stream was not flushed.");
    mTarget = &target;
    // Nothing is buffered here, so the old contents need not survive the resize.
    if (mBuffer.size() < uint32_t(kBufferBytes))
        mBuffer.setSize(kBufferBytes);
    return nullptr;
}

CErrorList* COutputBufStream::sendBuffered()
{
    const int32_t count = mUsed;
    // After a failed send the bytes are gone: a later flush finds nothing to do, and open accepts
    // a new target.
    mUsed = 0;
    if (CErrorList* error = mTarget->write(mBuffer.data(), count))
        return ZEK_PASS_ON(error);
    return nullptr;
}

CErrorList* COutputBufStream::flush()
{
    // This also makes a flush before the first open succeed, as nothing can be buffered without a
    // target.
    if (mUsed == 0)
        return nullptr;
    return sendBuffered();
}

CErrorList* COutputBufStream::write(const void* bytes, int32_t count)
{
    if (count < 1)
        return nullptr;
    if (!mTarget)
        return notOpened();
    const uint8_t* source = static_cast<const uint8_t*>(bytes);
    const int32_t capacity = int32_t(mBuffer.size());
    // With 32,000 bytes buffered and 1,000 arriving, room is 768: those complete the buffer,
    // 32,768 bytes are sent, and the remaining 232 are buffered.
    const int32_t room = capacity - mUsed;
    if (room >= count) {
        std::memcpy(mBuffer.data() + mUsed, source, size_t(count));
        mUsed += count;
        return nullptr;
    }
    // Fill the buffer and send all of it, then deal with the rest.
    std::memcpy(mBuffer.data() + mUsed, source, size_t(room));
    mUsed = capacity;
    if (CErrorList* error = sendBuffered())
        return error;
    const int32_t rest = count - room;
    if (rest >= capacity) {
        if (CErrorList* error = mTarget->write(source + room, rest))
            return ZEK_PASS_ON(error);
        return nullptr;
    }
    std::memcpy(mBuffer.data(), source + room, size_t(rest));
    mUsed = rest;
    return nullptr;
}

CErrorList* COutputBufStream::makeRoom(int32_t widest)
{
    if (int32_t(mBuffer.size()) - mUsed >= widest)
        return nullptr;
    return sendBuffered();
}

CErrorList* COutputBufStream::writeUTF8(const uint8_t* text, bool terminate)
{
    return encode(text, terminate, 2);
}

CErrorList* COutputBufStream::writeUTF8(const int32_t* text, bool terminate)
{
    return encode(text, terminate, kUTF8MaxBytes);
}

template <class Char>
CErrorList* COutputBufStream::encode(const Char* text, bool terminate, int32_t widest)
{
    if (!mTarget)
        return notOpened();
    for (const Char* p = text; *p; ++p) {
        uint8_t bytes[kUTF8MaxBytes];
        const int n = encodeUTF8(uint32_t(*p), bytes);
        if (n == 0)
            continue;
        // Asked for only once the character is known to yield bytes, so a left-out value never
        // causes a send. With 3 bytes left, 32-bit text sends first even for an ASCII character.
        if (CErrorList* error = makeRoom(widest))
            return error;
        std::memcpy(mBuffer.data() + mUsed, bytes, size_t(n));
        mUsed += n;
    }
    if (terminate) {
        if (CErrorList* error = makeRoom(widest))
            return error;
        mBuffer.data()[mUsed++] = 0;
    }
    return nullptr;
}

} // namespace zek
