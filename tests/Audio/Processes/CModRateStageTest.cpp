// The two-times interpolator and decimator: blocks and latency words against values
// worked out by hand, the one-sample delay lines of an odd input latency coming and
// going with the latency's parity, the hand-over to 0, 1 and 2 output links with the
// pool balanced after every block, and blocks that allocate nothing and stay finite.

#include "Audio/Processes/CModDecimator.h"
#include "Audio/Processes/CModInterpolator.h"

#include "ModuleTestSupport.h"
#include "support/SystemAllocations.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

using ModRateStage = AudioModuleTest;

// The pool balanced: every buffer free once, or held by the decimator's delay lines.
void expectPoolBalanced(const CAudioBufferPool& pool, const CModDecimator* decimator)
{
    std::vector<const CDSPModDelay*> lines;
    if (decimator)
        lines.assign(decimator->delayLines().begin(), decimator->delayLines().end());
    expectPoolIntact(pool, {}, lines);
}

} // namespace

// The cases of both stages in one table. Channel c of the source carries (c + 1) x the
// input, sent in blocks of the given length; every receiver must see (c + 1) x the
// output at the stage's rate with the latency word given.
TEST_F(ModRateStage, BlocksAndLatencyWords)
{
    using Samples = std::vector<double>;
    struct Case { const char* name; const char* tag; int32_t channels; int32_t latency; int32_t block; Samples input; Samples output; int32_t outputLatency; double rate; int32_t lines; int32_t links; };
    const Case cases[] = {
        {"interpolator: [a, b] -> [2a, 0, 2b, 0]",  "audio:modInterpolator", 2, 7,  2, {0.5, -0.25},        {1.0, 0.0, -0.5, 0.0},   14, 88200.0, 0, 1},
        {"interpolator over two blocks",            "audio:modInterpolator", 1, 0,  2, {1, 2, 3, 4},        {2, 0, 4, 0, 6, 0, 8, 0}, 0,  88200.0, 0, 1},
        {"interpolator, two links",                 "audio:modInterpolator", 2, 3,  3, {1, 2, 3},           {2, 0, 4, 0, 6, 0},      6,  88200.0, 0, 2},
        {"interpolator, no link",                   "audio:modInterpolator", 2, 3,  3, {1, 2, 3},           {},                      6,  88200.0, 0, 0},
        {"decimator, latency 14: [x0, x2]",         "audio:modDecimator",    2, 14, 4, {1, 2, 3, 4},        {1, 3},                  7,  22050.0, 0, 1},
        {"decimator, latency 15: [0, x1]",          "audio:modDecimator",    2, 15, 4, {1, 2, 3, 4},        {0, 2},                  8,  22050.0, 2, 1},
        {"decimator, latency 15 over three blocks", "audio:modDecimator",    1, 15, 4, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {0, 2, 4, 6, 8, 10}, 8, 22050.0, 1, 1},
        {"decimator, odd block 2h + 1 gives h",     "audio:modDecimator",    1, 14, 5, {1, 2, 3, 4, 5},     {1, 3},                  7,  22050.0, 0, 1},
        {"decimator, latency 14, long odd block",   "audio:modDecimator",    2, 14, 15, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}, {1, 3, 5, 7, 9, 11, 13}, 7, 22050.0, 0, 1},
        {"decimator, latency 15, long block",       "audio:modDecimator",    2, 15, 16, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, {0, 2, 4, 6, 8, 10, 12, 14}, 8, 22050.0, 2, 1},
        {"decimator, odd latency, odd block",       "audio:modDecimator",    1, 1,  5, {1, 2, 3, 4, 5},     {0, 2},                  1,  22050.0, 1, 1},
        {"decimator, block of 1 gives nothing",     "audio:modDecimator",    1, 3,  1, {1},                 {},                      2,  22050.0, 1, 1},
        {"decimator, two links",                    "audio:modDecimator",    2, 15, 4, {1, 2, 3, 4},        {0, 2},                  8,  22050.0, 2, 2},
        {"decimator, no link, odd latency",         "audio:modDecimator",    2, 15, 4, {1, 2, 3, 4},        {},                      8,  22050.0, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dropProcess();
        ASSERT_EQ(instantiate(define(c.tag, "stage")), "");
        std::vector<CTestLeaf::Output> layout;
        for (int32_t ch = 0; ch < c.channels; ++ch)
            layout.push_back({ch, 0, c.latency});
        feed(layout, 44100.0);
        const Samples input = c.input;
        sources[0]->signal = [input](int32_t channel, int64_t t) { return double(channel + 1) * input[size_t(t)]; };
        for (int32_t i = 0; i < c.links; ++i)
            receive();

        for (size_t at = 0; at < c.input.size(); at += size_t(c.block)) {
            block(c.block);
            expectPoolBalanced(pool(), as<CModDecimator>());
        }
        if (CModDecimator* decimator = as<CModDecimator>()) {
            EXPECT_EQ(decimator->delayLines().count(), c.lines);
        }
        for (const auto& receiver : receivers) {
            EXPECT_EQ(receiver->inputSampleRate(), c.rate);
            EXPECT_EQ(receiver->inputLatency(), c.outputLatency);
            for (int32_t ch = 0; ch < c.channels; ++ch) {
                Samples expected = c.output;
                for (double& v : expected)
                    v *= double(ch + 1);
                EXPECT_EQ(receiver->received[ch], expected) << "channel " << ch;
            }
        }
    }
}

// The decimator's delay lines follow the parity of the input latency at every change:
// one per channel while it is odd, none once it is even again; the output latency is
// always the input's halved and rounded up, and an odd latency's lines are fresh (the
// first output after the change is the line's silence).
TEST_F(ModRateStage, DecimatorLinesFollowTheLatencyParity)
{
    ASSERT_EQ(instantiate(define("audio:modDecimator", "stage")), "");
    feed({{0, 0, 15}, {1, 0, 15}}, 96000.0);
    sources[0]->signal = [](int32_t channel, int64_t t) { return double(channel + 1) * double(t + 1); };
    CTestLeaf* receiver = receive();

    struct Case { const char* name; int32_t latency; int32_t lines; int32_t outputLatency; };
    const Case cases[] = {
        {"15: odd",           15, 2, 8},
        {"16: even again",    16, 0, 8},
        {"17: odd again",     17, 2, 9},
        {"0: even",           0,  0, 0},
        {"1: odd",            1,  2, 1},
    };
    int64_t time = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        refeed(0, {{0, 0, c.latency}, {1, 0, c.latency}}, 96000.0);
        receiver->received[0].clear();
        block(8);
        EXPECT_EQ(as<CModDecimator>()->delayLines().count(), c.lines);
        EXPECT_EQ(receiver->inputLatency(), c.outputLatency);
        EXPECT_EQ(receiver->inputSampleRate(), 48000.0);
        // Source sample t is t + 1: kept are block positions 0, 2, 4, 6, or after a fresh
        // one-sample line 0 and then positions 1, 3, 5.
        const std::vector<double> expected =
            c.lines > 0 ? std::vector<double>{0.0, double(time + 2), double(time + 4), double(time + 6)}
                        : std::vector<double>{double(time + 1), double(time + 3), double(time + 5), double(time + 7)};
        EXPECT_EQ(receiver->received[0], expected);
        time += 8;
        expectPoolBalanced(pool(), as<CModDecimator>());
    }
}

// A reset empties the delay lines' history: the first output after it is the line's
// silence again.
TEST_F(ModRateStage, DecimatorResetEmptiesTheLines)
{
    ASSERT_EQ(instantiate(define("audio:modDecimator", "stage")), "");
    feed({{0, 0, 3}}, 44100.0);
    sources[0]->signal = [](int32_t, int64_t t) { return double(t + 1); };
    CTestLeaf* receiver = receive();
    block(4);
    slot->reset();
    block(4);
    EXPECT_EQ(receiver->received[0], (std::vector<double>{0.0, 2.0, 0.0, 6.0}));
    expectPoolBalanced(pool(), as<CModDecimator>());
}

// After the first block neither stage takes anything from the system, with and without
// delay lines, also after a reset; every output is finite.
TEST_F(ModRateStage, BlocksAllocateNothingAndStayFinite)
{
    ASSERT_TRUE(CSystemAllocationCount::countsOperatorNew());
    struct Case { const char* name; const char* tag; int32_t latency; };
    const Case cases[] = {
        {"interpolator",               "audio:modInterpolator", 7},
        {"decimator, even latency",    "audio:modDecimator",    8},
        {"decimator, odd latency",     "audio:modDecimator",    9},
    };
    std::mt19937 rng(29);
    std::uniform_real_distribution<double> dist(-1.0, 1.0);
    std::vector<double> x(64 * 301);
    for (double& v : x)
        v = dist(rng);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dropProcess();
        ASSERT_EQ(instantiate(define(c.tag, "stage")), "");
        feed({{0, 0, c.latency}, {1, 0, c.latency}}, 48000.0);
        sources[0]->signal = [&x](int32_t, int64_t t) { return x[size_t(t)]; };
        CTestLeaf* receiver = receive();
        block(64);  // warm-up: layout, delay lines, the pool's lists

        bool finite = true;
        watchFinite(receiver, finite);
        // The lines' ring blocks go back to the pool: the counted blocks take them again.
        slot->reset();
        EXPECT_EQ(steadyAllocations(64, 0, 300), 0u);
        EXPECT_TRUE(finite);
    }
}
