// The headless back-end's host views: the record a host hands over, a view going in and
// out of it, its display pass and pixels, its place on the screen and its size.

#include "Platform/HeadlessHostView.h"
#include "Platform/HeadlessWindowSystem.h"
#include "Platform/HeadlessWindowView.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace zek::platform;

namespace {

// A client that logs the rectangles it is asked to draw.
class DrawLog final : public CContentViewClient
{
public:
    explicit DrawLog(std::vector<std::string>* log) : mLog(log) {}
    void drawRect(const CRectF& r) override
    {
        mLog->push_back(std::to_string(int(r.x)) + " " + std::to_string(int(r.y)) + " " + std::to_string(int(r.width)) +
                        " " + std::to_string(int(r.height)));
    }

private:
    std::vector<std::string>* mLog;
};

class HeadlessHostView : public testing::Test
{
protected:
    void SetUp() override
    {
        record.structSize = sizeof record;
        record.x = 100.0;
        record.y = 50.0;
        record.backingScale = 2.0;
    }
    std::unique_ptr<CPlatformView> hosted(const CRectF& rect = {0, 0, 40, 30})
    {
        std::unique_ptr<CPlatformView> view = system.createHostedView(&record, rect);
        if (view)
            view->setClient(std::make_unique<DrawLog>(&log));
        return view;
    }

    CHeadlessWindowSystem system;
    ZekHeadlessParent record{};
    std::vector<std::string> log;
};

TEST_F(HeadlessHostView, TakesOnlyItsOwnTypeAndUsableRecords)
{
    struct Case
    {
        const char* type;
        bool accepted;
    };
    const Case cases[] = {{kHeadlessHostViewType, true}, {"X11EmbedWindowID", false}, {"NSView", false},
                          {"", false},                   {nullptr, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type ? c.type : "null");
        EXPECT_EQ(system.acceptsHostViewType(c.type), c.accepted);
    }
    EXPECT_FALSE(system.canHostView(nullptr));
    EXPECT_EQ(system.createHostedView(nullptr, {0, 0, 10, 10}), nullptr);
    ZekHeadlessParent shorter = record;
    shorter.structSize = sizeof shorter - 1;
    EXPECT_FALSE(system.canHostView(&shorter));
    EXPECT_EQ(system.createHostedView(&shorter, {0, 0, 10, 10}), nullptr);
    EXPECT_EQ(shorter.view, nullptr);

    // One view at a time.
    EXPECT_TRUE(system.canHostView(&record));
    std::unique_ptr<CPlatformView> view = hosted();
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(system.canHostView(&record));
    EXPECT_EQ(system.createHostedView(&record, {0, 0, 10, 10}), nullptr);
    EXPECT_EQ(record.view, view.get());
}

TEST_F(HeadlessHostView, AViewInsideIsDrawnWholeAndPublishesItsPixels)
{
    std::unique_ptr<CPlatformView> view = hosted();
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->isHosted());
    EXPECT_EQ(view->window(), nullptr);
    EXPECT_EQ(view->backingScale(), 2.0);
    // 40 x 30 points at scale 2.
    EXPECT_EQ(record.pixelWidth, 80);
    EXPECT_EQ(record.pixelHeight, 60);
    EXPECT_EQ(record.stride, 320);
    ASSERT_NE(record.display, nullptr);
    record.display(&record);
    EXPECT_EQ(log, std::vector<std::string>{"0 0 40 30"});
    record.display(&record);
    EXPECT_EQ(log.size(), 1u); // nothing invalid any more
    view->setNeedsDisplayInRect({5, 5, 10, 10});
    system.display(); // the system's own pass reaches it too
    EXPECT_EQ(log.back(), "5 5 10 10");
    EXPECT_EQ(record.pixels, static_cast<CHeadlessView&>(*view).surface().surface());
}

TEST_F(HeadlessHostView, SitsAtTheHostViewsTopLeftAndTakesItsSize)
{
    std::unique_ptr<CPlatformView> view = hosted();
    ASSERT_NE(view, nullptr);
    // Top left (100, 50) from the top of the 1080-point main display: bottom 1080 - 80.
    EXPECT_EQ(view->screenFrame(), (CRectF{100, 1000, 40, 30}));
    view->setFrameSize(60, 20);
    EXPECT_EQ(view->bounds(), (CRectF{0, 0, 60, 20}));
    EXPECT_EQ(view->screenFrame(), (CRectF{100, 1010, 60, 20}));
    EXPECT_EQ(record.pixelWidth, 120);
    EXPECT_EQ(record.pixelHeight, 40);
    // The new surface is empty: all of it waits for the next display pass.
    EXPECT_EQ(CHeadlessWindowSystem::headless(*view).invalidRect(), (CRectF{0, 0, 60, 20}));
    // A window's content view does not take a size of its own.
    std::unique_ptr<CPlatformWindow> window = system.createWindow({10, 20, 30, 40}, kWindowStyleBorderless);
    window->contentView()->setFrameSize(5, 5);
    EXPECT_EQ(window->contentView()->bounds(), (CRectF{0, 0, 30, 40}));
    EXPECT_EQ(window->contentView()->screenFrame(), (CRectF{10, 20, 30, 40}));
    EXPECT_FALSE(window->contentView()->isHosted());
}

TEST_F(HeadlessHostView, LeavingTheHostViewClearsTheRecord)
{
    std::unique_ptr<CPlatformView> view = hosted();
    ASSERT_NE(view, nullptr);
    view->removeFromHostView();
    EXPECT_FALSE(view->isHosted());
    EXPECT_EQ(record.view, nullptr);
    EXPECT_EQ(record.display, nullptr);
    EXPECT_EQ(record.pixels, nullptr);
    EXPECT_EQ(record.pixelWidth, 0);
    system.display();
    EXPECT_TRUE(log.empty());
    // The record takes another view; the first one's end leaves it alone.
    std::unique_ptr<CPlatformView> second = hosted();
    ASSERT_NE(second, nullptr);
    view.reset();
    EXPECT_EQ(record.view, second.get());
    second.reset();
    EXPECT_EQ(record.view, nullptr);
    EXPECT_TRUE(system.canHostView(&record));
}

} // namespace
