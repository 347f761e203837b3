#pragma once
// CMemoryReader: a positioned input stream over a block of memory it does not own,
// typically made on the stack over the bytes of a CDataBuffer. It is valid as long as
// those bytes are. CMemoryReaderStatic reads memory that outlives whatever is read from
// it (the embedded resources; an image set's decompressed content, which its layers
// borrow) and hands out the unread bytes through getStaticData, so that readers may work
// on them in place.
//
// Premature ends fail without moving the position or copying anything. Counts below 0
// are refused with an error. No lock; one thread at a time per reader (several
// CMemoryReaderStatic objects over the same bytes may run on different threads).

#include "Core/CPosInputStream.h"
#include "Core/CZekMemAllocator.h"

#include <cstdint>

namespace zek {

class CMemoryReader : public CZekMemAllocator, public CPosInputStream
{
public:
    // Reads size bytes from data, from position 0. size must not be negative.
    CMemoryReader(const void* data, int32_t size) noexcept
        : mData(static_cast<const uint8_t*>(data)), mSize(size), mPosition(0)
    {
    }
    ~CMemoryReader() override = default;

    // Null: the bytes may go away with their owner.
    const uint8_t* getStaticData() override;

    // Adds count to the position. Fails with "Premature end of memory resource while
    // skipping (pos %1, count %2, size %3)." when position + count is past the size, and
    // with "Negative byte count %1 while skipping." for a count below 0.
    [[nodiscard]] CErrorList* skip(int32_t count) override;

    using CInputStream::read;
    // Copies count bytes and advances. Fails with "Premature end of memory resource while
    // reading (pos %1, count %2, size %3)." when position + count is past the size, and
    // with "Negative byte count %1 while reading." for a count below 0.
    [[nodiscard]] CErrorList* read(void* buffer, int32_t count) override;
    // Copies min(*count, bytes left) bytes (0 at or past the end), advances, sets *count
    // to that number. Never fails.
    [[nodiscard]] CErrorList* read(void* buffer, uint32_t* count) override;

    // Never fail.
    [[nodiscard]] CErrorList* getPosition(uint64_t& position) override;
    [[nodiscard]] CErrorList* getSize(uint64_t& size) override;
    // Fails with "Positioning beyond memory resource end (newpos %1, size %2)." when the
    // new position is greater than the size (the size itself is allowed).
    [[nodiscard]] CErrorList* setPosition(uint64_t position) override;

protected:
    const uint8_t* mData;
    int32_t mSize;
    int32_t mPosition;
};

class CMemoryReaderStatic : public CMemoryReader
{
public:
    using CMemoryReader::CMemoryReader;

    // data + position while position is below size, else null.
    const uint8_t* getStaticData() override;
};

} // namespace zek
