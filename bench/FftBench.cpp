// The real transforms of every family this processor runs, beside FFTW's double real
// transforms in the same run:
//  - FftPair/<family>/<order>: forward then inverse, in place, unscaled, orders 5 to 16;
//    FftwPair/<order>: r2c then c2r in place, planned with FFTW_MEASURE.
//  - FftConvolve/<family>/<order>: the convolution's call pattern for one block, orders 6
//    to 11: a fresh half block zero-padded and transformed, the first of four spectrum
//    products by the packed multiply, three more added (DC and Nyquist by hand, the bins by
//    the complex multiply-accumulate), the inverse; FftwConvolve/<order> the same with FFTW
//    and plain loops.
// Each engine benchmark reports vsFFTW: its processor time per call divided by the FFTW
// benchmark's of the same order, run just before it (below 1 is faster).
//
// The pair benchmarks do not renormalise: each pair multiplies the data by N, so every 32
// pairs the input is copied back (at most 2^(32*16) growth, far from overflow); the copy
// costs the engine and FFTW alike.
#include "BenchSupport.h"
#include "fft/Cpu.h"
#include "fft/FftDrivers.h"
#include "fft/FftLevels.h"
#include "fft/FftMemory.h"
#include "fft/FftProducts.h"
#include "fft/FftSetup.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using zek::bench::randomValues;
using zek::bench::timeLoop;

struct Family
{
    const char* name;
    zek::FftFamily family;
    uint64_t needs;
    int32_t (*getSize)(int32_t, int32_t, int32_t, int32_t*, int32_t*, int32_t*) noexcept;
    int32_t (*init)(zek::FftRealSpec**, int32_t, int32_t, int32_t, uint8_t*, uint8_t*) noexcept;
    int32_t (*forward)(const double*, double*, const zek::FftRealSpec*, uint8_t*) noexcept;
    int32_t (*inverse)(const double*, double*, const zek::FftRealSpec*, uint8_t*) noexcept;
    int32_t (*mulPacked)(const double*, const double*, double*, int32_t) noexcept;
    int32_t (*addProduct)(const double*, const double*, double*, int32_t) noexcept;
};

#define ZEK_BENCH_FAMILY(L, needs)                                                                     \
    {#L, zek::kFftFamily##L, needs, zek::fftGetSizeReal_##L, zek::fftInitReal_##L, zek::fftForwardReal_##L,     \
     zek::fftInverseReal_##L, zek::fftMulPacked_##L, zek::fftAddProductComplex_##L}
const Family kFamilies[] = {
    ZEK_BENCH_FAMILY(L01, zek::kCpuSse3),
    ZEK_BENCH_FAMILY(L2, zek::kCpuSsse3),
    ZEK_BENCH_FAMILY(L3, zek::kCpuSse41),
    ZEK_BENCH_FAMILY(L4, zek::kCpuAvx | zek::kCpuOsAvx),
};
#undef ZEK_BENCH_FAMILY

// The family runs on this processor and its transforms of the order are built.
bool runsHere(const Family& family, int32_t order)
{
    return (zek::cpuFeaturesFrom(zek::cpuRealProbe()) & family.needs) == family.needs &&
           order <= zek::fftLevelLimits[family.family].middleMax;
}

// 64-byte aligned doubles.
class Doubles
{
public:
    explicit Doubles(int64_t count) : raw_(size_t(count + 8))
    {
        data_ = reinterpret_cast<double*>((reinterpret_cast<uintptr_t>(raw_.data()) + 63) & ~uintptr_t(63));
    }
    double* data() { return data_; }

private:
    std::vector<double> raw_;
    double* data_;
};

// An unscaled record of one order with its work buffer.
class Record
{
public:
    Record(const Family& family, int32_t order)
    {
        int32_t specSize = 0, initSize = 0, workSize = 0;
        family.getSize(order, 8, 0, &specSize, &initSize, &workSize);
        spec_.resize(size_t(specSize));
        init_.resize(size_t(initSize) + 1);
        work_.resize(size_t(workSize) + 1);
        ok_ = family.init(&record_, order, 8, 0, spec_.data(), init_.data()) == 0;
    }
    bool ok() const { return ok_; }
    const zek::FftRealSpec* get() const { return record_; }
    uint8_t* work() { return work_.data(); }

private:
    std::vector<uint8_t> spec_, init_, work_;
    zek::FftRealSpec* record_ = nullptr;
    bool ok_ = false;
};

// Seconds per call of the last FFTW benchmark of each kind and order.
std::map<std::string, double> gFftwSeconds;

std::string key(const char* kind, int32_t order)
{
    return std::string(kind) + "/" + std::to_string(order);
}

void reportRatio(benchmark::State& state, const char* kind, int32_t order, double seconds)
{
    const auto it = gFftwSeconds.find(key(kind, order));
    if (it != gFftwSeconds.end() && it->second > 0)
        state.counters["vsFFTW"] = seconds / it->second;
}

constexpr int kRefreshEvery = 32;

void fftwPair(benchmark::State& state, int32_t order)
{
    const int64_t n = int64_t(1) << order;
    double* data = fftw_alloc_real(size_t(n + 2));
    fftw_plan forward = fftw_plan_dft_r2c_1d(int(n), data, reinterpret_cast<fftw_complex*>(data), FFTW_MEASURE);
    fftw_plan inverse = fftw_plan_dft_c2r_1d(int(n), reinterpret_cast<fftw_complex*>(data), data, FFTW_MEASURE);
    const std::vector<double> input = randomValues(n, uint32_t(order));
    std::memcpy(data, input.data(), size_t(n) * 8);
    int count = 0;
    const double seconds = timeLoop(state, [&] {
        if (++count == kRefreshEvery) {
            std::memcpy(data, input.data(), size_t(n) * 8);
            count = 0;
        }
        fftw_execute(forward);
        fftw_execute(inverse);
        benchmark::ClobberMemory();
    });
    gFftwSeconds[key("pair", order)] = seconds;
    fftw_destroy_plan(forward);
    fftw_destroy_plan(inverse);
    fftw_free(data);
}

void enginePair(benchmark::State& state, const Family& family, int32_t order)
{
    const int64_t n = int64_t(1) << order;
    Record record(family, order);
    if (!record.ok()) {
        state.SkipWithError("set-up failed");
        return;
    }
    Doubles data(n);
    const std::vector<double> input = randomValues(n, uint32_t(order));
    std::memcpy(data.data(), input.data(), size_t(n) * 8);
    int count = 0;
    const double seconds = timeLoop(state, [&] {
        if (++count == kRefreshEvery) {
            std::memcpy(data.data(), input.data(), size_t(n) * 8);
            count = 0;
        }
        family.forward(data.data(), data.data(), record.get(), record.work());
        family.inverse(data.data(), data.data(), record.get(), record.work());
        benchmark::ClobberMemory();
    });
    reportRatio(state, "pair", order, seconds);
}

constexpr int kPartitions = 4;

void fftwConvolve(benchmark::State& state, int32_t order)
{
    const int64_t n = int64_t(1) << order;
    const int64_t bins = n / 2 + 1;
    double* block = fftw_alloc_real(size_t(2 * bins));
    double* acc = fftw_alloc_real(size_t(2 * bins));
    fftw_plan forward = fftw_plan_dft_r2c_1d(int(n), block, reinterpret_cast<fftw_complex*>(block), FFTW_MEASURE);
    fftw_plan inverse = fftw_plan_dft_c2r_1d(int(n), reinterpret_cast<fftw_complex*>(acc), acc, FFTW_MEASURE);
    const std::vector<double> input = randomValues(n / 2, uint32_t(order));
    std::vector<std::vector<double>> spectra, kernels;
    for (int p = 0; p < kPartitions; ++p) {
        spectra.push_back(randomValues(2 * bins, uint32_t(100 + p)));
        kernels.push_back(randomValues(2 * bins, uint32_t(200 + p)));
    }
    const double seconds = timeLoop(state, [&] {
        std::memcpy(block, input.data(), size_t(n / 2) * 8);
        std::memset(static_cast<void*>(block + n / 2), 0, size_t(n / 2) * 8);
        fftw_execute(forward);
        const double* h = kernels[0].data();
        for (int64_t k = 0; k < bins; ++k) {
            acc[2 * k] = block[2 * k] * h[2 * k] - block[2 * k + 1] * h[2 * k + 1];
            acc[2 * k + 1] = block[2 * k + 1] * h[2 * k] + block[2 * k] * h[2 * k + 1];
        }
        for (int p = 1; p < kPartitions; ++p) {
            const double* s = spectra[size_t(p)].data();
            const double* g = kernels[size_t(p)].data();
            for (int64_t k = 0; k < bins; ++k) {
                acc[2 * k] += s[2 * k] * g[2 * k] - s[2 * k + 1] * g[2 * k + 1];
                acc[2 * k + 1] += s[2 * k + 1] * g[2 * k] + s[2 * k] * g[2 * k + 1];
            }
        }
        fftw_execute(inverse);
        benchmark::ClobberMemory();
    });
    gFftwSeconds[key("convolve", order)] = seconds;
    fftw_destroy_plan(forward);
    fftw_destroy_plan(inverse);
    fftw_free(acc);
    fftw_free(block);
}

void engineConvolve(benchmark::State& state, const Family& family, int32_t order)
{
    const int64_t n = int64_t(1) << order;
    Record record(family, order);
    if (!record.ok()) {
        state.SkipWithError("set-up failed");
        return;
    }
    Doubles block(n), acc(n);
    const std::vector<double> input = randomValues(n / 2, uint32_t(order));
    std::vector<std::vector<double>> spectra, kernels;
    for (int p = 0; p < kPartitions; ++p) {
        spectra.push_back(randomValues(n, uint32_t(100 + p)));
        kernels.push_back(randomValues(n, uint32_t(200 + p)));
    }
    const int32_t complexBins = int32_t(n / 2 - 1);
    const double seconds = timeLoop(state, [&] {
        std::memcpy(block.data(), input.data(), size_t(n / 2) * 8);
        std::memset(static_cast<void*>(block.data() + n / 2), 0, size_t(n / 2) * 8);
        family.forward(block.data(), block.data(), record.get(), record.work());
        family.mulPacked(block.data(), kernels[0].data(), acc.data(), int32_t(n));
        for (int p = 1; p < kPartitions; ++p) {
            const double* s = spectra[size_t(p)].data();
            const double* g = kernels[size_t(p)].data();
            acc.data()[0] += s[0] * g[0];
            acc.data()[1] += s[1] * g[1];
            family.addProduct(s + 2, g + 2, acc.data() + 2, complexBins);
        }
        family.inverse(acc.data(), acc.data(), record.get(), record.work());
        benchmark::ClobberMemory();
    });
    reportRatio(state, "convolve", order, seconds);
}

// Each order's FFTW benchmark first, then the families this processor runs.
const bool kRegistered = [] {
    for (int32_t order = 5; order <= 16; ++order) {
        benchmark::RegisterBenchmark(("FftwPair/" + std::to_string(order)).c_str(), fftwPair, order);
        for (const Family& family : kFamilies)
            if (runsHere(family, order))
                benchmark::RegisterBenchmark(
                    ("FftPair/" + std::string(family.name) + "/" + std::to_string(order)).c_str(), enginePair,
                    std::cref(family), order);
    }
    for (int32_t order = 6; order <= 11; ++order) {
        benchmark::RegisterBenchmark(("FftwConvolve/" + std::to_string(order)).c_str(), fftwConvolve, order);
        for (const Family& family : kFamilies)
            if (runsHere(family, order))
                benchmark::RegisterBenchmark(
                    ("FftConvolve/" + std::string(family.name) + "/" + std::to_string(order)).c_str(),
                    engineConvolve, std::cref(family), order);
    }
    return true;
}();

} // namespace
