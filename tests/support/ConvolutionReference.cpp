#include "support/ConvolutionReference.h"

#include <algorithm>
#include <cmath>

namespace zek::test {

std::vector<long double> directConvolution(const std::vector<double>& h, const std::vector<double>& x,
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

double convolutionTolerance(const std::vector<double>& h, const std::vector<double>& x)
{
    double hSum = 0.0, xMax = 0.0;
    for (double v : h)
        hSum += std::fabs(v);
    for (double v : x)
        xMax = std::max(xMax, std::fabs(v));
    return 1e-12 * hSum * xMax;
}

double maxDeviation(const std::vector<double>& y, const std::vector<long double>& reference)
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

} // namespace zek::test
