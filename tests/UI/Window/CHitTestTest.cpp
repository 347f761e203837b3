// The window shared data's hit test across popup and windows, the hover chain with its
// enter and exit events, the keyboard focus and the hint text.

#include "InputTestSupport.h"

using namespace zek;
using namespace zek::test;

namespace {

// Drives the shared window data of a small scene, a root "main" with "bar" and "panel" and a
// "child" inside the panel, and checks the calls that pick, track and describe views. The hit test
// returns the view under the pointer; the hover, focus and hint calls take a view, keep its name
// and, for hover and focus, send events that the views record. Tests compare those recorded events
// in order, and takeEvents also empties the record, so each comparison covers only what happened
// since the one before. Hooks on views let a test call back in, fail or destroy a view in the
// middle of an update.
class HitTest : public InputWindowTest
{
};

using HoverChain = HitTest;
using KeyFocus = HitTest;
using HintText = HitTest;

// Used as a filter, so other events the scene records do not disturb the comparison. At namespace
// scope the list's backing array lives as long as the program.
const std::initializer_list<const char*> kHoverEvents = {"mouse-enter", "mouse-exit", "mouse-top-exit",
                                                         "mouse-exit-top", "mouse-enter-top"};

// Gives the chain as full names in its own order, from the top view out to the root.
std::vector<std::string> chainOf(CWindowSharedData* shared)
{
    std::vector<std::string> out;
    for (int i = 0; i < shared->hoverChain().count(); ++i)
        out.push_back(utf8(shared->hoverChain()[i]));
    return out;
}

} // namespace

TEST_F(HitTest, FindsTheTopmostViewInsideTheRootsInnerBorder)
{
    openScene({{"main", "inner-border=\"l4 t4 r4 b4\""}, {"bar", "is-click-through=\"true\""}});
    struct Case
    {
        const char* name;
        double x, y;
        // When set, a view marked is-click-through is passed over and the view beneath it is
        // found: at (50, 10) that is "main" instead of "bar".
        bool skipClickThrough;
        const char* expected;
    };
    // The root's inner border of 4 moves the views: child 154..276 x 134..176, panel
    // 24..286 x 54..181.
    const Case cases[] = {
        {"child",                     160, 140, false, "child"},
        {"child, far corner",         275, 175, false, "child"},
        {"panel left of child",       153, 140, false, "panel"},
        {"panel above child",         200, 133, false, "panel"},
        {"panel below child",         200, 177, false, "panel"},
        {"root between views",         10, 100, false, "main"},
        {"bar",                        50,  10, false, "bar"},
        {"bar, click-through skipped", 50,  10, true,  "main"},
        {"left border",                 3, 100, false, ""},
        {"top border",                 50,   4, false, ""},
        {"right border",              296, 100, false, ""},
        {"bottom border",              50, 196, false, ""},
        {"outside the window",        400, 100, false, ""},
    };
    // The border rows also fix the edge values: y = 4, x = 296 and y = 196 already count as border
    // and find nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pointAt(c.x, c.y);
        EXPECT_EQ(nameOf(shared->findWindowAt(renderer, false, c.skipClickThrough)), c.expected);
    }
    pointAt(160, 140);
    // The pointer is over the child, so the null result comes from the missing window and not from
    // an empty spot.
    EXPECT_EQ(shared->findWindowAt(nullptr, false, false), nullptr);
}

TEST_F(HitTest, OnlyHintsFindsTheViewsWithAHint)
{
    openScene();
    pointAt(160, 140);
    // The point lies on the child, which has no hint, so the search settles on the panel around
    // it.
    EXPECT_EQ(nameOf(shared->findWindowAt(renderer, true, false)), "panel");
    pointAt(50, 10);
    // Neither the bar nor the root behind it has a hint, so nothing is found.
    EXPECT_EQ(nameOf(shared->findWindowAt(renderer, true, false)), "");
}

// The popup covers screen 100..200 x 100..160 with an inner border of 5; the main
// window below it has the panel there.
TEST_F(HitTest, ThePopupComesFirstAndItsBorderGivesNull)
{
    openScene();
    openPopup();
    struct Case
    {
        const char* name;
        double x, y; // screen points
        const char* expected;
    };
    // With a border of 5 the popup's inside is 105..195 x 105..155, so x = 102 and y = 157 fall in
    // the border. Such a point finds nothing and does not fall through to the main window's views
    // beneath.
    const Case cases[] = {
        {"popup item",               150, 130, "item"},
        {"popup left border",        102, 130, ""},
        {"popup top border",         150, 101, ""},
        {"popup right border",       197, 130, ""},
        {"popup bottom border",      150, 157, ""},
        {"main window below",        150, 170, "child"},
        {"main window left of it",    90, 170, "panel"},
        {"main window further left",  50, 130, "panel"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pointAtScreen(c.x, c.y);
        // The main window's renderer is passed even for points over the popup; the popup is
        // considered on its behalf.
        EXPECT_EQ(nameOf(shared->findWindowAt(renderer, false, false)), c.expected);
    }
}

TEST_F(HitTest, ABlockedWindowGivesNullWhileItsPopupIsStillHit)
{
    openScene();
    openPopup();
    ASSERT_EQ(takeMessage(renderer->setAttrChecked(CString("is-blocked"), int32_t(1), true)), "");
    // The same point finds "child" when the window is not blocked, as the test above shows.
    pointAtScreen(150, 170);
    EXPECT_EQ(shared->findWindowAt(renderer, false, false), nullptr);
    pointAtScreen(150, 130);
    EXPECT_EQ(nameOf(shared->findWindowAt(renderer, false, false)), "item");
}

// An update sends its events in a fixed order: "mouse-exit" to views leaving the chain,
// "mouse-enter" to those joining it, "mouse-top-exit" to the views of the new chain below its top,
// then "mouse-exit-top" to the old top and "mouse-enter-top" to the new one. Views in both chains
// get neither enter nor exit.
TEST_F(HoverChain, FromChildToParentAndBack)
{
    openScene();
    ASSERT_EQ(takeMessage(shared->updateTopView(view("ui.main.panel.child"))), "");
    EXPECT_EQ(takeEvents(kHoverEvents),
              (std::vector<std::string>{"child:mouse-enter", "panel:mouse-enter", "main:mouse-enter",
                                        "panel:mouse-top-exit", "main:mouse-top-exit", "child:mouse-enter-top"}));
    EXPECT_EQ(chainOf(shared), (std::vector<std::string>{"ui.main.panel.child", "ui.main.panel", "ui.main"}));

    ASSERT_EQ(takeMessage(shared->updateTopView(view("ui.main.panel"))), "");
    // The panel was in the chain already, so it becomes the top without a new "mouse-enter".
    EXPECT_EQ(takeEvents(kHoverEvents),
              (std::vector<std::string>{"child:mouse-exit", "main:mouse-top-exit", "child:mouse-exit-top",
                                        "panel:mouse-enter-top"}));

    ASSERT_EQ(takeMessage(shared->updateTopView(view("ui.main.panel.child"))), "");
    EXPECT_EQ(takeEvents(kHoverEvents),
              (std::vector<std::string>{"child:mouse-enter", "panel:mouse-top-exit", "main:mouse-top-exit",
                                        "panel:mouse-exit-top", "child:mouse-enter-top"}));

    // The same top view again changes nothing.
    ASSERT_EQ(takeMessage(shared->updateTopView(view("ui.main.panel.child"))), "");
    EXPECT_TRUE(takeEvents(kHoverEvents).empty());
}

TEST_F(HoverChain, NullEmptiesTheChain)
{
    openScene();
    ASSERT_EQ(takeMessage(shared->updateTopView(nullptr)), "");
    // Going from no view to no view sends nothing, checked here without the hover filter.
    EXPECT_TRUE(takeEvents().empty());

    ASSERT_EQ(takeMessage(shared->updateTopView(view("ui.main.panel.child"))), "");
    takeEvents();
    ASSERT_EQ(takeMessage(shared->updateTopView(nullptr)), "");
    // With no new chain there is nobody to get "mouse-top-exit"; the views leave from the top
    // outwards, and the old top gets its "mouse-exit-top" last.
    EXPECT_EQ(takeEvents(kHoverEvents), (std::vector<std::string>{"child:mouse-exit", "panel:mouse-exit",
                                                                  "main:mouse-exit", "child:mouse-exit-top"}));
    EXPECT_TRUE(chainOf(shared).empty());
}

// Being disabled holds back only "mouse-enter": the disabled panel still gets "mouse-top-exit" and
// the disabled child "mouse-enter-top".
TEST_F(HoverChain, ADisabledViewStaysInTheChainWithoutEnter)
{
    openScene({{"panel", "is-disabled=\"true\""}});
    ASSERT_EQ(takeMessage(shared->updateTopView(view("ui.main.panel.child"))), "");
    // The child is disabled through its parent: neither gets "mouse-enter".
    EXPECT_EQ(takeEvents(kHoverEvents), (std::vector<std::string>{"main:mouse-enter", "panel:mouse-top-exit",
                                                                  "main:mouse-top-exit", "child:mouse-enter-top"}));
    EXPECT_EQ(chainOf(shared).size(), 3u);

    ASSERT_EQ(takeMessage(shared->updateTopView(view("ui.main.bar"))), "");
    // Both disabled views get "mouse-exit" without ever having had "mouse-enter", so handlers
    // cannot count on the two coming in pairs.
    EXPECT_EQ(takeEvents(kHoverEvents),
              (std::vector<std::string>{"child:mouse-exit", "panel:mouse-exit", "bar:mouse-enter",
                                        "main:mouse-top-exit", "child:mouse-exit-top", "bar:mouse-enter-top"}));
}

// A view's hover event that asks for another top view is answered after the update;
// of two such requests only the last runs.
TEST_F(HoverChain, NestedCallsAreDeferredAndOnlyTheLastRuns)
{
    openScene();
    CInputView* child = view("ui.main.panel.child");
    int hooked = 0;
    child->hook = [&](const std::string& event) -> CErrorList* {
        // The counter is reached only for "mouse-enter", and only the first of those makes the
        // requests, so the hook cannot keep asking for new updates.
        if (event != "mouse-enter" || hooked++ > 0)
            return nullptr;
        // Both nested calls return at once without an error. The second replaces the first, which
        // is why no event below shows the panel becoming the top.
        EXPECT_EQ(takeMessage(shared->updateTopView(view("ui.main.panel"))), "");
        EXPECT_EQ(takeMessage(shared->updateTopView(view("ui.main.bar"))), "");
        return nullptr;
    };
    ASSERT_EQ(takeMessage(shared->updateTopView(child)), "");
    EXPECT_EQ(takeEvents(kHoverEvents),
              (std::vector<std::string>{// the update that was under way
                                        "child:mouse-enter", "panel:mouse-enter", "main:mouse-enter",
                                        "panel:mouse-top-exit", "main:mouse-top-exit", "child:mouse-enter-top",
                                        // then only the last request
                                        "child:mouse-exit", "panel:mouse-exit", "bar:mouse-enter",
                                        "main:mouse-top-exit", "child:mouse-exit-top", "bar:mouse-enter-top"}));
    EXPECT_EQ(chainOf(shared), (std::vector<std::string>{"ui.main.bar", "ui.main"}));
}

TEST_F(HoverChain, AViewsErrorEndsTheUpdateAndTheNextCallRuns)
{
    openScene();
    CInputView* child = view("ui.main.panel.child");
    child->hook = [&](const std::string& event) -> CErrorList* {
        if (event != "mouse-enter")
            return nullptr;
        EXPECT_EQ(takeMessage(shared->updateTopView(view("ui.main.bar"))), "");
        return ZEK_ERROR("@test_enter_fails Enter failed.");
    };
    // The error from the child's "mouse-enter" is returned to the outer caller, and the panel and
    // the root get no event from this update.
    EXPECT_NE(takeMessage(shared->updateTopView(child)).find("Enter failed."), std::string::npos);
    // The new chain stays; the request made meanwhile is dropped.
    EXPECT_EQ(takeEvents(kHoverEvents), (std::vector<std::string>{"child:mouse-enter"}));
    // Three entries show that the chain is replaced before the events go out, so a failing view
    // does not roll it back.
    EXPECT_EQ(chainOf(shared).size(), 3u);

    child->hook = nullptr;
    ASSERT_EQ(takeMessage(shared->updateTopView(view("ui.main.panel"))), "");
    // The panel gets no "mouse-enter" here although the failed update never sent it one: it is in
    // the chain already, and only that is compared.
    EXPECT_EQ(takeEvents(kHoverEvents), (std::vector<std::string>{"child:mouse-exit", "main:mouse-top-exit",
                                                                  "child:mouse-exit-top", "panel:mouse-enter-top"}));
}

TEST_F(KeyFocus, MovesBetweenViewsWithBlurAndFocus)
{
    openScene({{"panel", "is-focusable=\"true\""}, {"bar", "is-focusable=\"true\""}});
    CInputView* panel = view("ui.main.panel");
    ASSERT_EQ(takeMessage(shared->setKeyFocus(panel, true)), "");
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"panel:focus"}));
    EXPECT_EQ(utf8(shared->keyFocusView()), "ui.main.panel");
    EXPECT_EQ(utf8(shared->keyFocusWindow()), "ui.main.window-renderer");
    {
        // The focus window is read under the mutex of the application's focus object, and the
        // braces release it before the next setKeyFocus.
        platform::CRecursiveMutexGuard lock(CAppFocus::global().mutex());
        EXPECT_EQ(CAppFocus::global().focusWindow(), renderer);
    }

    // The same view again: nothing.
    ASSERT_EQ(takeMessage(shared->setKeyFocus(panel, false)), "");
    EXPECT_TRUE(takeEvents().empty());

    // A view that does not take the focus: the old one is blurred, the window remembered.
    ASSERT_EQ(takeMessage(shared->setKeyFocus(view("ui.main.panel.child"), false)), "");
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"panel:blur"}));
    EXPECT_EQ(utf8(shared->keyFocusView()), "");
    EXPECT_EQ(utf8(shared->keyFocusWindow()), "ui.main.window-renderer");
}

TEST_F(KeyFocus, FocusCarriesIsTabAndADisabledOldViewGetsNoBlur)
{
    openScene({{"panel", "is-focusable=\"true\""}, {"bar", "is-focusable=\"true\""}});
    ASSERT_EQ(takeMessage(shared->setKeyFocus(view("ui.main.panel"), true)), "");
    // Looked up and read before takeEvents empties the record. The default of -1 tells a missing
    // argument apart from a 0.
    CViewEvent* focus = lastEvent("panel:focus");
    ASSERT_NE(focus, nullptr);
    EXPECT_EQ(focus->arguments.getInt("is-tab", -1), 1);
    takeEvents();

    // Disabled while it holds the focus, so the next move finds an old view that must not be told
    // "blur".
    ASSERT_EQ(takeMessage(view("ui.main.panel")->setDisabled(true)), "");
    ASSERT_EQ(takeMessage(shared->setKeyFocus(view("ui.main.bar"), false)), "");
    EXPECT_EQ(lastEventInt("bar:focus", "is-tab"), 0);
    // Filtered to the focus events, so whatever else disabling the panel records does not matter
    // here.
    EXPECT_EQ(takeEvents({"blur", "focus"}), (std::vector<std::string>{"bar:focus"}));
}

TEST_F(KeyFocus, ABlurErrorEndsItBeforeFocus)
{
    openScene({{"panel", "is-focusable=\"true\""}, {"bar", "is-focusable=\"true\""}});
    ASSERT_EQ(takeMessage(shared->setKeyFocus(view("ui.main.panel"), false)), "");
    // The hook is set after the panel has the focus, and takeEvents then drops the recorded
    // "focus", so that only the failing move is compared.
    view("ui.main.panel")->hook = [](const std::string& event) -> CErrorList* {
        return event == "blur" ? ZEK_ERROR("@test_blur_fails Blur failed.") : nullptr;
    };
    takeEvents();
    EXPECT_NE(takeMessage(shared->setKeyFocus(view("ui.main.bar"), false)).find("Blur failed."), std::string::npos);
    // No "bar:focus" follows, because the failed "blur" ends the call. The stored name has changed
    // before that, so the bar holds the focus without having been told.
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"panel:blur"}));
    // The focus names moved all the same.
    EXPECT_EQ(utf8(shared->keyFocusView()), "ui.main.bar");
}

TEST_F(HintText, ShowsTheNearestHintInTheWindowStatus)
{
    openScene({{"main", "window-status-path=\"bar\""}});
    CInputView* bar = view("ui.main.bar");
    ASSERT_EQ(takeMessage(shared->setHintView(view("ui.main.panel.child"), nullptr)), "");
    // The child has no hint of its own, so the text comes from the panel, while the stored hint
    // view is the child that was passed in. The status path "bar" leads to the view whose title
    // shows the text.
    EXPECT_EQ(utf8(bar->getAttrString("title")), "Panel hint");
    EXPECT_EQ(utf8(shared->hintView()), "ui.main.panel.child");
    EXPECT_EQ(utf8(shared->hintWindow()), "ui.main.window-renderer");

    // No view: the last hint window shows an empty text.
    ASSERT_EQ(takeMessage(shared->setHintView(nullptr, nullptr)), "");
    EXPECT_EQ(utf8(bar->getAttrString("title")), "");
    EXPECT_EQ(utf8(shared->hintView()), "");
}

TEST_F(HintText, AWindowWithoutStatusObjectIsAnError)
{
    // No view in the scene is called "status", so the path leads nowhere and the call reports it.
    openScene({{"main", "window-status-path=\"status\""}});
    EXPECT_NE(takeMessage(shared->setHintView(view("ui.main.panel"), nullptr)).find("Unable to find window status object."),
              std::string::npos);
    // The names are updated all the same.
    EXPECT_EQ(utf8(shared->hintView()), "ui.main.panel");
}

// The chain names views; a view that is gone by the time its event would come gets none.
TEST_F(HoverChain, AViewDestroyedByAnotherViewsEventGetsNoEvents)
{
    openScene();
    ASSERT_EQ(takeMessage(shared->updateTopView(view("ui.main.panel.child"))), "");
    takeEvents();
    CInputView* bar = view("ui.main.bar");
    view("ui.main.panel.child")->hook = [&](const std::string& event) -> CErrorList* {
        // The child's "mouse-exit" is the first event of the update, so the bar, its new top view,
        // is gone before its own "mouse-enter" and "mouse-enter-top" are due. The update still
        // reaches the root and the old top.
        if (event == "mouse-exit")
            CObject::destroy(bar);
        return nullptr;
    };
    ASSERT_EQ(takeMessage(shared->updateTopView(bar)), "");
    EXPECT_EQ(takeEvents(kHoverEvents), (std::vector<std::string>{"child:mouse-exit", "panel:mouse-exit",
                                                                  "main:mouse-top-exit", "child:mouse-exit-top"}));
}

// A top view destroyed meanwhile does not stand for "none": the views under it still
// get their "mouse-exit" when the mouse leaves.
TEST_F(HoverChain, NullAfterTheTopViewWentExitsTheRest)
{
    openScene();
    ASSERT_EQ(takeMessage(shared->updateTopView(view("ui.main.panel.child"))), "");
    // The chain still names the child afterwards. Treating that missing view as no view would make
    // the next call look like a change from nothing to nothing, and the panel and the root would
    // stay entered.
    CObject::destroy(view("ui.main.panel.child"));
    takeEvents();
    ASSERT_EQ(takeMessage(shared->updateTopView(nullptr)), "");
    // There is no "mouse-exit-top", since the old top that would get it no longer exists.
    EXPECT_EQ(takeEvents(kHoverEvents), (std::vector<std::string>{"panel:mouse-exit", "main:mouse-exit"}));
    EXPECT_TRUE(chainOf(shared).empty());
}
