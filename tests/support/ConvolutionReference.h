#pragma once
// The direct long-double convolution the convolution tests check against, and the
// measures of a result's deviation from it. Compiled once in the test support library,
// at the build's optimisation level: the test programs' own sources are compiled
// unoptimised in the sanitizer builds, where these loops would dominate the tests' time.

#include <cstdint>
#include <vector>

namespace zek::test {

// y[t] = sum over k of h[k] x[t - delay - k], in long double, with the input taken as
// constant at `past` before its first sample (the steady state a primed convolver
// assumes).
std::vector<long double> directConvolution(const std::vector<double>& h, const std::vector<double>& x,
                                           int64_t delay, double past);

// The error bound of the convolution tests: 1e-12 x sum |h| x max |x| (past included).
double convolutionTolerance(const std::vector<double>& h, const std::vector<double>& x);

// The largest deviation; infinity when an output is not a number (never written, say).
double maxDeviation(const std::vector<double>& y, const std::vector<long double>& reference);

} // namespace zek::test
