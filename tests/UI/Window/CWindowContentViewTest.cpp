// The window classes on the headless window system: the argument maps of mouse, wheel,
// key, drop and paint events, the key table and focus routing, the view's end, the native
// window's content view and key-window rule, and the focus holder.

#include "WindowTestSupport.h"

#include "Platform/HeadlessWindowSystem.h"
#include "Platform/HeadlessWindowView.h"
#include "UI/CAppFocus.h"
#include "UI/Window/CNativeWindow.h"
#include "UI/Window/CWindowContentView.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace zek;
using namespace zek::platform;
using namespace zek::test;

namespace {

// A native window at (100, 200) sized 400 x 300 points, bound to a recording renderer,
// on a headless window system of its own.
class WindowClasses : public testing::Test
{
protected:
    // Runs before each test on a new object tree. The window system and its scope are members, so
    // they already exist when the window is created here. The focus holder is global and outlives
    // a test, so it is emptied before anything opens and no renderer of another tree can still
    // hold the focus.
    void SetUp() override
    {
        registerWindowTestClasses();
        CAppFocus::global().set(nullptr);
        root = CObject::create();
        root->initAsRoot(nullptr);
        renderer = makeRenderer("win", false);
        native = open(renderer);
    }
    // The windows must go before the object tree: a window's end raises "close-window" on its
    // renderer, and the renderers are children of root. The focus is cleared last so that it does
    // not keep pointing at a destroyed renderer for the next test.
    void TearDown() override
    {
        native.reset();
        other.reset();
        CObject::destroy(root);
        CAppFocus::global().set(nullptr);
    }

    // Creates the renderer as a child of root, so the tree owns it and callers hold a plain
    // pointer that is valid until TearDown. The static_cast relies on "test:renderer" being
    // registered for CRecordingRenderer.
    CRecordingRenderer* makeRenderer(const char* name, bool dropFiles)
    {
        CObject* made = nullptr;
        EXPECT_EQ(takeMessage(root->createChild(made, "test:renderer", name, false)), "");
        // Must be set before open() is called with this renderer, because the window gets its
        // content view there and only a drop-enabled renderer's view takes files.
        if (dropFiles) {
            EXPECT_EQ(takeMessage(made->setAttribute("is-drop-files-enabled", CString("true"), true)), "");
        }
        return static_cast<CRecordingRenderer*>(made);
    }
    // Each window opens with the same frame, whoever its owner is, so the conversion from window
    // points to global points is the same for native and other. The last argument of initZekWindow
    // is the opposite of popup, so a window is opened as exactly one of the two kinds.
    std::unique_ptr<CNativeWindow> open(CObject* owner, bool popup = false)
    {
        auto window = std::make_unique<CNativeWindow>(system.createWindow({100, 200, 400, 300}, kWindowStyleBorderless));
        window->initZekWindow(owner, popup, !popup);
        // Bringing the window on screen invalidates the whole of it, which is why the first
        // display() in the paint test covers 400 x 300.
        window->window().orderFront();
        return window;
    }
    // Both accessors go through native, so they must not be used after native.reset() until a new
    // window has been opened, and references taken from them end with that window.
    CPlatformWindow& window() { return native->window(); }
    CHeadlessView& view() { return CHeadlessWindowSystem::headless(*window().contentView()); }

    // The order of these members matters. The scope is built from system, and the windows come
    // from it, so system is declared first and is therefore destroyed last.
    CHeadlessWindowSystem system;
    CWindowSystemScope scope{system};
    CObject* root = nullptr;
    CRecordingRenderer* renderer = nullptr;
    std::unique_ptr<CNativeWindow> native;
    std::unique_ptr<CNativeWindow> other;
};

} // namespace

// Sends one raw mouse or wheel event for each row and compares the whole argument map of the
// single event raised, including the keys that must be missing.
TEST_F(WindowClasses, MouseArgumentsFollowTheTable)
{
    struct Case
    {
        const char* name;
        int action; // 0 down, 1 up, 2 move, 3 wheel
        int32_t button;
        int32_t clicks;
        uint32_t modifiers;
        double delta;
        const char* event; // "" for none
        int32_t code;      // "button", -999 for absent
        int32_t down;      // "is-button-down"
        int32_t doubleClick;
        int32_t simulated; // "is-right-click-simulated"
        int32_t xbutton;
        int32_t wheelDelta;
    };
    // Clicks count as double only when they are exactly 2, so the third press gives 0 again.
    // Control turns a left press into the right button's code 82 with the simulated flag, but the
    // release under Control keeps 76 and has no flag. Extra buttons get their own event and
    // swapped numbers: button 3 gives xbutton 2, button 4 gives xbutton 1. For the wheel only the
    // sign survives: -3.0 becomes -1 and 0.5 becomes 1, while 0.005 and -0.0099 are too small to
    // raise anything.
    const Case cases[] = {
        {"left press",              0, 0, 1, 0,               0,     "mouse-button",  76, 1, 0, -999, -999, -999},
        {"second press: double",    0, 0, 2, 0,               0,     "mouse-button",  76, 1, 1, -999, -999, -999},
        {"third press: not double", 0, 0, 3, 0,               0,     "mouse-button",  76, 1, 0, -999, -999, -999},
        {"control + left press",    0, 0, 1, kModifierControl, 0,    "mouse-button",  82, 1, 0, 1,    -999, -999},
        {"left release",            1, 0, 1, 0,               0,     "mouse-button",  76, 0, 0, -999, -999, -999},
        {"control + left release",  1, 0, 1, kModifierControl, 0,    "mouse-button",  76, 0, 0, -999, -999, -999},
        {"right press",             0, 1, 1, 0,               0,     "mouse-button",  82, 1, 0, -999, -999, -999},
        {"middle press",            0, 2, 1, 0,               0,     "mouse-button",  2,  1, 0, -999, -999, -999},
        {"back button",             0, 3, 1, 0,               0,     "mouse-xbutton", 3,  1, 0, -999, 2,    -999},
        {"forward button",          1, 4, 1, 0,               0,     "mouse-xbutton", 4,  0, 0, -999, 1,    -999},
        {"wheel down",              3, 0, 0, 0,               -3.0,  "mouse-wheel",   -999, -999, -999, -999, -999, -1},
        {"wheel up",                3, 0, 0, 0,               0.5,   "mouse-wheel",   -999, -999, -999, -999, -999, 1},
        {"tiny wheel ignored",      3, 0, 0, 0,               0.005, "",              0, 0, 0, 0, 0, 0},
        {"tiny wheel up ignored",   3, 0, 0, 0,               -0.0099, "",            0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        renderer->events.clear();
        // Action 0 presses, 1 releases, and whatever remains goes to the wheel, which takes a
        // delta but no position.
        if (c.action == 0)
            system.mouseDown(window(), 10, 20, c.button, c.clicks, c.modifiers);
        else if (c.action == 1)
            system.mouseUp(window(), 10, 20, c.button, c.clicks, c.modifiers);
        else
            system.wheel(window(), c.delta, c.modifiers);
        // Most rows press without a matching release, so the pressed buttons are reset here;
        // otherwise a button held by one row would carry over into the next.
        system.setPressedButtons(0);
        // A row without an event name expects silence. Its remaining columns are never compared,
        // so the zeros in them mean nothing.
        if (*c.event == 0) {
            EXPECT_TRUE(renderer->events.empty());
            continue;
        }
        ASSERT_EQ(renderer->events.size(), 1u);
        CRaisedEvent& e = renderer->events[0];
        EXPECT_EQ(e.name, c.event);
        EXPECT_EQ(e.integer("button"), c.code);
        EXPECT_EQ(e.integer("is-button-down"), c.down);
        EXPECT_EQ(e.integer("is-double-click"), c.doubleClick);
        EXPECT_EQ(e.integer("is-right-click-simulated"), c.simulated);
        EXPECT_EQ(e.integer("xbutton"), c.xbutton);
        EXPECT_EQ(e.integer("delta"), c.wheelDelta);
        // The pointer in global points from the top left of the main display: the window's
        // top is 1080 - (200 + 300) = 580 points down.
        EXPECT_EQ(e.number("x"), 110.0);
        // The pointer is 20 points below the window's top, so 580 + 20 = 600, and x is 100 + 10 =
        // 110. The wheel rows expect this same point although they pass none, so they depend on
        // the button rows before them having left the pointer there.
        EXPECT_EQ(e.number("y"), 600.0);
    }
}

TEST_F(WindowClasses, MovesAndModifiers)
{
    // Moves without a button arrive only once the pointer entered the tracking area.
    system.mouseMove(window(), 5, 5, 0);
    EXPECT_TRUE(renderer->events.empty());
    // Entering is what switches the window to accepting moves, and exit() further down switches it
    // off again.
    system.enter(window());
    EXPECT_TRUE(window().acceptsMouseMovedEvents());
    system.mouseMove(window(), 5, 6, kModifierOption | kModifierShift);
    ASSERT_EQ(renderer->names(), std::vector<std::string>{"mouse-move"});
    CRaisedEvent& move = renderer->events[0];
    // A move tells which buttons are held through "is-button-l" and "is-button-r". The "button"
    // and "is-button-down" keys belong to presses and releases and must be absent, not zero.
    EXPECT_FALSE(move.has("button"));
    EXPECT_FALSE(move.has("is-button-down"));
    EXPECT_EQ(move.integer("is-alt"), 1);
    EXPECT_EQ(move.integer("is-ctrl"), 0);
    EXPECT_EQ(move.integer("is-shift"), 1);
    EXPECT_EQ(move.integer("is-button-l"), 0);

    // A drag with the left button and Control held counts as a simulated right drag.
    renderer->events.clear();
    // This press stays held for the drag in the next line. It also shows that Command is reported
    // as "is-ctrl".
    system.mouseDown(window(), 5, 6, 0, 1, kModifierCommand);
    system.mouseMove(window(), 7, 8, kModifierControl);
    ASSERT_EQ(renderer->names(), (std::vector<std::string>{"mouse-button", "mouse-move"}));
    EXPECT_EQ(renderer->events[0].integer("is-ctrl"), 1);
    EXPECT_EQ(renderer->events[0].integer("is-button-l"), 1);
    EXPECT_EQ(renderer->events[1].integer("is-right-click-simulated"), 1);
    EXPECT_FALSE(renderer->events[1].has("button"));
    // The simulated flag does not alter the button state: the left button is still the one
    // reported as held, and the right one is not.
    EXPECT_EQ(renderer->events[1].integer("is-button-l"), 1);
    EXPECT_EQ(renderer->events[1].integer("is-button-r"), 0);

    // Leaving stops the moves and raises "mouse-exit".
    renderer->events.clear();
    // The button is released first so that the exit is tested without a drag in progress; the
    // release itself accounts for the "mouse-button" in the expected names.
    system.mouseUp(window(), 7, 8, 0, 1, 0);
    system.exit(window());
    EXPECT_FALSE(window().acceptsMouseMovedEvents());
    EXPECT_EQ(renderer->names(), (std::vector<std::string>{"mouse-button", "mouse-exit"}));
}

TEST_F(WindowClasses, KeyTableAndText)
{
    // Without a focus window the keys would go to the next responder and no row would see a
    // "key-press".
    CAppFocus::global().set(renderer);
    struct Case
    {
        const char* name;
        CVirtualKey key;
        std::u16string text;
        uint32_t modifiers;
        int32_t keycode;
        int32_t ctrl;
    };
    // The named keys get their code from the key alone: forward delete has empty text and still
    // gives 0xE003, and return and keypad enter share 0xE006 despite different text. For
    // CVirtualKey::Other the code is the first UTF-16 unit of the text, so "a" gives 97 and "xy"
    // gives 'x'. Command sets "is-ctrl" and leaves the code at 97.
    const Case cases[] = {
        {"backspace",      CVirtualKey::Backspace,     u"\x7f", 0, 0xE004, 0},
        {"tab",            CVirtualKey::Tab,           u"\t", 0, 0xE005, 0},
        {"return",         CVirtualKey::Return,        u"\r", 0, 0xE006, 0},
        {"keypad enter",   CVirtualKey::KeypadEnter,   u"\x03", 0, 0xE006, 0},
        {"escape",         CVirtualKey::Escape,        u"\x1b", 0, 0xE001, 0},
        {"forward delete", CVirtualKey::ForwardDelete, u"", 0, 0xE003, 0},
        {"home",           CVirtualKey::Home,          u"", 0, 0xE007, 0},
        {"end",            CVirtualKey::End,           u"", 0, 0xE008, 0},
        {"page up",        CVirtualKey::PageUp,        u"", 0, 0xE009, 0},
        {"page down",      CVirtualKey::PageDown,      u"", 0, 0xE00A, 0},
        {"left arrow",     CVirtualKey::LeftArrow,     u"\xF702", 0, 0xE00B, 0},
        {"right arrow",    CVirtualKey::RightArrow,    u"\xF703", 0, 0xE00C, 0},
        {"up arrow",       CVirtualKey::UpArrow,       u"\xF700", 0, 0xE00D, 0},
        {"down arrow",     CVirtualKey::DownArrow,     u"\xF701", 0, 0xE00E, 0},
        {"command + a",    CVirtualKey::Other,         u"a", kModifierCommand, 97, 1},
        {"euro sign",      CVirtualKey::Other,         u"\x20AC", 0, 0x20AC, 0},
        {"first unit only", CVirtualKey::Other,        u"xy", 0, 'x', 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        renderer->events.clear();
        // The flush count grows through the whole loop, so it is taken before each key; every key
        // press must flush the view exactly once.
        const int flushes = view().flushCount();
        system.keyDown(window(), c.key, c.text, c.modifiers);
        ASSERT_EQ(renderer->names(), std::vector<std::string>{"key-press"});
        EXPECT_EQ(renderer->events[0].integer("keycode"), c.keycode);
        EXPECT_EQ(renderer->events[0].integer("is-ctrl"), c.ctrl);
        EXPECT_EQ(view().flushCount(), flushes + 1);
    }
    // Releases raise nothing and, with a focus window, go nowhere.
    renderer->events.clear();
    system.keyUp(window(), CVirtualKey::Other, u"a", 0);
    EXPECT_TRUE(renderer->events.empty());
    // The list is never cleared in this test, so being empty also proves that none of the presses
    // above was passed on.
    EXPECT_TRUE(view().passedKeyEvents().empty());
}

// The focus holder, not the window that receives the key, decides who gets "key-press". The three
// stages are no holder, a holder in another window, and a view without a renderer.
TEST_F(WindowClasses, KeysFollowTheFocusWindow)
{
    // No focus window: the keys go on to the next responder, nothing is raised.
    system.keyDown(window(), CVirtualKey::Other, u"a", 0);
    system.keyUp(window(), CVirtualKey::Other, u"a", 0);
    EXPECT_TRUE(renderer->events.empty());
    // Both the press and the release are passed on, hence two.
    EXPECT_EQ(view().passedKeyEvents().size(), 2u);

    // Another window holds the focus: the key reaches its renderer.
    CRecordingRenderer* second = makeRenderer("second", false);
    other = open(second);
    CAppFocus::global().set(second);
    // The key is sent to the first window on purpose, while the focus belongs to the second.
    system.keyDown(window(), CVirtualKey::LeftArrow, u"", 0);
    EXPECT_TRUE(renderer->events.empty());
    ASSERT_EQ(second->names(), std::vector<std::string>{"key-press"});
    EXPECT_EQ(second->events[0].integer("keycode"), 0xE00B);

    // An unbound view takes no keys and passes none on.
    const size_t passed = view().passedKeyEvents().size();
    // This content view sits on the same platform view but is never given a renderer. Keys it
    // passed on would show up in that view's list, so the count is taken first and compared
    // afterwards.
    auto loose = std::make_unique<CWindowContentView>(window().contentView());
    loose->keyDown({CVirtualKey::Other, u"a", 0});
    loose->keyUp({CVirtualKey::Other, u"a", 0});
    EXPECT_EQ(view().passedKeyEvents().size(), passed);
}

TEST_F(WindowClasses, DropsGiveCountAndPaths)
{
    // Plain windows take no drops.
    EXPECT_FALSE(system.dropFiles(window(), 1, 1, {u"/tmp/a.wav"}));

    CRecordingRenderer* dropper = makeRenderer("dropper", true);
    other = open(dropper);
    EXPECT_TRUE(CHeadlessWindowSystem::headless(*other->window().contentView()).takesFileDrops());
    // The last argument says whether the drag source permits copying. A refused drop must not
    // raise an event either.
    EXPECT_FALSE(system.dropFiles(other->window(), 1, 1, {u"/tmp/a.wav"}, false)) << "the source forbids copying";
    EXPECT_TRUE(dropper->events.empty());

    // The paths arrive as text under their index, "0" and "1", next to "count". The second path
    // has a character outside Latin-1 to check the conversion: U+4E2D must come out as the three
    // UTF-8 bytes E4 B8 AD.
    ASSERT_TRUE(system.dropFiles(other->window(), 30, 40, {u"/tmp/a.wav", u"/tmp/\x4E2D.wav"}));
    ASSERT_EQ(dropper->names(), std::vector<std::string>{"drop-files"});
    CRaisedEvent& drop = dropper->events[0];
    EXPECT_EQ(drop.integer("count"), 2);
    EXPECT_EQ(drop.text("0"), "/tmp/a.wav");
    EXPECT_EQ(drop.text("1"), "/tmp/\xE4\xB8\xAD.wav");
    EXPECT_EQ(drop.number("x"), 130.0);
    // Same conversion as for the mouse: 580 + 40 = 620 from the top of the display, and x is 100 +
    // 30 = 130.
    EXPECT_EQ(drop.number("y"), 620.0);
}

TEST_F(WindowClasses, TextFromUTF16)
{
    struct Case
    {
        const char* name;
        std::u16string text;
        bool wide;
        std::vector<int32_t> chars;
    };
    // A string becomes wide as soon as one unit is 256 or more: 0xE9 stays narrow, 0x100 does not.
    // Length counts UTF-16 units, so a surrogate pair has length 2. The literal before "b" is
    // split because a hex escape would otherwise swallow the b as another digit.
    const Case cases[] = {
        {"empty",          u"",                false, {}},
        {"latin-1 stays narrow", u"a\xE9",     false, {'a', 0xE9}},
        {"wide from 256 on", u"a\x100" u"b",   true,  {'a', 0x100, 'b'}},
        {"surrogates stay two", u"\xD83D\xDE00", true, {0xD83D, 0xDE00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CString s = CWindowContentView::stringFromUTF16(c.text);
        EXPECT_EQ(s.isWide(), c.wide);
        ASSERT_EQ(s.length(), int32_t(c.chars.size()));
        for (size_t i = 0; i < c.chars.size(); ++i)
            EXPECT_EQ(s.charAt(int32_t(i)), c.chars[i]);
    }
}

TEST_F(WindowClasses, PaintGetsTheFlippedRectangle)
{
    // The window came on screen whole: that first paint covers all of it.
    system.display();
    ASSERT_EQ(renderer->names(), std::vector<std::string>{"paint"});
    EXPECT_EQ(renderer->events[0].number("width"), 400.0);
    EXPECT_EQ(renderer->events[0].number("height"), 300.0);
    renderer->events.clear();

    // The second rectangle lies inside the first, so together they cover just the first and lead
    // to a single paint with its size.
    view().setNeedsDisplayInRect({10, 20, 30, 40});
    view().setNeedsDisplayInRect({15, 25, 5, 5});
    system.display();
    ASSERT_EQ(renderer->names(), std::vector<std::string>{"paint"});
    CRaisedEvent& paint = renderer->events[0];
    EXPECT_EQ(paint.number("x"), 10.0);
    // The view counts y from the bottom and the paint event from the top. The rectangle's upper
    // edge is at 20 + 40 = 60, so the event's y is 300 - 60 = 240.
    EXPECT_EQ(paint.number("y"), 300.0 - (20 + 40));
    EXPECT_EQ(paint.number("width"), 30.0);
    EXPECT_EQ(paint.number("height"), 40.0);
    // Nothing invalid: nothing drawn.
    system.display();
    EXPECT_EQ(renderer->events.size(), 1u);

    // A new backing scale: the surface follows and the renderer hears of it.
    system.setBackingScale(window(), 2.0);
    // The events were not cleared, so "paint" is the one from before; the change of scale adds
    // only "update-pixel-size".
    EXPECT_EQ(renderer->names(), (std::vector<std::string>{"paint", "update-pixel-size"}));
    // The surface is measured in pixels: 400 x 300 points at scale 2 give 800 x 600.
    EXPECT_EQ(view().surface().bounds(), (CViewRect{0, 0, 800, 600}));
}

TEST_F(WindowClasses, TrackingAreaAndTheViewsEnd)
{
    ASSERT_EQ(view().trackingAreas().size(), 1u);
    EXPECT_EQ(view().trackingAreas()[0].options, 0x43u);
    EXPECT_EQ(view().trackingAreas()[0].rect, (CRectF{0, 0, 400, 300}));
    // Only the width changes. After the update there must still be one tracking area, which shows
    // that the old one is replaced and not joined by a second.
    window().setFrame({100, 200, 500, 300}, true);
    native->content()->updateTrackingAreaSize();
    ASSERT_EQ(view().trackingAreas().size(), 1u);
    EXPECT_EQ(view().trackingAreas()[0].rect, (CRectF{0, 0, 500, 300}));

    // Its end raises "close-window" once, unless the renderer closes the window itself.
    native.reset();
    // Nothing was displayed or clicked in this test, so "close-window" is the only event the
    // renderer has recorded.
    EXPECT_EQ(renderer->names(), std::vector<std::string>{"close-window"});
    renderer->events.clear();
    // The renderer belongs to root and outlives its window, so it can be bound to a new one. The
    // flag has to be set before the reset, since the view's end is what raises the event.
    native = open(renderer);
    native->content()->setDontNeedDestroyZekWindow();
    native.reset();
    EXPECT_TRUE(renderer->events.empty());
}

TEST_F(WindowClasses, NativeWindowSetsItsViewUp)
{
    EXPECT_TRUE(window().hasShadow());
    EXPECT_FALSE(window().displaysWhenScreenProfileChanges());
    // The content view has to be the first responder for key events to reach it.
    EXPECT_EQ(window().firstResponder(), window().contentView());
    ASSERT_NE(native->content(), nullptr);
    EXPECT_EQ(native->content()->renderer(), renderer);
    // A renderer without "is-drop-files-enabled" gets the plain content view, not the class
    // derived for drops.
    EXPECT_EQ(dynamic_cast<CWindowContentViewDropFiles*>(native->content()), nullptr);
    EXPECT_EQ(view().bounds(), (CRectF{0, 0, 400, 300}));

    // A popup refuses to become the key window; a main window becomes it.
    other = open(makeRenderer("popup", false), true);
    other->window().makeKeyWindow();
    EXPECT_FALSE(other->window().isKeyWindow());
    window().makeKeyWindow();
    EXPECT_TRUE(window().isKeyWindow());
}

TEST_F(WindowClasses, FocusHolder)
{
    auto& headlessWindow = CHeadlessWindowSystem::headless(window());
    // Opening the window may already have counted, since its content view is first responder from
    // the start, so the test compares with this value and not with zero.
    const int before = headlessWindow.makeFirstResponderCount();
    CAppFocus::global().set(renderer);
    EXPECT_EQ(headlessWindow.makeFirstResponderCount(), before + 1);
    CAppFocus::global().set(renderer);
    EXPECT_EQ(headlessWindow.makeFirstResponderCount(), before + 1) << "already the focus window";

    CRecordingRenderer* second = makeRenderer("second", false);
    // This renderer has no window and never held the focus; releasing it must leave the current
    // holder in place. That way a renderer giving up late cannot take the focus from another.
    CAppFocus::global().release(second);
    EXPECT_EQ(CAppFocus::global().focusWindow(), renderer) << "only the holder gives the focus up";
    CAppFocus::global().release(renderer);
    EXPECT_EQ(CAppFocus::global().focusWindow(), nullptr);
}
