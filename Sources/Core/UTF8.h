#pragma once
// The framework's UTF-8 encoder, one code point at a time. Every writer of UTF-8 text
// uses it: CString::toUTF8, the output streams' text operations, the buffered output
// stream and the block-chained write buffer.

#include <cstdint>

namespace zek {

// The most bytes one code point takes.
inline constexpr int kUTF8MaxBytes = 4;

// Writes the UTF-8 bytes of the code point c to out (room for kUTF8MaxBytes) and returns
// their count, 1 to 4; 0 for the values UTF-8 text leaves out: the surrogates U+D800 to
// U+DFFF and everything above U+10FFFF (a negative 32-bit character read as unsigned is
// above it). An 8-bit character (0 to 255) takes one or two bytes.
inline int encodeUTF8(uint32_t c, uint8_t* out) noexcept
{
    if (c < 0x80) {
        out[0] = uint8_t(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = uint8_t(0xC0 | (c >> 6));
        out[1] = uint8_t(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        if (c >= 0xD800 && c <= 0xDFFF)
            return 0;
        out[0] = uint8_t(0xE0 | (c >> 12));
        out[1] = uint8_t(0x80 | ((c >> 6) & 0x3F));
        out[2] = uint8_t(0x80 | (c & 0x3F));
        return 3;
    }
    if (c <= 0x10FFFF) {
        out[0] = uint8_t(0xF0 | (c >> 18));
        out[1] = uint8_t(0x80 | ((c >> 12) & 0x3F));
        out[2] = uint8_t(0x80 | ((c >> 6) & 0x3F));
        out[3] = uint8_t(0x80 | (c & 0x3F));
        return 4;
    }
    return 0;
}

} // namespace zek
