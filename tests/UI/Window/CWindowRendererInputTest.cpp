// The window renderer's input handlers on the headless window system: mouse buttons with
// the one-button rule, capture and cancel, popups, moves, the wheel, auto-click, dropped
// files and the cursor warp; keys with the Command translation, the focus grace, popup
// activation and the window commands.

#include "InputTestSupport.h"

#include "UI/Window/CHIDInfo.h"
#include "UI/Window/CWindowCloser.h"

#include <functional>

using namespace zek;
using namespace zek::test;

namespace {

class MouseInput : public InputWindowTest
{
};

using KeyInput = MouseInput;
using WindowCommands = MouseInput;

const std::initializer_list<const char*> kButtonEvents = {
    "mouse-press",   "mouse-press-r",         "mouse-release",         "mouse-release-r", "mouse-cancel",
    "mouse-cancel-r", "mouse-xbutton-press", "mouse-xbutton-release", "close-window"};

} // namespace

TEST_F(MouseInput, PressAndReleaseReachTheViewInItsPixels)
{
    openScene({{"child", "is-focusable=\"true\""}});
    ASSERT_EQ(press(160, 140), "");
    // The child's top left is at (150, 130) of the window.
    EXPECT_EQ(lastEventDouble("child:mouse-press", "x"), 10.0);
    EXPECT_EQ(lastEventDouble("child:mouse-press", "y"), 10.0);
    EXPECT_EQ(takeEvents({"mouse-press", "focus"}), (std::vector<std::string>{"child:focus", "child:mouse-press"}));
    EXPECT_EQ(utf8(shared->pressedView()), "ui.main.panel.child");
    EXPECT_EQ(shared->pressedButton, 76u);
    EXPECT_EQ(shared->getClickWindow(), renderer);

    ASSERT_EQ(release(165, 150), "");
    EXPECT_EQ(lastEventDouble("child:mouse-release", "x"), 15.0);
    EXPECT_EQ(lastEventDouble("child:mouse-release", "y"), 20.0);
    EXPECT_EQ(takeEvents(kButtonEvents), (std::vector<std::string>{"child:mouse-release"}));
    EXPECT_EQ(utf8(shared->pressedView()), "");
    EXPECT_EQ(shared->pressedButton, CWindowSharedData::kNoButton);
}

TEST_F(MouseInput, ARightPressWhileTheLeftIsHeldIsIgnored)
{
    openScene();
    ASSERT_EQ(press(160, 140, 76), "");
    ASSERT_EQ(press(160, 140, 82), "");
    ASSERT_EQ(release(160, 140, 82), "");
    ASSERT_EQ(release(160, 140, 76), "");
    EXPECT_EQ(takeEvents(kButtonEvents), (std::vector<std::string>{"child:mouse-press", "child:mouse-release"}));
}

TEST_F(MouseInput, ASimulatedRightClickOnATextViewKeepsTheFocus)
{
    openScene({{"child", "text-view=\"yes\" is-focusable=\"true\""}, {"bar", "is-focusable=\"true\""}});
    ASSERT_EQ(takeMessage(shared->setKeyFocus(view("ui.main.bar"), false)), "");
    ASSERT_EQ(button(160, 140, 82, true, nullptr, {{"is-right-click-simulated", 1}}), "");
    ASSERT_EQ(release(160, 140, 76), "");
    EXPECT_EQ(takeEvents({"mouse-press", "mouse-press-r", "mouse-release", "mouse-release-r", "focus"}),
              (std::vector<std::string>{"bar:focus", "child:mouse-press-r", "child:mouse-release-r"}));
    EXPECT_EQ(utf8(shared->keyFocusView()), "ui.main.bar");
}

TEST_F(MouseInput, AReleaseOverAnotherViewCancelsThePress)
{
    openScene();
    struct Case
    {
        const char* name;
        int32_t button;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"left",  76, {"child:mouse-press", "child:mouse-cancel"}},
        {"right", 82, {"child:mouse-press-r", "child:mouse-cancel-r"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(press(160, 140, c.button), "");
        ASSERT_EQ(release(50, 10, c.button), "");
        EXPECT_EQ(takeEvents(kButtonEvents), c.expected);
        EXPECT_EQ(utf8(shared->pressedView()), "");
    }
}

TEST_F(MouseInput, AnInterceptingViewGetsTheReleaseOutsideItself)
{
    openScene({{"child", "is-intercepting=\"true\""}});
    ASSERT_EQ(press(160, 140), "");
    EXPECT_EQ(utf8(shared->mouseCaptureView()), "ui.main.panel.child");
    ASSERT_EQ(release(50, 10), "");
    EXPECT_EQ(lastEventDouble("child:mouse-release", "x"), -100.0);
    EXPECT_EQ(lastEventDouble("child:mouse-release", "y"), -120.0);
    EXPECT_EQ(takeEvents(kButtonEvents), (std::vector<std::string>{"child:mouse-press", "child:mouse-release"}));
    EXPECT_EQ(utf8(shared->mouseCaptureView()), "");
}

TEST_F(MouseInput, WhileCapturedMovesGoToTheCaptureAndMouseExitChangesNothing)
{
    openScene({{"child", "is-intercepting=\"true\""}});
    ASSERT_EQ(move(160, 140), "");
    ASSERT_EQ(press(160, 140), "");
    takeEvents();
    ASSERT_EQ(move(50, 10), "");
    EXPECT_EQ(takeEvents({"mouse-move"}), (std::vector<std::string>{"child:mouse-move"}));
    EXPECT_EQ(takeMessage(renderer->runEvent(CString("mouse-exit"))), "");
    EXPECT_TRUE(takeEvents().empty());
    EXPECT_EQ(shared->hoverChain().count(), 3);

    // The release over the bar (no hint there) leaves the window without hover until the
    // next move; then "mouse-exit" clears it.
    ASSERT_EQ(release(50, 10), "");
    EXPECT_FALSE(renderer->isMouseInWindow);
    ASSERT_EQ(move(50, 10), "");
    EXPECT_EQ(shared->hoverChain().count(), 2);
    takeEvents();
    EXPECT_EQ(takeMessage(renderer->runEvent(CString("mouse-exit"))), "");
    EXPECT_EQ(takeEvents(), (std::vector<std::string>{"bar:mouse-exit", "main:mouse-exit", "bar:mouse-exit-top"}));
    EXPECT_EQ(shared->hoverChain().count(), 0);
    EXPECT_FALSE(renderer->isMouseInWindow);
}

TEST_F(MouseInput, MovesFollowTheMouseWithHover)
{
    openScene();
    ASSERT_EQ(move(160, 140), "");
    EXPECT_TRUE(renderer->isMouseInWindow);
    EXPECT_TRUE(renderer->mouseMoved());
    EXPECT_EQ(lastEventDouble("child:mouse-move", "x"), 10.0);
    EXPECT_EQ(lastEventInt("child:mouse-move", "button"), 63);
    EXPECT_EQ(takeEvents({"mouse-move", "mouse-enter-top"}),
              (std::vector<std::string>{"child:mouse-move", "child:mouse-enter-top"}));
    EXPECT_EQ(utf8(shared->hintView()), "ui.main.panel");
    EXPECT_EQ(utf8(main->getAttrString("title")), "Panel hint");

    // Off the views and out of the window: the hover chain empties.
    ASSERT_EQ(move(400, 100), "");
    EXPECT_EQ(shared->hoverChain().count(), 0);
    EXPECT_FALSE(renderer->isMouseInWindow);
}

TEST_F(MouseInput, TheWheelArrivesAsMinusOrPlusOne)
{
    openScene();
    struct Case
    {
        const char* name;
        int32_t delta;
        int32_t expected;
    };
    const Case cases[] = {
        {"large negative", -120, -1},
        {"small negative",   -1, -1},
        {"small positive",    1,  1},
        {"large positive",  360,  1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(move(160, 140, c.delta), "");
        EXPECT_EQ(lastEventInt("child:mouse-wheel", "delta"), c.expected);
        EXPECT_EQ(takeEvents({"mouse-wheel", "mouse-move"}), (std::vector<std::string>{"child:mouse-wheel"}));
    }
    // The host's wheel goes the same way from the input record.
    pointAt(160, 140);
    EXPECT_TRUE(renderer->runMouseWheel(true));
    EXPECT_EQ(lastEventInt("child:mouse-wheel", "delta"), -1);
}

// A press outside the open popup only closes it: the view under it hears neither the
// press nor its release.
TEST_F(MouseInput, APressOutsideThePopupOnlyClosesIt)
{
    openScene();
    openPopup();
    ASSERT_EQ(press(50, 10), "");
    EXPECT_EQ(takeEvents(kButtonEvents), (std::vector<std::string>{"popup:close-window"}));
    ASSERT_EQ(release(50, 10), "");
    EXPECT_EQ(takeEvents(kButtonEvents), std::vector<std::string>{});

    // On empty space it only closes the popup.
    ASSERT_EQ(press(500, 10), "");
    EXPECT_EQ(takeEvents(kButtonEvents), (std::vector<std::string>{"popup:close-window"}));
    EXPECT_EQ(utf8(shared->pressedView()), "");

    // A press inside the popup leaves it open.
    ASSERT_EQ(release(500, 10), "");
    pointAtScreen(150, 130);
    CVariantMap arguments;
    with(with(arguments, "button", 76), "is-button-down", 1);
    arguments.get("x")->value.setDouble(150);
    arguments.get("y")->value.setDouble(130);
    ASSERT_EQ(takeMessage(popup->runEvent(CString("mouse-button"), arguments)), "");
    EXPECT_EQ(takeEvents(kButtonEvents), (std::vector<std::string>{"item:mouse-press"}));
}

// The bar opened the popup with its press; the matching release decides.
TEST_F(MouseInput, TheDropDownOpenersReleaseKeepsThePopupOpen)
{
    struct Case
    {
        const char* name;
        const char* barAttributes;
        double x, y; // window pixels of the release
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"on the opener",                     "",                                         50,  10, {}},
        {"on the opener, behaviour disabled", "is-drop-down-behavior-disabled=\"true\"", 50,  10, {"bar:mouse-release"}},
        {"on an item of the popup",           "",                                        150, 105, {"item:mouse-release"}},
        {"elsewhere",                         "",                                         50, 100, {"bar:mouse-cancel"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rebuild();
        openScene({{"bar", c.barAttributes}});
        ASSERT_EQ(press(50, 10), "");
        openPopup();
        takeEvents();
        ASSERT_EQ(release(c.x, c.y), "");
        EXPECT_EQ(takeEvents(kButtonEvents), c.expected);
    }
}

TEST_F(MouseInput, DisabledViewsGetNoPressButKeepThePressedButton)
{
    openScene({{"child", "is-disabled=\"true\""}});
    ASSERT_EQ(press(160, 140), "");
    ASSERT_EQ(move(160, 140), "");
    EXPECT_TRUE(takeEvents({"mouse-press", "mouse-move"}).empty());
    EXPECT_EQ(shared->pressedButton, 76u);
    ASSERT_EQ(release(160, 140), "");
    EXPECT_EQ(shared->pressedButton, CWindowSharedData::kNoButton);
}

// A press whose view is disabled before the release still ends: the view gets a cancel,
// never the release (which would commit a click), wherever the button is let go and
// whether or not the view holds the mouse.
TEST_F(MouseInput, AViewDisabledWhilePressedGetsACancel)
{
    struct Case
    {
        const char* name;
        const char* attributes;
        int32_t button;
        double releaseX, releaseY;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"released on it", "", 76, 160, 140, {"child:mouse-press", "child:mouse-cancel"}},
        {"released elsewhere", "", 76, 50, 10, {"child:mouse-press", "child:mouse-cancel"}},
        {"intercepting, released elsewhere", "is-intercepting=\"true\"", 76, 50, 10,
         {"child:mouse-press", "child:mouse-cancel"}},
        {"the right button", "", 82, 160, 140, {"child:mouse-press-r", "child:mouse-cancel-r"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rebuild();
        openScene({{"child", c.attributes}});
        ASSERT_EQ(press(160, 140, c.button), "");
        ASSERT_EQ(takeMessage(view("ui.main.panel.child")->setDisabled(true)), "");
        ASSERT_EQ(release(c.releaseX, c.releaseY, c.button), "");
        EXPECT_EQ(takeEvents(kButtonEvents), c.expected);
        EXPECT_EQ(utf8(shared->pressedView()), "");
        EXPECT_EQ(utf8(shared->mouseCaptureView()), "");
    }
}

TEST_F(MouseInput, ExtraButtonsUseTheirOwnEvents)
{
    openScene();
    ASSERT_EQ(button(160, 140, 3, true, nullptr, {{"xbutton", 1}, {"is-xbutton1", 1}}), "");
    EXPECT_EQ(lastEventInt("child:mouse-xbutton-press", "xbutton"), 1);
    EXPECT_EQ(lastEventInt("child:mouse-xbutton-press", "is-xbutton1"), 1);
    ASSERT_EQ(button(160, 140, 3, false, nullptr, {{"xbutton", 1}}), "");
    EXPECT_EQ(takeEvents(kButtonEvents),
              (std::vector<std::string>{"child:mouse-xbutton-press", "child:mouse-xbutton-release"}));
}

// "auto-click-timeout" 0.5 s on the shared clock: the first tick arms, then one
// auto-click per full period on the text view under the mouse.
TEST_F(MouseInput, AutoClickFiresEveryHalfSecondOnTheTextView)
{
    openScene({{"main", "auto-click-timeout=\"0.5\""}, {"child", "text-view=\"yes\""}},
              "<ui:update-timer name=\"auto-click-timer\"/>");
    CObject* timer = renderer->findObject(CString(".auto-click-timer"));
    ASSERT_NE(timer, nullptr);
    pointAt(160, 140);
    struct Step
    {
        double time;
        bool clicks;
    };
    const Step steps[] = {{10.0, false}, {10.4, false}, {10.5, true}, {10.9, false}, {11.0, true}, {11.7, true}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.time);
        shared->frameTime = s.time;
        ASSERT_EQ(takeMessage(timer->runEventBridged(CString("tick"), false)), "");
        EXPECT_EQ(takeEvents({"auto-click"}).size(), s.clicks ? 1u : 0u);
    }
    EXPECT_EQ(lastEventDouble("child:auto-click", "x"), -1000.0);
    shared->frameTime = 12.3;
    ASSERT_EQ(takeMessage(timer->runEventBridged(CString("tick"), false)), "");
    EXPECT_EQ(lastEventDouble("child:auto-click", "x"), 10.0);
    EXPECT_EQ(lastEventDouble("child:auto-click", "y"), 10.0);

    // Over a view that is not a text view nothing fires.
    takeEvents();
    pointAt(200, 100);
    shared->frameTime = 13.0;
    ASSERT_EQ(takeMessage(timer->runEventBridged(CString("tick"), false)), "");
    EXPECT_TRUE(takeEvents({"auto-click"}).empty());
}

TEST_F(MouseInput, DroppedFilesGoToTheNearestViewThatTakesThem)
{
    openScene({{"panel", "is-drop-files-enabled=\"true\""}});
    CVariantMap arguments = mouseAt(160, 140);
    arguments.get("files")->value.setFromString(CString("/tmp/a.wav"));
    ASSERT_EQ(takeMessage(renderer->runEvent(CString("drop-files"), arguments)), "");
    EXPECT_EQ(takeEvents({"drop-files"}), (std::vector<std::string>{"panel:drop-files"}));
}

namespace {

// A drag that notes where the input record and the system cursor were when it was told.
class CNotedDrag : public CHIDInfoUpdateHandler
{
public:
    CNotedDrag(CHIDInfo& hid, platform::CHeadlessWindowSystem& windows) : mHid(hid), mWindows(windows) {}
    void handleHIDInfoUpdate() override
    {
        notes.push_back({mHid.pointerX, mHid.pointerY, mHid.dragX, mHid.dragY, double(mWindows.warps().size())});
    }
    std::vector<std::vector<double>> notes;

private:
    CHIDInfo& mHid;
    platform::CHeadlessWindowSystem& mWindows;
};

} // namespace

TEST_F(MouseInput, MoveMouseCursorTellsTheDragsBeforeTheWarp)
{
    openScene();
    CNotedDrag drag(shared->hidInfo, windows);
    shared->hidInfo.drags.add(&drag);
    CVariantMap arguments;
    arguments.get("x")->value.setDouble(400.0);
    arguments.get("y")->value.setDouble(300.0);
    const size_t warpsBefore = windows.warps().size();
    ASSERT_EQ(takeMessage(renderer->runEvent(CString("move-mouse-cursor"), arguments)), "");
    shared->hidInfo.drags.clear();
    ASSERT_EQ(drag.notes.size(), 1u);
    EXPECT_EQ(drag.notes[0], (std::vector<double>{400.0, 300.0, 400.0, 300.0, double(warpsBefore)}));
    ASSERT_EQ(windows.warps().size(), warpsBefore + 1);
    EXPECT_EQ(windows.warps().back(), (platform::CPointF{400.0, 300.0}));
}

TEST_F(KeyInput, CommandAndShiftTranslation)
{
    struct Case
    {
        const char* name;
        int32_t code;
        bool command, shift;
        int32_t expected; // 0: not delivered
    };
    const Case cases[] = {
        {"plain a",              'a',    false, false, 'a'},
        {"Command+A",            'A',    true,  false, 0xE014},
        {"Command+x",            'x',    true,  false, 0xE015},
        {"Command+C",            'C',    true,  false, 0xE016},
        {"Command+v",            'v',    true,  false, 0xE017},
        {"Command+Z",            'Z',    true,  false, 0xE018},
        {"Command+Shift+Z",      'Z',    true,  true,  0xE019},
        {"Command+y",            'y',    true,  false, 0xE019},
        {"Command+B",            'B',    true,  false, 0},
        {"Command+Return",       0xE006, true,  false, 0},
        {"Command+Insert",       0xE002, true,  false, 0xE016},
        {"Shift+Insert",         0xE002, false, true,  0xE017},
        {"Command+Backspace",    0xE004, true,  false, 0xE004},
        {"Command+Left",         0xE00B, true,  false, 0xE00B},
        {"Command+Up",           0xE00D, true,  false, 0},
        {"Shift+Return",         0xE006, false, true,  0xE006},
        {"never delivered E00F", 0xE00F, false, false, 0},
        {"never delivered E010", 0xE010, false, false, 0},
    };
    openScene({{"panel", "is-focusable=\"true\" key-role=\"text\""}});
    ASSERT_EQ(takeMessage(shared->setKeyFocus(view("ui.main.panel"), false)), "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        takeEvents();
        CVariantMap arguments;
        with(arguments, "keycode", c.code);
        with(arguments, "is-ctrl", c.command ? 1 : 0);
        with(arguments, "is-shift", c.shift ? 1 : 0);
        ASSERT_EQ(takeMessage(renderer->runEvent(CString("key-press"), arguments)), "");
        EXPECT_EQ(lastEventInt("panel:key-press", "keycode"), c.expected == 0 ? -1000 : c.expected);
        EXPECT_EQ(lastEventInt("panel:key-press", "is-ctrl"), c.expected == 0 ? -1000 : int32_t(c.command));
    }
}

TEST_F(KeyInput, KeysNeedAnEnabledFocusViewAndAnUnblockedWindow)
{
    openScene({{"panel", "is-focusable=\"true\" key-role=\"text\""}});
    CVariantMap arguments;
    with(arguments, "keycode", 'q');
    ASSERT_EQ(takeMessage(renderer->runEvent(CString("key-release"), arguments)), "");
    EXPECT_TRUE(takeEvents({"key-release"}).empty());

    ASSERT_EQ(takeMessage(shared->setKeyFocus(view("ui.main.panel"), false)), "");
    ASSERT_EQ(takeMessage(renderer->runEvent(CString("key-release"), arguments)), "");
    EXPECT_EQ(takeEvents({"key-release"}), (std::vector<std::string>{"panel:key-release"}));

    ASSERT_EQ(takeMessage(renderer->setAttrChecked(CString("is-blocked"), int32_t(1), true)), "");
    ASSERT_EQ(takeMessage(renderer->runEvent(CString("key-release"), arguments)), "");
    EXPECT_TRUE(takeEvents({"key-release"}).empty());
    ASSERT_EQ(takeMessage(renderer->setAttrChecked(CString("is-blocked"), int32_t(0), true)), "");

    ASSERT_EQ(takeMessage(view("ui.main.panel")->setDisabled(true)), "");
    ASSERT_EQ(takeMessage(renderer->runEvent(CString("key-release"), arguments)), "");
    EXPECT_TRUE(takeEvents({"key-release"}).empty());
}

// One route for the keys: the view with the key focus gets those its role uses (a list its
// moves and Return, a text field its typing, editing keys and editing shortcuts), and the
// host gets every other key through the window's next responder, once and unchanged, with
// its release.
TEST_F(KeyInput, TheFocusViewGetsTheKeysItsRoleUsesAndTheHostTheRest)
{
    using platform::CVirtualKey;
    struct Key
    {
        const char* name;
        CVirtualKey key;
        std::u16string text;
        uint32_t modifiers;
        bool list, text_, none; // the view uses it, for each role
    };
    constexpr uint32_t kCommand = platform::kModifierCommand;
    const Key keys[] = {
        {"Down", CVirtualKey::DownArrow, u"", 0, true, true, false},
        {"Page Down", CVirtualKey::PageDown, u"", 0, true, true, false},
        {"End", CVirtualKey::End, u"", 0, true, true, false},
        {"Return", CVirtualKey::Return, u"\r", 0, true, true, false},
        {"Space", CVirtualKey::Other, u" ", 0, false, true, false},
        {"a", CVirtualKey::Other, u"a", 0, false, true, false},
        {"Shift+A", CVirtualKey::Other, u"A", platform::kModifierShift, false, true, false},
        {"Backspace", CVirtualKey::Backspace, u"\x7f", 0, false, true, false},
        {"Tab", CVirtualKey::Tab, u"\t", 0, false, true, false},
        {"Ctrl+S", CVirtualKey::Other, u"s", kCommand, false, false, false},
        {"Ctrl+C", CVirtualKey::Other, u"c", kCommand, false, true, false},
        {"Ctrl+Z", CVirtualKey::Other, u"z", kCommand, false, true, false},
        {"Ctrl+Left", CVirtualKey::LeftArrow, u"", kCommand, false, true, false},
        {"Ctrl+Down", CVirtualKey::DownArrow, u"", kCommand, false, false, false},
        {"Alt+x", CVirtualKey::Other, u"x", platform::kModifierOption, false, false, false},
        {"a key with no text (F5, Control alone)", CVirtualKey::Other, u"", 0, false, false, false},
        {"Shift alone (typed for a capital)", CVirtualKey::Shift, u"", 0, false, true, false},
    };
    struct Role
    {
        const char* name;
        const char* view;
    };
    const Role roles[] = {{"a list", "ui.main.bar"}, {"a text field", "ui.main.panel"}, {"no role", "ui.main.panel.child"}};
    openScene({{"bar", "is-focusable=\"true\" key-role=\"list\""},
               {"panel", "is-focusable=\"true\" key-role=\"text\""},
               {"child", "is-focusable=\"true\""}});
    platform::CHeadlessView& content = platform::CHeadlessWindowSystem::headless(*window().contentView());
    for (const Role& role : roles) {
        ASSERT_EQ(takeMessage(shared->setKeyFocus(view(role.view), false)), "");
        for (const Key& k : keys) {
            SCOPED_TRACE(std::string(role.name) + ", " + k.name);
            const bool uses = &role == &roles[0] ? k.list : &role == &roles[1] ? k.text_ : k.none;
            takeEvents();
            const size_t passed = content.passedKeyEvents().size();
            windows.keyDown(window(), k.key, k.text, k.modifiers);
            windows.keyUp(window(), k.key, k.text, k.modifiers);
            // A bare Shift a field uses tells it nothing: it is kept from the host alone.
            const bool delivered = uses && k.key != CVirtualKey::Shift;
            EXPECT_EQ(takeEvents({"key-press"}).size(), delivered ? 1u : 0u) << "the view got it";
            EXPECT_EQ(content.passedKeyEvents().size() - passed, uses ? 0u : 2u) << "the host got press and release";
        }
    }
}

// A text field that took the keys from a list of its window gives them back when it ends by
// its own keys (Return, Escape) or by a press beside it in that window; a press on another
// focusable view gives them to that view, and the editor left gives them to nothing. A
// press on a view that takes no focus leaves a list its keys.
TEST_F(KeyInput, TheKeysGoBackToTheListWhenATextFieldEnds)
{
    struct Case
    {
        const char* name;
        bool listFirst;                 // the list had the keys before the field
        bool field;                     // the field was open (else the list had the keys)
        std::function<std::string()> end;
        const char* focus;              // afterwards
    };
    const auto changeFocusTo = [&](const char* path) {
        CVariantMap arguments;
        arguments.get("key-focus-view")->value.setFromString(CString(path));
        return takeMessage(renderer->runEvent(CString("change-key-focus"), arguments));
    };
    const auto pressAndRelease = [&](double x, double y) {
        const std::string pressed = press(x, y);
        return pressed + release(x, y);
    };
    const Case cases[] = {
        {"Return", true, true, [&] { return changeFocusTo(""); }, "ui.main.panel"},
        {"Escape", true, true, [&] { return takeMessage(renderer->runEvent(CString("focus-lost"))); }, "ui.main.panel"},
        {"a press on a view that takes no focus", true, true, [&] { return pressAndRelease(50, 10); },
         "ui.main.panel"},
        {"a press on the list", true, true, [&] { return pressAndRelease(40, 60); }, "ui.main.panel"},
        {"the editor left", true, true, [&] { return takeMessage(renderer->runEvent(CString("deactivate-window"))); },
         ""},
        {"Return, nothing had the keys before", false, true, [&] { return changeFocusTo(""); }, ""},
        {"no field: a press on a view that takes no focus", true, false, [&] { return pressAndRelease(50, 10); },
         "ui.main.panel"},
    };
    openScene({{"panel", "is-focusable=\"true\" key-role=\"list\""},
               {"child", "is-focusable=\"true\" key-role=\"text\""}});
    shared->frameTime = 100.0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_EQ(takeMessage(shared->setKeyFocus(nullptr, false)), "");
        if (c.listFirst) {
            ASSERT_EQ(pressAndRelease(40, 60), "");
            ASSERT_EQ(utf8(shared->keyFocusView()), "ui.main.panel");
        }
        if (c.field) {
            ASSERT_EQ(pressAndRelease(160, 140), "");
            ASSERT_EQ(utf8(shared->keyFocusView()), "ui.main.panel.child");
        }
        takeEvents();
        ASSERT_EQ(c.end(), "");
        EXPECT_EQ(utf8(shared->keyFocusView()), c.focus);
        EXPECT_EQ(takeEvents({"blur"}), c.field ? std::vector<std::string>{"child:blur"} : std::vector<std::string>{})
            << "the field ended";
    }
}

// A text view sets the grace deadline to the clock plus 0.2 s while it opens the
// on-screen keyboard; "focus-lost" before it keeps the focus.
TEST_F(KeyInput, FocusLostWithinTheGraceKeepsTheFocus)
{
    openScene({{"child", "is-focusable=\"true\" text-view=\"yes\""}});
    ASSERT_EQ(takeMessage(shared->setKeyFocus(view("ui.main.panel.child"), false)), "");
    shared->frameTime = 20.0;
    renderer->setFocusGraceDeadline(shared->frameTime + 0.2);
    struct Step
    {
        double time;
        const char* focus;
    };
    const Step steps[] = {{20.1, "ui.main.panel.child"}, {20.2, "ui.main.panel.child"}, {20.25, ""}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.time);
        shared->frameTime = s.time;
        ASSERT_EQ(takeMessage(renderer->runEvent(CString("focus-lost"))), "");
        EXPECT_EQ(utf8(shared->keyFocusView()), s.focus);
    }
    EXPECT_EQ(takeEvents({"blur"}), (std::vector<std::string>{"child:blur"}));
}

TEST_F(KeyInput, ChangeKeyFocusFollowsAPath)
{
    openScene({{"panel", "is-focusable=\"true\""}});
    CVariantMap arguments;
    arguments.get("key-focus-view")->value.setFromString(CString("ui.main.panel"));
    with(arguments, "is-tab", 1);
    ASSERT_EQ(takeMessage(renderer->runEvent(CString("change-key-focus"), arguments)), "");
    EXPECT_EQ(utf8(shared->keyFocusView()), "ui.main.panel");
    EXPECT_EQ(lastEventInt("panel:focus", "is-tab"), 1);

    arguments.get("key-focus-view")->value.setFromString(CString("ui.main.nothing"));
    ASSERT_EQ(takeMessage(renderer->runEvent(CString("change-key-focus"), arguments)), "");
    EXPECT_EQ(utf8(shared->keyFocusView()), "");
}

// A view of a helper window that takes the key focus makes that window the focus
// holder's; closing the window takes it back, so that no key is routed to a window that
// is gone.
TEST_F(KeyInput, AClosedHelperWindowIsNoLongerTheFocusWindow)
{
    openScene();
    openPopup("is-helper-window=\"true\"", "is-focusable=\"true\"");
    CVariantMap arguments;
    arguments.get("key-focus-view")->value.setFromString(CString("ui.popup.item"));
    ASSERT_EQ(takeMessage(popup->runEvent(CString("change-key-focus"), arguments)), "");
    auto focusWindow = [] {
        platform::CRecursiveMutexGuard lock(CAppFocus::global().mutex());
        return CAppFocus::global().focusWindow();
    };
    ASSERT_EQ(focusWindow(), popup);
    ASSERT_EQ(takeMessage(popup->runEvent(CString("perform-close-window"))), "");
    EXPECT_EQ(focusWindow(), nullptr);
}

TEST_F(WindowCommands, APopupClosesOnTheFirstTickAfterItLostActivation)
{
    openScene();
    CObject* closer = nullptr;
    ASSERT_EQ(takeMessage(shared->createChild(closer, "ui:window-closer", "window-closer", false)), "");
    // The fixture's shared data was made without its passes: bind the closer now.
    ASSERT_EQ(takeMessage(shared->initChilds()), "");
    openPopup();
    CObject* timer = popup->findObject(CString(".deactivate-timer"));
    ASSERT_NE(timer, nullptr);
    auto tick = [&] { EXPECT_EQ(takeMessage(timer->runEventBridged(CString("tick"), false)), ""); };

    // Deactivated and activated again before the tick: it stays.
    ASSERT_EQ(takeMessage(popup->runEvent(CString("deactivate-window"))), "");
    EXPECT_EQ(popup->getAttrInt("popup-deactivated", -1), 1);
    ASSERT_EQ(takeMessage(renderer->runEvent(CString("activate-window"))), "");
    EXPECT_EQ(popup->getAttrInt("popup-deactivated", -1), 1); // the main window is not inside it
    ASSERT_EQ(takeMessage(popup->runEvent(CString("activate-window"))), "");
    EXPECT_EQ(popup->getAttrInt("popup-deactivated", -1), 0);
    tick();
    auto* windowCloser = dynamic_cast<CWindowCloser*>(closer);
    EXPECT_FALSE(windowCloser->hasQueue(1));

    // Deactivated: the next tick closes it through the closer; the popup's root view
    // confirms at once, so the queue is done and the window closed.
    ASSERT_EQ(takeMessage(popup->runEvent(CString("deactivate-window"))), "");
    ASSERT_TRUE(popup->isWindowOpen);
    tick();
    EXPECT_FALSE(windowCloser->hasQueue(1));
    auto* closed = dynamic_cast<CWindowRenderer*>(ui->findObject(CString("ui.popup.window-renderer")));
    EXPECT_TRUE(closed == nullptr || !closed->isWindowOpen);

    // "deactivate-window" on a window that is not the popup changes nothing.
    ASSERT_EQ(takeMessage(renderer->runEvent(CString("deactivate-window"))), "");
    EXPECT_EQ(renderer->getAttrInt("popup-deactivated", -1), -1);
}

TEST_F(WindowCommands, CloseAppAndMinimize)
{
    openScene();
    ASSERT_EQ(takeMessage(renderer->runEvent(CString("close-app"))), "");
    EXPECT_EQ(takeEvents({"close-window"}), (std::vector<std::string>{"main:close-window"}));
    ASSERT_EQ(takeMessage(renderer->runEvent(CString("minimize-window"))), "");
    EXPECT_TRUE(window().isMiniaturized());
}

// The whole road from the window system: the content view raises the renderer's
// events, which reach the views.
TEST_F(MouseInput, InputFromTheWindowSystemReachesTheViews)
{
    openScene({{"child", "is-focusable=\"true\" key-role=\"text\""}});
    windows.enter(window());
    windows.mouseMove(window(), 160, 140, 0);
    windows.mouseDown(window(), 160, 140, 0, 1, 0);
    windows.mouseUp(window(), 160, 140, 0, 1, 0);
    windows.keyDown(window(), platform::CVirtualKey::Other, u"c", platform::kModifierCommand);
    windows.wheel(window(), -3.0);
    EXPECT_EQ(lastEventInt("child:key-press", "keycode"), 0xE016);
    EXPECT_EQ(lastEventInt("child:mouse-wheel", "delta"), -1);
    EXPECT_EQ(takeEvents({"mouse-move", "mouse-press", "mouse-release", "focus", "key-press", "mouse-wheel"}),
              (std::vector<std::string>{"child:mouse-move", "child:focus", "child:mouse-press", "child:mouse-release",
                                        "child:key-press", "child:mouse-wheel"}));
    windows.exit(window());
    EXPECT_EQ(shared->hoverChain().count(), 0);
}

TEST_F(KeyInput, APopupOpensWithoutKeyFocus)
{
    openScene({{"panel", "is-focusable=\"true\""}});
    ASSERT_EQ(takeMessage(shared->setKeyFocus(view("ui.main.panel"), false)), "");
    takeEvents();
    openPopup();
    EXPECT_EQ(takeEvents({"blur", "focus"}), (std::vector<std::string>{"panel:blur"}));
    EXPECT_EQ(utf8(shared->keyFocusView()), "");
}
