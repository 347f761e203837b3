#pragma once
// CValueBuffer: a run of doubles that owns its storage: parameter values on their way
// between holders (default elements, values read from a stream, undo records). Up to 8
// values live inside the object; more live in one block of the pool allocator. The
// object points into itself, so it is neither copied nor moved.
//
// No lock; one thread at a time. Allocation: only setSize and assign, when the count
// exceeds the inline values (a block of exactly count values).

#include <cstdint>

namespace zek {

class CValueBuffer
{
public:
    static constexpr uint32_t kInlineValues = 8;

    // Count 0, inline storage. Never allocates.
    CValueBuffer() noexcept : mCount(0), mValues(mInline) {}
    ~CValueBuffer();
    CValueBuffer(const CValueBuffer&) = delete;
    CValueBuffer& operator=(const CValueBuffer&) = delete;

    // Gives up the old storage (its contents are lost), then takes the inline storage
    // for up to 8 values, else a new pool block of count values. The new values are not
    // initialised.
    void setSize(uint32_t count);
    // setSize(count), then a copy of the values (which must not lie in this buffer).
    void assign(const double* values, uint32_t count);

    uint32_t count() const { return mCount; }
    double* data() { return mValues; }
    const double* data() const { return mValues; }
    bool isInline() const { return mValues == mInline; }

private:
    uint32_t mCount;
    double* mValues;
    double mInline[kInlineValues];
};

} // namespace zek
