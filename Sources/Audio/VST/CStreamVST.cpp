/*
 * Passes reads, writes and positioning on to the host's stream and turns each answer into a value
 * or an error list; null means success. The exact read loops over short deliveries, the counted
 * read makes one host call at most, and the write gives the host one chance to take everything.
 * getSize moves the host's stream to its end, so it relies on getPosition and setPosition to bring
 * it back, and no other use of the stream may come in between.
 */
#include "Audio/VST/CStreamVST.h"

#include "Core/CErrorList.h"
#include "Core/CString.h"

#include <algorithm>
#include <limits>

namespace zek {

namespace {

CErrorList* readFailure(Steinberg::tresult result, int64_t done, int64_t asked)
{
    return ZEK_ERROR("@zekstr_CInputStreamVST_read_HostError Host stream read failed (result %1, %2 of %3 bytes).",
                     CString::fromInt(result), CString::fromInt64(done), CString::fromInt64(asked));
}

} // namespace

CErrorList* CInputStreamVST::read(void* buffer, int32_t count)
{
    if (count < 0)
        return ZEK_ERROR("@zekstr_CInputStreamVST_read_NegativeCount Negative byte count %1 while reading the host "
                         "stream.",
                         CString::fromInt(count));
    // A host may hand out fewer bytes than asked; what is missing is asked for again
    // until the host reports an error or the end of its stream (no byte).
    auto* bytes = static_cast<uint8_t*>(buffer);
    // count - total is what is still missing, and done is checked against it before it is added,
    // so total never passes count. With count 10 and deliveries of 4 and 6, total goes 0, 4, 10;
    // deliveries of 4 and 0 fail with 4 of 10 bytes.
    int32_t total = 0;
    while (total < count) {
        Steinberg::int32 done = 0;
        const Steinberg::tresult result = mStream->read(bytes + total, count - total, &done);
        if (result != Steinberg::kResultOk || done <= 0 || done > count - total)
            return readFailure(result, int64_t(total) + std::max<Steinberg::int32>(done, 0), count);
        total += done;
    }
    return nullptr;
}

CErrorList* CInputStreamVST::read(void* buffer, uint32_t* count)
{
    const uint32_t asked = *count;
    if (asked == 0)
        return nullptr;
    // The host counts in signed 32 bits: a request for 3000000000 bytes goes out as 2147483647,
    // and the caller sees a short read.
    const Steinberg::int32 request =
        Steinberg::int32(std::min<uint32_t>(asked, uint32_t(std::numeric_limits<Steinberg::int32>::max())));
    Steinberg::int32 done = 0;
    const Steinberg::tresult result = mStream->read(buffer, request, &done);
    if (result != Steinberg::kResultOk || done < 0 || done > request)
        return readFailure(result, done, request);
    *count = uint32_t(done);
    return nullptr;
}

namespace {

CErrorList* seekFailure(Steinberg::tresult result)
{
    return ZEK_ERROR("@zekstr_CInputStreamVST_seek_HostError Host stream positioning failed (result %1).",
                     CString::fromInt(result));
}

} // namespace

CErrorList* CInputStreamVST::getPosition(uint64_t& position)
{
    // Starting at -1 makes a host that answers kResultOk without setting the position fail instead
    // of passing for position 0.
    Steinberg::int64 at = -1;
    const Steinberg::tresult result = mStream->tell(&at);
    if (result != Steinberg::kResultOk || at < 0)
        return seekFailure(result);
    position = uint64_t(at);
    return nullptr;
}

CErrorList* CInputStreamVST::setPosition(uint64_t position)
{
    // A larger value would turn negative in the cast to int64, so it is refused before the host is
    // called.
    if (position > uint64_t(std::numeric_limits<Steinberg::int64>::max()))
        return seekFailure(Steinberg::kInvalidArgument);
    Steinberg::int64 at = -1;
    const Steinberg::tresult result = mStream->seek(Steinberg::int64(position), Steinberg::IBStream::kIBSeekSet, &at);
    if (result != Steinberg::kResultOk)
        return seekFailure(result);
    return nullptr;
}

CErrorList* CInputStreamVST::getSize(uint64_t& size)
{
    uint64_t position = 0;
    if (CErrorList* error = getPosition(position))
        return ZEK_PASS_ON(error);
    Steinberg::int64 end = -1;
    const Steinberg::tresult result = mStream->seek(0, Steinberg::IBStream::kIBSeekEnd, &end);
    if (result != Steinberg::kResultOk || end < 0) {
        // The first failure is the one to report, so an error from going back is released.
        CErrorList::release(setPosition(position));
        return seekFailure(result);
    }
    if (CErrorList* error = setPosition(position))
        return ZEK_PASS_ON(error);
    size = uint64_t(end);
    return nullptr;
}

CErrorList* COutputStreamVST::write(const void* bytes, int32_t count)
{
    if (count < 0)
        return ZEK_ERROR("@zekstr_COutputStreamVST_write_NegativeCount Negative byte count %1 while writing the host "
                         "stream.",
                         CString::fromInt(count));
    if (count == 0)
        return nullptr;
    // The const_cast is there because IBStream::write takes a non-const pointer.
    Steinberg::int32 done = 0;
    const Steinberg::tresult result = mStream->write(const_cast<void*>(bytes), count, &done);
    if (result != Steinberg::kResultOk || done != count)
        return ZEK_ERROR("@zekstr_COutputStreamVST_write_HostError Host stream write failed (result %1, %2 of %3 "
                         "bytes).",
                         CString::fromInt(result), CString::fromInt64(done), CString::fromInt64(count));
    return nullptr;
}

} // namespace zek
