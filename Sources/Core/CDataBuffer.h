#pragma once
// CDataBuffer: a block of bytes that owns its storage, the unit in which whole blocks
// travel between streams and their users (stream data buffers, compressed blocks,
// app-data items, the contents of a write buffer).
//
// Up to 64 bytes live inside the object; a larger buffer lives in one block of the pool
// allocator. The object points into itself, so it is neither copied nor moved.
// No lock; one thread at a time.

#include <cstdint>

namespace zek {

class CDataBuffer
{
public:
    static constexpr uint32_t kInlineBytes = 64;

    // Size 0, inline storage. Never allocates.
    CDataBuffer() noexcept : mSize(0), mData(mInline) {}
    ~CDataBuffer();
    CDataBuffer(const CDataBuffer&) = delete;
    CDataBuffer& operator=(const CDataBuffer&) = delete;

    // Gives up the old storage (its contents are lost), then takes the inline storage
    // for n up to 64, else a new pool block of n bytes. Never fails.
    void setSize(uint32_t n);
    // setSize(n), then a copy of n bytes (which must not lie in this buffer).
    void assign(const void* bytes, uint32_t n);
    // Takes the other buffer's bytes: its inline bytes are copied, a pool block is handed
    // over without copying. The other buffer is left empty (size 0, inline). Taking from
    // itself changes nothing.
    void takeFrom(CDataBuffer& other) noexcept;

    uint32_t size() const { return mSize; }
    uint8_t* data() { return mData; }
    const uint8_t* data() const { return mData; }
    bool isInline() const { return mData == mInline; }

private:
    uint32_t mSize;
    uint8_t* mData;
    alignas(16) uint8_t mInline[kInlineBytes];
};

} // namespace zek
