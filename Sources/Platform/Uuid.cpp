/*
 * Gathers 16 bytes from getrandom, then overwrites six bits to mark version and variant.
 */
#include "Platform/Uuid.h"

#include <cerrno>
#include <cstring>
#include <sys/random.h>

namespace zek::platform {

bool createRandomUuid(uint8_t out[kUuidSize]) noexcept
{
    size_t filled = 0;
    while (filled < size_t(kUuidSize)) {
        ssize_t got = getrandom(out + filled, size_t(kUuidSize) - filled, 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            memset(out, 0, kUuidSize);
            return false;
        }
        filled += size_t(got);
    }
    // Keeps the low nibble and forces the high one to 4: 0xAB becomes 0x4B.
    out[6] = uint8_t((out[6] & 0x0F) | 0x40);
    out[8] = uint8_t((out[8] & 0x3F) | 0x80);
    return true;
}

} // namespace zek::platform
