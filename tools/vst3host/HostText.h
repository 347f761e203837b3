#pragma once
// Text between the host's UTF-8 and the UTF-16 of the interfaces (travesty's int16_t
// units). Malformed input becomes U+FFFD; nothing throws for bad text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zek::vst3host {

// The units up to the first zero, at most maxUnits, as UTF-8.
std::string utf16ToUtf8(const int16_t* units, size_t maxUnits);

// The text as UTF-16 units with a terminating zero.
std::vector<int16_t> utf8ToUtf16(const std::string& text);

// Into a field of fieldUnits units: cut to fieldUnits - 1 units, zero-filled.
void utf8ToUtf16Field(const std::string& text, int16_t* field, size_t fieldUnits);

} // namespace zek::vst3host
