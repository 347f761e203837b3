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
        platform::setCpuCountOverride(processors);
        rebuild();
        EXPECT_EQ(open(kBusyRoot, kBusyViews), "");
        if (!renderer || !renderer->isWindowOpen)
            return {};
        showWindow();
        CPaintView* d = fill("ui.main.d");
        d->pixel = 0xFF00FFFF;
        d->invalidateArea();
        tick();
        EXPECT_EQ(renderer->paintCount(), 2u);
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
