#pragma once
// The numeric fields of the framework's stored forms, read from and written to streams:
// 32-bit integers (two's complement) and IEEE-754 doubles, little-endian, and counts.
//
// A count read from a stream says how many entries follow. readCount refuses a negative
// count and, when the stream can tell how many bytes it holds (CInputStream::bytesLeft),
// a count whose entries could not fit in them, so that a damaged or forged count is an
// error before anything is allocated for it. Each entry's smallest stored size is given
// by the caller.
//
// Errors: null on success, else the stream's error with a frame, or one of the count
// errors below. No lock; the stream's thread.

#include <cstdint>

namespace zek {

class CErrorList;
class CInputStream;
class COutputStream;

[[nodiscard]] CErrorList* readInt32(CInputStream& stream, int32_t& value);
[[nodiscard]] CErrorList* readUInt32(CInputStream& stream, uint32_t& value);
[[nodiscard]] CErrorList* readDouble(CInputStream& stream, double& value);
// count doubles into values, in one read of count * 8 bytes. A count below 1 reads
// nothing. On an error values holds an unspecified prefix.
[[nodiscard]] CErrorList* readDoubles(CInputStream& stream, double* values, int32_t count);

[[nodiscard]] CErrorList* writeInt32(COutputStream& stream, int32_t value);
[[nodiscard]] CErrorList* writeUInt32(COutputStream& stream, uint32_t value);
[[nodiscard]] CErrorList* writeDouble(COutputStream& stream, double value);
// count doubles in one write of count * 8 bytes (nothing for a count below 1).
[[nodiscard]] CErrorList* writeDoubles(COutputStream& stream, const double* values, int32_t count);

// Reads a count (int32) and checks it with checkCount. On an error count is 0.
[[nodiscard]] CErrorList* readCount(CInputStream& stream, int32_t& count, uint64_t minBytesEach);
// Fails with "Negative count %1 in stored data." for a count below 0, and with "Count
// %1 of entries of at least %2 bytes each exceeds the %3 bytes left." when the stream
// can tell the bytes after its position and count * minBytesEach exceeds them. A
// minBytesEach of 0 checks the sign only.
[[nodiscard]] CErrorList* checkCount(CInputStream& stream, int64_t count, uint64_t minBytesEach);

} // namespace zek
