#pragma once
// Ruxpack: the framework's byte-oriented LZ77 block codec without entropy coding.
//
// A Ruxpack stream starts with one byte holding the stream format in its high nibble
// (1 or 2) and the minimum match length in its low nibble; tokens follow. The encoder
// always writes format 2 with minimum match length 5 (first byte 0x25). Format 1 is
// older and only read.
//
// These functions work on raw caller buffers only: they keep no state, never take a
// lock and may be called from any thread at once (decoding only reads its input, so the
// same embedded bytes may be decoded by several threads together). Only the encoder
// allocates (its hash table, from the pool allocator, released before it returns).
//
// Sizes are signed 32-bit, as the block header's sizes are read: a raw or packed size
// at or above 2^31 is a bad argument.

#include <cstdint>

namespace zek {

// Result codes of the decoders and of ruxpackDecode. A successful decode returns the
// output size instead (exactly that many bytes were produced).
enum ERuxpackResult : int32_t
{
    // Bad arguments: no output, an output size below 1, packed bytes overlapping the
    // output, a negative packed size, no packed bytes for a non-empty output. Also the
    // encoder's answer to a negative or oversized input or a null buffer.
    kRuxpackBadArguments = -1,
    // The packed bytes are too short (format 2: under 8, format 1: under 7), or a literal
    // block runs past their end.
    kRuxpackInputOverrun = -2,
    // A block would write past the end of the output; the bytes that fit were written.
    kRuxpackOutputOverrun = -3,
    // A match reaches before the start of the output (distance 0 or beyond the bytes
    // produced), or is refused: a format-2 distance below 4, or a literal token where the
    // stream must hold a match token.
    kRuxpackBadMatch = -4,
    // The packed bytes are used up before the output is complete.
    kRuxpackIncomplete = -5,
    // The high nibble of the first packed byte is neither 1 nor 2.
    kRuxpackBadFormat = -6,
    // The encoder could not get its working memory; nothing usable was written.
    kRuxpackNoMemory = -7,
};

// The largest input ruxpackEncode accepts: the largest n whose ruxpackBound fits in 32
// signed bits.
extern const int32_t kRuxpackMaxInput;

// Output capacity ruxpackEncode needs for n input bytes: 16 for n <= 0, else
// n + 2 * ((n - 5q + 15) / 16) - q + 16 with q = n / 21. Above kRuxpackMaxInput the
// result does not fit and -1 is returned. Pure, any thread.
int32_t ruxpackBound(int32_t n) noexcept;

// Packs src[0, n) into out as one format-2 stream; out must hold ruxpackBound(n) bytes.
// Returns the packed size (0 for n == 0, otherwise at least 8), or a negative code:
// kRuxpackBadArguments (n < 0, n > kRuxpackMaxInput, a null buffer with n > 0) or
// kRuxpackNoMemory (hash table not allocated; out then holds no valid stream).
// The output is a deterministic function of the input. Allocates one hash table of 8 KiB
// to 8 MiB (about 4 bytes per input byte) from the pool allocator for the call; any
// thread.
int32_t ruxpackEncode(const uint8_t* src, int32_t n, uint8_t* out) noexcept;

// Decodes a format-2 stream src[0, n) into dst[0, s). Returns s when exactly s bytes were
// produced, else a negative code (ERuxpackResult). Never reads outside src[0, n) nor
// writes outside dst[0, s); on failure dst holds whatever was decoded up to the fault,
// and may hold scratch bytes beyond it. No allocation, any thread.
int32_t ruxpackDecodeFormat2(const uint8_t* src, int32_t n, uint8_t* dst, int32_t s) noexcept;

// The same for the older stream format 1.
int32_t ruxpackDecodeFormat1(const uint8_t* src, int32_t n, uint8_t* dst, int32_t s) noexcept;

// Decodes a packed block of n bytes into s output bytes, choosing the decoder by the
// stream format: n == 0 gives 0 when s == 0 and kRuxpackBadArguments otherwise; a
// negative n, no output, s < 1 or overlapping buffers give kRuxpackBadArguments; then
// format 1 or 2 as above, any other format kRuxpackBadFormat. No allocation, any thread.
int32_t ruxpackDecode(const uint8_t* src, int32_t n, uint8_t* dst, int32_t s) noexcept;

} // namespace zek
