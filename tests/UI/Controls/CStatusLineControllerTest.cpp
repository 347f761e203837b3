// CStatusLineController: every mouse entry moves the line to the other edge; anything
// but "bottom" counts as the top.

#include "WindowControlsTestSupport.h"

#include "UI/Controls/CStatusLineController.h"

#include <gtest/gtest.h>

using namespace zek;
using namespace zek::test;

namespace {

// Adds nothing to the shared window fixture; it only gives these tests their own suite name.
class StatusLine : public WindowControlsTest
{
};

} // namespace

// The second entry starts from the placement the first one wrote, not from the original. So
// "overlay" goes to "bottom" and then to "top", and never returns to "overlay".
TEST_F(StatusLine, EachEntryMovesTheLineToTheOtherEdge)
{
    CView* main = rootView("300", "200");
    ASSERT_NE(main, nullptr);
    struct Case
    {
        const char* name;
        // Null selects the attribute list that has no placement at all.
        const char* placement; // null: none
        const char* afterFirst;
        const char* afterSecond;
    };
    const Case cases[] = {
        {"bottom goes to the top and back", "bottom", "top", "bottom"},
        {"top goes to the bottom", "top", "bottom", "top"},
        {"overlay counts as the top", "overlay", "bottom", "top"},
        {"no placement counts as the top", nullptr, "bottom", "top"},
    };
    // The lines stay in the window from case to case, so the counter gives each its own name.
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewAttributes none = {{"height", "20"}};
        ViewAttributes placed = {{"height", "20"}, {"placement", c.placement}};
        auto* line = make<CStatusLineController>(main, "ui:status-line-controller",
                                                 ("line" + std::to_string(n++)).c_str(), c.placement ? placed : none);
        ASSERT_NE(line, nullptr);
        // The event is raised directly on the line, so neither a real cursor nor a layout pass is
        // needed.
        ASSERT_EQ(takeMessage(line->runEvent("mouse-enter")), "");
        EXPECT_EQ(utf8(line->getAttrString("placement")), c.afterFirst);
        ASSERT_EQ(takeMessage(line->runEvent("mouse-enter")), "");
        EXPECT_EQ(utf8(line->getAttrString("placement")), c.afterSecond);
    }
}
