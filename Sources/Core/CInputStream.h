#pragma once
// CInputStream: a source of bytes. Presets, banks, the host's state, app-data items,
// compiled markup and resources are all read through it.
//
// A stream implements the exact read; it may replace the bounded read, skip and
// getStaticData when it can do better than the defaults. On top of them every stream
// offers the stored forms of strings and data buffers:
//
//   stream string:  u32 byte count n (little-endian), then n bytes of UTF-8, no zero
//   data buffer:    u32 size n (little-endian), then the n bytes
//
// Errors: a fallible call returns a CErrorList pointer, null on success; a call that
// passes on the error of a call it made adds a context frame. Numbers in messages are
// plain decimal. A count of 0 transfers nothing and succeeds.
//
// Counts read from the stream itself (string lengths, buffer sizes) are checked before
// anything is allocated or copied: a stream string may hold at most kMaxStringBytes
// bytes, and when the stream is positioned (a CPosStream, such as a memory, file or
// resource reader) a count larger than the bytes left after the position is refused
// without being consumed. A stream that cannot tell its size gets a data buffer read in
// chunks, so what it allocates is bounded by the bytes it actually delivers.
//
// No lock; one thread at a time.

#include <cstdint>

namespace zek {

class CDataBuffer;
class CErrorList;
class CString;

class CInputStream
{
public:
    // The longest stream string, in UTF-8 bytes, that readString accepts (and that
    // COutputStream::writeString writes).
    static constexpr uint32_t kMaxStringBytes = 61440;
    // The most that skip and chunked reads take as scratch at once.
    static constexpr int32_t kChunkBytes = 32768;

    virtual ~CInputStream() = default;

    // The address of the unread bytes when they lie in memory that outlives whatever is
    // read from it (embedded resources, an image set's content), so a reader may work on
    // them in place or keep pointers into them; else null. The default is null.
    virtual const uint8_t* getStaticData();

    // Steps over count bytes. The default reads and discards them with the exact read
    // in chunks of up to 32,768 bytes (scratch: inline up to 64 bytes, one pool block
    // beyond); an error of a chunk ends the skip with the earlier chunks consumed.
    // A count of 0 succeeds; a negative count fails with "Negative byte count %1 in
    // skip()." and consumes nothing.
    [[nodiscard]] virtual CErrorList* skip(int32_t count);

    // Reads exactly count bytes into the buffer, or fails.
    [[nodiscard]] virtual CErrorList* read(void* buffer, int32_t count) = 0;

    // Reads at most *count bytes and sets *count to the number read; reaching the end is
    // not an error. The default calls the exact read with *count and leaves *count as it
    // was, so it fails where that one fails.
    [[nodiscard]] virtual CErrorList* read(void* buffer, uint32_t* count);

    // Reads a stream string into out, which is first emptied and made 8-bit; the text is
    // decoded from UTF-8 (the string becomes 32-bit when a character above 255 occurs; a
    // zero character ends it). Fails, leaving out empty:
    //  - "String length %1 too long in readString()." when the stored count is above
    //    kMaxStringBytes (a count with its top bit set included; %1 is the count as an
    //    unsigned number); only the four count bytes are consumed;
    //  - "String length %1 exceeds the %2 bytes left in readString()." when the stream
    //    is positioned and holds fewer bytes than the count after it; only the count is
    //    consumed;
    //  - with the error of the underlying read, with a frame.
    [[nodiscard]] CErrorList* readString(CString& out);

    // Reads a string stored in a field of count bytes: the bytes become 8-bit characters
    // as they are (no UTF-8 decoding), cut at the first zero byte. On an error of the
    // read it is passed on with a frame and out holds an unspecified prefix.
    [[nodiscard]] CErrorList* readFixedString(uint32_t count, CString& out);

    // Reads a data buffer into out (sized to the stored size, old contents lost).
    // Fails, leaving out empty and allocating nothing for the bytes:
    //  - "Data size %1 too large in readData()." when the stored size is 2^31 or more;
    //  - "Data size %1 exceeds the %2 bytes left in readData()." when the stream is
    //    positioned and holds fewer bytes than the size after it.
    // Otherwise the bytes are read; an error of that read is returned as it came, and
    // out's size and bytes are then unspecified.
    [[nodiscard]] CErrorList* readData(CDataBuffer& out);

    // Steps over a data buffer: reads its u32 size, then skips that many bytes, so the
    // stream ends up where readData would have left it. size, when given, receives the
    // stored size once it has been read. Fails, after only the four size bytes, with:
    //  - "Data size %1 too large in skipData()." when the stored size is 2^31 or more;
    //  - "Data size %1 exceeds the %2 bytes left in skipData()." when the stream is
    //    positioned and holds fewer bytes than the size after it.
    // Errors of the size read or of the skip come back with a frame.
    [[nodiscard]] CErrorList* skipData(uint32_t* size = nullptr);

    // Compressed blocks (little-endian u32 fields; the id is normally a four-character
    // code with its first character in the lowest byte, so "aprs" is stored 61 70 72 73).
    // Ids and check words in messages are the decimal text of the value taken as a
    // signed 32-bit number.
    //
    // zlib form: id, raw size n, adler32(1, the 4 bytes of n), then a zlib stream that
    // inflates to exactly n bytes. Reads one block into out, resized to n. Fails with:
    //  - "Invalid ID encountered when reading compressed data (expected %1, read %2)."
    //    when the id differs; nothing after the id is read;
    //  - "Invalid CRC encountered when reading compressed data (expected %1, read %2)."
    //    (%1 the check word read, %2 the one computed); out is left as it was;
    //  - "Uncompressed size %1 too large for the %2 bytes left (at most %3)." when the
    //    stream is positioned and n is above 1,032 (deflate's largest expansion) times
    //    the bytes left after the header plus 1,024, capped at 2^31 - 1; nothing is
    //    allocated, out is left as it was;
    //  - the header read's error, with a frame;
    //  - the zip stream's errors (see Core/CZipStream.h), with a frame: "Premature end of
    //    file." when the data ends, or the zlib stream ends, before n bytes; "zlib inflate
    //    error %1 (%2)." for damaged data, a wrong adler32 trailer included (the stream is
    //    read to its end after the n bytes); "zlib stream holds more data than expected."
    //    when it inflates to more than n bytes. out keeps its size n and what was produced.
    // The inflater fetches its input in requests of 32,768 bytes, so the stream's position
    // afterwards may lie beyond the block: a block must be the last thing read.
    [[nodiscard]] CErrorList* readCompressedData(CDataBuffer& out, uint32_t expectedId);

    // Ruxpack form: id, raw size r, packed size p, adler32(1, the 8 bytes of r and p),
    // then p bytes of one Ruxpack stream (none when r is 0). Reads one block into out,
    // resized to r, and leaves the stream exactly behind the block. The packed bytes are
    // decoded in place when getStaticData gives them (after skipping p bytes, so a stream
    // holding fewer than p bytes is refused before decoding), else read into a scratch
    // buffer first. Fails with:
    //  - "Invalid ID encountered when reading compressed data (expected %1, read %2)."
    //    when the id differs; nothing after the id is read;
    //  - "Invalid CRC encountered when reading compressed data (expected %1, read %2)."
    //    (%1 the check word read, %2 the one computed); the packed bytes are not read;
    //  - "Uncompressed size %1 too large for %2 packed bytes (at most %3)." when r is
    //    above 135 * p (no Ruxpack stream expands further); nothing is read or allocated
    //    and out is left as it was;
    //  - "Packed size %1 exceeds the %2 bytes left." on the buffered path when the stream
    //    is positioned and holds fewer than p bytes after the header; likewise;
    //  - the error of a header read, of the skip or of the packed bytes' read, with a
    //    frame;
    //  - "Invalid uncompressed data (expected %1 bytes, read %2)." when decoding does not
    //    give exactly r bytes (%2 the decoder's result code, ERuxpackResult in
    //    Core/Ruxpack.h); out then has size r and holds whatever was decoded. Sizes of
    //    2^31 or more, and r > 0 with p = 0, are bad arguments (-1) seen in the header:
    //    out is then left as it was.
    [[nodiscard]] CErrorList* readCompressedDataRuxpack(CDataBuffer& out, uint32_t expectedId);

    // The bytes after the position, when this stream is positioned and can tell; false
    // when it cannot (not positioned, or asking failed). Readers of stored records check
    // the counts they read against it before they allocate.
    bool bytesLeft(uint64_t& left);
};

} // namespace zek
