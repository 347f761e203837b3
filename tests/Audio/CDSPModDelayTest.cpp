// Delay lines against an ideal delay: the input is kept whole by the test, and every
// output sample is checked against x[t - d] (the fill value before the start, or where
// the line could not keep the history), or during a fade against the raised-cosine mix
// of the two delays computed with std::cos.

#include "Audio/CAudioBufferPool.h"
#include "Audio/CDSPModDelay.h"

#include "IdealDelay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <set>
#include <vector>

using zek::CAudioBufferPool;
using zek::CDSPModDelay;
using zek::test::CIdealDelay;

namespace {

// A line fed with random input in runs; keeps the whole input and output.
class CDelayRig
{
public:
    CDelayRig(int32_t blockSize, int32_t fadeLength, bool fillFromFirst, int32_t minimumLength)
    {
        line.init(&pool, blockSize, fadeLength, fillFromFirst, minimumLength);
    }

    // count samples through the line in runs of at most `run` samples.
    void feed(int64_t count, int32_t run, bool inPlace = false)
    {
        std::uniform_real_distribution<double> dist(-1.0, 1.0);
        std::vector<double> in(static_cast<size_t>(run)), out(static_cast<size_t>(run));
        while (count > 0) {
            const int32_t n = int32_t(std::min<int64_t>(run, count));
            for (int32_t i = 0; i < n; ++i)
                in[size_t(i)] = dist(mRandom);
            input.insert(input.end(), in.begin(), in.begin() + n);
            if (inPlace) {
                line.process(in.data(), in.data(), n);
                output.insert(output.end(), in.begin(), in.begin() + n);
            } else {
                line.process(in.data(), out.data(), n);
                output.insert(output.end(), out.begin(), out.begin() + n);
            }
            count -= n;
        }
    }

    int64_t time() const { return int64_t(input.size()); }

    // Every output sample from `from` on against the schedule; the first mismatch.
    void expectMatches(const CIdealDelay& ideal, int64_t from = 0, double tolerance = 1e-9) const
    {
        const double fill = line.fillValue();
        for (int64_t t = from; t < time(); ++t) {
            const double want = ideal.expected(input, t, fill);
            if (std::fabs(output[size_t(t)] - want) > tolerance) {
                ADD_FAILURE() << "sample " << t << ": " << output[size_t(t)] << ", expected " << want;
                return;
            }
        }
    }

    // Every buffer of the pool is on a free list once or in the line's ring.
    void expectPoolIntact() const
    {
        std::set<double*> seen;
        for (uint32_t c = 0; c <= CAudioBufferPool::kLargeClass; ++c) {
            for (double* b = pool.freeHead(c); b; b = CAudioBufferPool::nextFree(b)) {
                ASSERT_TRUE(seen.insert(b).second) << "a buffer is on a free list twice";
            }
        }
        for (int32_t i = 0; i < line.blockCount(); ++i) {
            if (double* block = line.ringBlock(i)) {
                ASSERT_TRUE(seen.insert(block).second) << "a ring block is also free";
            }
        }
        EXPECT_EQ(seen.size(), pool.bufferCount());
    }

    CAudioBufferPool pool;
    CDSPModDelay line;
    std::vector<double> input;
    std::vector<double> output;

private:
    std::mt19937 mRandom{7};
};

constexpr int32_t kGraphBlock = 1024;

} // namespace

// A delay of 0 passes the input through, in place or not, in runs of any length.
TEST(DSPModDelay, ZeroDelayCopies)
{
    struct Case { const char* name; bool inPlace; int32_t run; };
    const Case cases[] = {
        {"separate output, runs of 512", false, 512},
        {"in place, runs of 512",        true,  512},
        {"in place, runs of 1",          true,  1},
        {"separate output, runs of 700", false, 700},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDelayRig rig(kGraphBlock, 64, false, 0);
        rig.feed(3000, c.run, c.inPlace);
        EXPECT_EQ(rig.output, rig.input);
        rig.expectPoolIntact();
    }
}

// Unwritten history reads as 0.0, or with fill-from-first as the first sample; delays
// beyond a block and beyond a run, in place and not.
TEST(DSPModDelay, NewLineReadsFillValueThenDelayedInput)
{
    struct Case { const char* name; int32_t delay; bool fillFromFirst; bool inPlace; int32_t run; };
    const Case cases[] = {
        {"5 samples, zero fill",                5,    false, false, 512},
        {"5 samples, fill from first, in place", 5,   true,  true,  512},
        {"300 samples in runs of 100",          300,  false, true,  100},
        {"1500 samples, fill from first",       1500, true,  false, 333},
        {"3000 samples in runs of 1",           3000, false, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDelayRig rig(kGraphBlock, 64, c.fillFromFirst, 0);
        rig.line.setDelay(rig.line.tap(), c.delay, 0.5);
        rig.feed(6000, c.run, c.inPlace);
        EXPECT_EQ(rig.line.fillValue(), c.fillFromFirst ? rig.input[0] : 0.0);
        rig.expectMatches(CIdealDelay(c.delay, 64));
        rig.expectPoolIntact();
    }
}

// Blocks come recycled from the pool with old samples in them: a delay that grows into
// history never written (here the rest of the block being written) still reads the
// fill value.
TEST(DSPModDelay, UnwrittenHistoryReadsFillInRecycledBlocks)
{
    CDelayRig rig(kGraphBlock, 64, false, 1100);
    ASSERT_EQ(rig.line.blockCount(), 2);
    double* used[2];
    for (double*& block : used) {
        block = rig.pool.alloc(kGraphBlock * sizeof(double));
        std::fill(block, block + kGraphBlock, 99.0);
    }
    for (double* block : used)
        CAudioBufferPool::release(block);

    rig.line.setDelay(rig.line.tap(), 100, 0.5);
    rig.feed(50, 50);
    CIdealDelay ideal(100, 64);
    ideal.addFade(rig.time(), 100, 1700);
    rig.line.setDelay(rig.line.tap(), 1700, 0.5);
    rig.feed(3000, 128);
    rig.expectMatches(ideal);
}

// The graph's lines at 44.1 kHz (minimum length round(661.5) = 662) hold 256 samples
// beyond the delay in whole blocks of 1024.
TEST(DSPModDelay, RingHoldsDelayPlus256InWholeBlocks)
{
    struct Case { const char* name; int32_t blockSize; int32_t minimum; int32_t delay; int32_t blocks; };
    const Case cases[] = {
        {"graph, delay 0",       1024, 662, 0,    1},
        {"graph, delay 768",     1024, 662, 768,  1},
        {"graph, delay 769",     1024, 662, 769,  2},
        {"graph, delay 1792",    1024, 662, 1792, 2},
        {"graph, delay 1793",    1024, 662, 1793, 3},
        {"module, delay 1",      512,  0,   1,    1},
        {"module, delay 257",    512,  0,   257,  2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CAudioBufferPool pool;
        CDSPModDelay line;
        line.init(&pool, c.blockSize, 662, false, c.minimum);
        line.setDelay(line.tap(), c.delay, 0.5);
        EXPECT_EQ(line.blockCount(), c.blocks);
        EXPECT_EQ(line.ringLength(), c.blocks * c.blockSize);
        for (int32_t i = 0; i < line.blockCount(); ++i)
            EXPECT_EQ(line.ringBlock(i), nullptr) << "blocks are taken when first touched";
    }
}

// A change on a running line: sample 0 of the fade is the old delay's, sample L the new
// one's, the weights between 0.5 +- 0.5 cos(pi k / L); before the first run at once.
TEST(DSPModDelay, DelayChangeFadesOnARunningLine)
{
    struct Case { const char* name; int32_t from; int32_t to; int32_t fade; int32_t run; bool running; };
    const Case cases[] = {
        {"10 to 20, L 64",                  10,  20,  64,  512, true},
        {"20 to 10, L 64, runs of 7",       20,  10,  64,  7,   true},
        {"100 to 700, L 720",               100, 700, 720, 512, true},
        {"0 to 500, L 300, runs of 1000",   0,   500, 300, 1000, true},
        {"before the first run: at once",   10,  300, 64,  512, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDelayRig rig(kGraphBlock, c.fade, false, 0);
        rig.line.setDelay(rig.line.tap(), c.from, 0.5);
        CIdealDelay ideal(c.from, c.fade);
        if (c.running)
            rig.feed(2000 + 37, c.run);
        if (c.running)
            ideal.addFade(rig.time(), c.from, c.to);
        else
            ideal.jump(0, c.to);
        rig.line.setDelay(rig.line.tap(), c.to, 0.5);
        EXPECT_EQ(rig.line.tap().fading, c.running);
        rig.feed(4000, c.run);
        rig.expectMatches(ideal);
        EXPECT_FALSE(rig.line.tap().fading);
        rig.expectPoolIntact();
    }
}

// A change during a fade waits for its end and then fades in full from there; a third
// change during the same fade replaces the second; asking for the fade's own target
// cancels the wait.
TEST(DSPModDelay, ChangesDuringAFadeWaitForItsEnd)
{
    constexpr int32_t kFade = 100;
    struct Case { const char* name; std::vector<int32_t> during; int32_t applied; };
    const Case cases[] = {
        {"one waiting change",         {40},      40},
        {"a later change replaces it", {40, 70},  70},
        {"back to the target cancels", {40, 25},  -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDelayRig rig(kGraphBlock, kFade, false, 0);
        rig.line.setDelay(rig.line.tap(), 10, 0.5);
        rig.feed(1500, 256);
        CIdealDelay ideal(10, kFade);
        const int64_t start = rig.time();
        ideal.addFade(start, 10, 25);
        rig.line.setDelay(rig.line.tap(), 25, 0.5);
        rig.feed(30, 30);
        for (int32_t d : c.during)
            rig.line.setDelay(rig.line.tap(), d, 0.5);
        if (c.applied >= 0)
            ideal.addFade(start + kFade, 25, c.applied);
        rig.feed(3000, 64);
        rig.expectMatches(ideal);
    }
}

// A block of 0 samples does nothing; with fill-from-first the line stays not-yet-run,
// so a change then still applies at once and the first real sample becomes the fill.
TEST(DSPModDelay, EmptyBlocksProcessNothing)
{
    struct Case { const char* name; bool fillFromFirst; bool runsAfterEmptyBlock; };
    const Case cases[] = {
        {"zero fill: an empty block counts as the first run", false, true},
        {"fill from first: still waiting for a sample",       true,  false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDelayRig rig(kGraphBlock, 64, c.fillFromFirst, 0);
        rig.line.setDelay(rig.line.tap(), 8, 0.5);
        rig.line.process(nullptr, nullptr, 0);
        EXPECT_EQ(rig.line.hasRun(), c.runsAfterEmptyBlock);
        for (int32_t i = 0; i < rig.line.blockCount(); ++i)
            EXPECT_EQ(rig.line.ringBlock(i), nullptr);
        rig.line.setDelay(rig.line.tap(), 16, 0.5);
        EXPECT_EQ(rig.line.tap().fading, c.runsAfterEmptyBlock);
        rig.feed(1000, 100);
        CIdealDelay ideal(8, 64);
        if (c.runsAfterEmptyBlock)
            ideal.addFade(0, 8, 16);
        else
            ideal.jump(0, 16);
        rig.expectMatches(ideal);
    }
}

// reset during a fade drops the history and lands on the waiting delay, or stays on the
// fade's target, without a fade.
TEST(DSPModDelay, ResetDuringAFadeJumps)
{
    struct Case { const char* name; int32_t waiting; int32_t after; };
    const Case cases[] = {
        {"no waiting change: the target", -1,  30},
        {"a waiting change: taken",       300, 300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDelayRig rig(kGraphBlock, 200, true, 0);
        rig.line.setDelay(rig.line.tap(), 10, 0.5);
        rig.feed(2000, 512);
        rig.line.setDelay(rig.line.tap(), 30, 0.5);
        rig.feed(50, 50);
        if (c.waiting >= 0)
            rig.line.setDelay(rig.line.tap(), c.waiting, 0.5);
        rig.line.reset();
        EXPECT_FALSE(rig.line.tap().fading);
        EXPECT_EQ(rig.line.tap().delay, c.after);
        EXPECT_FALSE(rig.line.hasRun());
        rig.expectPoolIntact();

        // Afresh: a new history whose fill is the first sample after the reset.
        CDelayRig fresh(kGraphBlock, 200, true, 0);
        fresh.line.setDelay(fresh.line.tap(), c.after, 0.5);
        const int64_t from = rig.time();
        rig.feed(1500, 512);
        std::vector<double> after(rig.input.begin() + from, rig.input.end());
        std::vector<double> expected(after.size());
        fresh.line.process(after.data(), expected.data(), int32_t(after.size()));
        EXPECT_EQ(std::vector<double>(rig.output.begin() + from, rig.output.end()), expected);
    }
}

// A running line that grows or shrinks its ring keeps its history: every delay it can
// hold reads the sample that many samples back, whatever the write offset at the
// resize, and a shrink gives the oldest blocks back.
TEST(DSPModDelay, ResizeKeepsTheHistory)
{
    constexpr int32_t kFade = 64;
    struct Case { const char* name; int32_t offset; };
    const Case cases[] = {
        {"write offset 0",    0},
        {"write offset 50",   50},
        {"write offset 600",  600},
        {"write offset 1000", 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            SCOPED_TRACE("growth: 100 -> 1000 (1 -> 2 blocks), then 1700 (2 blocks)");
            CDelayRig rig(kGraphBlock, kFade, false, 0);
            rig.line.setDelay(rig.line.tap(), 100, 0.5);
            rig.feed(3 * kGraphBlock + c.offset, 256);
            ASSERT_EQ(rig.line.blockCount(), 1);
            CIdealDelay ideal(100, kFade);
            ideal.addFade(rig.time(), 100, 1000);
            rig.line.setDelay(rig.line.tap(), 1000, 0.5);
            EXPECT_EQ(rig.line.blockCount(), 2);
            // The one-block ring held the last 1024 samples; older ones are gone.
            ideal.forgetBefore(rig.time() - kGraphBlock, rig.time());
            rig.feed(1500, 256);
            ideal.addFade(rig.time(), 1000, 1700);
            rig.line.setDelay(rig.line.tap(), 1700, 0.5);
            rig.feed(3000, 200);
            rig.expectMatches(ideal);
            rig.expectPoolIntact();
        }
        {
            SCOPED_TRACE("shrink: 1000 -> 100 (2 -> 1 block at the fade's end), then 700");
            CDelayRig rig(kGraphBlock, kFade, false, 0);
            rig.line.setDelay(rig.line.tap(), 1000, 0.5);
            // The resize comes at the fade's end; put it at the case's write offset.
            rig.feed(4 * kGraphBlock + c.offset - kFade, 256);
            ASSERT_EQ(rig.line.blockCount(), 2);
            CIdealDelay ideal(1000, kFade);
            ideal.addFade(rig.time(), 1000, 100);
            rig.line.setDelay(rig.line.tap(), 100, 0.5);
            rig.feed(kFade, kFade);
            EXPECT_EQ(rig.line.blockCount(), 1);
            rig.feed(300, 100);
            ideal.addFade(rig.time(), 100, 700);
            rig.line.setDelay(rig.line.tap(), 700, 0.5);
            rig.feed(2000, 256);
            rig.expectMatches(ideal);
            rig.expectPoolIntact();
        }
    }
}
