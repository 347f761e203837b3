// The editor's draggable windows, each opened from the main window on a real instance in
// process: dragged by its title bar it follows the pointer, its close button closes it,
// and opened again it comes back where it was left.

#include "EditorWindowsTestSupport.h"

#include <string>

namespace zek::test {
namespace {

class EditorWindows : public EditorWindowsTest
{};

TEST_F(EditorWindows, EachOpensDragsClosesAndReopensWhereItWasLeft)
{
    struct Case { const char* name; const char* opener; CPointD offset; };
    const Case cases[] = {
        {"preset manager", "ui.main-window.header.presets", {-14.0, 22.0}},
        {"settings", "ui.main-window.header.settings", {25.0, 9.0}},
        {"tube panel", "ui.main-window.tube.model-caption", {7.0, -5.0}},
    };
    ASSERT_NO_FATAL_FAILURE(openEditor(1.0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CView* opener = view(c.opener);
        ASSERT_NE(opener, nullptr);
        CView* window = clickOpen(opener);
        ASSERT_NE(window, nullptr);
        CWindowRenderer* renderer = rendererOf(window);
        ASSERT_NE(renderer, nullptr);
        const CPointD start = position(*renderer);
        ASSERT_NO_FATAL_FAILURE(dragTitleBar(window, {c.offset}));
        settle();
        const CPointD left = position(*renderer);
        EXPECT_EQ(left.x, start.x + c.offset.x);
        EXPECT_EQ(left.y, start.y + c.offset.y);

        ASSERT_TRUE(clickCloses(view(window, "title-bar.close"), opener)) << "the close button closes it";
        window = clickOpen(opener);
        ASSERT_NE(window, nullptr);
        renderer = rendererOf(window);
        ASSERT_NE(renderer, nullptr);
        EXPECT_EQ(position(*renderer).x, left.x) << "reopened where it was left";
        EXPECT_EQ(position(*renderer).y, left.y);
        ASSERT_TRUE(clickCloses(view(window, "title-bar.close"), opener));
    }
}

} // namespace
} // namespace zek::test
