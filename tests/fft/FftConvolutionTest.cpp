// The partitioned convolution's use of the engine, as one block of it runs: every partition
// of input and kernel transformed in place without scaling, the first spectrum product by
// the packed multiply, every further one added by hand at DC and Nyquist and by the complex
// multiply-accumulate on the bins, then the inverse in place. The result must be N times
// the sum of the partitions' direct linear convolutions.
#include "fft/FftProducts.h"

#include "FftTransformTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

struct ProductMembers
{
    int32_t (*mulPacked)(const double*, const double*, double*, int32_t) noexcept;
    int32_t (*addProductComplex)(const double*, const double*, double*, int32_t) noexcept;
};

// Indexed like kFftLevels.
const ProductMembers kProducts[4] = {
    {fftMulPacked_L01, fftAddProductComplex_L01},
    {fftMulPacked_L2, fftAddProductComplex_L2},
    {fftMulPacked_L3, fftAddProductComplex_L3},
    {fftMulPacked_L4, fftAddProductComplex_L4},
};

constexpr int kPartitions = 3;

// A kernel partition of `length` taps: every tap up to order 10; above, a sparse one whose
// first and last taps are set (so the convolution reaches N - 2), which keeps the direct
// reference cheap while the transforms still see the whole block.
std::vector<double> kernelPartition(int64_t length, int32_t order, uint32_t seed)
{
    std::vector<double> h = randomValues(length, seed);
    if (order <= 10)
        return h;
    std::vector<double> sparse(size_t(length), 0.0);
    sparse[0] = h[0];
    sparse[size_t(length - 1)] = h[1];
    for (int k = 0; k < 22; ++k) {
        const size_t at = size_t((uint64_t(std::fabs(h[size_t(k + 2)]) * 1e9) + uint64_t(k) * 7919) % uint64_t(length));
        sparse[at] = h[size_t(k + 40)];
    }
    return sparse;
}

using FftConvolution = FftLevelTest;

} // namespace

TEST_P(FftConvolution, CallPatternEqualsDirectLinearConvolution)
{
    const ProductMembers& products = kProducts[GetParam()];
    for (int32_t order = 5; order <= 15; ++order) {
        SCOPED_TRACE(testing::Message() << "order " << order);
        const int64_t n = int64_t(1) << order;
        const int64_t half = n / 2;
        FftRecord record(level(), order, 8);

        std::vector<std::vector<double>> signal, kernel;
        std::vector<long double> want(size_t(n), 0.0L);
        for (int p = 0; p < kPartitions; ++p) {
            signal.push_back(randomValues(half, uint32_t(1000 * order + p)));
            kernel.push_back(kernelPartition(half, order, uint32_t(1000 * order + 500 + p)));
            for (int64_t j = 0; j < half; ++j) {
                const double tap = kernel.back()[size_t(j)];
                if (tap == 0.0)
                    continue;
                for (int64_t i = 0; i < half; ++i)
                    want[size_t(i + j)] += (long double)signal.back()[size_t(i)] * tap;
            }
        }
        for (long double& v : want)
            v *= n;

        // Each partition zero-padded to the block and transformed in place.
        std::vector<DoubleBuffer> x, h;
        for (int p = 0; p < kPartitions; ++p) {
            x.emplace_back(n);
            h.emplace_back(n);
            std::copy(signal[size_t(p)].begin(), signal[size_t(p)].end(), x.back().data());
            std::copy(kernel[size_t(p)].begin(), kernel[size_t(p)].end(), h.back().data());
            ASSERT_EQ(level().forwardReal(x.back().data(), x.back().data(), record.get(), record.work()), 0);
            ASSERT_EQ(level().forwardReal(h.back().data(), h.back().data(), record.get(), record.work()), 0);
        }

        DoubleBuffer acc(n);
        ASSERT_EQ(products.mulPacked(x[0].data(), h[0].data(), acc.data(), int32_t(n)), 0);
        for (int p = 1; p < kPartitions; ++p) {
            const double* s = x[size_t(p)].data();
            const double* g = h[size_t(p)].data();
            acc.data()[0] += s[0] * g[0];
            acc.data()[1] += s[1] * g[1];
            ASSERT_EQ(products.addProductComplex(s + 2, g + 2, acc.data() + 2, int32_t(half - 1)), 0);
        }
        ASSERT_EQ(level().inverseReal(acc.data(), acc.data(), record.get(), record.work()), 0);

        // Sample N - 1 lies past every convolution: its zero is part of the comparison.
        EXPECT_LE(relativeError(acc.data(), want), 4e-16 * order);
    }
}

ZEK_FFT_ALL_LEVELS(FftConvolution);
