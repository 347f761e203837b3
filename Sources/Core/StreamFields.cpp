/*
 * Turns integers, doubles and entry counts into fixed-width little-endian bytes and back, on top
 * of a stream's raw read and write. Single values go through a small local byte buffer, so an
 * output argument is assigned only after its read succeeded. Arrays of doubles move as one block
 * where memory order equals stored order and are converted value by value elsewhere. Counts pass
 * through a plausibility check before the caller sees them.
 */
#include "Core/StreamFields.h"

#include "Core/ByteOrder.h"
#include "Core/CErrorList.h"
#include "Core/CInputStream.h"
#include "Core/COutputStream.h"
#include "Core/CString.h"

#include <bit>
#include <limits>

namespace zek {

namespace {

// The block transfers copy doubles as raw memory, and the bit casts to and from uint64_t compile
// only for an 8-byte double.
static_assert(sizeof(double) == 8 && std::numeric_limits<double>::is_iec559, "stored doubles are IEEE-754");

// The stored form of a double is its bit pattern, least significant byte first: on a
// little-endian machine the bytes in memory as they are.
constexpr bool kNativeLittleEndian = std::endian::native == std::endian::little;

void putU64LE(uint8_t* bytes, uint64_t value)
{
    putU32LE(bytes, uint32_t(value));
    putU32LE(bytes + 4, uint32_t(value >> 32));
}

uint64_t readU64LE(const uint8_t* bytes)
{
    // The upper half is widened before the shift, because shifting a 32-bit value by 32 is
    // undefined. For 1.0 the halves are 0 and 0x3FF00000, giving 0x3FF0000000000000.
    return uint64_t(readU32LE(bytes)) | uint64_t(readU32LE(bytes + 4)) << 32;
}

} // namespace

[[nodiscard]] CErrorList* readInt32(CInputStream& stream, int32_t& value)
{
    uint32_t raw = 0;
    // Returned as it is, since readUInt32 has already passed the stream's error on.
    if (CErrorList* error = readUInt32(stream, raw))
        return error;
    // The conversion keeps the bit pattern: 0xFFFFFFFF becomes -1.
    value = int32_t(raw);
    return nullptr;
}

[[nodiscard]] CErrorList* readUInt32(CInputStream& stream, uint32_t& value)
{
    uint8_t bytes[4];
    if (CErrorList* error = stream.read(bytes, 4))
        return ZEK_PASS_ON(error);
    value = readU32LE(bytes);
    return nullptr;
}

[[nodiscard]] CErrorList* readDouble(CInputStream& stream, double& value)
{
    uint8_t bytes[8];
    if (CErrorList* error = stream.read(bytes, 8))
        return ZEK_PASS_ON(error);
    value = std::bit_cast<double>(readU64LE(bytes));
    return nullptr;
}

[[nodiscard]] CErrorList* readDoubles(CInputStream& stream, double* values, int32_t count)
{
    if (count < 1)
        return nullptr;
    if (CErrorList* error = stream.read(values, int32_t(uint32_t(count) * 8u)))
        return ZEK_PASS_ON(error);
    // Converts in place: each value's eight bytes are decoded completely before the result
    // overwrites the same eight bytes.
    if constexpr (!kNativeLittleEndian) {
        uint8_t* bytes = reinterpret_cast<uint8_t*>(values);
        for (int32_t i = 0; i < count; ++i)
            values[i] = std::bit_cast<double>(readU64LE(bytes + size_t(i) * 8));
    }
    return nullptr;
}

[[nodiscard]] CErrorList* writeInt32(COutputStream& stream, int32_t value)
{
    return writeUInt32(stream, uint32_t(value));
}

[[nodiscard]] CErrorList* writeUInt32(COutputStream& stream, uint32_t value)
{
    uint8_t bytes[4];
    putU32LE(bytes, value);
    if (CErrorList* error = stream.write(bytes, 4))
        return ZEK_PASS_ON(error);
    return nullptr;
}

[[nodiscard]] CErrorList* writeDouble(COutputStream& stream, double value)
{
    uint8_t bytes[8];
    putU64LE(bytes, std::bit_cast<uint64_t>(value));
    if (CErrorList* error = stream.write(bytes, 8))
        return ZEK_PASS_ON(error);
    return nullptr;
}

[[nodiscard]] CErrorList* writeDoubles(COutputStream& stream, const double* values, int32_t count)
{
    if (count < 1)
        return nullptr;
    if constexpr (kNativeLittleEndian) {
        if (CErrorList* error = stream.write(values, int32_t(uint32_t(count) * 8u)))
            return ZEK_PASS_ON(error);
        return nullptr;
    }
    // The caller's array is const and can't be reordered in place, so each value is written
    // separately; a failure midway leaves the earlier ones in the stream.
    for (int32_t i = 0; i < count; ++i) {
        if (CErrorList* error = writeDouble(stream, values[i]))
            return ZEK_PASS_ON(error);
    }
    return nullptr;
}

[[nodiscard]] CErrorList* readCount(CInputStream& stream, int32_t& count, uint64_t minBytesEach)
{
    // Cleared first so that both failure paths leave 0; the unchecked number stays in the local
    // until checkCount accepts it.
    count = 0;
    int32_t stored = 0;
    if (CErrorList* error = readInt32(stream, stored))
        return ZEK_PASS_ON(error);
    if (CErrorList* error = checkCount(stream, stored, minBytesEach))
        return ZEK_PASS_ON(error);
    count = stored;
    return nullptr;
}

[[nodiscard]] CErrorList* checkCount(CInputStream& stream, int64_t count, uint64_t minBytesEach)
{
    // Must precede the unsigned comparison below, where -1 would turn into a huge count.
    if (count < 0)
        return ZEK_ERROR("@zekstr_CInputStream_checkCount_NegativeCount Negative count %1 in stored data.",
                         CString::fromInt64(count));
    uint64_t left = 0;
    // The zero test also guards the division below. When the stream can't tell its remaining
    // bytes, any non-negative count passes, so success is no proof that the entries exist.
    if (minBytesEach == 0 || !stream.bytesLeft(left))
        return nullptr;
    // Compared by division, so that no product can overflow.
    if (uint64_t(count) > left / minBytesEach)
        return ZEK_ERROR("@zekstr_CInputStream_checkCount_CountBeyondEnd Count %1 of entries of at least %2 bytes each exceeds the %3 bytes left.",
                         CString::fromInt64(count), CString::fromInt64(int64_t(minBytesEach)),
                         CString::fromInt64(int64_t(left)));
    return nullptr;
}

} // namespace zek
