#include "Audio/DenormNoise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

using zek::CDenormNoiseState;
using zek::fillDenormNoise;

namespace {

constexpr double kBound = 1.0 / 4398046511104.0;  // 2^-42

// The value of 16-bit part u.
double partValue(uint32_t u)
{
    return std::ldexp(double(u), -57) - kBound;
}

} // namespace

// Known answers, worked with big integers outside this code base. From (1, 2, 3) the
// first step by hand: m = 5 x 1 = 5, r = 5 << 32, c = 3 + 0xAAAAAAAAAAAAAAAA + r,
// b = 2 + 0x5555555555555555 + 5 = 0x555555555555555C, output word r ^ b =
// 0x555555505555555C, so the parts are 0x555C, 0x5555, 0x5550, 0x5555.
TEST(DenormNoise, KnownAnswers)
{
    struct Case
    {
        const char* name;
        CDenormNoiseState start;
        std::vector<double> samples;
        CDenormNoiseState end;
    };
    const Case cases[] = {
        {"two steps from (1, 2, 3), six samples",
         {1, 2, 3},
         {partValue(0x555C), partValue(0x5555), partValue(0x5550), partValue(0x5555), partValue(0x0099),
          partValue(0x0000)},
         {0xdb6db642000000bfull, 0xe38e392b38e38e19ull, 0xe38e38c28e38e3d7ull}},
        {"a seeded state, five samples",
         {0xf8e5a4ed9648a4f3ull, 0x442a5b4034b2890cull, 0xdf5d33baeed505e5ull},
         {-1.393815618477845e-13, 1.8497009479645499e-13, 1.7685852782278744e-13, -1.9068080447937064e-13,
          -1.4526574387829783e-13},
         {0x26cf94d5190cd4c8ull, 0xe47d056187cbf3d8ull, 0xdd21493439d25aafull}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDenormNoiseState state = c.start;
        std::vector<double> out(c.samples.size() + 1, 7.0);
        fillDenormNoise(state, out.data(), int32_t(c.samples.size()));
        for (size_t i = 0; i < c.samples.size(); ++i)
            EXPECT_EQ(out[i], c.samples[i]) << "sample " << i;
        EXPECT_EQ(out.back(), 7.0) << "nothing written past the count";
        EXPECT_EQ(state.a, c.end.a);
        EXPECT_EQ(state.b, c.end.b);
        EXPECT_EQ(state.c, c.end.c);
    }
}

// A block of n samples takes ceil(n / 4) steps: filling in pieces continues the sequence
// only where the pieces end on whole steps; the parts a block leaves are dropped.
TEST(DenormNoise, StepsPerBlock)
{
    struct Case { const char* name; int32_t count; int32_t steps; };
    const Case cases[] = {
        {"0 samples", 0, 0},
        {"negative count", -3, 0},
        {"1 sample", 1, 1},
        {"4 samples", 4, 1},
        {"5 samples", 5, 2},
        {"513 samples", 513, 129},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDenormNoiseState counted{11, 22, 33};
        std::vector<double> block(size_t(std::max(c.count, 0)) + 1);
        fillDenormNoise(counted, block.data(), c.count);

        // The same number of steps, one whole step (4 samples) at a time.
        CDenormNoiseState stepped{11, 22, 33};
        std::vector<double> whole(size_t(c.steps) * 4 + 1);
        for (int32_t s = 0; s < c.steps; ++s)
            fillDenormNoise(stepped, whole.data() + 4 * s, 4);
        EXPECT_EQ(counted.a, stepped.a);
        EXPECT_EQ(counted.b, stepped.b);
        EXPECT_EQ(counted.c, stepped.c);
        for (int32_t i = 0; i < c.count; ++i)
            ASSERT_EQ(block[size_t(i)], whole[size_t(i)]) << "sample " << i;
    }
}

// Every value lies within 2^-42 and is a whole multiple of 2^-57 off -2^-42.
TEST(DenormNoise, ValuesStayWithinTheBound)
{
    CDenormNoiseState state{0x0123456789abcdefull, 0xfedcba9876543210ull, 42};
    std::vector<double> block(4096);
    double largest = 0.0;
    for (int round = 0; round < 16; ++round) {
        fillDenormNoise(state, block.data(), int32_t(block.size()));
        for (double v : block) {
            ASSERT_GE(v, -kBound);
            ASSERT_LT(v, kBound);
            const double steps = std::ldexp(v + kBound, 57);
            ASSERT_EQ(steps, std::floor(steps));
            largest = std::max(largest, std::fabs(v));
        }
    }
    EXPECT_LT(largest, 2.3e-13);
    EXPECT_GT(largest, 2.2e-13) << "the values span the whole range";
}

// A module's noise state from the seed counter's value, known answers worked with big
// integers outside this code base.
TEST(DenormNoise, StateFromCounterKnownAnswers)
{
    struct Case { const char* name; uint64_t counter; CDenormNoiseState state; };
    const Case cases[] = {
        {"counter 0", 0, {0xf8e5a4ed9648a4f3ull, 0x442a5b4034b2890cull, 0xdf5d33baeed505e5ull}},
        {"counter 1", 1, {0xbbcc9dd34bd7387eull, 0x8b88671c635a1782ull, 0x0e04c231363311c1ull}},
        {"counter 0x123456789abcdef0", 0x123456789abcdef0ull,
         {0xf83392135141a8aaull, 0x10130cd3c5e4227eull, 0x708ecd2cbabdb778ull}},
        {"counter 2^64 - 1 (c + 1 wraps)", ~0ull,
         {0x217992b44669f46aull, 0xb5e2cc2fe9f0b35bull, 0x949b5e0a608d76d5ull}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CDenormNoiseState state = zek::noiseStateFromCounter(c.counter);
        EXPECT_EQ(state.a, c.state.a);
        EXPECT_EQ(state.b, c.state.b);
        EXPECT_EQ(state.c, c.state.c);
    }
}
