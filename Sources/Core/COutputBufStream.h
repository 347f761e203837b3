#pragma once
// COutputBufStream: an output stream with a 32,768-byte buffer in front of another output
// stream (normally a file writer), so that many small writes reach it in few large ones.
// It produces exactly the bytes the target would have received from the same calls.
//
// Calling order: open over a target, any number of writes, flush; after the flush the
// stream may be opened again over another target. Nothing reaches the target except when
// the buffer overflows and at flush, so the caller must flush before the target goes away
// (the destructor flushes too, but can only print an error). The target is not owned and
// never closed here.
//
// Buffering rules:
//  - a write that fits in the room left is only copied; one that exactly fills the buffer
//    leaves it full, and the next write that brings any byte sends it first;
//  - a write that does not fit fills the buffer, sends the whole buffer (32,768 bytes),
//    then sends the rest straight from the caller's memory when it is 32,768 bytes or
//    more, else keeps it buffered;
//  - the text operations encode into the buffer character by character and send what is
//    buffered whenever fewer than 2 bytes (8-bit text) or 4 bytes (32-bit text) are left
//    before a character.
// The buffered count is cleared before bytes are handed over, so bytes whose sending
// failed are not sent again.
//
// Errors: a fallible call returns a CErrorList pointer, null on success; an error of the
// target comes back with a context frame. No lock; one thread at a time.

#include "Core/CDataBuffer.h"
#include "Core/COutputStream.h"
#include "Core/CZekMemAllocator.h"

#include <cstdint>

namespace zek {

class COutputBufStream : public CZekMemAllocator, public COutputStream
{
public:
    static constexpr int32_t kBufferBytes = 32768;

    // Unbound, no buffer, nothing buffered. Allocates nothing.
    COutputBufStream() noexcept = default;
    // Flushes (an error is printed with CErrorList::print and released), then frees the
    // buffer. The target is not closed.
    ~COutputBufStream() override;
    COutputBufStream(const COutputBufStream&) = delete;
    COutputBufStream& operator=(const COutputBufStream&) = delete;

    // Binds the target and gives the stream its 32,768-byte buffer (kept for later
    // openings). Bytes still buffered from an earlier opening: "A previously opened
    // stream was not flushed.", and the stream keeps its old target and its bytes.
    [[nodiscard]] CErrorList* open(COutputStream& target);
    // Sends the buffered bytes to the target with one write; nothing when none are
    // buffered. The binding and the buffer stay.
    [[nodiscard]] CErrorList* flush();

    // Buffers or sends count bytes as described above. A count below 1 writes nothing
    // and succeeds. Writing bytes before the first open fails with "No target stream was
    // opened." and writes nothing.
    [[nodiscard]] CErrorList* write(const void* bytes, int32_t count) override;
    // The characters up to the first zero, as UTF-8 (8-bit: 0x80 to 0xFF as two bytes;
    // 32-bit: standard UTF-8, values from 0xD800 to 0xDFFF and above 0x10FFFF left out),
    // then one zero byte when terminate is true: the same bytes as COutputStream
    // produces. Before the first open: "No target stream was opened.", nothing written.
    [[nodiscard]] CErrorList* writeUTF8(const uint8_t* text, bool terminate) override;
    [[nodiscard]] CErrorList* writeUTF8(const int32_t* text, bool terminate) override;

    // The state, for checks: the target (null before the first open), the buffer's
    // capacity (0 before the first open) and the bytes buffered.
    COutputStream* target() const { return mTarget; }
    int32_t capacity() const { return int32_t(mBuffer.size()); }
    int32_t used() const { return mUsed; }

private:
    // Sends the buffered bytes and empties the buffer (the count is cleared first).
    [[nodiscard]] CErrorList* sendBuffered();
    // Makes room for a character of up to widest bytes.
    [[nodiscard]] CErrorList* makeRoom(int32_t widest);
    // The text operations: makeRoom(widest) before each character and the terminator.
    template <class Char>
    [[nodiscard]] CErrorList* encode(const Char* text, bool terminate, int32_t widest);

    COutputStream* mTarget = nullptr;
    CDataBuffer mBuffer;
    int32_t mUsed = 0;
};

} // namespace zek
