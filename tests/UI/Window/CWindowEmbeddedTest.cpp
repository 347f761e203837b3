// The main window opened inside the host's view ("ParentWindow" on the tree's root): no
// native window, the content view in the host's view at its top left, painted there,
// sized through the content view's frame, and taken out of the host's view when the
// window closes; a host view the window system cannot use fails the open.

#include "RendererTestSupport.h"

#include "Platform/HeadlessHostView.h"

using namespace zek;
using namespace zek::test;

namespace {

class EmbeddedWindow : public RendererWindowTest
{
protected:
    void SetUp() override
    {
        RendererWindowTest::SetUp();
        record.structSize = sizeof record;
        record.x = 30.0;
        record.y = 40.0;
        record.backingScale = 1.0;
    }
    void setParent(void* parent)
    {
        EXPECT_EQ(takeMessage(root->setAttrChecked(CString("ParentWindow"), parent, true)), "");
    }
    // The record's pixel at (x, y) as 0xRRGGBB.
    uint32_t hostPixel(int32_t x, int32_t y) const
    {
        const uint8_t* p = record.pixels + std::size_t(y) * std::size_t(record.stride) + std::size_t(x) * 4;
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }

    ZekHeadlessParent record{};
};

TEST_F(EmbeddedWindow, OpensInTheHostsViewAndPaintsThere)
{
    setParent(&record);
    ASSERT_EQ(open("width=\"120\" height=\"80\" fill=\"102030\"",
                   "<test:paint-view name=\"dot\" placement=\"full\" width=\"100%\" height=\"100%\" "
                   "outer-border=\"l100 t60\" fill=\"e0d020\"/>"),
              "");
    ASSERT_NE(renderer, nullptr);
    EXPECT_TRUE(renderer->isWindowOpen);
    EXPECT_TRUE(renderer->isEmbedded());
    EXPECT_EQ(renderer->nativeWindow(), nullptr);
    EXPECT_TRUE(windows.windows().empty());
    ASSERT_NE(renderer->contentView(), nullptr);
    EXPECT_EQ(record.view, renderer->contentView()->platformView());
    // At the host view's top left, whatever the centring of a main window said at its
    // first placement (made before the window was embedded).
    EXPECT_EQ(renderer->getActualPos().x, 30.0);
    EXPECT_EQ(renderer->getActualPos().y, 40.0);

    record.display(&record);
    EXPECT_EQ(renderer->paintCount(), 1u);
    ASSERT_EQ(record.pixelWidth, 120);
    ASSERT_EQ(record.pixelHeight, 80);
    EXPECT_EQ(hostPixel(10, 10), 0x102030u);
    EXPECT_EQ(hostPixel(110, 70), 0xe0d020u);

    // A new size goes to the content view's frame, redrawn whole at the next paint.
    ASSERT_EQ(takeMessage(main->setAttribute(CString("width"), CString("150"), true)), "");
    tick();
    tick();
    record.display(&record);
    EXPECT_EQ(record.pixelWidth, 150);
    EXPECT_EQ(renderer->appliedFrame().width, 150);
    EXPECT_EQ(renderer->appliedFrame().x, 0);
    EXPECT_EQ(renderer->appliedFrame().y, 0);
    EXPECT_EQ(hostPixel(140, 70), 0xe0d020u);

    // Closing takes the view out of the host's view at once.
    ASSERT_EQ(takeMessage(renderer->runEvent(CString("perform-close-window"))), "");
    EXPECT_EQ(record.view, nullptr);
    EXPECT_EQ(record.display, nullptr);
    // The tree goes: an embedded main window leaving the registry quits nothing.
    rebuild();
    EXPECT_EQ(windows.terminateCount(), 0);
}

TEST_F(EmbeddedWindow, AHostViewTheSystemCannotUseFailsTheOpen)
{
    record.structSize = 4;
    setParent(&record);
    const std::string error = open("width=\"120\" height=\"80\"", "");
    EXPECT_NE(error.find("Unable to open the window in the host's view."), std::string::npos) << error;
    EXPECT_EQ(record.view, nullptr);
    EXPECT_TRUE(windows.windows().empty());
}

TEST_F(EmbeddedWindow, OnlyTheMainWindowIsEmbedded)
{
    setParent(&record);
    ASSERT_EQ(open("width=\"60\" height=\"40\"", "", "", "test:paint-view", ""), "");
    ASSERT_NE(renderer, nullptr);
    EXPECT_FALSE(renderer->isEmbedded());
    EXPECT_NE(renderer->nativeWindow(), nullptr);
    EXPECT_EQ(record.view, nullptr);
}

} // namespace
