/*
 * Runs zlib's inflate and deflate between the caller's memory and another stream, with one fixed
 * buffer on the compressed side of each direction. Reading pulls: an inflate step refills the
 * buffer from the source only once its input is used up, and inflates straight into the caller's
 * memory. Writing pushes: deflate reads the caller's memory directly, and the buffer goes to the
 * target when full, the remainder at close. The z_stream keeps the position in that buffer between
 * calls. A non-null source or target pointer stands for live zlib state, so each close ends that
 * state once.
 */
#include "Core/CZipStream.h"

#include "Core/CErrorList.h"
#include "Core/CString.h"

#include <cstring>

namespace zek {

namespace {

// zlib's message text for the stream, empty when it gives none.
CString zlibMessage(const z_stream& zip)
{
    return CString(zip.msg ? zip.msg : "");
}

} // namespace

// ---- CZipStream ----

voidpf CZipStream::allocSlot(voidpf, uInt items, uInt size)
{
    // Both factors are widened before multiplying: 65,536 items of 65,536 bytes would wrap to 0 in
    // 32 bits.
    return CZekMemAllocator::alloc(size_t(items) * size_t(size));
}

void CZipStream::freeSlot(voidpf, voidpf block)
{
    // The pool's free reads the byte before the block, so null has to be stopped here.
    if (block)
        CZekMemAllocator::free(block);
}

CZipStream::CZipStream()
{
    // The error paths read msg, which must be null rather than garbage even if an init call fails
    // before setting it.
    std::memset(&mZip, 0, sizeof(mZip));
}

void CZipStream::bindAllocator()
{
    // Has to run before inflateInit or deflateInit, which allocate their state through these
    // callbacks; the matching end call frees it through the same pair.
    mZip.zalloc = &CZipStream::allocSlot;
    mZip.zfree = &CZipStream::freeSlot;
    mZip.opaque = nullptr;
}

// ---- CInputZipStream ----

CInputZipStream::CInputZipStream()
{
    mBuffer.setSize(uint32_t(kBufferBytes));
}

CInputZipStream::~CInputZipStream()
{
    if (CErrorList* error = close()) {
        CErrorList::print(error);
        CErrorList::release(error);
    }
}

CErrorList* CInputZipStream::fill(uint32_t& produced)
{
    // The count goes in as the most bytes wanted and comes back as the bytes delivered.
    produced = uint32_t(kBufferBytes);
    if (CErrorList* error = mSource->read(mBuffer.data(), &produced)) {
        // After an error zlib is left with no input, so a later step fetches again instead of
        // inflating whatever the buffer holds.
        produced = 0;
        mZip.next_in = mBuffer.data();
        mZip.avail_in = 0;
        return ZEK_PASS_ON(error);
    }
    mZip.next_in = mBuffer.data();
    mZip.avail_in = produced;
    return nullptr;
}

CErrorList* CInputZipStream::open(CInputStream* source)
{
    if (CErrorList* error = close())
        return ZEK_PASS_ON(error);
    mSource = source;
    mEnded = false;
    bindAllocator();
    mZip.next_out = nullptr;
    mZip.avail_out = 0;
    uint32_t produced = 0;
    // An empty source is not an error yet: with 0 bytes produced the opening goes on, and the
    // first read fetches again, gets 0 and reports the premature end.
    if (CErrorList* error = fill(produced)) {
        // zlib holds no state yet: closed without ending it.
        mSource = nullptr;
        return ZEK_PASS_ON(error);
    }
    const int result = inflateInit(&mZip);
    if (result != Z_OK) {
        // There is no state to end after a failed init, so the source is forgotten to keep close
        // from calling inflateEnd.
        mSource = nullptr;
        return ZEK_ERROR("@zekstr_CInputZipStream_open_inflateInit zlib inflateInit error %1 (%2).",
                         CString::fromInt(result), zlibMessage(mZip));
    }
    return nullptr;
}

CErrorList* CInputZipStream::inflateStep()
{
    // Fetching any earlier would overwrite input not yet inflated, as fill starts again at the
    // front of the buffer.
    if (mZip.avail_in == 0) {
        uint32_t produced = 0;
        if (CErrorList* error = fill(produced))
            return ZEK_PASS_ON(error);
        if (produced == 0)
            return ZEK_ERROR("@zekstr_CInputZipStream_read_EOF Premature end of file.");
    }
    const int result = inflate(&mZip, Z_SYNC_FLUSH);
    if (result == Z_STREAM_END) {
        // The last output bytes may arrive in this same step, so the end is recorded and not
        // treated as a failure; read decides whether enough was produced.
        mEnded = true;
        return nullptr;
    }
    if (result != Z_OK)
        return ZEK_ERROR("@zekstr_CInputZipStream_read_inflate zlib inflate error %1 (%2).",
                         CString::fromInt(result), zlibMessage(mZip));
    return nullptr;
}

CErrorList* CInputZipStream::read(void* buffer, int32_t count)
{
    if (!mSource)
        return ZEK_ERROR("@zekstr_CInputZipStream_read_NoStream Input stream not specified.");
    if (count < 0)
        return ZEK_ERROR("@zekstr_CInputZipStream_read_NegativeCount Negative byte count %1 while reading.",
                         CString::fromInt(count));
    if (count == 0)
        return nullptr;
    mZip.next_out = static_cast<Bytef*>(buffer);
    mZip.avail_out = uInt(count);
    // Each step advances next_out and lowers avail_out. If 6 bytes remain and 10 are asked for,
    // avail_out stops at 4 and the next pass fails on mEnded; asking for exactly 6 leaves the loop
    // successfully.
    while (mZip.avail_out > 0) {
        // A stream that has ended produces nothing more: inflating again would not
        // progress, whatever input follows it.
        if (mEnded)
            return ZEK_ERROR("@zekstr_CInputZipStream_read_EOF Premature end of file.");
        if (CErrorList* error = inflateStep())
            return error;
    }
    return nullptr;
}

CErrorList* CInputZipStream::readEnd()
{
    if (!mSource)
        return ZEK_ERROR("@zekstr_CInputZipStream_read_NoStream Input stream not specified.");
    uint8_t extra = 0;
    // A read that took the last data byte may have stopped before the trailer, so stepping
    // continues. The spare byte of room reveals surplus data: a step that only consumes input
    // leaves avail_out at 1, one that yields a byte makes it 0.
    while (!mEnded) {
        mZip.next_out = &extra;
        mZip.avail_out = 1;
        if (CErrorList* error = inflateStep())
            return error;
        if (mZip.avail_out == 0)
            return ZEK_ERROR("@zekstr_CInputZipStream_readEnd_TooLong zlib stream holds more data than expected.");
    }
    return nullptr;
}

CErrorList* CInputZipStream::close()
{
    if (!mSource)
        return nullptr;
    mSource = nullptr;
    mEnded = false;
    // inflateEnd does not object to a stream left half read, so a successful close says nothing
    // about unread data or the checksum; readEnd checks those.
    const int result = inflateEnd(&mZip);
    if (result != Z_OK)
        return ZEK_ERROR("@zekstr_CInputZipStream_close_inflateEnd zlib inflateEnd error %1 (%2).",
                         CString::fromInt(result), zlibMessage(mZip));
    return nullptr;
}

// ---- COutputZipStream ----

COutputZipStream::COutputZipStream()
{
    mBuffer.setSize(uint32_t(kBufferBytes));
}

COutputZipStream::~COutputZipStream()
{
    if (CErrorList* error = close()) {
        CErrorList::print(error);
        CErrorList::release(error);
    }
}

CErrorList* COutputZipStream::open(COutputStream* target, int32_t level)
{
    if (CErrorList* error = close())
        return ZEK_PASS_ON(error);
    mTarget = target;
    bindAllocator();
    mZip.next_in = nullptr;
    mZip.avail_in = 0;
    const int result = deflateInit(&mZip, level);
    if (result != Z_OK) {
        mTarget = nullptr;
        return ZEK_ERROR("@zekstr_COutputZipStream_open_deflateInit zlib deflateInit error %1 (%2).",
                         CString::fromInt(result), zlibMessage(mZip));
    }
    // From here on the bytes waiting in the buffer number kBufferBytes less avail_out.
    mZip.next_out = mBuffer.data();
    mZip.avail_out = uInt(kBufferBytes);
    return nullptr;
}

CErrorList* COutputZipStream::write(const void* bytes, int32_t count)
{
    if (!mTarget)
        return ZEK_ERROR("@zekstr_COutputZipStream_write_NoStream Output stream not specified.");
    if (count < 0)
        return ZEK_ERROR("@zekstr_COutputZipStream_write_NegativeCount Negative byte count %1 while writing.",
                         CString::fromInt(count));
    // zlib does not write through next_in.
    mZip.next_in = static_cast<Bytef*>(const_cast<void*>(bytes));
    mZip.avail_in = uInt(count);
    // The loop ends when the input is consumed, not when it is compressed out: deflate may hold
    // data back, so a small write may send nothing to the target.
    while (mZip.avail_in > 0) {
        const int result = deflate(&mZip, Z_NO_FLUSH);
        if (result != Z_OK)
            return ZEK_ERROR("@zekstr_COutputZipStream_write_deflate zlib deflate error %1 (%2).",
                             CString::fromInt(result), zlibMessage(mZip));
        // Emptying a full buffer at once means a successful write always leaves output room,
        // without which the next deflate call could make no progress.
        if (mZip.avail_out == 0) {
            if (CErrorList* error = mTarget->write(mBuffer.data(), kBufferBytes))
                return ZEK_PASS_ON(error);
            mZip.next_out = mBuffer.data();
            mZip.avail_out = uInt(kBufferBytes);
        }
    }
    return nullptr;
}

CErrorList* COutputZipStream::close()
{
    if (!mTarget)
        return nullptr;
    COutputStream* target = mTarget;
    mTarget = nullptr;

    CErrorList* failure = nullptr;
    mZip.next_in = nullptr;
    mZip.avail_in = 0;
    for (;;) {
        // Z_FINISH is repeated with no new input until Z_STREAM_END; Z_OK means that output is
        // still pending and needs more room.
        const int result = deflate(&mZip, Z_FINISH);
        if (result == Z_STREAM_END) {
            // With 32,000 bytes of room left, for example, 768 bytes are written.
            const int32_t collected = kBufferBytes - int32_t(mZip.avail_out);
            if (CErrorList* error = target->write(mBuffer.data(), collected))
                failure = ZEK_PASS_ON(error);
            break;
        }
        if (result != Z_OK) {
            failure = ZEK_ERROR("@zekstr_COutputZipStream_close_deflate zlib deflate error %1 (%2).",
                                CString::fromInt(result), zlibMessage(mZip));
            break;
        }
        if (mZip.avail_out == 0) {
            if (CErrorList* error = target->write(mBuffer.data(), kBufferBytes)) {
                failure = ZEK_PASS_ON(error);
                break;
            }
            mZip.next_out = mBuffer.data();
            mZip.avail_out = uInt(kBufferBytes);
        }
    }
    // The compressor's memory goes back on every path: once the target is forgotten no
    // later close would release it.
    const int result = deflateEnd(&mZip);
    // The first failure is the one reported: deflateEnd returns an error of its own when it
    // discards an unfinished stream, which would only hide the cause.
    if (failure)
        return failure;
    if (result != Z_OK)
        return ZEK_ERROR("@zekstr_COutputZipStream_close_deflateEnd zlib deflateEnd error %1 (%2).",
                         CString::fromInt(result), zlibMessage(mZip));
    return nullptr;
}

} // namespace zek
