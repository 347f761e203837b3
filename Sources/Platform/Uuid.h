#pragma once
// Random identifiers: version-4 UUIDs from the system's random source. The text form of a
// UUID is the framework's business; this hands out the 16 bytes in text order (byte 0 is
// the first pair of hexadecimal digits).

#include <cstdint>

namespace zek::platform {

inline constexpr int kUuidSize = 16;

// Fills out with a random UUID: 122 random bits, the version nibble (high half of byte 6)
// set to 4 and the variant bits (top two of byte 8) set to binary 10. Blocks only while
// the system's random source is not yet seeded after boot. False, with out zeroed, when
// the system has no random source to offer.
bool createRandomUuid(uint8_t out[kUuidSize]) noexcept;

} // namespace zek::platform
