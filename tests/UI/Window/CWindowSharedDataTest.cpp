// The window shared data: the registry and the blocked windows, the main window and the
// quit request, the close queue, the counted cursor, the update-timer groups, the event
// pump, the shared clock and the name references that stop resolving.

#include "../../Core/MarkupTestSupport.h"
#include "../Views/ViewTestSupport.h"

#include "Core/CStaticInit.h"
#include "Platform/Clock.h"
#include "Platform/HeadlessWindowSystem.h"
#include "UI/Window/CUpdateTimer.h"
#include "UI/Window/CUpdateTimerGroup.h"
#include "UI/Window/CWindowCloser.h"
#include "UI/Window/CWindowRenderer.h"
#include "UI/Window/CWindowSharedData.h"
#include "support/ManualClockRunLoop.h"
#include "support/RecordingConsole.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

const char* const kTemplatesXml =
    "<ui><template name='ui:update-timer-group' class='ui:update-timer-group' interval='' timer-tag='core:timer'/>"
    "</ui>";

// root (with a registry) -> "ui" -> "window-shared-data" with its "window-closer" and
// "window-opener", all passes run; windows are root views ("test:plain") owning a
// renderer "window".
class WindowSharedData : public testing::Test
{
protected:
    void SetUp() override
    {
        registerViewTestClasses();
        registerWindowTestClasses();
        registry = new CObjectListenerRegistry();
        root = CObject::create();
        root->initAsRoot(registry);
        ui = add(root, "ui", "test:plain");
        CObject* made = add(ui, "window-shared-data", "ui:window-shared-data");
        shared = dynamic_cast<CWindowSharedData*>(made);
        closer = dynamic_cast<CWindowCloser*>(add(made, "window-closer", "ui:window-closer"));
        add(made, "window-opener", "ui:window-opener");
        EXPECT_EQ(takeMessage(made->init()), "");
        EXPECT_EQ(takeMessage(made->initRuntime()), "");
        EXPECT_EQ(takeMessage(made->initChilds()), "");
    }
    void TearDown() override { CObject::destroy(root); }

    CObject* add(CObject* owner, const char* name, const char* tag)
    {
        CObject* child = nullptr;
        EXPECT_EQ(takeMessage(owner->createChild(child, tag, name, false)), "") << name;
        return child;
    }
    // A root view named name under owner (modal or not) with its renderer.
    CWindowRenderer* window(CObject* owner, const char* name, bool modal = false)
    {
        CObject* rootView = add(owner, name, "test:plain");
        if (modal) {
            EXPECT_EQ(takeMessage(rootView->setAttrChecked("is-modal-window", int32_t(1), true)), "");
        }
        return static_cast<CWindowRenderer*>(add(rootView, "window", "test:window-renderer"));
    }
    static int blocked(CWindowRenderer* window) { return window->owner()->getAttrInt("is-blocked", -1); }

    CManualClockRunLoop loop; // the timer groups' system timers run on it
    CSharedObjectScope sharedScope;
    platform::CHeadlessWindowSystem system;
    platform::CWindowSystemScope systemScope{system};
    CObjectListenerRegistry* registry = nullptr;
    CObject* root = nullptr;
    CObject* ui = nullptr;
    CWindowSharedData* shared = nullptr;
    CWindowCloser* closer = nullptr;
};

} // namespace

TEST_F(WindowSharedData, OnlyTheLastModalWindowAndWhatLiesInsideItStayUnblocked)
{
    CWindowRenderer* plain = window(ui, "main");
    CWindowRenderer* first = window(ui, "dialog", true);
    CWindowRenderer* second = window(ui, "settings", true);
    CWindowRenderer* inner = window(second->owner(), "popup");

    // Without a modal window every window is unblocked.
    ASSERT_EQ(takeMessage(shared->registerWindow(plain)), "");
    EXPECT_EQ(blocked(plain), 0);

    for (CWindowRenderer* w : {first, second, inner})
        ASSERT_EQ(takeMessage(shared->registerWindow(w)), "");
    struct Case
    {
        const char* name;
        CWindowRenderer* window;
        int blocked;
    };
    const Case cases[] = {
        {"plain window", plain, 1},
        {"modal window registered first", first, 1},
        {"modal window registered last", second, 0},
        {"window inside the last modal one", inner, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(blocked(c.window), c.blocked);
    }

    // The last modal window leaving makes the other modal one the blocking one.
    ASSERT_EQ(takeMessage(shared->unregisterWindow(second)), "");
    EXPECT_EQ(blocked(first), 0);
    EXPECT_EQ(blocked(plain), 1);
    EXPECT_EQ(blocked(inner), 1);
    EXPECT_EQ(shared->registeredWindows().count(), 3);
}

TEST_F(WindowSharedData, AWindowThatIsGoneStopsTheBlockedUpdateAndTheCloseQueue)
{
    CWindowRenderer* gone = window(ui, "gone");
    ASSERT_EQ(takeMessage(shared->registerWindow(gone)), "");
    CObject::destroy(gone->owner());
    CWindowRenderer* main = window(ui, "main");
    const std::string error = "Unable to find object 'ui.gone.window' ('ui.gone.window') at ui.window-shared-data.";
    EXPECT_EQ(takeMessage(shared->registerWindow(main)), error);
    // The close queue stops there too, in its first pass (main is not modal), before it
    // is started.
    EXPECT_EQ(takeMessage(shared->closeWindow(main)), error);
    ASSERT_TRUE(closer->hasQueue(1));
    EXPECT_EQ(closer->getQueue(1).windows.count(), 0);
}

TEST_F(WindowSharedData, LosingTheMainWindowAsksTheApplicationToQuit)
{
    CWindowRenderer* main = window(ui, "main");
    CWindowRenderer* popup = window(ui, "popup");
    ASSERT_EQ(takeMessage(shared->registerWindow(main)), "");
    ASSERT_EQ(takeMessage(shared->registerWindow(popup)), "");
    shared->setMainWindow(main);
    EXPECT_EQ(shared->getMainWindow(), main);

    ASSERT_EQ(takeMessage(shared->unregisterWindow(popup)), "");
    EXPECT_EQ(system.terminateCount(), 0);
    ASSERT_EQ(takeMessage(shared->unregisterWindow(main)), "");
    EXPECT_EQ(shared->getMainWindow(), nullptr);
    EXPECT_EQ(system.terminateCount(), 1);
    // Unregistering what is not there changes nothing.
    ASSERT_EQ(takeMessage(shared->unregisterWindow(main)), "");
    EXPECT_EQ(system.terminateCount(), 1);
}

TEST_F(WindowSharedData, CloseQueueAsksModalWindowsFirstEachFromTheLastRegistered)
{
    CWindowRenderer* main = window(ui, "main");
    CWindowRenderer* popup = window(main->owner(), "popup");
    CWindowRenderer* dialog = window(main->owner(), "dialog", true);
    CWindowRenderer* other = window(ui, "other");
    CWindowRenderer* alert = window(popup->owner(), "alert", true);
    for (CWindowRenderer* w : {main, popup, dialog, other, alert})
        ASSERT_EQ(takeMessage(shared->registerWindow(w)), "");

    // The root views here are no views: asking the first one stops the cycle, and the
    // queue stays as it was built.
    ASSERT_EQ(takeMessage(shared->closeWindow(main)),
              "Incompatible type of object 'ui.main.popup.alert' ('ui.main.popup.alert') at "
              "ui.window-shared-data.window-closer.");
    ASSERT_TRUE(closer->hasQueue(1));
    CWindowCloser::CCloseQueue& queue = closer->getQueue(1);
    EXPECT_EQ(utf8(queue.owner), "ui.main.window");
    std::vector<std::string> asked;
    for (int i = 0; i < queue.windows.count(); ++i)
        asked.push_back(utf8(queue.windows[i]));
    const std::vector<std::string> expected = {"ui.main.popup.alert", "ui.main.dialog", "ui.main.popup", "ui.main"};
    EXPECT_EQ(asked, expected);

    // A window inside: only itself and what lies inside it.
    EXPECT_NE(takeMessage(shared->closeWindow(popup)), "");
    EXPECT_EQ(closer->getQueue(2).windows.count(), 2);
}

TEST_F(WindowSharedData, WithoutACloserNothingClosesAndTheUseIsReported)
{
    CWindowRenderer* main = window(ui, "main");
    ASSERT_EQ(takeMessage(shared->registerWindow(main)), "");
    CObject::destroy(closer);
    CRecordingConsole console;
    EXPECT_EQ(takeMessage(shared->closeWindow(main)), "");
    const std::vector<std::string> expected = {"NULL pointer usage detected!", "Owner: ui.window-shared-data",
                                               "ObjectName: .window-closer"};
    EXPECT_EQ(console.lines(), expected);
}

TEST_F(WindowSharedData, CursorHidesWhileHidesOutnumberShows)
{
    const std::string mismatch = "ERROR: Number of cursor hide/show calls mismatch // ui.window-shared-data";
    struct Step
    {
        const char* name;
        bool show;
        int count;
        bool visible;
        bool mismatchLine;
    };
    const Step steps[] = {
        {"show without a hide", true, -1, true, true},
        {"hide back to zero", false, 0, true, false},
        {"hide", false, 1, false, false},
        {"second hide", false, 2, false, false},
        {"show", true, 1, false, false},
        {"last show", true, 0, true, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        CRecordingConsole console;
        shared->showCursor(s.show);
        EXPECT_EQ(shared->hidInfo.cursorHideCount, s.count);
        EXPECT_EQ(system.isCursorVisible(), s.visible);
        EXPECT_EQ(console.lines(), s.mismatchLine ? std::vector<std::string>{mismatch} : std::vector<std::string>{});
    }
    // One system hide and one show for the whole sequence.
    EXPECT_EQ(system.hideCount(), 1);
    EXPECT_EQ(system.showCount(), 1);
}

TEST_F(WindowSharedData, ForcedShowResetsAHiddenCursor)
{
    shared->showCursor(false);
    shared->showCursor(false);
    CRecordingConsole console;
    shared->showCursorForced();
    EXPECT_EQ(console.lines(), std::vector<std::string>{"Cursor is hidden in showCursorForced() // ui.window-shared-data"});
    EXPECT_EQ(shared->hidInfo.cursorHideCount, 0);
    EXPECT_FALSE(shared->hidInfo.cursorHidden);
    EXPECT_TRUE(system.isCursorVisible());
    // Nothing hidden: nothing to say.
    console.forget();
    shared->showCursorForced();
    EXPECT_TRUE(console.lines().empty());
    // The next hide hides again.
    shared->showCursor(false);
    EXPECT_FALSE(system.isCursorVisible());
}

TEST_F(WindowSharedData, TimerGroupLivesFromTheFirstTimerOfItsIntervalToTheLast)
{
    CTestDocuments documents;
    documents.embed("Templates.xml", compileXml(kTemplatesXml));
    ASSERT_EQ(takeMessage(ui->loadXMLData("Templates.xml", false)), "");
    auto timer = [&](const char* name, const char* order) {
        CVariantMap early;
        early.get("order-asc")->value.setFromCString(order);
        CUpdateTimer* made = nullptr;
        EXPECT_EQ(takeMessage(ui->createChild(made, "ui:update-timer", name, false, nullptr, &early)), "");
        return made;
    };
    CUpdateTimer* render = timer("render", "1000");
    CUpdateTimer* caret = timer("caret", "0");
    CUpdateTimer* viz = timer("viz", "-1000");
    CUpdateTimer* blink = timer("blink", "0");
    for (CUpdateTimer* t : {render, caret, viz, blink})
        ASSERT_EQ(takeMessage(t->setInterval(25)), "");

    CUpdateTimerGroup* group = shared->findUpdateTimerGroup(25);
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->owner(), shared);
    EXPECT_EQ(utf8(group->getName()), "group-timer");
    EXPECT_EQ(group->interval(), 25);
    // Largest order first; of equal ones the later joined first, so a pass from the end
    // ticks -1000, then the order-0 timers in joining order, then 1000.
    const std::vector<CUpdateTimer*> order = {render, blink, caret, viz};
    ASSERT_EQ(group->timerCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(group->timerAt(i), order[size_t(i)]) << i;

    // Another interval, another group; the same one again changes nothing.
    ASSERT_EQ(takeMessage(caret->setInterval(24)), "");
    ASSERT_EQ(takeMessage(caret->setInterval(24)), "");
    EXPECT_EQ(shared->findUpdateTimerGroup(24)->timerCount(), 1);
    EXPECT_EQ(group->timerCount(), 3);

    // The last timer leaving destroys the group; the next one of the interval makes a new
    // one.
    CObject::destroy(caret);
    EXPECT_EQ(shared->findUpdateTimerGroup(24), nullptr);
    EXPECT_EQ(shared->childCount(), 3); // closer, opener and the group of 25 ms
    ASSERT_EQ(takeMessage(blink->setInterval(24)), "");
    ASSERT_NE(shared->findUpdateTimerGroup(24), nullptr);
    EXPECT_EQ(shared->findUpdateTimerGroup(24)->timerCount(), 1);
}

TEST_F(WindowSharedData, TimerGroupNeedsItsTemplate)
{
    CUpdateTimer* timer = nullptr;
    ASSERT_EQ(takeMessage(ui->createChild(timer, "ui:update-timer", "timer", false, nullptr, nullptr)), "");
    EXPECT_EQ(takeMessage(timer->setInterval(40)), "Run-time template 'ui:update-timer-group' does not exist.");
    EXPECT_EQ(timer->interval(), 40);
    EXPECT_EQ(shared->findUpdateTimerGroup(40), nullptr);
    // Leaving a group that was never made is harmless.
    shared->releaseUpdateTimerGroup(timer);
}

TEST_F(WindowSharedData, EventPumpDispatchesUpToCountEventsAndTellsWhetherWindowsRemain)
{
    int dispatched = 0;
    bool nestedResult = false;
    for (int i = 0; i < 3; ++i)
        system.queueEvent([&] {
            ++dispatched;
            EXPECT_TRUE(shared->isInEventPump());
            // A nested call returns at once.
            nestedResult = shared->processEvents(true, 5);
        });
    // Nothing registered: no window remains.
    EXPECT_FALSE(shared->processEvents(true, 2));
    EXPECT_EQ(dispatched, 2);
    EXPECT_TRUE(nestedResult);
    EXPECT_FALSE(shared->isInEventPump());

    CWindowRenderer* main = window(ui, "main");
    ASSERT_EQ(takeMessage(shared->registerWindow(main)), "");
    EXPECT_TRUE(shared->processEvents(false, 5));
    EXPECT_EQ(dispatched, 3);
    // Waiting for an event that never comes.
    EXPECT_FALSE(shared->processEvents(true, 1));
    // Nothing asked for: only the answer.
    EXPECT_TRUE(shared->processEvents(true, 0));
}

TEST_F(WindowSharedData, NamedReferencesStopResolvingWhenTheirObjectsGo)
{
    CWindowRenderer* main = window(ui, "main");
    CWindowRenderer* popup = window(ui, "popup");
    CWindowRenderer* other = window(ui, "other");
    ASSERT_EQ(takeMessage(popup->owner()->setAttribute("unique-name", CString("presets"), true)), "");
    for (CWindowRenderer* w : {main, popup, other})
        ASSERT_EQ(takeMessage(shared->registerWindow(w)), "");
    CObject* opener = add(main->owner(), "button", "test:plain");

    shared->setPopupWindow(opener, popup);
    shared->setClickWindow(other);
    EXPECT_EQ(shared->getPopupWindow(), popup);
    EXPECT_EQ(shared->getPopupRootView(), popup->owner());
    EXPECT_EQ(utf8(shared->popupOpener()), "ui.main.button");
    EXPECT_EQ(shared->getClickWindow(), other);
    EXPECT_EQ(shared->findWindowByUniqueName(CString("presets")), popup);
    EXPECT_EQ(shared->findWindowByUniqueName(CString("nothing")), nullptr);

    CObject::destroy(popup->owner());
    EXPECT_EQ(shared->getPopupWindow(), nullptr);
    EXPECT_EQ(shared->getPopupRootView(), nullptr);
    EXPECT_EQ(shared->findWindowByUniqueName(CString("presets")), nullptr);
    shared->setPopupWindow(nullptr, nullptr);
    EXPECT_TRUE(shared->popupOpener().isEmpty());
}

// The shared clock reads the loop the render timers run on (here a manual clock started
// at the process's start), so frame times move with the ticks, not with the wall clock.
TEST_F(WindowSharedData, SharedClockCountsSecondsSinceTheProcessStartedOnTheLoopsClock)
{
    shared->updateTime();
    EXPECT_EQ(shared->frameTime, 0.0);
    loop.clock().advance(1'500'000'000);
    shared->updateTime();
    EXPECT_NEAR(shared->frameTime, 1.5, 1e-9);
}
