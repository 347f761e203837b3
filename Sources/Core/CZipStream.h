#pragma once
// Zip streams: zlib streams (RFC 1950: zlib header, deflate data, adler32 trailer) laid
// over another stream. COutputZipStream deflates what is written to it into a target
// output stream; CInputZipStream inflates from a source input stream. The compressed
// blocks (COutputStream::writeCompressedData, CInputStream::readCompressedData) use them
// on the stack; they are not copied.
//
// Calling order: open, any number of writes or reads, close. Opening closes first, so a
// zip stream may be opened again after closing; reading or writing a closed one fails.
// The bound stream is never closed or destroyed by the zip stream. Destroying an open
// zip stream closes it (an output zip stream thus still finishes its zlib stream into
// the target); an error of that close is printed with CErrorList::print and released.
//
// Buffering: compressed output leaves in writes of exactly 32,768 bytes and one final
// shorter write (possibly of 0 bytes) at close. Compressed input is fetched with the
// source's bounded read in requests of 32,768 bytes, so the inflating reader takes up
// to that many bytes beyond the end of the zlib stream and does not give them back.
//
// zlib's working memory comes from the pool allocator (allocSlot / freeSlot).
// Messages carry zlib's result code in decimal and zlib's message text (empty when
// zlib gives none). No lock; one thread at a time.

#include "Core/CDataBuffer.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"
#include "Core/CZekMemAllocator.h"

#include <zlib.h>

#include <cstdint>

namespace zek {

class CErrorList;

class CZipStream : public CZekMemAllocator
{
public:
    // Size of the compressed-side buffer of either zip stream.
    static constexpr int32_t kBufferBytes = 32768;

    // zlib's allocation callbacks: items * size bytes from the pool allocator (a size
    // class up to 4,080 bytes, a large block beyond); freeing gives a non-null block
    // back to the pool and ignores null. The opaque pointer is not used.
    static voidpf allocSlot(voidpf opaque, uInt items, uInt size);
    static void freeSlot(voidpf opaque, voidpf block);

protected:
    CZipStream();
    virtual ~CZipStream() = default;
    CZipStream(const CZipStream&) = delete;
    CZipStream& operator=(const CZipStream&) = delete;

    // Sets the pool callbacks and the null opaque pointer; called at every opening.
    void bindAllocator();

    z_stream mZip;
};

class CInputZipStream : public virtual CInputStream, public virtual CZipStream
{
public:
    CInputZipStream();
    // Closes (see the file comment), then frees the buffer.
    ~CInputZipStream() override;

    // Closes (an error is passed on with a frame and ends the opening), binds the source,
    // fetches up to 32,768 bytes from it with its bounded read and starts inflating.
    // Fails with the source's error (with a frame) or with "zlib inflateInit error %1
    // (%2)."; a failed opening leaves the stream closed.
    [[nodiscard]] CErrorList* open(CInputStream* source);

    // Produces exactly count inflated bytes, fetching more input whenever zlib has used
    // up what it had. A count of 0 succeeds without touching zlib. Fails with:
    //  - "Input stream not specified." when closed;
    //  - "Negative byte count %1 while reading." for a count below 0;
    //  - the source's error, with a frame;
    //  - "Premature end of file." when the source delivers no more bytes, or when the
    //    zlib stream ends before count bytes were produced;
    //  - "zlib inflate error %1 (%2)." for damaged data (Z_NEED_DICT included).
    // After a failure the bytes produced so far are in the buffer.
    using CInputStream::read;
    [[nodiscard]] CErrorList* read(void* buffer, int32_t count) override;

    // Reads the zlib stream on to its end without producing output, so that its adler32
    // trailer is checked: succeeds at once when the end has been reached already. Fails
    // with "zlib stream holds more data than expected." when the stream would produce
    // another byte, or with the errors of read (a wrong trailer is zlib's "incorrect
    // data check" inflate error).
    [[nodiscard]] CErrorList* readEnd();

    // Unbinds the source, then ends the decompressor; fails with "zlib inflateEnd error
    // %1 (%2)." Succeeds at once when closed; a failed close leaves the stream closed.
    [[nodiscard]] CErrorList* close();

    bool isOpen() const { return mSource != nullptr; }

private:
    // Fetches the next input from the source; produced is the number of bytes it gave.
    [[nodiscard]] CErrorList* fill(uint32_t& produced);
    // One inflate step into the current output area, Z_SYNC_FLUSH; records the end.
    [[nodiscard]] CErrorList* inflateStep();

    CDataBuffer mBuffer;
    CInputStream* mSource = nullptr;
    bool mEnded = false;  // inflate reported Z_STREAM_END
};

class COutputZipStream : public virtual COutputStream, public virtual CZipStream
{
public:
    COutputZipStream();
    // Closes (see the file comment), then frees the buffer.
    ~COutputZipStream() override;

    // Closes (an error is passed on with a frame and ends the opening), binds the target
    // and starts a zlib stream at the level (0 to 9, or -1 for zlib's default; default
    // window and memory level). Fails with "zlib deflateInit error %1 (%2)."; a failed
    // opening leaves the stream closed.
    [[nodiscard]] CErrorList* open(COutputStream* target, int32_t level);

    // Compresses count bytes, handing every full 32,768-byte buffer to the target. A
    // count of 0 succeeds. Fails with "Output stream not specified." when closed,
    // "Negative byte count %1 while writing." for a count below 0, "zlib deflate error
    // %1 (%2).", or the target's error with a frame.
    [[nodiscard]] CErrorList* write(const void* bytes, int32_t count) override;

    // Unbinds the target (the stream counts as closed whatever follows), finishes the
    // zlib stream into the target and ends the compressor. Succeeds at once when closed.
    // Fails with the target's error (with a frame), "zlib deflate error %1 (%2)." or
    // "zlib deflateEnd error %1 (%2)."; zlib's state is released on every path.
    [[nodiscard]] CErrorList* close();

    bool isOpen() const { return mTarget != nullptr; }

private:
    CDataBuffer mBuffer;
    COutputStream* mTarget = nullptr;
};

} // namespace zek
