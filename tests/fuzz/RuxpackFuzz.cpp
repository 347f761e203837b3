// libFuzzer target: both Ruxpack decoders on arbitrary packed bytes (they must answer with
// the output size or a result code, never touch memory outside their buffers), and the
// encoder on the same bytes as raw input (the packed stream must fit the bound and decode
// back to the input exactly).
//
// Build and run with clang (see CMakeLists.txt beside this file):
//   cmake --preset asan && cmake --build build/asan --target ruxpack_fuzz
//   build/asan/tests/fuzz/ruxpack_fuzz -max_total_time=60 -max_len=8192
#include "Core/Ruxpack.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

void check(bool ok)
{
    if (!ok)
        std::abort();
}

void decodeAll(const uint8_t* packed, int32_t n, int32_t outSize)
{
    using DecodeFn = int32_t (*)(const uint8_t*, int32_t, uint8_t*, int32_t) noexcept;
    for (DecodeFn fn : {zek::ruxpackDecodeFormat1, zek::ruxpackDecodeFormat2, zek::ruxpackDecode}) {
        // Exactly sized, so that the sanitizer sees any write past the end.
        std::unique_ptr<uint8_t[]> out(outSize ? new uint8_t[size_t(outSize)] : nullptr);
        const int32_t result = fn(packed, n, out.get(), outSize);
        check(result == outSize || (result >= zek::kRuxpackBadFormat && result <= zek::kRuxpackBadArguments));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2 || size > (1u << 20))
        return 0;
    // The first two bytes pick the output size; the rest is the packed stream.
    const int32_t outSize = int32_t(data[0] | data[1] << 8);
    decodeAll(data + 2, int32_t(size - 2), outSize);

    const int32_t n = int32_t(size);
    const int32_t bound = zek::ruxpackBound(n);
    std::unique_ptr<uint8_t[]> packed(new uint8_t[size_t(bound)]);
    const int32_t packedSize = zek::ruxpackEncode(data, n, packed.get());
    check(packedSize >= 8 && packedSize <= bound);
    std::unique_ptr<uint8_t[]> exact(new uint8_t[size_t(packedSize)]);
    std::memcpy(exact.get(), packed.get(), size_t(packedSize));
    std::unique_ptr<uint8_t[]> back(new uint8_t[size]);
    check(zek::ruxpackDecode(exact.get(), packedSize, back.get(), n) == n);
    check(std::memcmp(back.get(), data, size) == 0);
    return 0;
}
