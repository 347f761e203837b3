#pragma once
// CStringUTF8Buffer: the byte buffer CString::toUTF8 fills. It has the storage rules
// of the framework's 1-byte arrays used without a count: its capacity is its size,
// the first 64 bytes live inside the object, more live in one pool block. Once in a
// pool block it stays there. Moves, never copies. No lock; one thread at a time.

#include <cstdint>

namespace zek {

class CStringUTF8Buffer
{
public:
    static constexpr int32_t kInlineBytes = 64;

    // Size 0, no storage yet.
    CStringUTF8Buffer() noexcept : mSize(0), mData(nullptr) {}
    CStringUTF8Buffer(CStringUTF8Buffer&& other) noexcept;
    CStringUTF8Buffer(const CStringUTF8Buffer&) = delete;
    CStringUTF8Buffer& operator=(const CStringUTF8Buffer&) = delete;
    ~CStringUTF8Buffer();

    // Sets the size to n bytes: the inline area while n <= 64 and the buffer has not
    // left it; otherwise a pool block (a block is reallocated, keeping its bytes up to
    // the smaller size). Allocates.
    void setSize(int32_t n);
    // Lowers the size without moving the storage (0 <= n <= size).
    void shrinkSize(int32_t n) { mSize = n; }

    int32_t size() const { return mSize; }
    bool isInline() const { return mData == mInline; }
    uint8_t* data() { return mData; }
    const uint8_t* data() const { return mData; }
    // The bytes as a zero-terminated text ("" before the buffer was filled).
    const char* c_str() const { return mData ? reinterpret_cast<const char*>(mData) : ""; }

private:
    int32_t mSize;
    uint8_t* mData;
    uint8_t mInline[kInlineBytes];
};

} // namespace zek
