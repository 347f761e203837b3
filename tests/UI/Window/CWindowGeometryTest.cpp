// Window geometry on the headless window system (one 1920 x 1080 screen whose visible
// frame starts 25 points down, below the menu bar): the alignment table, popups opened
// above their opener, stored positions (the clamp into the visible frame, "0x10",
// positions relative to a parent window across a change of the visual scale), the scale
// event, the cursor's wrap-around, popups as child windows, and closing; on-screen
// keyboards clear of the window they edit and of the editor's other windows.

#include "RendererTestSupport.h"

#include "Core/CAppData.h"
#include "support/CAppDataTestSupport.h"

#include <algorithm>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

using IntRect = CLinearBitmap::CRect;

// The main window: 400 x 300, centred on the screen at (760, 402.5). The opener view O
// is (100, 50, 100, 40) in it; popups ("test:popup", 60 x 100 unless the arguments say
// otherwise) are made under O, at the initial position the arguments give.
constexpr const char* kMainRoot = "width=\"400\" height=\"300\" fill=\"202020\"";
constexpr const char* kMainChildren =
    "<test:paint-view name=\"opener\" placement=\"full\" width=\"100%\" height=\"100%\" "
    "outer-border=\"l100 t50 r200 b210\" fill=\"3050d0\"/>"
    "<template name=\"test:position-timer\" class=\"test:plain\"/>"
    "<template name=\"test:popup\" class=\"test:paint-view\" is-root-view=\"true\" is-popup-window=\"true\" "
    "opener=\"ui.main.opener\" width=\"60\" height=\"100\" window-alignment=\"bottom\">"
    "<ui:window-renderer name=\"window-renderer\" timer-tag=\"test:position-timer\">"
    "<ui:update-timer name=\"render-timer\"/>"
    "<ui:interval-timer name=\"update-actual-pos-timer\" interval=\"1\"/>"
    "<ui:update-timer name=\"deactivate-timer\"/>"
    "</ui:window-renderer></template>";

using Arguments = std::vector<std::pair<const char*, std::string>>;

class WindowGeometry : public RendererWindowTest
{
protected:
    void openMain(const std::string& more = "")
    {
        ASSERT_EQ(open(std::string(kMainRoot) + " " + more, kMainChildren), "");
        ASSERT_NE(renderer, nullptr);
        ASSERT_TRUE(renderer->isWindowOpen);
    }
    CWindowSharedData* shared() { return renderer->sharedData(); }
    // A popup made under the opener view with these creation arguments; the error text.
    std::string openPopup(const Arguments& arguments, const char* name = "popup")
    {
        CVariantMap late;
        for (const auto& [key, value] : arguments)
            late.get(key)->value.setFromCString(value.c_str());
        CView* made = nullptr;
        const std::string error =
            takeMessage(fill("ui.main.opener")->createChild(made, CString("test:popup"), CString(name), true, &late, nullptr));
        popup = made ? dynamic_cast<CWindowRenderer*>(made->findChild(CString("window-renderer"))) : nullptr;
        return error;
    }
    static std::string pointText(const CPointD& p) { return std::to_string(p.x) + " " + std::to_string(p.y); }

    CWindowRenderer* popup = nullptr;
};

} // namespace

// Placement by alignment, with O = (100, 50, 100, 40) in a window of 400 x 300 device
// pixels, a popup of 60 x 100 and the initial position (500, 600); s = 1.
TEST_F(WindowGeometry, PlacesAPopupByItsAlignment)
{
    struct Case
    {
        const char* name;
        const char* alignment;
        double x, y;       // wanted position
        const char* error; // empty: none
    };
    const Case cases[] = {
        {"bottom: the initial position",          "bottom",              500, 600, ""},
        {"below O, centred on it: +20 px",        "bottom-local-center", 520, 600, ""},
        {"below O, centred on its window",        "bottom-center",       570, 600, ""},
        {"centred on O's window",                 "center",              570, 610, ""},
        {"over O: its top 30 px above O's bottom", "center-overlay",     520, 570, ""},
        {"left of O's window",                    "left",                340, 510, ""},
        {"right of O's window",                   "right",               800, 510, ""},
        {"at the mouse, 5 right and 3 down",      "cursor",             1005, 703, ""},
        {"below O's window where it is, centred",  "bottom-window-center", 930, 703, ""},
        {"empty",                                 "",                      0,   0, "Invalid window alignment ''"},
        {"unknown",                               "middle",                0,   0, "Invalid window alignment 'middle'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rebuild();
        openMain();
        ASSERT_FALSE(HasFatalFailure());
        shared()->hidInfo.pointerX = 1000;
        shared()->hidInfo.pointerY = 700;
        const std::string error =
            openPopup({{"window-x", "500"}, {"window-y", "600"}, {"window-alignment", c.alignment}});
        if (*c.error) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            continue;
        }
        ASSERT_EQ(error, "");
        ASSERT_NE(popup, nullptr);
        ASSERT_TRUE(popup->isWindowOpen);
        EXPECT_EQ(pointText(popup->wantedPosition()), pointText({c.x, c.y}));
        const IntRect& frame = popup->appliedFrame();
        EXPECT_EQ(rectText(frame), rectText({int32_t(c.x), int32_t(c.y), 60, 100}));
        EXPECT_EQ(popup->nativeWindow()->window().frame(),
                  (platform::CRectF{c.x, 1080.0 - (c.y + 100.0), 60.0, 100.0}));
    }
}

// A "bottom" popup that would run past 50 points above the bottom of the visible frame
// (y 1080) opens above O, whose top is at 403 + 50 = 453 on the screen, when it keeps
// 50 points above the top of the visible frame (y 25); with "is-manual-coords" it goes
// to the initial y less its height. One that fits neither stays below, moved up onto
// the screen (1080 - 400).
TEST_F(WindowGeometry, OpensAPopupAboveItsOpenerWhenItDoesNotFitBelow)
{
    struct Case
    {
        const char* name;
        const char* height;
        const char* manual; // "is-manual-coords"
        double y;
    };
    const Case cases[] = {
        {"fits below",                        "100", "false", 600},
        {"300 high, 200 above the bottom",    "300", "false", 153},
        {"400 high: no room above either",    "400", "false", 680},
        {"manual coordinates",                "300", "true",  580},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rebuild();
        openMain();
        ASSERT_FALSE(HasFatalFailure());
        const std::string initialY = std::string(c.height) == "100" ? "600" : "880";
        ASSERT_EQ(openPopup({{"window-x", "500"}, {"window-y", initialY}, {"height", c.height}, {"is-manual-coords", c.manual}}),
                  "");
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(popup->wantedPosition().y, c.y);
    }
}

// A window aligned "bottom-window-center" (an on-screen keyboard: a helper window, or a
// popup) lies clear of its opener's whole window, the main window 400 x 300 placed at
// the x and y of the case: below it, centred on it (x + 200 - half its width), while it
// keeps 50 points to the bottom of the visible frame (y 1080); else above it while it
// keeps 50 points to the top (y 25); else right of it, else left of it, centred on it
// and moved onto the screen along its edge; where none fits (1000 points wide), on the
// side with more room, moved onto the screen from there. Helper windows of the other
// alignments are never flipped.
TEST_F(WindowGeometry, KeepsAKeyboardClearOfItsOpenersWindow)
{
    struct Case
    {
        const char* name;
        const char* kind;      // "helper" or "popup"
        const char* alignment;
        int32_t mainX, mainY;  // the main window's top left; it is 400 x 300
        int32_t width, height;
        int32_t x, y;          // on the screen
    };
    const Case cases[] = {
        {"room below",                          "helper", "bottom-window-center", 760, 403,   60, 100,  930, 703},
        {"room below, a popup",                 "popup",  "bottom-window-center", 760, 403,   60, 100,  930, 703},
        {"exactly 50 points left below",        "helper", "bottom-window-center", 760, 630,   60, 100,  930, 930},
        {"a point short of room below: above",  "helper", "bottom-window-center", 760, 631,   60, 100,  930, 531},
        {"at the screen's bottom: above",       "helper", "bottom-window-center", 760, 780,   60, 100,  930, 680},
        {"at the screen's bottom, a popup",     "popup",  "bottom-window-center", 760, 780,   60, 100,  930, 680},
        {"neither above nor below: right",      "helper", "bottom-window-center", 760, 100,   60, 700, 1160,  25},
        {"at the right edge: left",             "helper", "bottom-window-center", 1520, 100,  60, 700, 1460,  25},
        {"no side fits, more room below",       "helper", "bottom-window-center", 760, 100, 1000, 700,  460, 380},
        {"no side fits, more room above",       "helper", "bottom-window-center", 760, 700, 1000, 700,  460,  25},
        {"another alignment is not flipped",    "helper", "bottom-local-center",  760, 780,   60, 100,  880, 870},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rebuild();
        openMain();
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(takeMessage(renderer->setAttrChecked(CString("x"), double(c.mainX), false)), "");
        ASSERT_EQ(takeMessage(renderer->setAttrChecked(CString("y"), double(c.mainY), true)), "");
        ASSERT_EQ(rectText(renderer->appliedFrame()), rectText({c.mainX, c.mainY, 400, 300}));
        const bool helper = std::string(c.kind) == "helper";
        // The initial position is O's bottom left on the screen, as a view's toggle gives it.
        ASSERT_EQ(openPopup({{"window-x", std::to_string(c.mainX + 100)},
                             {"window-y", std::to_string(c.mainY + 90)},
                             {"width", std::to_string(c.width)},
                             {"height", std::to_string(c.height)},
                             {"window-alignment", c.alignment},
                             {"is-popup-window", helper ? "false" : "true"},
                             {"is-helper-window", helper ? "true" : "false"}}),
                  "");
        ASSERT_NE(popup, nullptr);
        ASSERT_EQ(popup->isHelperWindow(), helper);
        EXPECT_EQ(rectText(popup->appliedFrame()), rectText({c.x, c.y, c.width, c.height}));
        EXPECT_EQ(popup->nativeWindow()->window().frame(),
                  (platform::CRectF{double(c.x), 1080.0 - (c.y + c.height), double(c.width), double(c.height)}));
    }
}

// Where a keyboard of 392 x 96 points lies clear of the window it edits and of the
// editor's other windows, on a screen whose visible frame is (0, 25, 1920, 1055), all
// top-left origin: below the window, centred on it, with 50 points left to the bottom;
// else above with 50 points left to the top; else right, else left; then each side
// again, moved on past the windows in the way. Every place found is checked against
// every window; none where nothing fits. The window it edits is a preset manager of
// 544 x 330 unless the case says otherwise; the main window is 624 x 163.
TEST_F(WindowGeometry, FindsAPlaceForAKeyboardClearOfTheEditorsWindows)
{
    const CRectD screen{0, 25, 1920, 1055};
    struct Case
    {
        const char* name;
        CRectD window;
        std::vector<CRectD> others;
        bool found;
        double x, y;
    };
    const Case cases[] = {
        {"alone: below it",                          {688, 300, 544, 330}, {},                                   true,  764, 630},
        {"a window that touches the place is clear", {688, 300, 544, 330}, {{0, 726, 1920, 10}},                 true,  764, 630},
        {"the main window below: above it",          {688, 270, 544, 330}, {{648, 600, 624, 163}},               true,  764, 174},
        {"the main window below, the top near: right", {688, 100, 544, 330}, {{648, 430, 624, 163}},             true, 1232, 217},
        {"at the screen's bottom, the main window above: right",
                                                     {688, 750, 544, 330}, {{648, 587, 624, 163}},               true, 1232, 867},
        {"in the bottom right corner: left",         {1376, 750, 544, 330}, {{1296, 587, 624, 163}},             true,  984, 867},
        {"windows on every side: above, past the main window",
                                                     {688, 750, 544, 330}, {{648, 587, 624, 163}, {1232, 750, 360, 270},
                                                                            {200, 750, 488, 330}},               true,  764, 491},
        {"the host's window around the main window: below it",
                                                     {500, 100, 700, 260}, {{520, 140, 624, 163}},               true,  654, 360},
        {"a small window at the left edge: moved onto the screen",
                                                     {0, 300, 200, 100},   {},                                   true,    0, 400},
        {"a small window at the right edge, at the bottom: above, moved onto the screen",
                                                     {1800, 950, 120, 100}, {},                                  true, 1528, 854},
        {"the window fills the screen: none",        {0, 25, 1920, 1055},  {},                                   false,   0,   0},
        {"boxed in on every side: none",             {688, 200, 544, 330}, {{0, 25, 1920, 175}, {0, 530, 1920, 550},
                                                                            {0, 200, 688, 330}, {1232, 200, 688, 330}},
                                                                                                                 false,   0,   0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPointD place{-1, -1};
        ASSERT_EQ(CWindowRenderer::findPlaceClearOf(c.window, c.others, screen, 392, 96, place), c.found);
        if (!c.found)
            continue;
        EXPECT_EQ(pointText(place), pointText({c.x, c.y}));
        const CRectD keyboard{place.x, place.y, 392, 96};
        EXPECT_TRUE(keyboard.x >= screen.x && keyboard.y >= screen.y && keyboard.x + 392 <= screen.x + screen.width &&
                    keyboard.y + 96 <= screen.y + screen.height)
            << "on the screen";
        std::vector<CRectD> all = c.others;
        all.push_back(c.window);
        for (const CRectD& w : all)
            EXPECT_FALSE(std::min(keyboard.x + 392, w.x + w.width) > std::max(keyboard.x, w.x) &&
                         std::min(keyboard.y + 96, w.y + w.height) > std::max(keyboard.y, w.y))
                << "meets the window at " << w.x << ", " << w.y;
    }
    // On no screen, nothing.
    CPointD place;
    EXPECT_FALSE(CWindowRenderer::findPlaceClearOf({0, 0, 100, 100}, {}, {}, 392, 96, place));
}

// A stored position is read back into the visible frame of the screen it lies on; one on
// no screen, or not of two parts, is ignored (the main window then opens centred).
TEST_F(WindowGeometry, RestoresAStoredPositionIntoTheVisibleFrame)
{
    struct Case
    {
        const char* name;
        const char* stored;
        int32_t x, y;
    };
    const Case cases[] = {
        {"clamped below the menu bar",   "10 5",       10,  25},
        {"on no screen",                 "-20 35",    760, 403},
        {"three parts",                  "10 40 7",   760, 403},
        {"one part",                     "10",        760, 403},
        {"hexadecimal",                  "0x10 40",    16,  40},
        {"blanks around",                "  30   60 ", 30,  60},
        {"past the right edge",          "1900 600", 1520, 600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rebuild();
        CAppDataTestFolders folders;
        CAppData::writeString(CAppDataLocal::global(), CString("winpos-editor"), CString(c.stored), nullptr);
        openMain("is-window-position-stored=\"true\" is-window-position-storing-enabled=\"true\" "
                 "window-position-id=\"editor\"");
        ASSERT_FALSE(HasFatalFailure());
        EXPECT_EQ(rectText(renderer->appliedFrame()), rectText({c.x, c.y, 400, 300}));
    }

    // Storing on, but no id: an error, and no window opens.
    rebuild();
    CAppDataTestFolders folders;
    EXPECT_EQ(open(std::string(kMainRoot) + " is-window-position-stored=\"true\" is-window-position-storing-enabled=\"true\"", ""),
              "Window position ID is empty.");
    EXPECT_TRUE(windows.windows().empty());
}

// A popup's position is stored in design units from its parent window, so it comes back
// at the same place on the parent after the parent moved and the visual scale doubled.
TEST_F(WindowGeometry, RestoresAPopupRelativeToItsParentAcrossAScaleChange)
{
    CAppDataTestFolders folders;
    openMain("window-position-id=\"editor\"");
    ASSERT_FALSE(HasFatalFailure());
    const Arguments arguments = {{"window-x", "900"},
                                 {"window-y", "500"},
                                 {"is-window-position-stored", "true"},
                                 {"is-window-position-storing-enabled", "true"},
                                 {"window-position-id", "list"}};
    ASSERT_EQ(openPopup(arguments), "");
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(pointText(popup->wantedPosition()), pointText({900, 500}));

    // Not stored before the mouse moved in the window (the opening's own pointer move
    // may have set the flag: start from a window the pointer never moved in).
    popup->setMouseMoved(false);
    CVariantMap store;
    store.get("mode")->value.setInt(1);
    ASSERT_EQ(takeMessage(popup->runEvent(CString("update-window-scale"), store)), "");
    EXPECT_EQ(utf8(CAppData::readString(CAppDataLocal::global(), CString("winpos-editor-list"), CString("none"))), "none");
    popup->setMouseMoved(true);
    ASSERT_EQ(takeMessage(popup->runEvent(CString("update-window-scale"), store)), "");
    // (900, 500) - (760, 403), at layout scale 1.
    EXPECT_EQ(utf8(CAppData::readString(CAppDataLocal::global(), CString("winpos-editor-list"), CString())), "140 97");
    CObject::destroy(popup->owner());
    popup = nullptr;

    // The visual scale doubles and the main window moves to (100, 50).
    ASSERT_EQ(takeMessage(root->setAttribute(CString("VisualScale"), CString("2"), true)), "");
    CVariantMap rescale;
    rescale.get("mode")->value.setInt(2);
    ASSERT_EQ(takeMessage(renderer->runEvent(CString("update-window-scale"), rescale)), "");
    ASSERT_EQ(takeMessage(renderer->setAttrChecked(CString("x"), 100.0, false)), "");
    ASSERT_EQ(takeMessage(renderer->setAttrChecked(CString("y"), 50.0, true)), "");
    EXPECT_EQ(rectText(renderer->appliedFrame()), rectText({100, 50, 800, 600}));

    ASSERT_EQ(openPopup(arguments), "");
    ASSERT_NE(popup, nullptr);
    // (140, 97) design units are (280, 194) points now.
    EXPECT_EQ(pointText(popup->wantedPosition()), pointText({380, 244}));
    EXPECT_EQ(rectText(popup->appliedFrame()), rectText({380, 244, 120, 200}));
}

TEST_F(WindowGeometry, RefusesAnUnknownScaleMode)
{
    openMain();
    ASSERT_FALSE(HasFatalFailure());
    const IntRect before = renderer->appliedFrame();
    CVariantMap three;
    three.get("mode")->value.setInt(3);
    EXPECT_EQ(takeMessage(renderer->runEvent(CString("update-window-scale"), three)), "Invalid mode.");
    CVariantMap none;
    EXPECT_EQ(takeMessage(renderer->runEvent(CString("update-window-scale"), none)), "Invalid mode.");
    EXPECT_EQ(rectText(renderer->appliedFrame()), rectText(before));
}

// Within 70 points of an edge of the visible frame (0, 25, 1920, 1055) the cursor jumps
// toward the opposite edge by the frame's size less 140 points.
TEST_F(WindowGeometry, WrapsTheCursorAroundNearTheScreenEdges)
{
    const CRectD screen{0, 25, 1920, 1055};
    struct Case
    {
        const char* name;
        double px, py;
        bool moves;
        double x, y;
    };
    const Case cases[] = {
        {"10 from the right edge",  1910,  500, true,  130,  500},
        {"5 from the left edge",       5,  500, true, 1785,  500},
        {"well inside",              100,  500, false, 100,  500},
        {"exactly 70 inside",         70,   95, false,  70,   95},
        {"near the bottom",          500, 1075, true,  500,  160},
        {"near the top",             500,   30, true,  500,  945},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPointD target;
        EXPECT_EQ(CWindowRenderer::wrapAroundTarget({c.px, c.py}, screen, target), c.moves);
        if (c.moves) {
            EXPECT_EQ(pointText(target), pointText({c.x, c.y}));
        }
    }
    // The event reads the shared pointer and the screen under it.
    openMain();
    ASSERT_FALSE(HasFatalFailure());
    shared()->hidInfo.pointerX = 1910;
    shared()->hidInfo.pointerY = 500;
    EXPECT_EQ(takeMessage(renderer->runEvent(CString("wrap-around-mouse-cursor"))), "");
}

// A popup rides on its parent's native window, watches where that window is, and
// closes: off the screen at once, its opener told, its tree destroyed through the bridge.
TEST_F(WindowGeometry, ClosesAPopup)
{
    openMain();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(openPopup({{"window-x", "500"}, {"window-y", "600"}}), "");
    ASSERT_NE(popup, nullptr);
    platform::CPlatformWindow& native = popup->nativeWindow()->window();
    EXPECT_EQ(native.parentWindow(), &window());
    EXPECT_EQ(native.level(), 101);
    EXPECT_TRUE(native.closesOnOutsidePress()) << "a popup list takes the pointer while it shows";
    EXPECT_EQ(pointText(popup->popupAnchor()), pointText({760, 403}));
    EXPECT_EQ(shared()->getPopupWindow(), popup);
    EXPECT_EQ(shared()->registeredWindows().count(), 2);

    ASSERT_EQ(takeMessage(popup->runEvent(CString("perform-close-window"))), "");
    EXPECT_TRUE(native.isClosed());
    EXPECT_FALSE(popup->isWindowOpen);
    EXPECT_EQ(popup->nativeWindow(), nullptr);
    EXPECT_EQ(shared()->getPopupWindow(), nullptr);
    EXPECT_TRUE(window().childWindows().empty());
    loop.pumpUntilIdle();
    EXPECT_EQ(ui->findObject(CString("ui.main.opener.popup")), nullptr);
    EXPECT_EQ(shared()->registeredWindows().count(), 1);
}

// Inside the shared data's event pump a close only hides the window and comes again
// once the pump is over.
TEST_F(WindowGeometry, ClosingInsideTheEventPumpWaitsForItsEnd)
{
    openMain();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(openPopup({{"window-x", "500"}, {"window-y", "600"}}), "");
    ASSERT_NE(popup, nullptr);
    platform::CPlatformWindow& native = popup->nativeWindow()->window();
    native.orderFront();
    std::string error = "not run";
    windows.queueEvent([&] { error = takeMessage(popup->runEvent(CString("perform-close-window"))); });
    shared()->processEvents(false, 1);
    EXPECT_EQ(error, "");
    EXPECT_FALSE(native.isVisible());
    EXPECT_FALSE(native.isClosed());
    EXPECT_TRUE(popup->isCloseRequested());
    EXPECT_TRUE(popup->isWindowOpen);

    loop.pumpUntilIdle();
    EXPECT_EQ(ui->findObject(CString("ui.main.opener.popup")), nullptr);
}
