// The view's control events through the headless window: the default handlers reached by
// the window's routing (hover chain, click-through, cancel, interception with its two
// variants, focus), the flags read once at init, errors of the handlers reaching the
// window's caller, and dropKeyFocus.

#include "InputTestSupport.h"

using namespace zek;
using namespace zek::test;

namespace {

// A view whose control-event handlers log "<name>:<event>" and then run the view core's
// default handler. "fail-on": the event (or blank-separated events) that fails instead,
// without the default.
class CDefaultEventView : public CPaintView
{
public:
    static CObject* create() { return new CDefaultEventView(); }

    static std::vector<std::string>& log()
    {
        static std::vector<std::string> events;
        return events;
    }

#define ZEK_TEST_LOGGED(Method, name)                                                                                 \
    CErrorList* Method() override                                                                                     \
    {                                                                                                                 \
        if (CErrorList* error = note(name))                                                                           \
            return error;                                                                                             \
        return CPaintView::Method();                                                                                  \
    }
#define ZEK_TEST_LOGGED_ARGS(Method, name)                                                                            \
    CErrorList* Method(CVariantMap& arguments) override                                                               \
    {                                                                                                                 \
        if (CErrorList* error = note(name))                                                                           \
            return error;                                                                                             \
        return CPaintView::Method(arguments);                                                                         \
    }
    ZEK_TEST_LOGGED(onBlur, "blur")
    ZEK_TEST_LOGGED(onMouseCancel, "mouse-cancel")
    ZEK_TEST_LOGGED(onMouseCancelR, "mouse-cancel-r")
    ZEK_TEST_LOGGED(onMouseEnter, "mouse-enter")
    ZEK_TEST_LOGGED(onMouseEnterTop, "mouse-enter-top")
    ZEK_TEST_LOGGED(onMouseExit, "mouse-exit")
    ZEK_TEST_LOGGED(onMouseExitTop, "mouse-exit-top")
    ZEK_TEST_LOGGED(onMouseTopExit, "mouse-top-exit")
    ZEK_TEST_LOGGED_ARGS(onFocus, "focus")
    ZEK_TEST_LOGGED_ARGS(onMouseMove, "mouse-move")
    ZEK_TEST_LOGGED_ARGS(onMousePress, "mouse-press")
    ZEK_TEST_LOGGED_ARGS(onMousePressR, "mouse-press-r")
    ZEK_TEST_LOGGED_ARGS(onMouseRelease, "mouse-release")
    ZEK_TEST_LOGGED_ARGS(onMouseReleaseR, "mouse-release-r")
    ZEK_TEST_LOGGED_ARGS(onMouseWheel, "mouse-wheel")
#undef ZEK_TEST_LOGGED
#undef ZEK_TEST_LOGGED_ARGS

private:
    CErrorList* note(const char* event)
    {
        log().push_back(utf8(getName()) + ":" + event);
        CStringArray failing;
        getAttrString("fail-on").split(failing, ' ', true, true);
        for (int32_t i = 0; i < failing.count(); ++i)
            if (failing[i] == event)
                return ZEK_ERROR_OBJECT(getFullName(), "commands of %1 failed", CString(event));
        return nullptr;
    }
};

// The input scene's geometry (InputTestSupport.h) with these views:
//   main 0..300 x 0..200, bar 0..300 x 0..20, panel 20..290 x 50..185,
//   child 150..280 x 130..180 inside panel.
class ControlEvents : public InputWindowTest
{
protected:
    void SetUp() override
    {
        InputWindowTest::SetUp();
        static const CClassTableEntry table[] = {
            {"test:default-event-view", CDefaultEventView::create, CView::registerClass},
            {nullptr, nullptr, nullptr},
        };
        registerClassTableOnce(table);
        CDefaultEventView::log().clear();
    }

    void openViews(const std::map<std::string, std::string>& attributes = {})
    {
        std::string views = kInputViews;
        for (const char* name : {"bar", "panel", "child"}) {
            const std::string mark = std::string("%") + name + "%";
            const auto found = attributes.find(name);
            views.replace(views.find(mark), mark.size(), found == attributes.end() ? "" : found->second);
        }
        for (size_t at = views.find("test:input-view"); at != std::string::npos; at = views.find("test:input-view"))
            views.replace(at, 15, "test:default-event-view");
        ASSERT_EQ(open(kInputRoot, views, "", "test:default-event-view"), "");
        ASSERT_NE(renderer, nullptr);
        shared = renderer->sharedData();
        ASSERT_NE(shared, nullptr);
        ASSERT_EQ(takeMessage(renderer->setAttrChecked(CString("x"), 0.0, true)), "");
        ASSERT_EQ(takeMessage(renderer->setAttrChecked(CString("y"), 25.0, true)), "");
        origin = renderer->getActualPos();
        CDefaultEventView::log().clear();
    }

    // What the views logged since the last call (only the events in the filter when given).
    std::vector<std::string> logged(std::initializer_list<const char*> filter = {})
    {
        std::vector<std::string> out;
        for (const std::string& line : CDefaultEventView::log()) {
            bool keep = filter.size() == 0;
            for (const char* f : filter)
                keep = keep || line.substr(line.find(':') + 1) == f;
            if (keep)
                out.push_back(line);
        }
        CDefaultEventView::log().clear();
        return out;
    }

    CView* viewAt(const char* path) { return dynamic_cast<CView*>(ui->findObject(CString(path))); }
};

using Strings = std::vector<std::string>;

const std::initializer_list<const char*> kButtons = {"mouse-press", "mouse-press-r", "mouse-release",
                                                     "mouse-release-r", "mouse-cancel", "mouse-cancel-r"};

} // namespace

// Entering the child from outside the window enters the whole chain (top first), then the
// top-chain events; moving to the bar leaves child and panel. Every default returns null.
TEST_F(ControlEvents, TheHoverChainReachesTheDefaultsInOrder)
{
    openViews();
    ASSERT_EQ(move(160, 140), "");
    EXPECT_EQ(logged(), (Strings{"child:mouse-move", "child:mouse-enter", "panel:mouse-enter", "main:mouse-enter",
                                 "panel:mouse-top-exit", "main:mouse-top-exit", "child:mouse-enter-top"}));
    ASSERT_EQ(move(50, 10), "");
    EXPECT_EQ(logged(), (Strings{"bar:mouse-move", "child:mouse-exit", "panel:mouse-exit", "bar:mouse-enter",
                                 "main:mouse-top-exit", "child:mouse-exit-top", "bar:mouse-enter-top"}));
    ASSERT_EQ(takeMessage(renderer->runEvent(CString("mouse-exit"))), "");
    EXPECT_EQ(logged(), (Strings{"bar:mouse-exit", "main:mouse-exit", "bar:mouse-exit-top"}));
}

// A failing "mouse-enter" ends the sequence: the views after it get nothing, and the
// error reaches the window's caller.
TEST_F(ControlEvents, AFailingEnterEndsTheHoverSequence)
{
    openViews({{"panel", "fail-on=\"mouse-enter\""}});
    EXPECT_NE(move(160, 140).find("commands of mouse-enter failed"), std::string::npos);
    EXPECT_EQ(logged(), (Strings{"child:mouse-move", "child:mouse-enter", "panel:mouse-enter"}));
}

// A click-through child: the press goes to its parent, moves and hover to the child.
// Switching "is-click-through" off at run time takes effect with the next press.
TEST_F(ControlEvents, AClickThroughViewPassesButtonsToItsParent)
{
    openViews({{"child", "is-click-through=\"true\""}});
    EXPECT_TRUE(viewAt("ui.main.panel.child")->isClickThrough());
    ASSERT_EQ(move(160, 140), "");
    EXPECT_EQ(logged({"mouse-move", "mouse-enter"}),
              (Strings{"child:mouse-move", "child:mouse-enter", "panel:mouse-enter", "main:mouse-enter"}));
    ASSERT_EQ(press(160, 140), "");
    ASSERT_EQ(release(160, 140), "");
    EXPECT_EQ(logged(kButtons), (Strings{"panel:mouse-press", "panel:mouse-release"}));

    ASSERT_EQ(takeMessage(viewAt("ui.main.panel.child")->setAttribute(CString("is-click-through"), CString("false"), true)),
              "");
    EXPECT_FALSE(viewAt("ui.main.panel.child")->isClickThrough());
    ASSERT_EQ(press(160, 140), "");
    ASSERT_EQ(release(160, 140), "");
    EXPECT_EQ(logged(kButtons), (Strings{"child:mouse-press", "child:mouse-release"}));
}

// The other four flags are read at init only.
TEST_F(ControlEvents, FlagsOtherThanClickThroughAreReadOnceAtInit)
{
    openViews({{"child", "is-focusable=\"true\" is-intercepting=\"true\""}});
    CView* child = viewAt("ui.main.panel.child");
    EXPECT_TRUE(child->isFocusable());
    EXPECT_TRUE(child->isIntercepting());
    EXPECT_FALSE(child->isInterceptingAllowChilds());
    for (const char* name : {"is-focusable", "is-intercepting", "is-intercepting-allow-childs",
                             "is-intercepting-hover-other"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(takeMessage(child->setAttribute(CString(name), CString(strcmp(name, "is-focusable") == 0 ||
                                                                              strcmp(name, "is-intercepting") == 0
                                                                          ? "false"
                                                                          : "true"),
                                                  true)),
                  "");
    }
    EXPECT_TRUE(child->isFocusable());
    EXPECT_TRUE(child->isIntercepting());
    EXPECT_FALSE(child->isInterceptingAllowChilds());
    EXPECT_FALSE(child->isInterceptingHoverOther());
}

// Press on the child, release over the bar: the default "mouse-cancel" and no release;
// the bar gets nothing.
TEST_F(ControlEvents, AReleaseElsewhereCancelsWithoutRelease)
{
    openViews();
    ASSERT_EQ(press(160, 140), "");
    ASSERT_EQ(release(50, 10), "");
    EXPECT_EQ(logged(kButtons), (Strings{"child:mouse-press", "child:mouse-cancel"}));
}

// An intercepting panel: moves and the release outside it go to the panel, and the hover
// chain stays as it was while it captures.
TEST_F(ControlEvents, AnInterceptingViewKeepsTheMouseUntilTheRelease)
{
    openViews({{"panel", "is-intercepting=\"true\""}});
    ASSERT_EQ(move(40, 60), "");
    ASSERT_EQ(press(40, 60), "");
    logged();
    ASSERT_EQ(move(50, 10), "");
    ASSERT_EQ(move(500, 10), "");
    EXPECT_EQ(logged(), (Strings{"panel:mouse-move", "panel:mouse-move"}));
    ASSERT_EQ(release(50, 10), "");
    EXPECT_EQ(logged(kButtons), (Strings{"panel:mouse-release"}));
    EXPECT_EQ(utf8(shared->mouseCaptureView()), "");
}

// With "allow childs" a press on the child reaches the child; a move outside the panel
// still goes to the panel while it captures.
TEST_F(ControlEvents, AllowChildsLetsDescendantsHaveTheirEvents)
{
    openViews({{"panel", "is-intercepting=\"true\" is-intercepting-allow-childs=\"true\""}});
    struct Case
    {
        const char* name;
        double x, y;
        Strings expected;
    };
    const Case cases[] = {
        {"on the child", 160, 140, {"child:mouse-press", "child:mouse-release"}},
        {"on the panel", 40, 60, {"panel:mouse-press", "panel:mouse-release"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(press(c.x, c.y), "");
        ASSERT_EQ(release(c.x, c.y), "");
        EXPECT_EQ(logged(kButtons), c.expected);
    }
    ASSERT_EQ(press(40, 60), "");
    logged();
    ASSERT_EQ(move(50, 10), "");
    EXPECT_EQ(logged({"mouse-move"}), (Strings{"panel:mouse-move"}));
    ASSERT_EQ(release(50, 10), "");
}

// With "hover other" the view under the pointer gets each move right after the
// intercepting view.
TEST_F(ControlEvents, HoverOtherSendsMovesToTheViewUnderThePointerToo)
{
    openViews({{"child", "is-intercepting=\"true\" is-intercepting-hover-other=\"true\""}});
    ASSERT_EQ(press(160, 140), "");
    logged();
    ASSERT_EQ(move(50, 10), "");
    EXPECT_EQ(logged({"mouse-move"}), (Strings{"child:mouse-move", "bar:mouse-move"}));
    // Over itself it gets the move once.
    ASSERT_EQ(move(160, 140), "");
    EXPECT_EQ(logged({"mouse-move"}), (Strings{"child:mouse-move"}));
    ASSERT_EQ(release(160, 140), "");
}

// A press gives the focus to a focusable view ("focus"), and the next press on a view that
// is not focusable takes it away ("blur").
TEST_F(ControlEvents, FocusFollowsPressesOnFocusableViews)
{
    openViews({{"child", "is-focusable=\"true\""}});
    ASSERT_EQ(press(160, 140), "");
    ASSERT_EQ(release(160, 140), "");
    EXPECT_EQ(logged({"focus", "blur"}), (Strings{"child:focus"}));
    EXPECT_EQ(utf8(shared->keyFocusView()), "ui.main.panel.child");
    ASSERT_EQ(press(40, 60), "");
    ASSERT_EQ(release(40, 60), "");
    EXPECT_EQ(logged({"focus", "blur"}), (Strings{"child:blur"}));
    EXPECT_EQ(utf8(shared->keyFocusView()), "");
}

// dropKeyFocus raises "focus-lost" on the view's window, which clears the key focus once
// the window's grace time has passed.
TEST_F(ControlEvents, DropKeyFocusAsksTheWindow)
{
    openViews({{"child", "is-focusable=\"true\""}});
    CView* child = viewAt("ui.main.panel.child");
    ASSERT_EQ(takeMessage(shared->setKeyFocus(child, false)), "");
    shared->frameTime += 1000.0;
    EXPECT_EQ(takeMessage(child->dropKeyFocus()), "");
    EXPECT_EQ(utf8(shared->keyFocusView()), "");
    EXPECT_EQ(logged({"blur"}), (Strings{"child:blur"}));
}
