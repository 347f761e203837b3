// The stage chain of the IIR module: designs run as their difference equations, value
// changes glide on the running states, stages follow their sections when the op sets or
// the section count change, designs that must not run empty the chain, reset, and the
// pool and allocation rules of the audio thread.

#include "Audio/Filters/FilterTestSupport.h"
#include "Audio/Processes/IIRTestSupport.h"
#include "Audio/AudioGraphTestSupport.h"
#include "support/SystemAllocations.h"

#include "Audio/CAudioBufferPool.h"
#include "Audio/Filters/CDCDAWContext.h"
#include "Audio/Processes/CIIRStage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <complex>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

constexpr double kRate = 44100.0;

class IIRStageChainTest : public FilterMarkupTest
{
protected:
    void SetUp() override
    {
        FilterMarkupTest::SetUp();
        // Serial designs of a low shelf at "freq" and a first-order high-pass at twice
        // "freq" ("foThenShelf", "shelfThenFo") or at half "freq" ("shelfThenSlowFo").
        // Each leaves out a section whose frequency passes half the rate.
        ASSERT_EQ(load({{"audio:fltgen-lphp1", "hp1", {{"type", "1"}}, {}},
                        {"audio:fltgen-rbj", "ls", {{"type", "7"}}, {}},
                        {"audio:fltgen-rbj", "hs", {{"type", "8"}}, {}},
                        {"audio:fltgen-rbj", "lp2", {{"type", "0"}}, {}},
                        {"audio:fltgen-firlp", "firlp", {}, {}},
                        {"audio:fltgen-serial",
                         "foThenShelf",
                         {},
                         {{"audio:fltgen-serial-item", "a", {{"fltgen", "^^hp1"}, {"adjust", "2"}}, {}},
                          {"audio:fltgen-serial-item", "b", {{"fltgen", "^^ls"}}, {}}}},
                        {"audio:fltgen-serial",
                         "shelfThenFo",
                         {},
                         {{"audio:fltgen-serial-item", "a", {{"fltgen", "^^ls"}}, {}},
                          {"audio:fltgen-serial-item", "b", {{"fltgen", "^^hp1"}, {"adjust", "2"}}, {}}}},
                        {"audio:fltgen-serial",
                         "shelfThenSlowFo",
                         {},
                         {{"audio:fltgen-serial-item", "a", {{"fltgen", "^^ls"}}, {}},
                          {"audio:fltgen-serial-item", "b", {{"fltgen", "^^hp1"}, {"adjust", "0.5"}}, {}}}}}),
                  "");
    }

    const CAudioFilterGen& gen(const char* name)
    {
        const CAudioFilterGen* g = find<CAudioFilterGen>(name);
        EXPECT_NE(g, nullptr) << name;
        return *g;
    }

    CIIRStageChain::Outcome redesign(const CAudioFilterGen& g, const DesignValues& values,
                                     int32_t* unsound = nullptr)
    {
        return chain.redesign(g, values.params(), &context, pool, kRate, unsound);
    }

    // The input through the chain in blocks of at most `block` samples.
    std::vector<double> run(const std::vector<double>& input, size_t block = 512)
    {
        std::vector<double> out;
        for (size_t at = 0; at < input.size(); at += block) {
            const size_t n = std::min(block, input.size() - at);
            double* x = pooledCopy(pool, std::vector<double>(input.begin() + long(at), input.begin() + long(at + n)));
            double* y = chain.process(&context, pool, x, uint32_t(n));
            out.insert(out.end(), y, y + n);
            CAudioBufferPool::release(y);
            CAudioBufferPool::release(x);
        }
        return out;
    }

    // The chain's stages against the design's sections: one stage per section, each
    // with the section's op set and a state large enough for it.
    void expectStagesFollowSections()
    {
        const CAudioFilterDesign& design = chain.design();
        ASSERT_EQ(chain.stageCount(), design.sections.count());
        for (int i = 0; i < chain.stageCount(); ++i) {
            SCOPED_TRACE(i);
            const CIIRStage& stage = chain.stage(i);
            const CDCDAWFilterOps& ops = *design.sections[i]->ops;
            EXPECT_EQ(stage.ops.init, ops.init);
            EXPECT_EQ(stage.ops.update, ops.update);
            EXPECT_EQ(stage.ops.process, ops.process);
            EXPECT_EQ(stage.ops.stateSize, ops.stateSize);
            ASSERT_NE(stage.state, nullptr);
            EXPECT_GE(CAudioBufferPool::capacity(stage.state), ops.stateSize);
        }
    }

    CAudioBufferPool pool;
    CDCDAWContext context;
    CIIRStageChain chain;
};

TEST_F(IIRStageChainTest, RunsEachSectionAsItsDifferenceEquation)
{
    struct Case
    {
        const char* name;
        const char* gen;
        double freq, gain, bw;
        size_t block;
        int sections;
    };
    const Case cases[] = {
        {"first-order high-pass", "hp1", 7.0, 1.0, 1.0, 512, 1},
        {"low shelf +12 dB", "ls", 143.0, 3.98107, 3.1, 512, 1},
        {"high shelf -9 dB, odd blocks", "hs", 2830.0, 0.354813, 3.1, 37, 1},
        {"low-pass numerator op", "lp2", 5000.0, 1.0, 1.0, 64, 1},
        {"first order then shelf", "foThenShelf", 400.0, 2.0, 1.0, 100, 2},
        {"shelf then first order", "shelfThenFo", 400.0, 0.5, 2.0, 1, 2},
    };
    const std::vector<double> input = testNoise(3000, 11);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chain.clear();
        const DesignValues values = {{"freq", c.freq}, {"gain", c.gain}, {"bw", c.bw}};
        ASSERT_EQ(redesign(gen(c.gen), values), CIIRStageChain::Outcome::Running);
        ASSERT_EQ(chain.stageCount(), c.sections);
        expectStagesFollowSections();

        EXPECT_LE(errorAgainstDesign(run(input, c.block), chain.design(), input), 1e-12);
    }
    chain.clear();
    expectPoolIntact(pool, {});
}

TEST_F(IIRStageChainTest, ChangedValuesGlideOnTheRunningStates)
{
    struct Case
    {
        const char* name;
        const char* gen;
        double freqBefore, gainBefore, freqAfter, gainAfter;
    };
    const Case cases[] = {
        {"shelf gain", "ls", 143.0, 1.0, 143.0, 3.98107},
        {"shelf frequency", "hs", 2830.0, 2.0, 6000.0, 2.0},
        {"first-order frequency", "hp1", 7.0, 1.0, 300.0, 1.0},
    };
    // The blocks cut the 25 ms (1103-sample) biquad transition and the 15 ms first-order
    // one, and run past their ends.
    const std::vector<double> first = testNoise(700, 3);
    const std::vector<double> second = testNoise(2500, 4);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chain.clear();
        ASSERT_EQ(redesign(gen(c.gen), {{"freq", c.freqBefore}, {"gain", c.gainBefore}, {"bw", 3.1}}),
                  CIIRStageChain::Outcome::Running);
        CLoneState lone(chain.stage(0).ops);
        lone.init(*chain.design().sections[0], kRate);
        const std::vector<double> loneFirst = lone.process(first);
        EXPECT_EQ(run(first, 128), loneFirst);

        double* stateBefore = chain.stage(0).state;
        ASSERT_EQ(redesign(gen(c.gen), {{"freq", c.freqAfter}, {"gain", c.gainAfter}, {"bw", 3.1}}),
                  CIIRStageChain::Outcome::Running);
        EXPECT_EQ(chain.stage(0).state, stateBefore) << "the running state is kept";
        lone.update(*chain.design().sections[0]);
        const std::vector<double> loneSecond = lone.process(second);
        if (c.gainBefore == 1.0) {
            // A 0 dB shelf passes its input and keeps its line to rounding, which depends
            // on how the blocks were cut (DCDAWFilterKernels.h); the glide from it follows.
            EXPECT_LE(maxAbsDifference(run(second, 300), loneSecond), 1e-12); // measured 1.7e-13
        } else {
            EXPECT_EQ(run(second, 300), loneSecond);
        }

        // Past the transition the chain is the new design's filter: its response to the
        // last stretch matches the difference equation's once both have forgotten the
        // transition's start (compare the last 300 samples of a long steady run).
        CDirectFormCascade reference;
        reference.setSections(chain.design());
        const std::vector<double> tail = testNoise(20000, 5);
        const std::vector<double> expected = reference.run(tail);
        const std::vector<double> out = run(tail);
        const std::vector<double> outEnd(out.end() - 300, out.end());
        const std::vector<double> expectedEnd(expected.end() - 300, expected.end());
        EXPECT_LE(maxAbsDifference(outEnd, expectedEnd), 1e-9);
    }
}

// Designs of two sections run in one pass while both are steady and section by section
// while one glides: the samples are those of each section's lone state run in turn, in
// blocks of 1, 37 and 512, through a change of both sections.
TEST_F(IIRStageChainTest, TwoSectionDesignsGiveTheLoneSectionsSamples)
{
    const std::vector<double> input = testNoise(3000, 7);
    for (const char* name : {"foThenShelf", "shelfThenFo"}) {
        for (size_t block : {size_t(1), size_t(37), size_t(512)}) {
            SCOPED_TRACE(std::string(name) + ", block " + std::to_string(block));
            chain.clear();
            ASSERT_EQ(redesign(gen(name), {{"freq", 400.0}, {"gain", 2.0}, {"bw", 1.0}}),
                      CIIRStageChain::Outcome::Running);
            ASSERT_EQ(chain.stageCount(), 2);
            std::vector<CLoneState> lone;
            for (int k = 0; k < 2; ++k) {
                lone.emplace_back(chain.stage(k).ops);
                lone.back().init(*chain.design().sections[k], kRate);
            }
            auto runLone = [&](std::vector<double> x) {
                for (CLoneState& state : lone)
                    x = state.process(x);
                return x;
            };
            EXPECT_EQ(run(input, block), runLone(input));
            ASSERT_EQ(redesign(gen(name), {{"freq", 900.0}, {"gain", 0.5}, {"bw", 1.0}}),
                      CIIRStageChain::Outcome::Running);
            for (int k = 0; k < 2; ++k)
                lone[size_t(k)].update(*chain.design().sections[k]);
            EXPECT_EQ(run(input, block), runLone(input)) << "through the glide and past it";
        }
    }
    chain.clear();
    expectPoolIntact(pool, {});
}

TEST_F(IIRStageChainTest, StagesFollowTheirSectionsWhenTheDesignChangesShape)
{
    // Frequencies as fractions of the rate; the sections each serial design has there
    // (fo: first order, bq: biquad):
    //                    0.1       0.3       0.6
    //   foThenShelf      fo bq     bq        -
    //   shelfThenFo      bq fo     bq        -
    //   shelfThenSlowFo  bq fo     bq fo     fo
    enum Stage
    {
        kUpdated, // the stage keeps its state and glides
        kRebuilt, // a stage of another op set, or a new one: a fresh state from rest
    };
    struct Case
    {
        const char* name;
        const char* gen;
        double before, after;
        std::vector<Stage> stages;
    };
    const Case cases[] = {
        {"first order and biquad become one biquad", "foThenShelf", 0.1, 0.3, {kRebuilt}},
        {"biquad and first order lose the first order", "shelfThenFo", 0.1, 0.3, {kUpdated}},
        {"one biquad gains a first order", "shelfThenFo", 0.3, 0.1, {kUpdated, kRebuilt}},
        {"biquad and first order become one first order", "shelfThenSlowFo", 0.3, 0.6, {kRebuilt}},
        {"one biquad becomes first order and biquad", "foThenShelf", 0.3, 0.1, {kRebuilt, kRebuilt}},
        {"every section goes", "shelfThenFo", 0.1, 0.6, {}},
    };
    const std::vector<double> input = testNoise(1500, 21);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chain.clear();
        redesign(gen(c.gen), {{"freq", c.before * kRate}, {"gain", 2.0}, {"bw", 1.0}});
        std::vector<CIIRStage> before;
        for (int i = 0; i < chain.stageCount(); ++i)
            before.push_back(chain.stage(i));
        run(input);

        ASSERT_EQ(redesign(gen(c.gen), {{"freq", c.after * kRate}, {"gain", 2.0}, {"bw", 1.0}}),
                  CIIRStageChain::Outcome::Running);
        expectStagesFollowSections();
        ASSERT_EQ(size_t(chain.stageCount()), c.stages.size());
        bool allRebuilt = true;
        for (int i = 0; i < chain.stageCount(); ++i) {
            SCOPED_TRACE(i);
            const bool existed = size_t(i) < before.size();
            const bool sameOps = existed && chain.stage(i).ops.process == before[size_t(i)].ops.process;
            if (c.stages[size_t(i)] == kUpdated) {
                EXPECT_TRUE(sameOps);
                EXPECT_EQ(chain.stage(i).state, before[size_t(i)].state) << "the running state is kept";
            } else {
                EXPECT_FALSE(sameOps);
            }
            allRebuilt = allRebuilt && c.stages[size_t(i)] == kRebuilt;
        }
        // Rebuilt stages start from rest: the chain is the new design's difference
        // equation from its first sample.
        const std::vector<double> out = run(input);
        EXPECT_TRUE(allFinite(out));
        if (allRebuilt) {
            EXPECT_LE(errorAgainstDesign(out, chain.design(), input), 1e-12);
        }
    }
    chain.clear();
    expectPoolIntact(pool, {});
}

TEST_F(IIRStageChainTest, SoundnessOfASection)
{
    const double nan = std::nan("");
    const double inf = INFINITY;
    struct Case
    {
        const char* name;
        std::vector<double> b, a;
        bool sound;
    };
    // Biquad poles are the roots of z^2 + a1 z + a2: r^2 = a2 for a complex pair, and
    // the real roots of 1 + a1 + a2 = 0 (z = 1) or 1 - a1 + a2 = 0 (z = -1) on the edges.
    const Case cases[] = {
        {"pair at radius 0.9", {1, 0, 0}, {-1.8 * std::cos(0.3), 0.81}, true},
        {"pair just inside", {1, 0, 0}, {-2.0 * (1 - 1e-12) * std::cos(2.9), (1 - 1e-12) * (1 - 1e-12)}, true},
        {"pair on the circle", {1, 0, 0}, {-2.0 * std::cos(0.3), 1.0}, false},
        {"pair outside", {1, 0, 0}, {-2.2 * std::cos(0.3), 1.21}, false},
        {"real pole at z = 1", {1, 0, 0}, {-1.5, 0.5}, false},
        {"real pole at z = -1", {1, 0, 0}, {1.5, 0.5}, false},
        {"real poles 0.9 and -0.5", {1, 0, 0}, {-0.4, -0.45}, true},
        {"real poles 1.1 and 0.1", {1, 0, 0}, {-1.2, 0.11}, false},
        {"a2 = -1", {1, 0, 0}, {0.0, -1.0}, false},
        {"b not finite", {nan, 0, 0}, {0.1, 0.2}, false},
        {"b infinite", {1, inf, 0}, {0.1, 0.2}, false},
        {"a not finite", {1, 0, 0}, {nan, 0.2}, false},
        {"first order pole 0.999", {0.001, 0}, {-0.999}, true},
        {"first order pole at z = 1", {1, -1}, {-1.0}, false},
        {"first order pole at z = -1", {1, 0}, {1.0}, false},
        {"first order pole infinite", {1, 0}, {-inf}, false},
        {"no denominator", {1, 0, 0}, {}, false},
        {"three denominator values", {1, 0, 0, 0}, {0.1, 0.1, 0.1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAudioFilterSection section;
        for (double v : c.b)
            section.b.add(v);
        for (double v : c.a)
            section.a.add(v);
        EXPECT_EQ(CIIRStageChain::isSound(section), c.sound);
    }
}

TEST_F(IIRStageChainTest, UnsoundDesignsPassTheInputThrough)
{
    struct Case
    {
        const char* name;
        std::vector<FixedSection> sections;
        CIIRStageChain::Outcome outcome;
        int32_t unsound;
    };
    const FixedSection sound = {{0.2, 0.1, 0.2}, {-1.0, 0.5}, CDCDAWFilterWorkspace::kBiquad, biquadOps()};
    const FixedSection onCircle = {{0.2, 0.1, 0.2}, {-1.0, 1.0}, CDCDAWFilterWorkspace::kBiquad, biquadOps()};
    const FixedSection notFinite = {{0.2, std::nan(""), 0.2}, {-1.0, 0.5}, CDCDAWFilterWorkspace::kBiquad, biquadOps()};
    const FixedSection firstOrderOnCircle = {{1.0, -1.0}, {-1.0}, CDCDAWFilterWorkspace::kHighPass1,
                                             firstOrderOps(dcdaw::kHighPass1)};
    const Case cases[] = {
        {"sound", {sound, sound}, CIIRStageChain::Outcome::Running, -1},
        {"second section on the circle", {sound, onCircle}, CIIRStageChain::Outcome::Unsound, 1},
        {"first section not finite", {notFinite, sound}, CIIRStageChain::Outcome::Unsound, 0},
        {"first-order pole on the circle", {firstOrderOnCircle}, CIIRStageChain::Outcome::Unsound, 0},
        {"no sections", {}, CIIRStageChain::Outcome::Running, -1},
    };
    CFixedSectionsGen running;
    running.sections = {sound};
    const std::vector<double> input = testNoise(600, 8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chain.clear();
        ASSERT_EQ(redesign(running, {}), CIIRStageChain::Outcome::Running);
        run(input);

        CFixedSectionsGen g;
        g.sections = c.sections;
        int32_t unsound = 99;
        EXPECT_EQ(redesign(g, {}, &unsound), c.outcome);
        EXPECT_EQ(unsound, c.unsound);
        if (c.outcome == CIIRStageChain::Outcome::Running) {
            EXPECT_EQ(chain.stageCount(), int(c.sections.size()));
            continue;
        }
        EXPECT_EQ(chain.stageCount(), 0);
        EXPECT_EQ(chain.design().sections.count(), 0);
        double* x = pooledCopy(pool, input);
        double* y = chain.process(&context, pool, x, uint32_t(input.size()));
        EXPECT_EQ(y, x) << "the input buffer itself, shared";
        EXPECT_EQ(CAudioBufferPool::header(x).refCount, 2u);
        CAudioBufferPool::release(y);
        CAudioBufferPool::release(x);
    }
    chain.clear();
    expectPoolIntact(pool, {});
}

// The product's shelves at their widest near half the rate: a pole pair that creeps up
// to the unit circle as the width grows, onto it at 7 octaves.
TEST_F(IIRStageChainTest, ShelvesNearHalfTheRateRunOnlyWithPolesInside)
{
    struct Case
    {
        const char* name;
        const char* gen;
        double bw;
        bool runs;
    };
    const Case cases[] = {
        {"low shelf 3.1 octaves", "ls", 3.1, true},
        {"high shelf 3.1 octaves", "hs", 3.1, true},
        {"low shelf 7 octaves", "ls", 7.0, false},
        {"high shelf 7 octaves", "hs", 7.0, false},
    };
    const std::vector<double> input = testNoise(44100, 9);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chain.clear();
        const CIIRStageChain::Outcome outcome = redesign(gen(c.gen), {{"freq", 21000.0}, {"gain", 15.8489}, {"bw", c.bw}});
        EXPECT_EQ(outcome, c.runs ? CIIRStageChain::Outcome::Running : CIIRStageChain::Outcome::Unsound);
        if (c.runs) {
            // The largest pole radius, from the roots of z^2 + a1 z + a2 in long double.
            const CAudioFilterSection& s = *chain.design().sections[0];
            const std::complex<long double> a1 = s.a[0], a2 = s.a[1];
            const std::complex<long double> root = std::sqrt(a1 * a1 - 4.0L * a2);
            const long double radius = std::max(std::abs((-a1 + root) / 2.0L), std::abs((-a1 - root) / 2.0L));
            EXPECT_LT(radius, 1.0L);
            EXPECT_GT(radius, 1.0L - 1e-9L) << "the pole sits right by the circle";
            char distance[32];
            std::snprintf(distance, sizeof distance, "%.3e", double(1.0L - radius));
            RecordProperty(std::string(c.name) + " pole distance", distance);
        }
        EXPECT_TRUE(allFinite(run(input)));
    }
}

TEST_F(IIRStageChainTest, FIRKernelsEmptyTheChain)
{
    ASSERT_EQ(redesign(gen("ls"), {{"freq", 143.0}, {"gain", 2.0}, {"bw", 3.1}}), CIIRStageChain::Outcome::Running);
    run(testNoise(300, 1));
    EXPECT_EQ(redesign(gen("firlp"), {{"length", 0.001}, {"freq", 11025.0}, {"beta", 8.0}}),
              CIIRStageChain::Outcome::FIRKernel);
    EXPECT_EQ(chain.stageCount(), 0);
    EXPECT_EQ(chain.design().sections.count(), 0);
    const std::vector<double> input = testNoise(300, 2);
    EXPECT_EQ(run(input), input);
    expectPoolIntact(pool, {});
}

TEST_F(IIRStageChainTest, ResetRestartsEveryStageFromRest)
{
    struct Case
    {
        const char* name;
        size_t samplesAfterUpdate; // 0: no update before the reset
    };
    const Case cases[] = {
        {"steady", 0},
        {"in the middle of a transition", 400},
    };
    const std::vector<double> input = testNoise(2000, 13);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        chain.clear();
        redesign(gen("foThenShelf"), {{"freq", 500.0}, {"gain", 3.0}, {"bw", 1.0}});
        run(input);
        if (c.samplesAfterUpdate) {
            redesign(gen("foThenShelf"), {{"freq", 900.0}, {"gain", 0.3}, {"bw", 1.0}});
            run(std::vector<double>(input.begin(), input.begin() + long(c.samplesAfterUpdate)));
        }
        chain.reset(&context, pool, kRate);
        EXPECT_LE(errorAgainstDesign(run(input), chain.design(), input), 1e-12);
    }
}

TEST_F(IIRStageChainTest, WarmBlocksAndGlidingRedesignsAllocateNothing)
{
    const CAudioFilterGen& g = gen("foThenShelf");
    const std::vector<double> input = testNoise(512, 17);
    double* x = pooledCopy(pool, input);
    auto block = [&] {
        double* y = chain.process(&context, pool, x, 512);
        CAudioBufferPool::release(y);
    };
    const DesignValues low = {{"freq", 300.0}, {"gain", 2.0}, {"bw", 1.0}};
    const DesignValues high = {{"freq", 600.0}, {"gain", 0.5}, {"bw", 1.0}};
    // Warm-up: every pool list and the context's call records in use once.
    redesign(g, low);
    for (int i = 0; i < 3; ++i) {
        block();
        redesign(g, i % 2 ? low : high);
    }
    uint64_t allocations = 0;
    {
        CSystemAllocationCount counter;
        for (int i = 0; i < 20; ++i) {
            block();
            redesign(g, i % 2 ? low : high);
        }
        chain.reset(&context, pool, kRate);
        block();
        allocations = counter.count();
    }
    EXPECT_EQ(allocations, 0u);
    CAudioBufferPool::release(x);
    chain.clear();
    expectPoolIntact(pool, {});
}

} // namespace
