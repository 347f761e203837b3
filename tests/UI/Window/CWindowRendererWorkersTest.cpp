// Painting on render workers: the same frame, byte for byte, whether the UI thread renders
// alone or shares the sectors with workers of the framework's pool.

#include "RendererTestSupport.h"

#include "Core/CWorkerThreadPool.h"
#include "Platform/CpuCount.h"

using namespace zek;
using namespace zek::test;

namespace {

// 800 x 600 (4 x 5 sectors) with three overlapping views and a dynamic one: the first
// paint's work is about 1.72 million units (1,688,656 pixels and 400 a drawn view in
// each sector), 3 workers' worth.
constexpr const char* kBusyRoot = "width=\"800\" height=\"600\" fill=\"101010\"";
constexpr const char* kBusyViews =
    "<test:paint-view name=\"a\" placement=\"full\" width=\"100%\" height=\"100%\" fill=\"802020\"/>"
    "<test:paint-view name=\"b\" placement=\"full\" width=\"100%\" height=\"100%\" "
    "outer-border=\"l100 t50 r0 b0\" fill=\"208020\"/>"
    "<test:paint-view name=\"c\" placement=\"full\" width=\"100%\" height=\"100%\" "
    "outer-border=\"l0 t0 r250 b170\" fill=\"202080\"/>"
    "<test:paint-view name=\"d\" placement=\"full\" width=\"100%\" height=\"100%\" "
    "outer-border=\"l333 t222 r111 b77\" is-dynamic=\"true\" fill=\"c0c000\"/>";

// Views whose colour comes from their colour table, still stale when the window opens
// (their slot names are set after init), each drawn in all 20 sectors.
constexpr const char* kSlotViews =
    "<test:paint-view name=\"a\" placement=\"full\" width=\"100%\" height=\"100%\" color-slots=\"Fill\"/>"
    "<test:paint-view name=\"b\" placement=\"full\" width=\"100%\" height=\"100%\" "
    "outer-border=\"l100 t50 r0 b0\" color-slots=\"Fill\"/>"
    "<test:paint-view name=\"c\" placement=\"full\" width=\"100%\" height=\"100%\" "
    "outer-border=\"l0 t0 r250 b170\" color-slots=\"Fill\"/>";

class WindowRendererWorkers : public RendererWindowTest
{
protected:
    void TearDown() override
    {
        platform::setCpuCountOverride(0);
        RendererWindowTest::TearDown();
    }

    // The frame painted with this many processors, and after the dynamic view changed.
    std::vector<uint8_t> paint(int32_t processors)
    {
        if (!openWith(processors, kBusyViews))
            return {};
        showWindow();
        CPaintView* d = fill("ui.main.d");
        d->pixel = 0xFF00FFFF;
        d->invalidateArea();
        tick();
        EXPECT_EQ(renderer->paintCount(), 2u);
        return frame();
    }
    // A fresh window with these views, its renderer's workers following the processors.
    bool openWith(int32_t processors, const char* views)
    {
        platform::setCpuCountOverride(processors);
        rebuild();
        EXPECT_EQ(open(kBusyRoot, views), "");
        return renderer && renderer->isWindowOpen;
    }
    std::vector<uint8_t> frame()
    {
        const platform::CHeadlessWindowView& s = surface();
        return std::vector<uint8_t>(s.surface(), s.surface() + size_t(s.surfaceStride()) * size_t(s.bounds().height));
    }
};

} // namespace

TEST_F(WindowRendererWorkers, PaintTheSameFrameAsTheUIThreadAlone)
{
    const std::vector<uint8_t> alone = paint(1);
    ASSERT_FALSE(alone.empty());
    EXPECT_EQ(pixelAt(400, 300), 0xffff00u);
    EXPECT_EQ(pixelAt(50, 500), 0x802020u);
    struct Case
    {
        int32_t processors;
        int32_t workers; // in the first paint: min(T, round(work / 600000)), T from the table
    };
    const Case cases[] = {{4, 1}, {16, 3}, {64, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.processors);
        const std::vector<uint8_t> shared = paint(c.processors);
        EXPECT_TRUE(shared == alone);
        // The workers went back to the pool's idle list.
        EXPECT_GE(CWorkerThreadPool::idleWorkerCount(), c.workers);
    }
}

// The first paint of a window whose views' colour tables are stale: the workers drawing one
// view in several sectors at once find its colours resolved, never resolve them themselves
// (one of them could see the table marked clean before the other had filled it in, and
// leave its sector without the colour).
TEST_F(WindowRendererWorkers, FindTheColoursResolvedOnTheUIThread)
{
    ASSERT_TRUE(openWith(1, kSlotViews));
    showWindow();
    const std::vector<uint8_t> alone = frame();
    EXPECT_NE(pixelAt(50, 500), 0x101010u) << "the views draw their slot colour";
    struct Case
    {
        int32_t processors;
    };
    const Case cases[] = {{16}, {64}};
    for (const Case& c : cases) {
        for (int round = 0; round < 4; ++round) {
            SCOPED_TRACE(testing::Message() << c.processors << " processors, round " << round);
            ASSERT_TRUE(openWith(c.processors, kSlotViews));
            showWindow();
            EXPECT_TRUE(frame() == alone);
            for (const char* name : {"ui.main.a", "ui.main.b", "ui.main.c"}) {
                CPaintView* view = fill(name);
                ASSERT_NE(view, nullptr) << name;
                EXPECT_GT(view->drawCount.load(), 1) << name;
                EXPECT_EQ(view->staleColorDraws.load(), 0) << name;
            }
        }
    }
}
