// The partitioned convolver beside a direct FFTW overlap-add of the same kernel, block
// size and input, in the same run, for the product's kernels and a 44,100-tap one:
//  - FftwOverlapAdd/<taps>/<block>: per block one double r2c/c2r pair of F points, F the
//    next power of two >= block + taps - 1 (FFTW_MEASURE): the block zero padded, its
//    spectrum times the kernel's (scaled by 1/F), the inverse added into an overlap ring
//    from which the block's output is read.
//  - Convolver/<taps>/<block>: CFFTConvolver::process over the same blocks; it reports
//    vsFFTW, its processor time per block over FFTW's (below 1 is faster).
//  - ConvolverStage/<taps>/<block>/<s>: stage s of that convolver alone (adding into its
//    output), to show where the convolver's time goes.
// Every benchmark reports ns/sample.
#include "Audio/CAudioBufferPool.h"
#include "Audio/Filters/CFFTConvolver.h"
#include "BenchSupport.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cstring>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using zek::bench::randomValues;
using zek::bench::timeLoop;

struct Kernel
{
    int32_t taps;
    int32_t block;
    int stages;  // as planned; registration runs before the framework exists, so it cannot plan
};
const Kernel kKernels[] = {{65, 32, 1},    {661, 64, 2},    {1063, 128, 1},
                           {2401, 128, 2}, {19209, 128, 4}, {44100, 128, 4}};

// Input cycled block by block; long enough that no cache holds a stale answer.
constexpr int64_t kInputLength = 1 << 16;

std::string name(const char* kind, const Kernel& k)
{
    return std::string(kind) + "/" + std::to_string(k.taps) + "/" + std::to_string(k.block);
}

// Seconds per block of the last FFTW run of each kernel.
std::map<std::string, double> gFftwSeconds;

void reportPerSample(benchmark::State& state, const Kernel& k, double seconds)
{
    state.counters["ns/sample"] = seconds * 1e9 / double(k.block);
}

void fftwOverlapAdd(benchmark::State& state, const Kernel& k)
{
    int64_t f = 1;
    while (f < int64_t(k.block) + k.taps - 1)
        f <<= 1;
    const int64_t bins = f / 2 + 1;
    double* in = fftw_alloc_real(size_t(f));
    double* out = fftw_alloc_real(size_t(f));
    fftw_complex* spectrum = fftw_alloc_complex(size_t(bins));
    fftw_complex* kernelSpectrum = fftw_alloc_complex(size_t(bins));
    fftw_plan forward = fftw_plan_dft_r2c_1d(int(f), in, spectrum, FFTW_MEASURE);
    fftw_plan inverse = fftw_plan_dft_c2r_1d(int(f), spectrum, out, FFTW_MEASURE);

    const std::vector<double> h = randomValues(k.taps, 1);
    std::memset(static_cast<void*>(in), 0, size_t(f) * sizeof(double));
    for (int32_t j = 0; j < k.taps; ++j)
        in[j] = h[size_t(j)] / double(f);
    fftw_execute(forward);
    std::memcpy(static_cast<void*>(kernelSpectrum), spectrum, size_t(bins) * sizeof(fftw_complex));
    std::memset(static_cast<void*>(in), 0, size_t(f) * sizeof(double));

    const std::vector<double> input = randomValues(kInputLength, 2);
    std::vector<double> ring(size_t(f), 0.0), output(size_t(k.block));
    int64_t at = 0, ringStart = 0;
    const int64_t mask = f - 1;
    const double seconds = timeLoop(state, [&] {
        std::memcpy(in, input.data() + at, size_t(k.block) * sizeof(double));
        fftw_execute(forward);
        for (int64_t b = 0; b < bins; ++b) {
            const double re = spectrum[b][0], im = spectrum[b][1];
            const double gre = kernelSpectrum[b][0], gim = kernelSpectrum[b][1];
            spectrum[b][0] = re * gre - im * gim;
            spectrum[b][1] = re * gim + im * gre;
        }
        fftw_execute(inverse);
        // The ring in its two contiguous parts, from the oldest sample on.
        const int64_t firstPart = f - ringStart;
        double* r = ring.data();
        for (int64_t j = 0; j < firstPart; ++j)
            r[ringStart + j] += out[j];
        for (int64_t j = firstPart; j < f; ++j)
            r[j - firstPart] += out[j];
        // The block size divides F, so the block's samples are contiguous.
        std::memcpy(output.data(), r + ringStart, size_t(k.block) * sizeof(double));
        std::memset(static_cast<void*>(r + ringStart), 0, size_t(k.block) * sizeof(double));
        ringStart = (ringStart + k.block) & mask;
        at = (at + k.block) % kInputLength;
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    });
    gFftwSeconds[name("", k)] = seconds;
    reportPerSample(state, k, seconds);
    fftw_destroy_plan(forward);
    fftw_destroy_plan(inverse);
    fftw_free(kernelSpectrum);
    fftw_free(spectrum);
    fftw_free(out);
    fftw_free(in);
}

// stage -1 runs the whole convolver.
void convolver(benchmark::State& state, const Kernel& k, int stage)
{
    zek::CAudioBufferPool pool;
    const std::vector<double> h = randomValues(k.taps, 1);
    zek::CFFTConvolver convolver;
    convolver.init(&pool, k.block, h.data(), k.taps);
    if (convolver.stageCount() != k.stages) {
        state.SkipWithError("the plan has changed: update the stage count");
        return;
    }
    const std::vector<double> input = randomValues(kInputLength, 2);
    std::vector<double> output(size_t(k.block), 0.0);
    int64_t at = 0;
    const double seconds = timeLoop(state, [&] {
        if (stage < 0)
            convolver.process(input.data() + at, output.data(), uint32_t(k.block));
        else
            convolver.stage(stage)->process(input.data() + at, output.data(), uint32_t(k.block));
        at = (at + k.block) % kInputLength;
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    });
    reportPerSample(state, k, seconds);
    const auto it = gFftwSeconds.find(name("", k));
    if (stage < 0 && it != gFftwSeconds.end() && it->second > 0)
        state.counters["vsFFTW"] = seconds / it->second;
    if (stage >= 0) {
        state.counters["block"] = convolver.stage(stage)->blockSize();
        state.counters["partitions"] = convolver.stage(stage)->partitionCount();
    }
}

const bool kRegistered = [] {
    for (const Kernel& k : kKernels) {
        benchmark::RegisterBenchmark(name("FftwOverlapAdd", k).c_str(), fftwOverlapAdd, std::cref(k));
        benchmark::RegisterBenchmark(name("Convolver", k).c_str(), convolver, std::cref(k), -1);
        for (int s = 0; s < k.stages; ++s)
            benchmark::RegisterBenchmark((name("ConvolverStage", k) + "/" + std::to_string(s)).c_str(), convolver,
                                         std::cref(k), s);
    }
    return true;
}();

} // namespace
