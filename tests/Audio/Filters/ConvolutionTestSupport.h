#pragma once
// What the convolution tests share: random signals, the direct long-double convolution
// they are checked against (support/ConvolutionReference.h), and a runner that feeds a
// convolver in calls of random size.

#include "Audio/Filters/CFFTConvolver.h"
#include "support/ConvolutionReference.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace zek::test {

inline std::vector<double> randomSignal(size_t count, std::mt19937& rng)
{
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> v(count);
    for (double& x : v)
        x = dist(rng);
    return v;
}

// Loud input (a hundred times randomSignal's) that would show through any state a filter
// kept from it.
inline std::vector<double> loudSignal(size_t count, std::mt19937& rng)
{
    std::vector<double> v = randomSignal(count, rng);
    for (double& x : v)
        x *= 100.0;
    return v;
}

// Call sizes as a host and a graph make them: single samples, short calls and calls
// across several block boundaries of the longest stage.
inline uint32_t randomCallSize(std::mt19937& rng, uint32_t longest)
{
    const uint32_t kind = rng() % 10;
    if (kind < 3)
        return 1;
    if (kind < 7)
        return 1 + rng() % 64;
    return 1 + rng() % (3 * longest + 1);
}

// Runs the convolver (partitioned or direct) over input[from, to) in random calls,
// writing output[from, to).
template <class Convolver>
void runInRandomCalls(Convolver& convolver, const std::vector<double>& input, std::vector<double>& output,
                             size_t from, size_t to, std::mt19937& rng, uint32_t longest)
{
    for (size_t t = from; t < to;) {
        const uint32_t m = uint32_t(std::min<size_t>(randomCallSize(rng, longest), to - t));
        convolver.process(input.data() + t, output.data() + t, m);
        t += m;
    }
}

// The block of the convolver's last stage (0 without stages).
inline uint32_t longestBlock(const CFFTConvolver& convolver)
{
    return convolver.stageCount() ? convolver.stage(convolver.stageCount() - 1)->blockSize() : 0;
}

// A signal length at which every tap of the kernel meets the input and every stage
// crosses at least two more boundaries.
inline size_t signalLength(const CFFTConvolver& convolver, size_t taps)
{
    return taps + convolver.stage(0)->blockSize() + 2 * size_t(longestBlock(convolver));
}

// Runs x through the convolver in random calls and returns the largest deviation from
// the direct convolution with h (the input constant at `past` before it, delayed by the
// first block) over the tolerance: 1 or less passes.
inline double deviationOverTolerance(CFFTConvolver& convolver, const std::vector<double>& h,
                                     const std::vector<double>& x, double past, std::mt19937& rng)
{
    std::vector<double> y(x.size(), std::nan(""));
    runInRandomCalls(convolver, x, y, 0, x.size(), rng, longestBlock(convolver));
    const std::vector<long double> reference = directConvolution(h, x, convolver.stage(0)->blockSize(), past);
    std::vector<double> withPast = x;
    withPast.push_back(past);
    return maxDeviation(y, reference) / convolutionTolerance(h, withPast);
}

} // namespace zek::test
