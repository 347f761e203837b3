#pragma once
// What the convolution tests share: random signals, the direct long-double convolution
// they are checked against, and a runner that feeds a convolver in calls of random size.

#include "Audio/Filters/CFFTConvolver.h"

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

// y[t] = sum over k of h[k] x[t - delay - k], in long double, with the input taken as
// constant at `past` before its first sample (the steady state a primed convolver
// assumes).
inline std::vector<long double> directConvolution(const std::vector<double>& h, const std::vector<double>& x,
                                                  int64_t delay, double past)
{
    const int64_t taps = int64_t(h.size());
    // tail[k]: the taps from k on, which all meet the constant past.
    std::vector<long double> tail(size_t(taps) + 1, 0.0L);
    for (int64_t k = taps - 1; k >= 0; --k)
        tail[size_t(k)] = tail[size_t(k) + 1] + h[size_t(k)];
    std::vector<long double> y(x.size());
    for (int64_t t = 0; t < int64_t(x.size()); ++t) {
        const int64_t newest = t - delay;  // input index met by tap 0
        long double sum = 0.0L;
        for (int64_t k = 0; k <= std::min(taps - 1, newest); ++k)
            sum += (long double)h[size_t(k)] * x[size_t(newest - k)];
        const int64_t firstPast = std::max<int64_t>(0, newest + 1);
        if (firstPast < taps)
            sum += (long double)past * tail[size_t(firstPast)];
        y[size_t(t)] = sum;
    }
    return y;
}

// The error bound of the convolution tests: 1e-12 x sum |h| x max |x| (past included).
inline double convolutionTolerance(const std::vector<double>& h, const std::vector<double>& x)
{
    double hSum = 0.0, xMax = 0.0;
    for (double v : h)
        hSum += std::fabs(v);
    for (double v : x)
        xMax = std::max(xMax, std::fabs(v));
    return 1e-12 * hSum * xMax;
}

// The largest deviation; infinity when an output is not a number (never written, say).
inline double maxDeviation(const std::vector<double>& y, const std::vector<long double>& reference)
{
    double worst = 0.0;
    for (size_t t = 0; t < y.size(); ++t) {
        const double d = double(std::fabs((long double)y[t] - reference[t]));
        if (std::isnan(d))
            return INFINITY;
        worst = std::max(worst, d);
    }
    return worst;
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
