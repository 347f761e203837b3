// Ruxpack encode and decode throughput on a structured 256 KiB input, each beside zlib's
// deflate and inflate of the same bytes in the same run.
#include "Core/Ruxpack.h"

#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// Image-set-like bytes: RGBA rows of gradients with a little grain, a repeated sprite and
// flat areas, as the editor's pixel data looks.
const std::vector<uint8_t>& structuredInput()
{
    // Built on the first call and shared by all the benchmarks here. The fixed seed below gives
    // the same bytes on each run, so ratios can be compared between runs.
    static const std::vector<uint8_t> data = [] {
        const size_t width = 256, height = 256; // 256 KiB of RGBA
        std::vector<uint8_t> out(width * height * 4);
        // The seed must not be zero: the shifts and xors below would then yield zero for ever and
        // the grain would vanish.
        uint32_t x = 12345;
        for (size_t row = 0; row < height; ++row) {
            for (size_t col = 0; col < width; ++col) {
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                uint8_t* p = &out[(row * width + col) * 4];
                const bool flat = row < 40 || col > 200;
                // A 24x24 tile repeats every 64 pixels both ways, 16 copies in all. It replaces
                // red, green and alpha, but blue still follows the background, so copies outside
                // the flat areas are not byte for byte equal.
                const bool sprite = (row % 64) < 24 && (col % 64) < 24;
                const uint8_t grain = flat ? 0 : uint8_t(x & 3);
                // The largest sprite value is 23 * 10 = 230, so the cast to a byte loses nothing.
                p[0] = uint8_t(sprite ? (row % 64) * 10 : col / 2 + grain);
                p[1] = uint8_t(sprite ? (col % 64) * 10 : row / 2 + grain);
                p[2] = uint8_t(flat ? 40 : (col + row) / 4 + grain);
                p[3] = uint8_t(sprite ? 255 : flat ? 255 : 200);
            }
        }
        return out;
    }();
    return data;
}

// Throughput counts raw bytes in both directions, so encode and decode rates are comparable. The
// ratio is packed over raw, lower being tighter: 65536 packed bytes of 262144 give 0.25.
void setBytes(benchmark::State& state, size_t packed)
{
    const size_t raw = structuredInput().size();
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(raw));
    state.counters["ratio"] = double(packed) / double(raw);
}

void RuxpackEncode(benchmark::State& state)
{
    const auto& in = structuredInput();
    // Allocated once, before the loop, to keep the allocation out of the timing.
    std::vector<uint8_t> out(size_t(zek::ruxpackBound(int32_t(in.size()))));
    int32_t packed = 0;
    for (auto _ : state) {
        packed = zek::ruxpackEncode(in.data(), int32_t(in.size()), out.data());
        benchmark::DoNotOptimize(out.data());
    }
    setBytes(state, size_t(packed));
}
BENCHMARK(RuxpackEncode);

void RuxpackDecode(benchmark::State& state)
{
    const auto& in = structuredInput();
    std::vector<uint8_t> packed(size_t(zek::ruxpackBound(int32_t(in.size()))));
    // Cuts the buffer from its worst-case size to the encoded length, which the decoder and the
    // ratio below both take from packed.size().
    packed.resize(size_t(zek::ruxpackEncode(in.data(), int32_t(in.size()), packed.data())));
    std::vector<uint8_t> out(in.size());
    for (auto _ : state) {
        const int32_t n = zek::ruxpackDecode(packed.data(), int32_t(packed.size()), out.data(), int32_t(out.size()));
        if (n != int32_t(in.size()))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out.data());
    }
    // The full comparison runs once, after the timed loop; inside it only the length is checked.
    if (out != in)
        state.SkipWithError("decoded bytes differ");
    setBytes(state, packed.size());
}
BENCHMARK(RuxpackDecode);

void ZlibDeflate(benchmark::State& state)
{
    const auto& in = structuredInput();
    const int level = int(state.range(0));
    std::vector<uint8_t> out(compressBound(uLong(in.size())));
    uLongf packed = 0;
    for (auto _ : state) {
        // compress2 reads this as the capacity and overwrites it with the packed size, so without
        // the reset the second pass would be offered only the first one's output size.
        packed = uLongf(out.size());
        if (compress2(out.data(), &packed, in.data(), uLong(in.size()), level) != Z_OK)
            state.SkipWithError("deflate failed");
        benchmark::DoNotOptimize(out.data());
    }
    setBytes(state, packed);
}
BENCHMARK(ZlibDeflate)->Arg(1)->Arg(6);

void ZlibInflate(benchmark::State& state)
{
    const auto& in = structuredInput();
    std::vector<uint8_t> packed(compressBound(uLong(in.size())));
    uLongf packedSize = uLongf(packed.size());
    compress2(packed.data(), &packedSize, in.data(), uLong(in.size()), 6);
    std::vector<uint8_t> out(in.size());
    for (auto _ : state) {
        // Reset on each pass for the same reason as in ZlibDeflate: capacity in, decoded length
        // out.
        uLongf n = uLongf(out.size());
        if (uncompress(out.data(), &n, packed.data(), packedSize) != Z_OK || n != in.size())
            state.SkipWithError("inflate failed");
        benchmark::DoNotOptimize(out.data());
    }
    setBytes(state, packedSize);
}
BENCHMARK(ZlibInflate);

} // namespace
