// Windows and popups from a view: "popup-toggle" opening, closing and re-creating local
// popups and popups by tag, the position and width given to the new window, the
// "popup-result" chain with its loop guard, the error-message popup, and the answer to
// the window closer. Popups are made by the real window opener from templates; their
// windows are renderers that log "close-window" and stay (the test removes a popup to
// let the opener go on).

#include "../Window/RendererTestSupport.h"
#include "../Window/WindowOpenCloseTestSupport.h"

#include "Core/CStringArray.h"
#include "support/RecordingConsole.h"

using namespace zek;
using namespace zek::test;

namespace {

// A closer that logs the answers it gets: "<event> <queue-id> <window>".
class CLoggingCloser final : public CObject
{
public:
    static CObject* create() { return new CLoggingCloser(); }
    static void registerClass(CClassInfo* info)
    {
        CObject::registerClass(info);
        info->setEventHandlerWithArgs("confirm-close-window", &onAnswer<true>);
        info->setEventHandlerWithArgs("deny-close-window", &onAnswer<false>);
    }

private:
    template <bool confirm>
    static CErrorList* onAnswer(CObject*, CVariantMap& arguments)
    {
        windowEventLog().push_back(std::string(confirm ? "confirm " : "deny ") +
                                   std::to_string(arguments.getInt("queue-id")) + " " +
                                   utf8(arguments.getString("window")));
        return nullptr;
    }
};

// A popup's window: logs "close-window <its popup>" and keeps the popup.
class CLoggingPopupWindow final : public CWindowRenderer
{
public:
    CErrorList* init() override { return CObject::init(); }
    CErrorList* initChilds() override { return CObject::initChilds(); }
    static CObject* create() { return new CLoggingPopupWindow(); }
    static void registerClass(CClassInfo* info)
    {
        CWindowRenderer::registerClass(info);
        info->setEventHandler("close-window", &onClose);
    }

private:
    static CErrorList* onClose(CObject* object)
    {
        windowEventLog().push_back("close-window " + utf8(object->owner()->getName()));
        return nullptr;
    }
};

// A view that logs the "popup-result" it gets with its "value" and "source", and the
// "popup-toggle" it gets with the arguments of the error popup, then runs the view's own.
class CResultView : public CView
{
public:
    static CObject* create() { return new CResultView(); }
    CErrorList* onPopupResult(CVariantMap& arguments) override
    {
        windowEventLog().push_back(utf8(getName()) + " popup-result " + utf8(arguments.getString("value")) + " " +
                                   utf8(arguments.getString("source")));
        return CView::onPopupResult(arguments);
    }
    CErrorList* onPopupToggle(CVariantMap& arguments) override
    {
        std::string line = utf8(getName()) + " popup-toggle";
        for (CVariantMap::Node* node = arguments.first(); node; node = CVariantMap::next(node))
            line += " " + utf8(node->key) + "=" + utf8(arguments.getString(node->key.toNarrow().c_str()));
        windowEventLog().push_back(line);
        return CView::onPopupToggle(arguments);
    }
};

const char* const kPopupTemplates =
    "<template name='test:menu' class='ui:view' is-root-view='true' is-local-popup='true' "
    "window='{@full-name}.window'><test:logging-popup-window name='window'/></template>"
    "<template name='test:dialog' class='ui:view' is-root-view='true' "
    "window='{@full-name}.window'><test:logging-popup-window name='window'/></template>"
    "<template name='test:retry' class='test:plain'/>";

class ViewPopups : public WindowOpenCloseTest
{
protected:
    void SetUp() override
    {
        WindowOpenCloseTest::SetUp();
        static const CClassTableEntry table[] = {
            {"test:logging-popup-window", CLoggingPopupWindow::create, CLoggingPopupWindow::registerClass},
            {"test:result-view", CResultView::create, CView::registerClass},
            {"test:logging-closer", CLoggingCloser::create, CLoggingCloser::registerClass},
            {nullptr, nullptr, nullptr},
        };
        registerClassTableOnce(table);
        ASSERT_EQ(load(kPopupTemplates), "");
        ASSERT_EQ(takeMessage(opener->setAttribute(CString("interval-timer-tag"), CString("test:retry"), true)), "");
        ASSERT_EQ(takeMessage(opener->setAttribute(CString("update-interval"), CString("40"), true)), "");
        ASSERT_EQ(takeMessage(opener->setAttribute(CString("wait-timeout"), CString("10"), true)), "");
        button = child(main, "button", {{"placement", "left"}, {"width", "120"}, {"height", "20"}});
        ASSERT_NE(button, nullptr);
        windowEventLog().clear();
    }

    // A child view made as markup makes it.
    CView* child(CObject* owner, const char* name, ViewAttributes attributes, const char* tag = "test:result-view")
    {
        CVariantMap early;
        for (const auto& [key, value] : attributes)
            early.get(key)->value.setFromCString(value);
        CView* made = nullptr;
        EXPECT_EQ(takeMessage(owner->createChild(made, tag, name, false, nullptr, &early)), "") << name;
        return made;
    }

    // "popup-toggle" on the button with text arguments; the error text.
    std::string toggle(ViewAttributes arguments)
    {
        CVariantMap map;
        for (const auto& [key, value] : arguments)
            map.get(key)->value.setFromCString(value);
        return takeMessage(button->runEvent(CString("popup-toggle"), map));
    }
    // The button's local popup window path ("" for none).
    std::string localPopup()
    {
        const CString* window = button->localPopupWindow();
        return window ? utf8(*window) : "";
    }
    std::string lastLog() { return windowEventLog().empty() ? "" : windowEventLog().back(); }
    // The log without the test views' own lines.
    std::vector<std::string> windowLog()
    {
        std::vector<std::string> out;
        for (const std::string& line : windowEventLog())
            if (line.find(" popup-toggle") == std::string::npos && line.find(" popup-result") == std::string::npos)
                out.push_back(line);
        windowEventLog().clear();
        return out;
    }

    CView* button = nullptr;
};

using Strings = std::vector<std::string>;

} // namespace

// Without "always create" the second toggle closes the popup and opens nothing; with it
// the second toggle closes and asks for popup-2 once popup-1's window is gone.
TEST_F(ViewPopups, ToggleOpensClosesAndReCreatesALocalPopup)
{
    ASSERT_EQ(toggle({{"popup-tag", "test:menu"}}), "");
    ASSERT_NE(button->findChild(CString("popup-1")), nullptr);
    EXPECT_TRUE(button->isPopupOpen());
    EXPECT_EQ(localPopup(), "ui.main.button.popup-1.window");
    EXPECT_EQ(utf8(button->findChild(CString("popup-1"))->getAttrString("window-tag")), "test:menu");

    ASSERT_EQ(toggle({{"popup-tag", "test:menu"}}), "");
    EXPECT_EQ(windowLog(), (Strings{"close-window popup-1"}));
    EXPECT_FALSE(button->isPopupOpen());
    EXPECT_EQ(localPopup(), "");
    EXPECT_EQ(opener->pendingCount(), 0);
    EXPECT_EQ(shared->popupCounter(), 1u);

    // Opened again (popup-2), then re-created: closed, and popup-3 waits for popup-2's window.
    CObject::destroy(button->findChild(CString("popup-1")));
    ASSERT_EQ(toggle({{"popup-tag", "test:menu"}}), "");
    EXPECT_EQ(localPopup(), "ui.main.button.popup-2.window");
    windowLog();
    ASSERT_EQ(toggle({{"popup-tag", "test:menu"}, {"is-popup-toggle-always-create", "1"}}), "");
    EXPECT_EQ(windowLog(), (Strings{"close-window popup-2"}));
    ASSERT_EQ(opener->pendingCount(), 1);
    EXPECT_EQ(utf8(opener->pending(0).childName), "popup-3");
    EXPECT_EQ(utf8(opener->pending(0).waitName), "ui.main.button.popup-2.window");
    // The local popup's name is kept until the new one answers.
    EXPECT_EQ(localPopup(), "ui.main.button.popup-2.window");

    CObject::destroy(button->findChild(CString("popup-2")));
    CObject* timer = opener->intervalTimer();
    ASSERT_NE(timer, nullptr);
    ASSERT_EQ(takeMessage(timer->runEventBridged(CString("tick"), false)), "");
    EXPECT_NE(button->findChild(CString("popup-3")), nullptr);
    EXPECT_EQ(localPopup(), "ui.main.button.popup-3.window");
    EXPECT_TRUE(button->isPopupOpen());
}

// A local popup whose window is gone is forgotten and the toggle opens a new one; a toggle
// with an empty tag only closes.
TEST_F(ViewPopups, AGoneWindowIsForgottenAndAnEmptyTagOnlyCloses)
{
    ASSERT_EQ(toggle({{"popup-tag", "test:menu"}}), "");
    CObject::destroy(button->findChild(CString("popup-1")));
    windowLog();
    ASSERT_EQ(toggle({{"popup-tag", "test:menu"}}), "");
    EXPECT_EQ(windowLog(), Strings{});
    EXPECT_EQ(localPopup(), "ui.main.button.popup-2.window");

    ASSERT_EQ(toggle({{"is-popup-toggle-always-create", "1"}}), "");
    EXPECT_EQ(windowLog(), (Strings{"close-window popup-2"}));
    EXPECT_EQ(opener->pendingCount(), 0);
    EXPECT_EQ(shared->popupCounter(), 2u);
}

// The new window's parameters: the toggle's own arguments are removed, the rest passed
// on; the position is below the view's bottom left (or from the window's top left with
// manual coordinates) in screen points; "popup-width" is the view's width plus the
// modification in design units, or "compact".
TEST_F(ViewPopups, TheNewWindowGetsPositionWidthAndArguments)
{
    // Total scale 2 at pixel scale 2 (visual scale 1).
    CViewArea::CScaleRecord& scale = main->area()->scaleRecord();
    scale.systemScale = 2.0;
    scale.invSystemScale = 0.5;
    scale.layoutScale = 2.0;
    scale.invLayoutScale = 0.5;
    main->area()->setScale(2.0, 2.0);
    ASSERT_EQ(takeMessage(main->updateArea()), "");
    ASSERT_DOUBLE_EQ(button->area()->totalRect().width, 240.0);
    ASSERT_DOUBLE_EQ(button->area()->totalRect().height, 40.0);
    CWindowRenderer* window = button->getWindowRenderer();
    ASSERT_NE(window, nullptr);
    ASSERT_EQ(takeMessage(window->setAttrChecked(CString("actual-x"), 300.0, true)), "");
    ASSERT_EQ(takeMessage(window->setAttrChecked(CString("actual-y"), 200.0, true)), "");
    const CViewAreaRect total = button->area()->totalRect();

    struct Case
    {
        const char* name;
        ViewAttributes arguments;
        double windowX, windowY;
        const char* width;
        bool manual;
    };
    // Window pixels / 2 + the window's screen position.
    const Case cases[] = {
        {"below the view", {{"shift-y", "4"}}, 300 + total.x / 2, 200 + (total.y + total.height + 8) / 2, "compact", false},
        {"shifted", {{"shift-x", "-3"}, {"shift-y", "1.5"}}, 300 + (total.x - 6) / 2, 200 + (total.y + total.height + 3) / 2,
         "compact", false},
        {"manual", {{"shift-y", "4"}, {"shift-x", "10"}, {"is-manual-coords", "1"}}, 300 + 10, 200 + 4, "compact", true},
        {"same width", {{"is-same-width", "1"}, {"width-modif", "10"}}, 300 + total.x / 2,
         200 + (total.y + total.height) / 2, "130.0000", false},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CVariantMap arguments;
        arguments.get("popup-tag")->value.setFromCString("test:menu");
        arguments.get("tag")->value.setFromCString("dropped");
        arguments.get("do-showerror")->value.setFromCString("0");
        arguments.get("item")->value.setFromCString("kept");
        for (const auto& [key, value] : c.arguments)
            arguments.get(key)->value.setFromCString(value);
        ASSERT_EQ(takeMessage(button->runEvent(CString("popup-toggle"), arguments)), "");
        const std::string name = "popup-" + std::to_string(++n);
        CObject* popup = button->findChild(CString(name.c_str()));
        ASSERT_NE(popup, nullptr);
        EXPECT_DOUBLE_EQ(popup->getAttrDouble("window-x"), c.windowX);
        EXPECT_DOUBLE_EQ(popup->getAttrDouble("window-y"), c.windowY);
        EXPECT_EQ(utf8(popup->getAttrString("popup-width")), c.width);
        EXPECT_EQ(utf8(popup->getAttrString("opener")), "ui.main.button");
        EXPECT_EQ(utf8(popup->getAttrString("window-tag")), "test:menu");
        EXPECT_EQ(utf8(popup->getAttrString("item")), "kept");
        EXPECT_EQ(popup->getAttrInt("is-manual-coords", -1), c.manual ? 1 : -1);
        for (const char* dropped : {"tag", "do-showerror", "shift-x", "shift-y", "is-same-width", "width-modif"})
            EXPECT_EQ(popup->getAttrString(dropped).isEmpty(), true) << dropped;
        // Closed again for the next case.
        ASSERT_EQ(toggle({{"popup-tag", "test:menu"}}), "");
    }
}

// "popup-result": the bound commands, then the copy with "source" to the target, then
// the window's "popup-close"; a result whose source is the view itself stops at once with
// a line on the console.
TEST_F(ViewPopups, ResultsArePassedToTheTarget)
{
    CView* list = child(main, "list", {{"placement", "left"}, {"width", "10"}});
    ASSERT_EQ(takeMessage(button->setAttribute(CString("popup-result-target"), CString("ui.main.list"), true)), "");
    CVariantMap result;
    result.get("value")->value.setFromCString("7");
    ASSERT_EQ(takeMessage(button->runEvent(CString("popup-result"), result)), "");
    EXPECT_EQ(windowEventLog(), (Strings{"button popup-result 7 ", "list popup-result 7 ui.main.button"}));
    // The arguments given stay as they were.
    EXPECT_EQ(utf8(result.getString("source")), "");

    // A source naming the view itself: nothing passed on.
    windowEventLog().clear();
    CRecordingConsole console;
    result.get("source")->value.setFromCString("ui.main.button");
    ASSERT_EQ(takeMessage(button->runEvent(CString("popup-result"), result)), "");
    EXPECT_EQ(windowEventLog(), (Strings{"button popup-result 7 ui.main.button"}));
    EXPECT_EQ(console.lines(), (Strings{"Infinite loop caused by popup-result-target // ui.main.button"}));

    // A view that is its own target gets the result twice.
    windowEventLog().clear();
    console.forget();
    ASSERT_EQ(takeMessage(list->runEvent(CString("popup-result"), result)), "");
    ASSERT_EQ(takeMessage(list->setAttribute(CString("popup-result-target"), CString("ui.main.list"), true)), "");
    windowEventLog().clear();
    result.get("source")->value.setFromCString("");
    ASSERT_EQ(takeMessage(list->runEvent(CString("popup-result"), result)), "");
    EXPECT_EQ(windowEventLog(), (Strings{"list popup-result 7 ", "list popup-result 7 ui.main.list"}));
    EXPECT_EQ(console.lines(), (Strings{"Infinite loop caused by popup-result-target // ui.main.list"}));
}

// Two views that name each other as targets: the chain ends after a bounded number of
// forwards with the loop line, instead of exhausting the stack.
TEST_F(ViewPopups, ALoopThroughTwoTargetsEnds)
{
    CView* list = child(main, "list", {{"placement", "left"}, {"width", "10"}});
    ASSERT_EQ(takeMessage(button->setAttribute(CString("popup-result-target"), CString("ui.main.list"), true)), "");
    ASSERT_EQ(takeMessage(list->setAttribute(CString("popup-result-target"), CString("ui.main.button"), true)), "");
    CRecordingConsole console;
    CVariantMap result;
    result.get("value")->value.setFromCString("7");
    ASSERT_EQ(takeMessage(button->runEvent(CString("popup-result"), result)), "");
    EXPECT_EQ(console.lines().size(), 1u);
    EXPECT_EQ(console.lines().at(0).rfind("Infinite loop caused by popup-result-target // ", 0), 0u);
    EXPECT_GT(windowEventLog().size(), 2u);
    EXPECT_LT(windowEventLog().size(), 100u);
    // The next result starts a fresh chain.
    windowEventLog().clear();
    console.forget();
    ASSERT_EQ(takeMessage(button->runEvent(CString("popup-result"), result)), "");
    EXPECT_EQ(console.lines().size(), 1u);
}

// showErrorList: nothing for a null list; otherwise the first line (all lines with a log
// file) as the message of the error popup, through the view's own "popup-toggle".
TEST_F(ViewPopups, ErrorListsOpenTheErrorPopup)
{
    EXPECT_FALSE(button->showErrorList(nullptr, CString("Title"), true));
    EXPECT_EQ(windowEventLog(), Strings{});

    ASSERT_EQ(takeMessage(button->setAttribute(CString("win-error-message-tag"), CString("test:menu"), true)), "");
    CErrorList* list = ZEK_ERROR("  first problem  ");
    list = CErrorList::add(list, "here.cpp", 1, CString(), CString("second problem"));
    EXPECT_TRUE(button->showErrorList(list, CString("  Oops "), false));
    ASSERT_EQ(windowEventLog().size(), 1u);
    EXPECT_EQ(windowEventLog()[0], "button popup-toggle do-showerror=0 is-copy-to-clipboard-hidden=1 "
                                   "is-popup-toggle-always-create=1 owner-window=ui.main popup-tag=test:menu "
                                   "title=Oops title-message=first problem");
    CObject* popup = button->findChild(CString("popup-1"));
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(utf8(popup->getAttrString("title-message")), "first problem");

    // No title: none given; the copy button shown.
    windowEventLog().clear();
    button->showErrorPopup(CString("text"), CString(), true);
    ASSERT_FALSE(windowEventLog().empty());
    EXPECT_EQ(windowEventLog()[0], "button popup-toggle do-showerror=0 is-copy-to-clipboard-hidden=0 "
                                   "is-popup-toggle-always-create=1 owner-window=ui.main popup-tag=test:menu "
                                   "title-message=text");
}

// A window that cannot be made is shown to the user: the opener has the view that asked
// show the error in its error popup, with the copy button.
TEST_F(ViewPopups, AWindowThatCannotBeMadeShowsItsError)
{
    ASSERT_EQ(takeMessage(button->setAttribute(CString("win-error-message-tag"), CString("test:menu"), true)), "");
    CRecordingConsole console;
    EXPECT_EQ(toggle({{"popup-tag", "test:missing"}, {"do-showerror", "1"}}), "");
    EXPECT_EQ(console.lines(), std::vector<std::string>{});
    ASSERT_EQ(windowEventLog().size(), 2u);
    EXPECT_EQ(windowEventLog()[1], "button popup-toggle do-showerror=0 is-copy-to-clipboard-hidden=0 "
                                   "is-popup-toggle-always-create=1 owner-window=ui.main popup-tag=test:menu "
                                   "title-message=Run-time template 'test:missing' does not exist.");
    CObject* popup = button->findChild(CString("popup-2"));
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(utf8(popup->getAttrString("title-message")), "Run-time template 'test:missing' does not exist.");
}

// "pre-close-window" is confirmed at once to the closer named in the arguments;
// answerCloseRequest may deny, or post the answer through the closer's bridge; a closer
// that does not exist is an error.
TEST_F(ViewPopups, TheCloserGetsTheAnswer)
{
    CObject* made = nullptr;
    ASSERT_EQ(takeMessage(ui->createChild(made, "test:logging-closer", "closer", false)), "");
    CVariantMap arguments;
    arguments.get("queue-id")->value.setInt(5);
    arguments.get("window-closer")->value.setFromCString("ui.closer");
    ASSERT_EQ(takeMessage(button->runEvent(CString("pre-close-window"), arguments)), "");
    EXPECT_EQ(windowLog(), (Strings{"confirm 5 ui.main.button"}));

    ASSERT_EQ(takeMessage(button->answerCloseRequest(arguments, false, false)), "");
    EXPECT_EQ(windowLog(), (Strings{"deny 5 ui.main.button"}));

    ASSERT_EQ(takeMessage(button->answerCloseRequest(arguments, true, true)), "");
    EXPECT_EQ(windowLog(), Strings{});
    loop.pump();
    EXPECT_EQ(windowLog(), (Strings{"confirm 5 ui.main.button"}));

    arguments.get("window-closer")->value.setFromCString("ui.nowhere");
    EXPECT_NE(takeMessage(button->runEvent(CString("pre-close-window"), arguments)), "");
    EXPECT_EQ(windowLog(), Strings{});
}

// ---- popups by tag, in a real window ---------------------------------------------------------

namespace {

// The main window on the headless system with a view "button" and one "other", and the
// window opener beside the shared data.
class ViewPopupsByTag : public RendererWindowTest
{
protected:
    void SetUp() override
    {
        RendererWindowTest::SetUp();
        static const CClassTableEntry table[] = {
            {"test:logging-popup-window", CLoggingPopupWindow::create, CLoggingPopupWindow::registerClass},
            {nullptr, nullptr, nullptr},
        };
        registerClassTableOnce(table);
        windowEventLog().clear();
        ASSERT_EQ(open("width=\"300\" height=\"200\"",
                       "<ui:view name=\"button\" placement=\"left\" width=\"120\" height=\"20\"/>"
                       "<ui:view name=\"other\" placement=\"left\" width=\"20\" height=\"20\"/>"),
                  "");
        ASSERT_EQ(load(kPopupTemplates), "");
        CObject* made = nullptr;
        ASSERT_EQ(takeMessage(ui->findChild(CString("window-shared-data"))
                                  ->createChild(made, "ui:window-opener", "window-opener", false)),
                  "");
        ASSERT_EQ(takeMessage(made->setAttribute(CString("interval-timer-tag"), CString("test:retry"), true)), "");
        ASSERT_EQ(takeMessage(made->setAttribute(CString("wait-timeout"), CString("10"), true)), "");
        opener = dynamic_cast<CWindowOpener*>(made);
        // The shared data binds its opener in its last pass, which this tree has not run.
        ASSERT_EQ(takeMessage(ui->findChild(CString("window-shared-data"))->initChilds()), "");
        button = dynamic_cast<CView*>(ui->findObject(CString("ui.main.button")));
        other = dynamic_cast<CView*>(ui->findObject(CString("ui.main.other")));
        ASSERT_NE(button, nullptr);
        ASSERT_NE(other, nullptr);
    }
    std::string toggle(CView* view, bool alwaysCreate)
    {
        CVariantMap map;
        map.get("popup-tag")->value.setFromCString("test:dialog");
        map.get("is-popup-toggle-always-create")->value.setInt(alwaysCreate ? 1 : 0);
        return takeMessage(view->runEvent(CString("popup-toggle"), map));
    }
    std::string entry()
    {
        auto* node = main->popupWindows().find(CString("test:dialog"));
        return node ? utf8(node->value) : "";
    }

    CWindowOpener* opener = nullptr;
    CView* button = nullptr;
    CView* other = nullptr;
};

} // namespace

TEST_F(ViewPopupsByTag, TheTagsWindowIsClosedByAnyToggleOfTheTag)
{
    ASSERT_EQ(toggle(button, false), "");
    ASSERT_NE(button->findChild(CString("popup-1")), nullptr);
    EXPECT_EQ(entry(), "ui.main.button.popup-1.window");
    EXPECT_FALSE(button->isPopupOpen());

    // Another view's toggle of the same tag closes it, and opens nothing.
    ASSERT_EQ(toggle(other, false), "");
    EXPECT_EQ(windowEventLog(), (std::vector<std::string>{"close-window popup-1"}));
    EXPECT_EQ(opener->pendingCount(), 0);

    // With "always create" the new window waits for the old one.
    windowEventLog().clear();
    ASSERT_EQ(toggle(other, true), "");
    EXPECT_EQ(windowEventLog(), (std::vector<std::string>{"close-window popup-1"}));
    ASSERT_EQ(opener->pendingCount(), 1);
    EXPECT_EQ(utf8(opener->pending(0).childName), "popup-2");
    EXPECT_EQ(utf8(opener->pending(0).parentPath), "ui.main.other");
    EXPECT_EQ(utf8(opener->pending(0).waitName), "ui.main.button.popup-1.window");

    // A window gone from the entry: the toggle opens a new one at once.
    CObject::destroy(button->findChild(CString("popup-1")));
    windowEventLog().clear();
    ASSERT_EQ(toggle(button, false), "");
    EXPECT_EQ(windowEventLog(), std::vector<std::string>{});
    EXPECT_EQ(entry(), "ui.main.button.popup-3.window");
}

// A window opened from a view of the main window nests in it: its views' main root view
// is the main window's, which keeps the window's tag while the window lives.
TEST_F(ViewPopupsByTag, ANestedWindowAnswersTheMainRootAndLeavesTheTagMapWhenClosed)
{
    ASSERT_EQ(load("<template name='test:position-timer' class='test:plain'/>"
                   "<template name='test:nested' class='ui:view' is-root-view='true' window-alignment='bottom' "
                   "width='100' height='60'>"
                   "<ui:window-renderer name='window-renderer' timer-tag='test:position-timer'>"
                   "<ui:update-timer name='render-timer'/>"
                   "<ui:interval-timer name='update-actual-pos-timer' interval='1'/>"
                   "<ui:update-timer name='deactivate-timer'/></ui:window-renderer>"
                   "<ui:view name='item' placement='full' width='100%' height='100%'/></template>"),
              "");
    CVariantMap map;
    map.get("popup-tag")->value.setFromCString("test:nested");
    ASSERT_EQ(takeMessage(button->runEvent(CString("popup-toggle"), map)), "");
    CView* popup = dynamic_cast<CView*>(button->findChild(CString("popup-1")));
    ASSERT_NE(popup, nullptr);
    auto* item = dynamic_cast<CView*>(popup->findChild(CString("item")));
    ASSERT_NE(item, nullptr);
    ASSERT_EQ(item->rootView(), popup);
    EXPECT_EQ(item->getMainRootView(), main);
    EXPECT_EQ(popup->getMainRootView(), main);
    EXPECT_EQ(button->getMainRootView(), main);
    auto* entry = main->popupWindows().find(CString("test:nested"));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(utf8(entry->value), "ui.main.button.popup-1.window-renderer");

    CObject::destroy(popup);
    EXPECT_EQ(main->popupWindows().find(CString("test:nested")), nullptr);
}

// After a result the view's window closes its open popup ("popup-close").
TEST_F(ViewPopupsByTag, AResultClosesTheWindowsPopup)
{
    ASSERT_EQ(toggle(button, false), "");
    CObject* popup = button->findChild(CString("popup-1"));
    ASSERT_NE(popup, nullptr);
    auto* popupWindow = dynamic_cast<CWindowRenderer*>(popup->findChild(CString("window")));
    ASSERT_NE(popupWindow, nullptr);
    renderer->sharedData()->setPopupWindow(button, popupWindow);
    windowEventLog().clear();
    CVariantMap result;
    result.get("value")->value.setInt(3);
    ASSERT_EQ(takeMessage(button->runEvent(CString("popup-result"), result)), "");
    EXPECT_EQ(windowEventLog(), (std::vector<std::string>{"close-window popup-1"}));
}
