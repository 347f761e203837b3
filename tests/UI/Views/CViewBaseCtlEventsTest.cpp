// The control-event layer of a plain view: every handler runs without error on its own,
// the five flags from markup (a value that is no boolean reads as false), and
// dropKeyFocus without a window.

#include "ViewTestSupport.h"

using namespace zek;
using namespace zek::test;

namespace {

// Keeps the root view in main, which the tests use as the owner of the plain views they make.
class ViewCtlEvents : public ViewWindowTest
{
protected:
    void SetUp() override
    {
        ViewWindowTest::SetUp();
        main = rootView();
        // A fatal failure here makes GoogleTest skip the test body, so the tests use main without
        // checking it again.
        ASSERT_NE(main, nullptr);
    }
    CView* main = nullptr;
};

} // namespace

TEST_F(ViewCtlEvents, EveryHandlerOfAPlainViewSucceeds)
{
    CView* v = view(main, "v", {});
    const char* const events[] = {
        "blur",        "focus",          "key-press",      "key-release",   "mouse-cancel",   "mouse-cancel-r",
        "mouse-enter", "mouse-enter-top", "mouse-exit",    "mouse-exit-top", "mouse-top-exit", "mouse-move",
        "mouse-press", "mouse-press-r",  "mouse-release", "mouse-release-r", "mouse-wheel",   "mouse-xbutton-press",
        "mouse-xbutton-release",
    };
    for (const char* event : events) {
        SCOPED_TRACE(event);
        // A fresh map for each event keeps anything a handler might write to its arguments from
        // reaching the next event.
        CVariantMap arguments;
        arguments.get("x")->value.setDouble(3.0);
        arguments.get("y")->value.setDouble(4.0);
        EXPECT_EQ(takeMessage(v->runEvent(CString(event), arguments)), "");
    }
}

TEST_F(ViewCtlEvents, FlagsComeFromMarkup)
{
    struct Case
    {
        const char* name;
        const char* text;
        bool expected;
    };
    const Case cases[] = {
        {"true",      "true",  true},
        {"one",       "1",     true},
        {"false",     "false", false},
        {"not a bool", "maybe", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The counter gives each case its own name under main (v0, v1 and so on), and the flags go
        // in as creation attributes, not as later changes.
        CView* v = view(main, ("v" + std::to_string(n++)).c_str(),
                        {{"is-click-through", c.text}, {"is-focusable", c.text}, {"is-intercepting", c.text},
                         {"is-intercepting-allow-childs", c.text}, {"is-intercepting-hover-other", c.text}});
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->isClickThrough(), c.expected);
        EXPECT_EQ(v->isFocusable(), c.expected);
        EXPECT_EQ(v->isIntercepting(), c.expected);
        EXPECT_EQ(v->isInterceptingAllowChilds(), c.expected);
        EXPECT_EQ(v->isInterceptingHoverOther(), c.expected);
        // Only click-through follows the attribute later.
        EXPECT_EQ(set(v, "is-click-through", c.expected ? "0" : "1"), "");
        EXPECT_EQ(v->isClickThrough(), !c.expected);
        // The opposite of the current state is written: for "maybe", which read as false, this
        // sets "1", and isFocusable() must still be false.
        EXPECT_EQ(set(v, "is-focusable", c.expected ? "0" : "1"), "");
        EXPECT_EQ(v->isFocusable(), c.expected);
    }
}

TEST_F(ViewCtlEvents, DropKeyFocusWithoutAWindowDoesNothing)
{
    // The path is changed on main before v is created. The same view is then asked a second time
    // after the path has been emptied, so both ways of having no window are covered.
    EXPECT_EQ(set(main, "window", "ui.nowhere"), "");
    CView* v = view(main, "v", {});
    EXPECT_EQ(takeMessage(v->dropKeyFocus()), "");
    EXPECT_EQ(set(main, "window", ""), "");
    EXPECT_EQ(takeMessage(v->dropKeyFocus()), "");
}
