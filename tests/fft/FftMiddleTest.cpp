#include "fft/FftMiddle.h"

#include "FftTransformTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

struct MiddleMembers
{
    void (*forward)(const double*, double*, int64_t, const double*, const uint32_t*, double*) noexcept;
    void (*inverse)(const double*, double*, int64_t, const double*, const uint32_t*, double*) noexcept;
    FftStagePlan (*plan)(int32_t) noexcept;
};

#define ZEK_FFT_MIDDLE(L) {fftComplexCodeletForward##L, fftComplexCodeletInverse##L, fftComplexCodeletPlan##L}
// Indexed like kFftLevels.
const MiddleMembers kMiddle[4] = {ZEK_FFT_MIDDLE(_L01), ZEK_FFT_MIDDLE(_L2), ZEK_FFT_MIDDLE(_L3), ZEK_FFT_MIDDLE(_L4)};
#undef ZEK_FFT_MIDDLE

// The largest half-order the drivers of a family pass to the middle-order transform.
int32_t lastMiddleH(FftFamily family)
{
    return fftLevelLimits[family].middleMax - 1;
}

// "4|8,4,4|4": the radices, the block phase between bars.
std::string planText(const FftStagePlan& plan)
{
    std::string text;
    for (int32_t i = 0; i < plan.count; ++i) {
        if (i > 0)
            text += (plan.blockBegin < plan.blockEnd && (i == plan.blockBegin || i == plan.blockEnd)) ? "|" : ",";
        text += std::to_string(plan.radix[i]);
    }
    return text;
}

// The plan the codelet twiddle table of the family is laid out for.
std::string tablePlanText(FftFamily family, int32_t h)
{
    int32_t s = fftFirstStageBits(family, h);
    std::string text = s == 2 ? "4" : "8";
    while (s < h) {
        const int32_t r = fftNextStageRadix(family, h, s);
        text += r == 4 ? ",4" : ",8";
        s += r == 4 ? 2 : 3;
    }
    return text;
}

// The largest error against the reference for 2^h points: a few units of rounding that
// grow slowly with the number of stages.
double tolerance(int32_t h)
{
    return 2.5e-16 * (4 + h);
}

uint64_t markerBits()
{
    return 0xCDCDCDCDCDCDCDCDull;
}

bool allMarker(const double* p, int64_t count)
{
    for (int64_t i = 0; i < count; ++i) {
        uint64_t b;
        std::memcpy(&b, p + i, 8);
        if (b != markerBits())
            return false;
    }
    return true;
}

void fillMarker(double* p, int64_t count)
{
    std::memset(static_cast<void*>(p), 0xCD, size_t(count) * 8);
}

using FftMiddleCodelet = FftLevelTest;

} // namespace

TEST(FftStagePlan, TransformPlansAreTheRadixTables)
{
    struct Case
    {
        int32_t h;
        const char* plan[4];  // L01, L2, L3, L4; null where the family passes the size elsewhere
    };
    const Case cases[] = {
        {4, {"4,4", "4,4", "4,4", "4,4"}},
        {5, {"8,4", "4,8", "4,8", "8,4"}},
        {6, {"4,4,4", "8,8", "8,8", nullptr}},
        {7, {"8,4,4", "4,4,8", "4,4,8", "8,4,4"}},
        {8, {"8,8,4", "4,8,8", "4,8,8", "8,8,4"}},
        {9, {"8,8,8", "8,8,8", "8,8,8", "8,8,8"}},
        {10, {"8,8,4,4", "4,8,4,8", "4,8,4,8", "8,8,4,4"}},
        {11, {"8,8,8,4", "8,8,4,8", "8,8,4,8", "4|8,4,4|4"}},
        {12, {"8,8,8,8", "8,8,8,8", "8,8,8,8", "4|4,4,4,4|4"}},
        {13, {"8,8,8,4,4", "8,8,4,4,8", "8,8,4,4,8", "4|8,8|8,4"}},
        {14, {"8,8,8,8,4", "8,8,8,4,8", "8,8,8,4,8", "4|4,4,4,4|4,4"}},
        {15, {nullptr, "8,8,8,8,8", "8,8,8,8,8", "4|8,8,4|8,4"}},
        {16, {nullptr, "8,8,8,4,4,8", "8,8,8,4,4,8", "4|4,4,4,4|4,4,4"}},
        {17, {nullptr, nullptr, nullptr, "4|8,8,4|8,4,4"}},
    };
    for (const Case& c : cases) {
        for (int f = 0; f < 4; ++f) {
            if (!c.plan[f])
                continue;
            SCOPED_TRACE(testing::Message() << "h " << c.h << ", " << kFftLevels[f].name);
            const FftStagePlan plan = kMiddle[f].plan(c.h);
            EXPECT_EQ(planText(plan), c.plan[f]);
            std::string flat = c.plan[f];
            for (char& ch : flat)
                ch = ch == '|' ? ',' : ch;
            EXPECT_EQ(tablePlanText(FftFamily(f), c.h), flat) << "the twiddle table follows the same plan";
        }
    }
    EXPECT_EQ(planText(kMiddle[0].plan(3)), "8") << "the direct 8-point path";
}

// Every size the family's drivers pass, and the small sizes the transform also serves,
// against the reference in both directions; then the round trip.
TEST_P(FftMiddleCodelet, MatchesReferenceEverySize)
{
    const MiddleMembers& m = kMiddle[GetParam()];
    for (int32_t h = 4; h <= lastMiddleH(level().family); ++h) {
        SCOPED_TRACE(testing::Message() << "n = 2^" << h);
        const int64_t n = int64_t(1) << h;
        CodeletTables tables(level(), h);
        DoubleBuffer work(2 * n);
        const std::vector<double> x = randomValues(2 * n, uint32_t(h));
        DoubleBuffer src(x), dst(2 * n), back(2 * n);

        m.forward(src.data(), dst.data(), n, tables.twiddles(), tables.bitrev(), work.data());
        EXPECT_LE(relativeError(dst.data(), referenceComplex(x.data(), n, -1)), tolerance(h));
        const std::vector<double> spectrum = dst.values();

        m.inverse(src.data(), back.data(), n, tables.twiddles(), tables.bitrev(), work.data());
        EXPECT_LE(relativeError(back.data(), referenceComplex(x.data(), n, 1)), tolerance(h));

        m.inverse(dst.data(), dst.data(), n, tables.twiddles(), tables.bitrev(), work.data());
        double err = 0;
        for (int64_t i = 0; i < 2 * n; ++i)
            err = std::max(err, std::fabs(dst.data()[i] / double(n) - x[size_t(i)]));
        EXPECT_LE(err, tolerance(h)) << "inverse of forward is n times the input";
    }
}

// Out of place into an aligned dst works in dst and leaves the work buffer alone; in place,
// or into a dst off the vector alignment, it works in the buffer; every way gives the same
// bits, from any source alignment, and src is left alone out of place.
TEST_P(FftMiddleCodelet, EveryPlacementGivesTheSameBits)
{
    const MiddleMembers& m = kMiddle[GetParam()];
    for (int32_t h = 4; h <= lastMiddleH(level().family); ++h) {
        SCOPED_TRACE(testing::Message() << "n = 2^" << h);
        const int64_t n = int64_t(1) << h;
        const size_t bytes = size_t(16 * n);
        CodeletTables tables(level(), h);
        const std::vector<double> x = randomValues(2 * n, uint32_t(h + 40));
        // One source and one destination region, each used at several offsets.
        DoubleBuffer work(2 * n), srcRegion(2 * n + 8), dstRegion(2 * n + 8);
        auto at = [](DoubleBuffer& region, int64_t offset) { return region.data() + offset / 8; };
        for (auto transform : {m.forward, m.inverse}) {
            fillMarker(work.data(), 2 * n);
            double* const src = at(srcRegion, 0);
            std::memcpy(src, x.data(), bytes);
            transform(src, at(dstRegion, 0), n, tables.twiddles(), tables.bitrev(), work.data());
            const std::vector<double> want(at(dstRegion, 0), at(dstRegion, 0) + 2 * n);
            EXPECT_TRUE(allMarker(work.data(), 2 * n)) << "an aligned dst serves as the working array";
            EXPECT_EQ(std::memcmp(src, x.data(), bytes), 0) << "src is only read";

            struct Placement
            {
                int64_t src, dst;  // byte offsets from a 64-byte boundary
                bool inPlace;
            };
            const Placement placements[] = {
                {0, 0, true}, {8, 8, true}, {16, 16, true},
                {8, 0, false}, {0, 8, false}, {8, 24, false}, {16, 16, false}, {40, 48, false},
            };
            for (const Placement& p : placements) {
                SCOPED_TRACE(testing::Message() << "src +" << p.src << " bytes, dst +" << p.dst
                                                << (p.inPlace ? ", in place" : ""));
                double* const in = p.inPlace ? at(dstRegion, p.dst) : at(srcRegion, p.src);
                double* const out = at(dstRegion, p.dst);
                std::memcpy(in, x.data(), bytes);
                transform(in, out, n, tables.twiddles(), tables.bitrev(), work.data());
                EXPECT_EQ(std::memcmp(out, want.data(), bytes), 0);
            }
        }
    }
}

// Impulses and single tones have exact or near-exact answers at every size.
TEST_P(FftMiddleCodelet, ImpulsesAndTones)
{
    const MiddleMembers& m = kMiddle[GetParam()];
    for (int32_t h = 4; h <= lastMiddleH(level().family); ++h) {
        SCOPED_TRACE(testing::Message() << "n = 2^" << h);
        const int64_t n = int64_t(1) << h;
        CodeletTables tables(level(), h);
        DoubleBuffer work(2 * n), out(2 * n);

        std::vector<double> impulse(size_t(2 * n), 0.0);
        impulse[0] = 1.0;
        std::vector<double> ones(size_t(2 * n), 0.0);
        for (int64_t k = 0; k < n; ++k)
            ones[size_t(2 * k)] = 1.0;
        m.forward(impulse.data(), out.data(), n, tables.twiddles(), tables.bitrev(), work.data());
        EXPECT_EQ(out.values(), ones) << "an impulse at 0 gives all ones";

        // e^(2 pi i j k0/n) gives n at k0 forward, and at n - k0 inverse.
        const int64_t k0 = 3 * n / 8 + 1;
        std::vector<double> tone(size_t(2 * n));
        for (int64_t j = 0; j < n; ++j) {
            long double re, im;
            unitRoot(j * k0, n, 1, re, im);
            tone[size_t(2 * j)] = double(re);
            tone[size_t(2 * j + 1)] = double(im);
        }
        for (const bool inverse : {false, true}) {
            SCOPED_TRACE(inverse ? "inverse" : "forward");
            (inverse ? m.inverse : m.forward)(tone.data(), out.data(), n, tables.twiddles(), tables.bitrev(), work.data());
            const int64_t peak = inverse ? n - k0 : k0;
            double err = 0;
            for (int64_t k = 0; k < n; ++k) {
                const double wantRe = k == peak ? double(n) : 0.0;
                err = std::max(err, std::fabs(out.data()[2 * k] - wantRe));
                err = std::max(err, std::fabs(out.data()[2 * k + 1]));
            }
            EXPECT_LE(err / double(n), tolerance(h));
        }
    }
}

// The 8-point path of the two-lane families reads neither table nor work buffer.
TEST_P(FftMiddleCodelet, EightPointsNeedNoTables)
{
    if (level().family == kFftFamilyL4)
        GTEST_SKIP() << "level 4 has no 8-point path";
    const MiddleMembers& m = kMiddle[GetParam()];
    const std::vector<double> x = randomValues(16, 8);
    for (const int sign : {-1, 1}) {
        DoubleBuffer src(x, 8), dst(16, 8);
        (sign < 0 ? m.forward : m.inverse)(src.data(), dst.data(), 8, nullptr, nullptr, nullptr);
        EXPECT_LE(relativeError(dst.data(), referenceComplexDft(x.data(), 8, sign)), 1e-16 * 4);
        DoubleBuffer same(x);
        (sign < 0 ? m.forward : m.inverse)(same.data(), same.data(), 8, nullptr, nullptr, nullptr);
        EXPECT_TRUE(sameBits(same.values(), dst.values())) << "in place";
    }
}

ZEK_FFT_ALL_LEVELS(FftMiddleCodelet);

// Levels 2 and 3 run one code: the same bits at every size, both directions.
TEST(FftMiddleCodeletLevels, LevelsTwoAndThreeAreBitIdentical)
{
    if (!fftLevelRunsHere(kFftLevels[2]))
        GTEST_SKIP() << "level 3 does not run on this processor";
    for (int32_t h = 3; h <= lastMiddleH(kFftFamilyL3); ++h) {
        SCOPED_TRACE(testing::Message() << "n = 2^" << h);
        const int64_t n = int64_t(1) << h;
        const std::vector<double> x = randomValues(2 * n, uint32_t(h + 90));
        std::vector<double> results[2][2];
        for (int f = 1; f <= 2; ++f) {
            CodeletTables tables(kFftLevels[f], h < 4 ? 4 : h);
            for (int d = 0; d < 2; ++d) {
                DoubleBuffer src(x), dst(2 * n), work(2 * n);
                (d == 0 ? kMiddle[f].forward : kMiddle[f].inverse)(src.data(), dst.data(), n, tables.twiddles(),
                                                                   tables.bitrev(), work.data());
                results[f - 1][d] = dst.values();
            }
        }
        EXPECT_TRUE(sameBits(results[0][0], results[1][0])) << "forward";
        EXPECT_TRUE(sameBits(results[0][1], results[1][1])) << "inverse";
    }
}
