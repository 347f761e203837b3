// The body of the direct-form dot products (DirectConvolutionKernels.h), included once
// per width with DIRECT_CONVOLVE_NAME set to the function it defines.
//
// Eight accumulators of four outputs each keep enough independent multiply-add chains in
// flight for the adders; every tap is broadcast once per 32 outputs.

#include <cstring>

namespace zek {

namespace {

typedef double Lanes __attribute__((vector_size(32)));

inline Lanes loadLanes(const double* p) noexcept
{
    Lanes v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

inline void storeLanes(double* p, Lanes v) noexcept
{
    std::memcpy(p, &v, sizeof(v));
}

} // namespace

void DIRECT_CONVOLVE_NAME(const double* reversedTaps, uint32_t taps, const double* x, double* y,
                          uint32_t count) noexcept
{
    constexpr uint32_t kWide = 32;
    uint32_t j = 0;
    for (; j + kWide <= count; j += kWide) {
        Lanes a0 = {}, a1 = {}, a2 = {}, a3 = {}, a4 = {}, a5 = {}, a6 = {}, a7 = {};
        const double* p = x + j;
        for (uint32_t m = 0; m < taps; ++m, ++p) {
            const double h = reversedTaps[m];
            const Lanes t = {h, h, h, h};
            a0 += t * loadLanes(p);
            a1 += t * loadLanes(p + 4);
            a2 += t * loadLanes(p + 8);
            a3 += t * loadLanes(p + 12);
            a4 += t * loadLanes(p + 16);
            a5 += t * loadLanes(p + 20);
            a6 += t * loadLanes(p + 24);
            a7 += t * loadLanes(p + 28);
        }
        storeLanes(y + j, a0);
        storeLanes(y + j + 4, a1);
        storeLanes(y + j + 8, a2);
        storeLanes(y + j + 12, a3);
        storeLanes(y + j + 16, a4);
        storeLanes(y + j + 20, a5);
        storeLanes(y + j + 24, a6);
        storeLanes(y + j + 28, a7);
    }
    for (; j + 4 <= count; j += 4) {
        Lanes a = {};
        const double* p = x + j;
        for (uint32_t m = 0; m < taps; ++m) {
            const double h = reversedTaps[m];
            const Lanes t = {h, h, h, h};
            a += t * loadLanes(p + m);
        }
        storeLanes(y + j, a);
    }
    for (; j < count; ++j) {
        double a = 0.0;
        for (uint32_t m = 0; m < taps; ++m)
            a += reversedTaps[m] * x[j + m];
        y[j] = a;
    }
}

} // namespace zek
