#pragma once
// COutputStream: a sink of bytes. A stream implements write; the UTF-8 text operations
// are built on it here, and streams that own their memory (the write buffer, the
// buffered output stream) replace them with encoders producing the same bytes directly.
//
// On top of them every stream writes the stored forms of strings and data buffers (see
// Core/CInputStream.h): a u32 little-endian count, then the bytes.
//
// Errors: a fallible call returns a CErrorList pointer, null on success; an error passed
// on from a call made here gets a context frame. No lock; one thread at a time.

#include <cstdint>

namespace zek {

class CDataBuffer;
class CErrorList;
class CString;

class COutputStream
{
public:
    virtual ~COutputStream() = default;

    // Writes count bytes. A count of 0 writes nothing and succeeds.
    [[nodiscard]] virtual CErrorList* write(const void* bytes, int32_t count) = 0;

    // Writes the 8-bit characters up to the first zero as UTF-8 (below 0x80 one byte,
    // 0x80 to 0xFF two bytes), then one zero byte when terminate is true. The bytes are
    // gathered in a 512-byte local buffer, handed to write whenever it holds 512 bytes
    // before a one-byte character or 511 or more before a two-byte one, and at the end
    // (nothing when none were gathered). An error of a write during the walk comes back
    // with a frame, the last write's result as it came.
    [[nodiscard]] virtual CErrorList* writeUTF8(const uint8_t* text, bool terminate);
    // The same for 32-bit characters, as standard UTF-8 (one to four bytes); values from
    // 0xD800 to 0xDFFF and above 0x10FFFF (negative ones included) are left out. The
    // buffer is handed on at 512 bytes before a one-byte character or 509 or more before
    // a longer one.
    [[nodiscard]] virtual CErrorList* writeUTF8(const int32_t* text, bool terminate);

    // Writes a stream string: the UTF-8 byte count n as u32, then the n bytes (the text
    // up to its first zero character). Fails without writing anything with "String
    // length %1 too long in writeString()." when n is above
    // CInputStream::kMaxStringBytes, since no reader would accept it. Errors of the
    // count's write come back with a frame, those of the text as
    // CWriteSeqBuffer::writeTo framed them.
    [[nodiscard]] CErrorList* writeString(const CString& text);

    // Writes a data buffer: its size as u32, then its bytes (that write is made even for
    // size 0). Errors come back with a frame.
    [[nodiscard]] CErrorList* writeData(const CDataBuffer& buffer);

    // Compressed blocks; the layouts are described at the readers in Core/CInputStream.h.
    // zlib form: writes the id, the raw size, its adler32 and the data deflated at level 5
    // through a COutputZipStream. The first failure ends the operation and comes back
    // with a frame.
    [[nodiscard]] CErrorList* writeCompressedData(const CDataBuffer& data, uint32_t id);
    // Ruxpack form: packs the data first; when the encoder fails (data above
    // kRuxpackMaxInput, or no working memory) nothing is written and the call fails with
    // "Ruxpack encoder error %1." (%1 its result code). Then writes the id, r, p, their
    // adler32 and the packed bytes; a failed write comes back with a frame.
    [[nodiscard]] CErrorList* writeCompressedDataRuxpack(const CDataBuffer& data, uint32_t id);
};

} // namespace zek
