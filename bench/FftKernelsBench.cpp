// The engine's memory kernels at this processor's level, each beside the C library
// routine it stands in for, in the same run.
#include "fft/Cpu.h"
#include "fft/FftVectorKernels.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// Both byte kernels take their count in bytes, while scale takes a count of doubles.
// FftScaleInPlace therefore passes its argument unchanged and multiplies by 8 only when it reports
// bytes.
struct LevelKernels
{
    int32_t (*zeroBytes)(void*, int32_t) noexcept;
    int32_t (*copyBytes)(const void*, void*, int32_t) noexcept;
    int32_t (*scale)(double*, int32_t, double) noexcept;
};

LevelKernels kernelsHere()
{
    // Runs before the switch so that cpuLevel is read after initialisation.
    zek::cpuInit();
    switch (zek::cpuLevel) {
    case 4: return {zek::fftZeroBytes_L4, zek::fftCopyBytes_L4, zek::fftScaleInPlace_L4};
    case 3: return {zek::fftZeroBytes_L3, zek::fftCopyBytes_L3, zek::fftScaleInPlace_L3};
    case 2: return {zek::fftZeroBytes_L2, zek::fftCopyBytes_L2, zek::fftScaleInPlace_L2};
    // Takes every level other than 2, 3 and 4, so a level without its own case still gets a full
    // set of kernels.
    default: return {zek::fftZeroBytes_L01, zek::fftCopyBytes_L01, zek::fftScaleInPlace_L01};
    }
}

void FftZeroBytes(benchmark::State& state)
{
    const LevelKernels k = kernelsHere();
    std::vector<uint8_t> buffer(size_t(state.range(0)) + 64);
    for (auto _ : state) {
        // Starts 3 bytes into the storage, so the fill does not begin on a vector boundary. The 64
        // spare bytes hold the shift: with 256 bytes the last write is at index 258 of 320.
        k.zeroBytes(buffer.data() + 3, int32_t(state.range(0)));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(FftZeroBytes)->Arg(256)->Arg(32768)->Arg(4 << 20);

void LibcMemset(benchmark::State& state)
{
    std::vector<uint8_t> buffer(size_t(state.range(0)) + 64);
    for (auto _ : state) {
        // Uses the same shift of 3 as FftZeroBytes, so both fills meet the same misalignment.
        std::memset(buffer.data() + 3, 0, size_t(state.range(0)));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(LibcMemset)->Arg(256)->Arg(32768)->Arg(4 << 20);

void FftCopyBytes(benchmark::State& state)
{
    const LevelKernels k = kernelsHere();
    std::vector<uint8_t> from(size_t(state.range(0)) + 64, 1), to(size_t(state.range(0)) + 64);
    for (auto _ : state) {
        // The source is shifted by 4 bytes and the destination is not, so the two differ in
        // alignment. The source comes first here, the reverse of memcpy.
        k.copyBytes(from.data() + 4, to.data(), int32_t(state.range(0)));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(FftCopyBytes)->Arg(256)->Arg(32768)->Arg(4 << 20);

void LibcMemcpy(benchmark::State& state)
{
    std::vector<uint8_t> from(size_t(state.range(0)) + 64, 1), to(size_t(state.range(0)) + 64);
    for (auto _ : state) {
        // Keeps the source shift of FftCopyBytes, with the destination as the first argument.
        std::memcpy(to.data(), from.data() + 4, size_t(state.range(0)));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(LibcMemcpy)->Arg(256)->Arg(32768)->Arg(4 << 20);

void FftScaleInPlace(benchmark::State& state)
{
    const LevelKernels k = kernelsHere();
    std::vector<double> data(size_t(state.range(0)), 1.0);
    for (auto _ : state) {
        k.scale(data.data(), int32_t(state.range(0)), 0.999);
        benchmark::ClobberMemory();
    }
    // The argument counts doubles, so 1024 elements are reported as 8192 bytes an iteration.
    state.SetBytesProcessed(state.iterations() * state.range(0) * 8);
}
BENCHMARK(FftScaleInPlace)->Arg(1024)->Arg(1 << 18);

void PlainScaleLoop(benchmark::State& state)
{
    std::vector<double> data(size_t(state.range(0)), 1.0);
    for (auto _ : state) {
        for (double& v : data)
            v *= 0.999;
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0) * 8);
}
BENCHMARK(PlainScaleLoop)->Arg(1024)->Arg(1 << 18);

} // namespace
