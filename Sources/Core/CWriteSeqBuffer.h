#pragma once
// CWriteSeqBuffer: an output stream into memory for bytes whose total is not known in
// advance (message and preset payloads, app-data items, the text of a stream string
// whose count goes first). Bytes never move once written: they fill a chain of blocks,
// the first of 1,024 bytes inside the object, so small outputs need no allocation and
// large ones grow without copying. Afterwards the bytes are taken out as one flat
// CDataBuffer, written on to another stream, or copied to caller memory.
//
// Growth: when a write does not fit, the current block is filled, closed, and a new
// block of max(rest of the bytes, step) is started, the step being 2,048 bytes while the
// chain holds fewer than 6 blocks and 32,768 bytes after. The text encoders instead
// close the current block as it stands when fewer than 2 bytes (8-bit text) or 4 bytes
// (32-bit text) are free before a character, and start a block of the step size.
//
// Writing cannot fail. Sizes are 32-bit: callers keep the total below 2 GiB. Blocks come
// from the pool allocator. No lock; one thread at a time.

#include "Core/CArray.h"
#include "Core/COutputStream.h"
#include "Core/CZekMemAllocator.h"

#include <cstdint>

namespace zek {

class CDataBuffer;

class CWriteSeqBuffer : public CZekMemAllocator, public COutputStream
{
public:
    static constexpr uint32_t kFirstBlockBytes = 1024;
    static constexpr uint32_t kSmallStepBytes = 2048;
    static constexpr uint32_t kLargeStepBytes = 32768;
    // Blocks in the chain from which the large step applies.
    static constexpr int kSmallStepBlocks = 6;

    // Empty: the first block, nothing written. Allocates nothing.
    CWriteSeqBuffer() noexcept;
    // Frees every block but the first.
    ~CWriteSeqBuffer() override;
    CWriteSeqBuffer(const CWriteSeqBuffer&) = delete;
    CWriteSeqBuffer& operator=(const CWriteSeqBuffer&) = delete;

    // Appends the bytes; a count below 1 appends nothing. Returns null.
    [[nodiscard]] CErrorList* write(const void* bytes, int32_t count) override;
    // The same for callers that hold the buffer itself: appending to memory cannot fail.
    void append(const void* bytes, int32_t count);
    // Append the text's UTF-8 bytes (as COutputStream encodes them), and a zero byte when
    // terminate is true. Return null.
    [[nodiscard]] CErrorList* writeUTF8(const uint8_t* text, bool terminate) override;
    [[nodiscard]] CErrorList* writeUTF8(const int32_t* text, bool terminate) override;

    // The number of bytes written.
    uint32_t getSize() const;
    // Forgets everything written and frees every block but the first.
    void clear();
    // Moves all bytes, in order, into target as one block (its old contents lost) and
    // leaves this buffer empty as clear does, freeing each block once copied.
    void getData(CDataBuffer& target);
    // Writes the blocks to stream in order, one write call per block, the current block
    // last with its used bytes even when they are 0. Stops at the first error and returns
    // it with a frame (the blocks before it have reached the stream). The content stays.
    [[nodiscard]] CErrorList* writeTo(COutputStream& stream) const;
    // Copies all bytes in order to memory of at least getSize bytes. The content stays.
    void copyTo(void* target) const;
    // Writes all bytes in order to the process's standard output, block by block. The
    // content stays.
    void writeToStdout() const;

    // The chain as it stands, for checks: the number of blocks, and a block's size and
    // used bytes (the current block's used bytes are its size less the room left).
    int blockCount() const { return mBlocks.count(); }
    uint32_t blockSize(int index) const;
    uint32_t blockUsed(int index) const;

private:
    struct CBlock
    {
        uint8_t* data;
        uint32_t used;  // filled in when the block is closed
        uint32_t size;
    };

    uint32_t stepSize() const;
    // Closes the current block with used bytes and starts a new pool block of size bytes.
    void startBlock(uint32_t used, uint32_t size);
    void freeBlocks(bool copyTo, uint8_t* target);
    void reset();
    template <class Char>
    void encode(const Char* text, bool terminate, uint32_t widest);

    uint32_t mBlockSize;
    uint32_t mRoom;
    uint8_t* mWrite;
    CArray<CBlock> mBlocks;
    alignas(16) uint8_t mFirst[kFirstBlockBytes];
};

} // namespace zek
