// Image-layer preparation of the window shared data: the draw-record pool, the cost
// estimate and the worker count (values worked out by hand from the stated constants),
// one preparation per layer and scale, the records of a layer that is gone, and parallel
// preparation giving what serial preparation gives.

#include "Core/CWorkerThreadPool.h"
#include "Other/CColor.h"
#include "Other/CImageLayer.h"
#include "UI/Window/CLayerDrawRecordPool.h"
#include "UI/Window/CWindowSharedData.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <vector>

using namespace zek;

namespace {

// A raw layer of the given geometry and scale whose pixels follow a pattern of seed.
std::unique_ptr<CImageLayer> rawLayer(int32_t width, int32_t height, int32_t offsetX, int32_t offsetY,
                                      int32_t bytesPerPixel, double scale, uint32_t seed = 1)
{
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * size_t(bytesPerPixel));
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t((i * 37 + seed * 101) ^ (i >> 3));
    auto layer = std::make_unique<CImageLayer>();
    layer->setup(0, width, height, offsetX, offsetY, 0, 0, 0, bytesPerPixel, -1, pixels.data(), bytesPerPixel * 8,
                 scale, 0.0);
    return layer;
}

// The shared data's preparation alone: no tree is needed for it.
class LayerPrepare : public testing::Test
{
protected:
    CLayerDrawRecord* queue(CImageLayer& layer, double scale, double opacity = 1.0)
    {
        CLayerDrawRecord* record = shared.takeLayerDrawRecord();
        shared.queueLayerPrepare(record, &layer, &color, false, opacity, scale);
        return record;
    }

    CColor color;
    CWindowSharedData shared;
};

} // namespace

TEST(LayerDrawRecordPool, RecordsComeBackLastTakenFirstWithoutGrowing)
{
    CLayerDrawRecordPool pool;
    CLayerDrawRecord* a = pool.take();
    CLayerDrawRecord* b = pool.take();
    CLayerDrawRecord* c = pool.take();
    EXPECT_EQ(pool.recordCount(), 3);
    EXPECT_EQ(pool.inUseHead(), c);
    EXPECT_EQ(pool.inUseTail(), a);
    EXPECT_EQ(pool.freeHead(), nullptr);
    EXPECT_EQ(a, pool.recordAt(0));
    EXPECT_EQ(c, pool.recordAt(2));

    pool.recycle();
    EXPECT_EQ(pool.inUseHead(), nullptr);
    EXPECT_EQ(pool.inUseTail(), nullptr);
    EXPECT_EQ(pool.take(), c);
    EXPECT_EQ(pool.take(), b);
    EXPECT_EQ(pool.take(), a);
    EXPECT_EQ(pool.take(), pool.recordAt(3)); // the fourth grows the pool by one
    EXPECT_EQ(pool.recordCount(), 4);
    pool.recycle();
    pool.recycle(); // nothing in use: nothing changes
    EXPECT_EQ(pool.freeHead(), pool.recordAt(3));
}

TEST(LayerDrawRecordPool, GrowsIntoChunksOf2048)
{
    CLayerDrawRecordPool pool;
    std::vector<CLayerDrawRecord*> taken;
    for (int i = 0; i < 2049; ++i)
        taken.push_back(pool.take());
    EXPECT_EQ(pool.recordCount(), 2049);
    // Record 2048 opens the second chunk; the first 2048 lie one after another.
    EXPECT_EQ(taken[2047], taken[0] + 2047);
    EXPECT_EQ(taken[2048], pool.recordAt(2048));
    for (CLayerDrawRecord* record : taken)
        record->alpha = 7;
    pool.recycle();
    for (int i = 0; i < 2049; ++i)
        pool.take();
    EXPECT_EQ(pool.recordCount(), 2049);
    // Recycled records keep what they held.
    EXPECT_EQ(pool.recordAt(100)->alpha, 7);
}

TEST(LayerPrepareCost, EstimatesWorkedOutByHand)
{
    struct Case
    {
        const char* name;
        int32_t width, height, offsetX, offsetY, bytesPerPixel;
        double layerScale, scale;
        int64_t pixels, work;
    };
    const Case cases[] = {
        // Same scale: w * h, no work.
        {"own scale", 10, 5, 3, -2, 2, 1.0, 1.0, 50, 0},
        // X 1.5: 1.5 * 13 - floor(4.5) = 15.5 -> 16; 1.5 * 3 - floor(-3) = 7.5 -> 8.
        {"enlarged, negative offset", 10, 5, 3, -2, 2, 1.0, 1.5, 128, 256},
        // X 0.5: 0.5 * 8 - floor(0.5) = 4; 0.5 * 3 = 1.5 -> 2; work max(21, 8) * 1.
        {"reduced", 7, 3, 1, 0, 1, 2.0, 1.0, 8, 21},
        // X 2.2: 2.2 * 25 = 55.00000000000001, cut to 1/128 gives 55, not 56; 2.2 -> 3.
        {"cut to 1/128 pixel", 25, 1, 0, 0, 4, 1.0, 2.2, 165, 660},
        // X 50: 50,000 x 50,000 pixels of 4 bytes, beyond 32 bits, kept in 64.
        {"beyond 32 bits", 1000, 1000, 0, 0, 4, 1.0, 50.0, 2500000000LL, 10000000000LL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CImageLayer layer;
        layer.setup(0, c.width, c.height, c.offsetX, c.offsetY, 0, 0, 0, c.bytesPerPixel, 0, nullptr,
                    c.bytesPerPixel * 8, c.layerScale, 0.0);
        const CWindowSharedData::CPrepareCost cost = CWindowSharedData::prepareCost(layer, c.scale);
        EXPECT_EQ(cost.pixels, c.pixels);
        EXPECT_EQ(cost.work, c.work);
    }
}

TEST(LayerPrepareCost, ExtraThreadsGrowByOnePer800000OfCost)
{
    struct Case
    {
        const char* name;
        int64_t pixels, work;
        int32_t maxExtra, pending, threads;
    };
    const Case cases[] = {
        {"c 399,980 rounds to 0", 11428, 0, 8, 10, 0},
        {"c 400,015 rounds to 1", 11429, 0, 8, 10, 1},
        {"c 1,999,998 gives 2", 20000, 92857, 8, 10, 2},
        {"c 2,000,012 gives 3", 20000, 92858, 8, 10, 3},
        {"held to the maximum", 1000000, 1000000, 8, 100, 8},
        {"held to pending - 1", 1000000, 1000000, 8, 4, 3},
        {"one layer: the caller alone", 1000000, 1000000, 8, 1, 0},
        {"no extra threads allowed", 1000000, 1000000, 0, 10, 0},
        {"nothing estimated", 0, 0, 8, 10, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CWindowSharedData::prepareThreadCount(c.pixels, c.work, c.maxExtra, c.pending), c.threads);
    }
}

TEST_F(LayerPrepare, OnePreparationPerLayerAndScale)
{
    auto layer = rawLayer(20, 10, 0, 0, 1, 1.0);
    CLayerDrawRecord* first = queue(*layer, 2.0);
    CLayerDrawRecord* second = queue(*layer, 2.0, 0.5);
    CLayerDrawRecord* other = queue(*layer, 3.0);
    ASSERT_EQ(shared.prepareListCount(), 2);
    CWindowSharedData::CPrepareList* list = shared.prepareListAt(0);
    EXPECT_EQ(list->scale(), 2.0);
    EXPECT_EQ(list->pendingCount(), 1);
    // The estimate grows with every record, also for a layer already pending.
    EXPECT_EQ(list->pixels(), 2 * 40 * 20);
    EXPECT_EQ(list->work(), 2 * 40 * 20);
    EXPECT_EQ(first->alpha, 0); // not filled before preparation

    shared.prepareLayers(0);
    EXPECT_EQ(list->pendingCount(), 0);
    EXPECT_EQ(list->preparedCount(), 1);
    EXPECT_EQ(shared.prepareListAt(1)->preparedCount(), 1);
    EXPECT_EQ(list->pixels(), 0);
    EXPECT_EQ(layer->scaledCopies().count(), 2);
    // Both records of scale 2 are filled from the same copy, each with its opacity.
    ASSERT_NE(first->layer, nullptr);
    EXPECT_EQ(first->layer, second->layer);
    EXPECT_EQ(first->layer, layer->resample(2.0));
    EXPECT_EQ(first->width, 40u);
    EXPECT_EQ(first->height, 20u);
    EXPECT_EQ(first->alpha, 32768);
    EXPECT_EQ(second->alpha, 16384);
    EXPECT_EQ(other->layer, layer->resample(3.0));

    // A later paint finds the prepared copy at once.
    CLayerDrawRecord* later = queue(*layer, 2.0);
    EXPECT_EQ(later->layer, first->layer);
    EXPECT_EQ(list->pendingCount(), 0);
    EXPECT_EQ(list->pixels(), 0);
}

TEST_F(LayerPrepare, CodedLayersAndFaintRecordsAreFilledAtOnce)
{
    auto coded = rawLayer(8, 4, 2, 1, 1, 1.0);
    std::vector<uint8_t> pixels(32, 200);
    ASSERT_TRUE(coded->encodeRuns(pixels.data(), 8));
    CLayerDrawRecord* record = queue(*coded, 2.0);
    EXPECT_EQ(record->layer, coded.get());
    EXPECT_EQ(record->width, 8u);
    EXPECT_EQ(record->offsetX, 2);
    EXPECT_EQ(shared.prepareListCount(), 0);

    // Below an effective opacity of 0.005 nothing is drawn.
    CLayerDrawRecord* faintCoded = queue(*coded, 2.0, 0.004);
    EXPECT_EQ(faintCoded->alpha, 0);
    auto raw = rawLayer(8, 4, 0, 0, 1, 1.0);
    CLayerDrawRecord* faint = queue(*raw, 2.0, 0.004);
    shared.prepareLayers(0);
    EXPECT_EQ(faint->alpha, 0);
}

TEST_F(LayerPrepare, RecordsAreRecycledAlsoWhenNothingWasQueued)
{
    CLayerDrawRecord* a = shared.takeLayerDrawRecord();
    CLayerDrawRecord* b = shared.takeLayerDrawRecord();
    shared.prepareLayers(4);
    EXPECT_EQ(shared.drawRecords().inUseHead(), nullptr);
    EXPECT_EQ(shared.drawRecords().freeHead(), b);
    // The next paint reuses them; the pool stays at two records.
    EXPECT_EQ(shared.takeLayerDrawRecord(), b);
    EXPECT_EQ(shared.takeLayerDrawRecord(), a);
    EXPECT_EQ(shared.drawRecords().recordCount(), 2);
}

TEST_F(LayerPrepare, ARecordThatCannotBePreparedDrawsNothing)
{
    auto layer = rawLayer(8, 4, 0, 0, 1, 1.0);
    // A record of an earlier paint, taken again for a layer at an unusable scale.
    CLayerDrawRecord* record = queue(*layer, 2.0);
    shared.prepareLayers(0);
    ASSERT_GT(record->alpha, 0);
    CLayerDrawRecord* again = shared.takeLayerDrawRecord();
    ASSERT_EQ(again, record);
    for (double scale : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
        SCOPED_TRACE(scale);
        shared.queueLayerPrepare(again, layer.get(), &color, false, 1.0, scale);
        EXPECT_EQ(again->alpha, 0);
    }
    EXPECT_EQ(shared.prepareListCount(), 1);
}

TEST_F(LayerPrepare, ANewLayerAtTheAddressOfOneThatIsGoneIsPreparedAfresh)
{
    // Both layers live in the same storage, one after the other.
    alignas(CImageLayer) unsigned char storage[sizeof(CImageLayer)];
    std::vector<uint8_t> pixels(64 * 64, 90);
    auto* first = ::new (storage) CImageLayer();
    first->setup(0, 10, 10, 0, 0, 0, 0, 0, 1, -1, pixels.data(), 8, 1.0, 0.0);
    queue(*first, 2.0);
    shared.prepareLayers(0);
    first->~CImageLayer();

    auto* second = ::new (storage) CImageLayer();
    second->setup(0, 30, 5, 0, 0, 0, 0, 0, 1, -1, pixels.data(), 8, 1.0, 0.0);
    CLayerDrawRecord* record = queue(*second, 2.0);
    EXPECT_EQ(shared.prepareListAt(0)->pendingCount(), 1);
    shared.prepareLayers(0);
    EXPECT_EQ(record->layer, second->resample(2.0));
    EXPECT_EQ(record->width, 60u);
    EXPECT_EQ(record->height, 10u);
    second->~CImageLayer();
}

TEST(LayerPrepareThreads, WorkersPrepareWhatTheCallerAlonePrepares)
{
    // Twelve layers of 40 x 30 at scale 2, two records each: per record 80 x 60 = 4,800
    // pixels and 4,800 of work per byte of pixel (six layers of 1 byte, six of 2); the
    // list's 115,200 pixels and 172,800 of work cost 6,451,200: 8.064 -> 8 extra threads,
    // and at most 5 of them allowed here.
    constexpr int kLayers = 12;
    struct Run
    {
        std::vector<std::unique_ptr<CImageLayer>> layers;
        std::vector<CLayerDrawRecord*> records;
        CColor color;
        CWindowSharedData shared;
    };
    auto queueAll = [](Run& run) {
        for (int i = 0; i < kLayers; ++i) {
            run.layers.push_back(rawLayer(40, 30, i - 3, 2 - i, 1 + (i % 2), 1.0, uint32_t(i)));
            for (int copy = 0; copy < 2; ++copy) {
                CLayerDrawRecord* record = run.shared.takeLayerDrawRecord();
                run.shared.queueLayerPrepare(record, run.layers.back().get(), &run.color, copy == 1, 0.75, 2.0);
                run.records.push_back(record);
            }
        }
    };
    Run serial;
    queueAll(serial);
    serial.shared.prepareLayers(0);

    Run parallel;
    queueAll(parallel);
    CWindowSharedData::CPrepareList* list = parallel.shared.prepareListAt(0);
    EXPECT_EQ(list->pixels(), 115200);
    EXPECT_EQ(list->work(), 172800);
    EXPECT_EQ(CWindowSharedData::prepareThreadCount(list->pixels(), list->work(), 5, list->pendingCount()), 5);
    parallel.shared.prepareLayers(5);
    // The workers went back to the idle list.
    EXPECT_GE(CWorkerThreadPool::idleWorkerCount(), 5);
    EXPECT_EQ(list->preparedCount(), kLayers);

    ASSERT_EQ(serial.records.size(), parallel.records.size());
    for (size_t i = 0; i < serial.records.size(); ++i) {
        SCOPED_TRACE(i);
        const CLayerDrawRecord& a = *serial.records[i];
        const CLayerDrawRecord& b = *parallel.records[i];
        EXPECT_EQ(a.width, b.width);
        EXPECT_EQ(a.height, b.height);
        EXPECT_EQ(a.offsetX, b.offsetX);
        EXPECT_EQ(a.offsetY, b.offsetY);
        EXPECT_EQ(a.format, b.format);
        EXPECT_EQ(a.alpha, b.alpha);
        EXPECT_EQ(a.partial, b.partial);
        ASSERT_NE(a.layer, nullptr);
        ASSERT_NE(b.layer, nullptr);
        EXPECT_NE(a.layer, b.layer);
        ASSERT_EQ(a.layer->pixelDataSize(), b.layer->pixelDataSize());
        EXPECT_EQ(std::memcmp(a.layer->pixelData(), b.layer->pixelData(), a.layer->pixelDataSize()), 0);
    }
    // Both records of a layer share its copy.
    EXPECT_EQ(parallel.records[0]->layer, parallel.records[1]->layer);
    EXPECT_EQ(parallel.records[0]->alpha, 24576);
}
