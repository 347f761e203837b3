#include "Audio/Filters/CFFTContext.h"

#include "Audio/CAudioBufferPool.h"
#include "Audio/Filters/CFFTConvolver.h"
#include "ConvolutionTestSupport.h"
#include "fft/FftRealSpec.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <set>
#include <thread>

using zek::CAudioBufferPool;
using zek::CFFTContext;
using zek::CFFTConvolver;
using namespace zek::test;

namespace {

std::set<const CFFTContext*> contextsOf(const CFFTConvolver& convolver)
{
    std::set<const CFFTContext*> contexts;
    for (int s = 0; s < convolver.stageCount(); ++s)
        contexts.insert(convolver.stage(s)->context());
    return contexts;
}

} // namespace

TEST(FFTContext, SetUpForUnscaledTransformsOfItsOrder)
{
    for (uint32_t order = 5; order <= 15; ++order) {
        SCOPED_TRACE(order);
        CFFTContext* context = CFFTContext::acquire(order);
        EXPECT_EQ(context->order(), order);
        EXPECT_EQ(context->pointCount(), 1u << order);
        EXPECT_EQ(context->reciprocal(), 1.0 / double(1u << order));
        ASSERT_NE(context->spec(), nullptr);
        EXPECT_EQ(context->spec()->id, zek::kFftRealSpecId);
        EXPECT_EQ(context->spec()->order, int32_t(order));
        EXPECT_EQ(context->spec()->forwardScaled, 0u);
        EXPECT_EQ(context->spec()->inverseScaled, 0u);
        EXPECT_EQ(context->spec()->hint, 1);
        CFFTContext::release(context);
    }
}

// A context given back serves the next holder of its order without a new set-up, and
// holders at the same time never share one (each transforms in its own work buffer).
TEST(FFTContext, GivenBackContextsServeTheNextConvolver)
{
    CAudioBufferPool pool;
    std::mt19937 rng(3);
    struct Case { const char* name; int32_t block; int32_t taps; };
    const Case cases[] = {
        {"one stage",    64,  64},
        {"four stages",  128, 44100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<double> h = randomSignal(size_t(c.taps), rng);
        auto first = std::make_unique<CFFTConvolver>();
        first->init(&pool, c.block, h.data(), c.taps);
        const std::set<const CFFTContext*> firstContexts = contextsOf(*first);
        first.reset();

        const uint64_t setUps = CFFTContext::setUpCount();
        CFFTConvolver second;
        second.init(&pool, c.block, h.data(), c.taps);
        EXPECT_EQ(CFFTContext::setUpCount(), setUps);
        EXPECT_EQ(contextsOf(second), firstContexts);

        CFFTConvolver third;
        third.init(&pool, c.block, h.data(), c.taps);
        for (const CFFTContext* context : contextsOf(third))
            EXPECT_EQ(firstContexts.count(context), 0u);
    }
}

// Two threads build, run and destroy convolvers of overlapping orders at once, each
// checking its output; the cache is their only shared state (run under ThreadSanitizer
// too).
TEST(FFTContext, ConvolversOnTwoThreadsAtOnce)
{
    constexpr int kRounds = 40;
    std::atomic<int> failures{0};
    auto worker = [&](uint32_t seed) {
        CAudioBufferPool pool;
        std::mt19937 rng(seed);
        const int32_t blocks[] = {16, 32, 64};
        for (int round = 0; round < kRounds; ++round) {
            const int32_t block = blocks[rng() % 3];
            const std::vector<double> h = randomSignal(1 + rng() % 600, rng);
            CFFTConvolver convolver;
            convolver.init(&pool, block, h.data(), int32_t(h.size()));
            const std::vector<double> x = randomSignal(signalLength(convolver, h.size()), rng);
            if (!(deviationOverTolerance(convolver, h, x, x[0], rng) <= 1.0))
                failures.fetch_add(1);
        }
    };
    std::thread a(worker, 1u);
    std::thread b(worker, 2u);
    a.join();
    b.join();
    EXPECT_EQ(failures.load(), 0);
}

// At unload the table deletes the head of each order's list, which takes the idle
// contexts behind it along (the sanitizer build reports any it leaves).
TEST(FFTContext, TableFreesEveryIdleContextOfAnOrder)
{
    constexpr uint32_t kOrder = 16;  // above every stage's order: no other test holds one
    CFFTContext* contexts[3];
    for (CFFTContext*& context : contexts)
        context = CFFTContext::acquire(kOrder);
    for (CFFTContext* context : contexts)
        CFFTContext::release(context);

    zek::CFftSetupTable unloading;
    {
        zek::platform::CRecursiveMutexGuard guard(zek::CFftSetupTable::mutex());
        zek::CFftSetup*& idle = zek::CFftSetupTable::global().entry(int(kOrder));
        EXPECT_EQ(idle, contexts[2]);
        unloading.entry(int(kOrder)) = idle;
        idle = nullptr;
    }
}
