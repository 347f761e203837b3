#pragma once
// CMarkupCursor: the reading position in a compiled markup document (or in a template
// body taken from one) together with the end of the bytes it may read. Every read checks
// the bytes left first and consumes nothing when they are missing, so a cut or damaged
// document is refused with an error instead of being read past its end.
//
// The depth counts the element levels entered below the node the reading started with;
// the reader refuses documents nested deeper than kMaxDepth, so that a damaged document
// cannot exhaust the stack.
//
// A plain value; it does not own the bytes. One thread at a time.

#include "Core/ByteOrder.h"

#include <cstddef>
#include <cstdint>

namespace zek {

struct CMarkupCursor
{
    static constexpr int32_t kMaxDepth = 256;

    const uint8_t* pos = nullptr;
    const uint8_t* end = nullptr;
    int32_t depth = 0;

    CMarkupCursor() noexcept = default;
    CMarkupCursor(const uint8_t* begin, size_t size) noexcept : pos(begin), end(begin + size) {}

    size_t left() const { return size_t(end - pos); }
    bool has(uint64_t count) const { return count <= left(); }

    // Little-endian reads; false, with nothing consumed, when the bytes are not there.
    bool readU8(uint8_t& value)
    {
        if (!has(1))
            return false;
        value = pos[0];
        pos += 1;
        return true;
    }
    bool readU16(uint16_t& value)
    {
        if (!has(2))
            return false;
        value = readU16LE(pos);
        pos += 2;
        return true;
    }
    bool readU32(uint32_t& value)
    {
        if (!has(4))
            return false;
        value = readU32LE(pos);
        pos += 4;
        return true;
    }
    bool skip(uint64_t count)
    {
        if (!has(count))
            return false;
        pos += count;
        return true;
    }
};

} // namespace zek
