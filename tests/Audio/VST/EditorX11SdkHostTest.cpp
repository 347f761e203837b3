// The built bundle's editor in the VST3 SDK's own editorhost: a host written by others,
// an XEmbed embedder that tells the editor of every focus change of its window, whatever
// its cause. The test drives it as a user does, through the server's own input
// (xdotool; a double-click through zek_x11_clicks, which hands the server both clicks at
// once), and reads what the editor's windows show. It runs where the SDK's tools are
// (../shared/tools/vst3sdk from the project's root, or the folder BREVANTIS_SDK_TOOLS
// names; CI has them) and is skipped, with a message, where they are not. scripts/test
// runs it on a bare server and again under openbox.

#include "support/ProcessState.h"
#include "support/StandInFilePanel.h"
#include "support/TempFolder.h"
#include "support/X11Clicks.h"
#include "support/X11Tree.h"
#include "support/vst3/EditorPoints.h"
#include "support/vst3/StoredBanks.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

extern char** environ;

// Names of their own: the bundle's X11 tests, perhaps in the same unity batch, have
// points of the same names.
namespace zek::test::sdkhost {
namespace {

// editorhost's scheduling priority: the one scripts/test gives the build that runs beside
// the tests.
constexpr int kHostNiceness = 10;

std::string sdkToolsFolder()
{
    if (const char* folder = std::getenv("BREVANTIS_SDK_TOOLS"))
        return folder;
    return BREVANTIS_SDK_TOOLS_DIR;
}

// The address sanitizer's runtime this test program runs with (a sanitizer build), or
// empty: a module built so needs it loaded first by the program that loads it.
std::string sanitizerRuntime()
{
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        const size_t path = line.find('/');
        if (path != std::string::npos &&
            (line.find("libclang_rt.asan", path) != std::string::npos || line.find("/libasan.so", path) != std::string::npos))
            return line.substr(path);
    }
    return {};
}

// The bundle's folder: the module's path without "/Contents/x86_64-linux/<name>.so".
std::string bundleFolder()
{
    std::string path = BREVANTIS_MODULE_PATH;
    for (int i = 0; i < 3; ++i)
        path = path.substr(0, path.rfind('/'));
    return path;
}

class EditorX11SdkHost : public testing::Test
{
protected:
    void SetUp() override { startHost(""); }
    // editorhost with the bundle, the folder first on its search path when one is given.
    void startHost(const std::string& searchFirst)
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X display (scripts/test runs these under xvfb-run)";
        const std::string editorhost = sdkToolsFolder() + "/editorhost";
        if (access(editorhost.c_str(), X_OK) != 0)
            GTEST_SKIP() << "the SDK's editorhost is not at " << editorhost
                         << " (BREVANTIS_SDK_TOOLS names another folder of the SDK's tools)";
        ASSERT_EQ(std::system("command -v xdotool >/dev/null"), 0) << "xdotool is missing: run scripts/setup";
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        // editorhost looks the atom up "only if it exists"; a desktop always has it.
        XInternAtom(display, "_XEMBED_INFO", False);
        XSync(display, False);
        // A fresh user: settings under the temp folder (HOME; no XDG_CONFIG_HOME of the
        // user running the tests).
        const std::string home = "HOME=" + mHome.path();
        const std::string bundle = bundleFolder();
        std::vector<char*> environment;
        for (char** e = environ; *e; ++e)
            if (std::string(*e).rfind("HOME=", 0) != 0 && std::string(*e).rfind("XDG_CONFIG_HOME=", 0) != 0)
                environment.push_back(*e);
        environment.push_back(const_cast<char*>(home.c_str()));
        const char* path = std::getenv("PATH");
        const std::string searchPath = "PATH=" + searchFirst + ":" + (path ? path : "");
        if (!searchFirst.empty()) {
            std::erase_if(environment, [](const char* e) { return std::string(e).rfind("PATH=", 0) == 0; });
            environment.push_back(const_cast<char*>(searchPath.c_str()));
        }
        // A sanitizer build's bundle in a host built without: its runtime goes first, and
        // the host's own leaks are not the bundle's.
        const std::string runtime = sanitizerRuntime();
        const std::string preload = "LD_PRELOAD=" + runtime;
        const std::string leaks = "ASAN_OPTIONS=detect_leaks=0";
        if (!runtime.empty()) {
            std::erase_if(environment, [](const char* e) {
                return std::string(e).rfind("LD_PRELOAD=", 0) == 0 || std::string(e).rfind("ASAN_OPTIONS=", 0) == 0;
            });
            environment.push_back(const_cast<char*>(preload.c_str()));
            environment.push_back(const_cast<char*>(leaks.c_str()));
        }
        environment.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string log = mHome.file("editorhost.log");
        posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        char* arguments[] = {const_cast<char*>(editorhost.c_str()), const_cast<char*>(bundle.c_str()), nullptr};
        const int spawned = posix_spawn(&mHost, editorhost.c_str(), &actions, nullptr, arguments, environment.data());
        posix_spawn_file_actions_destroy(&actions);
        ASSERT_EQ(spawned, 0);
        // editorhost never sleeps (its loop asks whether its X connection can be written
        // to, which it always can): at the build's priority (scripts/test), its spin takes
        // a share of the cores beside the tests and the build rather than a whole core.
        // It still gets enough to answer in time beside tests at the usual priority.
        setpriority(PRIO_PROCESS, static_cast<id_t>(mHost), std::max(getpriority(PRIO_PROCESS, 0), kHostNiceness));
        ASSERT_TRUE(waitFor([&] { return (editor = findEditor()) != 0; }, 20000))
            << "editorhost shows no editor";
        // Its window is shown before the editor has painted it, and a starved editorhost
        // may paint it seconds later: until its read-outs show their values (they are
        // disabled until then) a click on one does nothing.
        ASSERT_TRUE(waitFor([&] { return readOutShowsText(kVoltageReadOut); }, 20000))
            << "the editor shows its read-outs";
        wait(1000);
    }
    void TearDown() override
    {
        endHost(SIGTERM);
        if (display)
            XCloseDisplay(display);
    }
    // editorhost ended by the signal, and reaped.
    void endHost(int signal)
    {
        if (mHost <= 0)
            return;
        kill(mHost, signal);
        int status = 0;
        waitpid(mHost, &status, 0);
        mHost = 0;
    }
    // The fresh user's home (settings below it).
    const CTempFolder& home() const { return mHome; }

    // The first shown window under window, a few levels down, that the test accepts.
    Window findShown(Window window, const std::function<bool(Window, const XWindowAttributes&)>& accepts,
                     int depth = 0)
    {
        if (depth > 5)
            return 0;
        for (Window child : childWindows(display, window)) {
            const std::optional<XWindowAttributes> a = windowAttributes(display, child);
            if (!a || a->map_state != IsViewable)
                continue;
            if (accepts(child, *a))
                return child;
            if (Window found = findShown(child, accepts, depth + 1))
                return found;
        }
        return 0;
    }
    // The editor's view: a window of the main window's size carrying XEmbed's info.
    Window findEditor()
    {
        return findShown(DefaultRootWindow(display), [&](Window window, const XWindowAttributes& a) {
            return a.width == kEditorWidth && a.height == kEditorHeight && hasXEmbedInfo(window);
        });
    }
    bool hasXEmbedInfo(Window window)
    {
        return !windowPropertyItems(display, window, "_XEMBED_INFO", XInternAtom(display, "_XEMBED_INFO", False))
                    .empty();
    }
    // The content view of a shown window of the editor's own (settings, editors: they are
    // transient for the host's window) of that size, or 0.
    Window shownWindowOfSize(int width, int height)
    {
        const Window window = findShown(DefaultRootWindow(display), [&](Window w, const XWindowAttributes& a) {
            return a.width == width && a.height == height && transientFor(display, w);
        });
        return window ? onlyChildWindow(display, window) : 0;
    }
    static void wait(int ms) { poll(nullptr, 0, ms); }
    static bool waitFor(const std::function<bool()>& condition, int ms = 5000)
    {
        for (int waited = 0; waited < ms; waited += 20) {
            if (condition())
                return true;
            wait(20);
        }
        return condition();
    }
    int xdotool(const std::string& arguments) { return std::system(("xdotool " + arguments).c_str()); }
    // A click at a point of a window, then the pointer off every window of the editor
    // (hover shows nothing).
    void clickIn(Window window, int x, int y)
    {
        ASSERT_EQ(xdotool("mousemove --window " + std::to_string(window) + " " + std::to_string(x) + " " +
                          std::to_string(y) + " click 1"),
                  0);
        wait(400);
    }
    void keys(const std::string& names)
    {
        ASSERT_EQ(xdotool("key --delay 40 " + names), 0);
        wait(300);
    }
    void pointerAway()
    {
        ASSERT_EQ(xdotool("mousemove 2 2"), 0);
        wait(300);
    }
    std::vector<unsigned long> pixels(Window window, int x, int y, int width, int height)
    {
        return windowPixels(display, window, x, y, width, height);
    }
    // A starved editorhost shows a window, or a change, before it has painted all of it:
    // what the area shows once it stays the same for a moment.
    std::vector<unsigned long> settledPixels(Window window, int x, int y, int width, int height)
    {
        std::vector<unsigned long> shown = pixels(window, x, y, width, height);
        for (int tries = 0; tries < 25; ++tries) {
            wait(200);
            std::vector<unsigned long> again = pixels(window, x, y, width, height);
            if (again == shown)
                break;
            shown = std::move(again);
        }
        return shown;
    }
    // What a read-out of the main window shows.
    std::vector<unsigned long> readOut(CEditorPoint at) { return pixels(editor, at.x - 30, at.y - 7, 60, 14); }
    // A read-out shows a text: more than one colour (unpainted, it is all one).
    bool readOutShowsText(CEditorPoint at)
    {
        std::vector<unsigned long> shown = readOut(at);
        std::sort(shown.begin(), shown.end());
        return std::unique(shown.begin(), shown.end()) - shown.begin() > 1;
    }
    // A read-out's edit is open: it holds the keyboard from when it opens until it closes.
    // Keys typed before that could go to another window, and until Return has been taken
    // the edit shows rather than the value; editorhost starved on a loaded machine may be
    // a second behind the test's input.
    bool editHasKeyboard() { return focusWindow(display) == editor; }
    // The popups shown (lists, a read-out edit's keypad): override-redirect windows. The
    // keypad opens below the editor, clear of its read-outs.
    int shownPopups()
    {
        int count = 0;
        for (Window child : childWindows(display, DefaultRootWindow(display))) {
            const std::optional<XWindowAttributes> a = windowAttributes(display, child);
            count += a && a->override_redirect && a->map_state == IsViewable && a->width > 1 ? 1 : 0;
        }
        return count;
    }

    Display* display = nullptr;
    Window editor = 0;

private:
    CTempFolder mHome;
    pid_t mHost = 0;
};

// A click on a read-out opens its edit; -3 typed and Return set it. Then -6 typed into
// Voltage's edit, Tab and -6 again: Tab keeps Voltage's new value (no longer -3) and
// moves the edit on, so Current reads -6 as Voltage does (both -9.0 dB at first).
TEST_F(EditorX11SdkHost, TypedValuesReachTheReadOutsAndTabMovesTheEdit)
{
    const std::vector<unsigned long> first = readOut(kVoltageReadOut);
    ASSERT_FALSE(first.empty());
    ASSERT_EQ(readOut(kCurrentReadOut), first) << "Voltage and Current read the same at first";
    clickIn(editor, kVoltageReadOut.x, kVoltageReadOut.y);
    ASSERT_TRUE(waitFor([&] { return editHasKeyboard(); })) << "the click opens the edit";
    keys("minus 3 Return");
    pointerAway();
    ASSERT_TRUE(waitFor([&] { return !editHasKeyboard(); })) << "Return closes the edit";
    // The read-outs are read once the edit and its keypad have gone.
    ASSERT_TRUE(waitFor([&] { return shownPopups() == 0; })) << "the keypad closes with the edit";
    EXPECT_TRUE(waitFor([&] { return readOut(kVoltageReadOut) != first; })) << "the typed value shows";
    const std::vector<unsigned long> minus3 =
        settledPixels(editor, kVoltageReadOut.x - 30, kVoltageReadOut.y - 7, 60, 14);

    clickIn(editor, kVoltageReadOut.x, kVoltageReadOut.y);
    ASSERT_TRUE(waitFor([&] { return editHasKeyboard(); })) << "the click opens the edit";
    keys("minus 6 Tab");
    keys("minus 6 Return");
    pointerAway();
    ASSERT_TRUE(waitFor([&] { return !editHasKeyboard(); })) << "Return closes the edit";
    ASSERT_TRUE(waitFor([&] { return shownPopups() == 0; })) << "the keypad closes with the edit";
    EXPECT_TRUE(waitFor([&] { return readOut(kCurrentReadOut) != first; })) << "Tab moved the edit to Current";
    EXPECT_TRUE(waitFor([&] { return readOut(kVoltageReadOut) != minus3; })) << "Tab kept the Voltage value";
    EXPECT_TRUE(waitFor([&] { return readOut(kVoltageReadOut) == readOut(kCurrentReadOut); }))
        << "both read -6.0 dB";
}

// Around a click-and-wait rename in editorhost: a click on the selected preset, then,
// after a real gap (before, as and after its name box and keyboard open), a click on
// another target: the presets' "x", a preset two rows below, another bank, or a drag on a
// knob of the main window. Each acts once: "Delete preset?" asks (one confirmation), the
// preset or the bank is selected, the knob's read-out shows one drag's step. No name
// changes (the stored banks stay as they were) and no name box stays open. The manager
// lies apart from editorhost's window and from where its keyboard opens, as a user would
// place it to reach both. One manager on one bank for the whole table, put back between
// cases.
TEST_F(EditorX11SdkHost, AClickAfterAClickOnTheSelectedPresetActsWhateverTheGap)
{
    const auto row = [](int k) { return kFirstRowMiddle + kRowHeight * k; };
    clickIn(editor, kPresetsButton.x, kPresetsButton.y);
    Window manager = 0;
    ASSERT_TRUE(waitFor([&] { return (manager = shownWindowOfSize(kManagerWidth, kManagerHeight)) != 0; }))
        << "the manager opens";
    // Its window (the content's parent) to the screen's top right.
    const int screenWidth = DisplayWidth(display, DefaultScreen(display));
    Window root = 0;
    Window managerWindow = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    ASSERT_TRUE(XQueryTree(display, manager, &root, &managerWindow, &children, &count));
    if (children)
        XFree(children);
    ASSERT_EQ(xdotool("windowmove " + std::to_string(managerWindow) + " " +
                      std::to_string(screenWidth - kManagerWidth - 20) + " 0"),
              0);
    ASSERT_TRUE(waitFor([&] { return screenRectangle(display, manager).x > screenWidth / 2; })) << "the manager moves";
    wait(300);
    const XRectangle m = screenRectangle(display, manager);
    const XRectangle e = screenRectangle(display, editor);
    // The keyboard opens below the manager, 96 pixels high.
    ASSERT_TRUE(e.x >= m.x + m.width || e.x + e.width <= m.x || e.y >= m.y + m.height + 96 || e.y + e.height <= m.y)
        << "the editor at " << e.x << ", " << e.y << " lies apart from the manager at " << m.x << ", " << m.y;

    const auto add = [&](CEditorPoint button, const char* name) {
        clickIn(manager, button.x, button.y);
        ASSERT_EQ(xdotool(std::string("type --delay 40 ") + name), 0);
        keys("Return");
        ASSERT_TRUE(waitFor([&] { return shownPopups() == 0; })) << "the name box closes";
    };
    add(kBankAdd, "Mine");
    for (const char* name : {"C", "A", "B"})
        add(kPresetAdd, name);
    const std::vector<std::string> mine{"Mine: 222l:C 222l:A 222l:B"};
    ASSERT_TRUE(waitFor([&] { return test::storedUserBanks(home().path()) == mine; }))
        << ::testing::PrintToString(test::storedUserBanks(home().path()));
    // C selected; how the rows a click selects look unselected.
    clickIn(manager, kPresetRowX, row(1));
    clickIn(manager, kPresetRowX, row(0));
    const auto rowShown = [&](int x, int k) {
        pointerAway();
        return settledPixels(manager, x - 30, row(k) - 8, 120, 16);
    };
    const std::vector<unsigned long> thirdShown = rowShown(kPresetRowX, 2);
    const std::vector<unsigned long> sessionShown = rowShown(kBankRowX, 0);
    // Until a row looks as asked: a read of a row waits for it to settle, so the wait is
    // bounded by the clock.
    const auto rowsShow = [&](const std::function<bool()>& condition) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!condition())
            if (std::chrono::steady_clock::now() > end)
                return false;
        return true;
    };
    // What Output's read-out shows before and after one drag of its knob, 10 pixels up;
    // a drag down as far puts it back.
    const std::string drag = "mousemove --window " + std::to_string(editor) + " " + std::to_string(kOutputKnob.x) +
                             " " + std::to_string(kOutputKnob.y) + " mousedown 1 mousemove_relative -- 0 ";
    const auto readOutSettled = [&] {
        pointerAway();
        return settledPixels(editor, kOutputReadOut.x - 30, kOutputReadOut.y - 7, 60, 14);
    };
    const std::vector<unsigned long> before = readOutSettled();
    ASSERT_EQ(xdotool(drag + "-10 mouseup 1"), 0);
    const std::vector<unsigned long> once = readOutSettled();
    ASSERT_NE(once, before) << "a drag moves the knob";
    const auto dragBack = [&] {
        ASSERT_EQ(xdotool(drag + "10 mouseup 1"), 0);
        pointerAway();
        ASSERT_TRUE(waitFor([&] { return readOut(kOutputReadOut) == before; })) << "the drag back puts it back";
    };
    ASSERT_NO_FATAL_FAILURE(dragBack());

    const std::string inManager = "mousemove --window " + std::to_string(manager) + " ";
    const auto in = [&](const std::string& to, int x, int y) { return to + std::to_string(x) + " " + std::to_string(y); };
    // The confirmations shown (the manager's dialogs).
    const auto confirmations = [&] {
        return shownTopLevelWindows(display, [&](Window w) {
                   const std::optional<XWindowAttributes> a = windowAttributes(display, w);
                   return a && a->width == kConfirmationWidth && a->height == kConfirmationHeight &&
                          transientFor(display, w);
               }).size();
    };
    struct Target
    {
        const char* name;
        std::string click; // xdotool's commands
        // Checks that the click acted once, then puts back what it changed.
        std::function<void()> acted;
    };
    const Target targets[] = {
        {"the presets' x", in(inManager, kPresetDelete.x, kPresetDelete.y) + " click 1",
         [&] {
             Window asked = 0;
             ASSERT_TRUE(waitFor([&] {
                 return (asked = shownWindowOfSize(kConfirmationWidth, kConfirmationHeight)) != 0;
             })) << "\"Delete preset?\" asks";
             EXPECT_EQ(confirmations(), 1u) << "once";
             clickIn(asked, kCancelButton.x, kCancelButton.y);
             EXPECT_TRUE(waitFor([&] { return confirmations() == 0; })) << "Cancel closes it";
         }},
        {"a preset two rows below", in(inManager, kPresetRowX, row(2)) + " click 1",
         [&] {
             EXPECT_TRUE(rowsShow([&] { return rowShown(kPresetRowX, 2) != thirdShown; })) << "it is selected";
             clickIn(manager, kPresetRowX, row(0));
         }},
        {"another bank", in(inManager, kBankRowX, row(0)) + " click 1",
         [&] {
             EXPECT_TRUE(rowsShow([&] { return rowShown(kBankRowX, 0) != sessionShown; }))
                 << "the session bank is selected";
             clickIn(manager, kBankRowX, row(2));
         }},
        {"a knob of the main window", drag + "-10 mouseup 1",
         [&] {
             pointerAway();
             EXPECT_TRUE(waitFor([&] { return readOut(kOutputReadOut) == once; })) << "one drag's step";
             ASSERT_NO_FATAL_FAILURE(dragBack());
         }},
    };
    for (const Target& t : targets) {
        for (const int gapMs : {100, 450, 1000, 1500}) {
            SCOPED_TRACE(std::string(t.name) + " " + std::to_string(gapMs) + " ms after");
            const auto first = std::chrono::steady_clock::now();
            ASSERT_EQ(xdotool(in(inManager, kPresetRowX, row(0)) + " click 1 sleep " + std::to_string(gapMs / 1000.0) +
                              " " + t.click),
                      0);
            ASSERT_NO_FATAL_FAILURE(t.acted());
            // The rename's wait (half a second from the first click) long over: a box that
            // opened late would show.
            while (std::chrono::steady_clock::now() - first < std::chrono::milliseconds(1500))
                wait(50);
            EXPECT_TRUE(waitFor([&] { return shownPopups() == 0; })) << "no name box left open";
            EXPECT_EQ(test::storedUserBanks(home().path()), mine) << "no name changed";
        }
    }
}

// The colour editor's Web Color field, twice: the colour typed each time is the colour
// chosen in the list (its swatch shows it).
TEST_F(EditorX11SdkHost, TheWebColorFieldTakesTypedColoursTwice)
{
    clickIn(editor, kSetupButton.x, kSetupButton.y);
    Window settings = 0;
    ASSERT_TRUE(waitFor([&] { return (settings = shownWindowOfSize(360, 270)) != 0; }));
    wait(300);
    // "UI colors".
    clickIn(settings, 303, 235);
    Window colors = 0;
    ASSERT_TRUE(waitFor([&] { return (colors = shownWindowOfSize(640, 334)) != 0; }));
    wait(300);
    // The list's "Action", then its Web Color field, the first row of its features.
    clickIn(colors, 50, 272);
    struct Case
    {
        const char* name;
        const char* typed;
        int channel; // 0 red, 1 green, 2 blue
    };
    const Case cases[] = {
        {"red", "f f 0 0 0 0", 0},
        {"green", "0 0 f f 0 0", 1},
    };
    Visual* visual = DefaultVisual(display, DefaultScreen(display));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clickIn(colors, 577, 76);
        keys(std::string("ctrl+a ") + c.typed + " Return");
        pointerAway();
        // The swatch left of "Action".
        unsigned long pixel = 0;
        EXPECT_TRUE(waitFor([&] {
            const std::vector<unsigned long> swatch = pixels(colors, 20, 270, 4, 4);
            if (swatch.empty())
                return false;
            pixel = swatch[5];
            const unsigned long masks[3] = {visual->red_mask, visual->green_mask, visual->blue_mask};
            for (int channel = 0; channel < 3; ++channel) {
                const int shift = __builtin_ctzl(masks[channel]);
                const unsigned long full = masks[channel] >> shift;
                const bool high = ((pixel & masks[channel]) >> shift) > full * 3 / 4;
                if (high != (channel == c.channel))
                    return false;
            }
            return true;
        })) << std::hex << pixel;
    }
}

// A text colour typed in the colour editor, which lies over the settings window: once
// the colour editor is closed, the settings window shows all its texts in the new
// colour, as it paints them when it opens afresh.
TEST_F(EditorX11SdkHost, AColourTypedRepaintsTheSettingsWindowWhole)
{
    clickIn(editor, kSetupButton.x, kSetupButton.y);
    Window settings = 0;
    ASSERT_TRUE(waitFor([&] { return (settings = shownWindowOfSize(360, 270)) != 0; }));
    pointerAway();
    const auto settled = [&] { return settledPixels(settings, 0, 0, 360, 270); };
    const std::vector<unsigned long> before = settled();
    // "UI colors"; the list's "Text", its Web Color field, magenta; the close button.
    clickIn(settings, 303, 235);
    Window colors = 0;
    ASSERT_TRUE(waitFor([&] { return (colors = shownWindowOfSize(640, 334)) != 0; }));
    wait(300);
    clickIn(colors, 50, 146);
    clickIn(colors, 577, 76);
    keys("ctrl+a f f 0 0 f f Return");
    clickIn(colors, 627, 11);
    ASSERT_TRUE(waitFor([&] { return shownWindowOfSize(640, 334) == 0; })) << "the colour editor closes";
    pointerAway();
    const std::vector<unsigned long> repainted = settled();
    ASSERT_EQ(repainted.size(), before.size());
    EXPECT_TRUE(repainted != before) << "the texts show the new colour";

    // Closed and opened again: what it paints afresh.
    clickIn(settings, 347, 13);
    ASSERT_TRUE(waitFor([&] { return shownWindowOfSize(360, 270) == 0; })) << "the settings window closes";
    clickIn(editor, kSetupButton.x, kSetupButton.y);
    ASSERT_TRUE(waitFor([&] { return (settings = shownWindowOfSize(360, 270)) != 0; }));
    pointerAway();
    EXPECT_TRUE(repainted == settled()) << "the repaint left old colours";
}

// A program chosen from the program list: its bank's list, then a program of it; the
// program's name shows on the list's button.
TEST_F(EditorX11SdkHost, AProgramFromTheProgramList)
{
    const auto name = [&] { return pixels(editor, kProgramList.x - 50, kProgramList.y - 7, 100, 14); };
    const std::vector<unsigned long> before = name();
    clickIn(editor, kProgramList.x, kProgramList.y);
    // The bank list: 2 rows of 16 pixels from 4, its width the button's.
    Window banks = 0;
    ASSERT_TRUE(waitFor([&] {
        for (Window child : childWindows(display, DefaultRootWindow(display))) {
            const std::optional<XWindowAttributes> a = windowAttributes(display, child);
            if (a && a->override_redirect && a->map_state == IsViewable && a->width > 1)
                banks = onlyChildWindow(display, child);
        }
        return banks != 0;
    })) << "the program list opens";
    wait(300);
    // "Factory ROM", its second row: its programs open beside it.
    clickIn(banks, 30, 30);
    Window programs = 0;
    ASSERT_TRUE(waitFor([&] {
        for (Window child : childWindows(display, DefaultRootWindow(display))) {
            const std::optional<XWindowAttributes> a = windowAttributes(display, child);
            const Window inner = a && a->map_state == IsViewable && a->width > 1 ? onlyChildWindow(display, child) : 0;
            if (inner && inner != banks && inner != editor && a->override_redirect)
                programs = inner;
        }
        return programs != 0;
    })) << "the bank's programs open";
    wait(300);
    clickIn(programs, 30, 45);
    pointerAway();
    EXPECT_TRUE(waitFor([&] { return name() != before; })) << "the program chosen shows";
}

// Points of the preset manager (544 x 330, from its top left): the bank list's
// "Factory ROM" row, its "+" and its Save button.
constexpr CEditorPoint kFactoryBankRow{60, 81};
constexpr CEditorPoint kBankAdd{23, 286};
constexpr CEditorPoint kBankSave{154, 287};

// editorhost with the stand-in file panel first on its search path.
class EditorX11SdkHostFilePanel : public EditorX11SdkHost
{
protected:
    void SetUp() override { startHost(panel.folder()); }

    // The panel started by a click on the preset manager's Save: its process id.
    int saveFromThePresetManager(Window manager)
    {
        clickIn(manager, kFactoryBankRow.x, kFactoryBankRow.y);
        clickIn(manager, kBankSave.x, kBankSave.y);
        int pid = 0;
        EXPECT_TRUE(waitFor([&] { return (pid = panel.takeProcessId()) > 0; }, 20000)) << "the panel starts";
        return pid;
    }
    static std::string fileBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    CStandInFilePanel panel;
};

// A bank saved through a panel while editorhost runs: a click made while the panel shows
// does nothing, then or later (a frozen host would run it once the panel closed); the
// panel's answer is where the bank goes. editorhost ended while a panel shows (killed,
// nothing torn down) ends the panel too.
TEST_F(EditorX11SdkHostFilePanel, APanelLeavesTheHostRunningAndEndsWithIt)
{
    clickIn(editor, kPresetsButton.x, kPresetsButton.y);
    Window manager = 0;
    ASSERT_TRUE(waitFor([&] { return (manager = shownWindowOfSize(544, 330)) != 0; }));
    wait(300);
    const int saving = saveFromThePresetManager(manager);
    ASSERT_GT(saving, 0);
    pointerAway();
    const auto bankList = [&] { return pixels(manager, 10, 50, 160, 220); };
    const std::vector<unsigned long> banks = bankList();
    clickIn(manager, kBankAdd.x, kBankAdd.y);
    pointerAway();
    EXPECT_TRUE(processIsRunning(saving)) << "the panel still shows";

    CTempFolder files;
    const std::string file = files.file("factory.cbf");
    panel.answer(file + "\n");
    EXPECT_TRUE(waitFor([&] { return !processExists(saving); }, 20000)) << "ended and reaped";
    EXPECT_TRUE(waitFor([&] { return fileBytes(file).size() > 4; }, 20000)) << "the bank is saved there";
    panel.clearAnswer();
    wait(500);
    EXPECT_TRUE(bankList() == banks) << "the click made while the panel showed added no bank";

    const int ending = saveFromThePresetManager(manager);
    ASSERT_GT(ending, 0);
    endHost(SIGKILL);
    EXPECT_TRUE(waitFor([&] { return !processIsRunning(ending); }, 10000)) << "no panel outlives its host";
}

// A wheel notch over the Output knob while the model list is open closes the list and
// leaves the knob's value as it was.
TEST_F(EditorX11SdkHost, AWheelNotchOutsideAnOpenListOnlyClosesIt)
{
    const std::vector<unsigned long> before = readOut(kOutputReadOut);
    clickIn(editor, kModelButton.x, kModelButton.y);
    ASSERT_TRUE(waitFor([&] { return shownPopups() == 1; })) << "the model list opens";
    ASSERT_EQ(xdotool("mousemove --window " + std::to_string(editor) + " " + std::to_string(kOutputKnob.x) + " " +
                      std::to_string(kOutputKnob.y) + " click 5"),
              0);
    EXPECT_TRUE(waitFor([&] { return shownPopups() == 0; })) << "the notch closes the list";
    pointerAway();
    wait(500);
    EXPECT_EQ(readOut(kOutputReadOut), before) << "Output reads as before";
}

// With the on-screen keyboard off, a double-click on Output's read-out while the settings
// window is the active one opens its edit: 0 typed there changes what it reads, 0.5 (the
// first program's value) brings back what it read first.
TEST_F(EditorX11SdkHost, ADoubleClickOnAReadOutEditsItWhileTheSettingsWindowIsActive)
{
    clickIn(editor, kSetupButton.x, kSetupButton.y);
    Window settings = 0;
    ASSERT_TRUE(waitFor([&] { return (settings = shownWindowOfSize(360, 270)) != 0; }));
    wait(300);
    // "Virtual keyboard": off.
    clickIn(settings, 141, 180);
    const std::vector<unsigned long> first = readOut(kOutputReadOut);
    struct Case
    {
        const char* typed;
        bool readsAsFirst;
    };
    const Case cases[] = {{"0", false}, {"period 5", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        // The settings window active: a click on its empty foot.
        clickIn(settings, 20, 258);
        const std::vector<unsigned long> shown = readOut(kOutputReadOut);
        ASSERT_EQ(test::doubleClickThroughXTest(ZEK_X11_CLICKS_PATH, editor, kOutputReadOut.x, kOutputReadOut.y), 0);
        // The keys go once the edit shows over the read-out and holds the keyboard, and a
        // little after, as a user would type.
        ASSERT_TRUE(waitFor([&] { return readOut(kOutputReadOut) != shown && editHasKeyboard(); }))
            << "the edit opens";
        wait(200);
        keys(std::string(c.typed) + " Return");
        pointerAway();
        ASSERT_TRUE(waitFor([&] { return !editHasKeyboard(); })) << "Return closes the edit";
        EXPECT_TRUE(waitFor([&] { return (readOut(kOutputReadOut) == first) == c.readsAsFirst; }));
    }
}
// New presets named by typing at once, as a user who does not wait for the name box does:
// a click on the presets' "+" and the name typed 0 ms after its release ("P01": a capital,
// with its Shift, then digits; then Return), thirty times. Every name arrives whole, and
// editorhost's window (the view's parent, where the editor hands the keys it does not use)
// gets none of those keys, nor the Shift. The test plays a window manager that looks at
// each click before the window gets it, as openbox does (it focuses and raises, then
// replays the press): a passive grab of the left button on the manager's window freezes
// the pointer at the press, and the keys typed after the release reach the editor first;
// the test replays the press once the server has taken the keys. (Under a window manager
// that grabs the button there itself, its own grab does this.)
class EditorX11SdkHostNames : public EditorX11SdkHost
{
};

TEST_F(EditorX11SdkHostNames, NamesTypedAtOnceAfterPlusArriveWhole)
{
    clickIn(editor, kPresetsButton.x, kPresetsButton.y);
    Window manager = 0;
    ASSERT_TRUE(waitFor([&] { return (manager = shownWindowOfSize(kManagerWidth, kManagerHeight)) != 0; }))
        << "the manager opens";
    wait(300);
    clickIn(manager, kBankAdd.x, kBankAdd.y);
    ASSERT_EQ(xdotool("type --delay 40 Mine"), 0);
    keys("Return");
    ASSERT_TRUE(waitFor([&] { return test::storedUserBanks(home().path()) == std::vector<std::string>{"Mine:"}; }))
        << ::testing::PrintToString(test::storedUserBanks(home().path()));
    ASSERT_TRUE(waitFor([&] { return shownPopups() == 0; })) << "the name box closes";
    const auto parentOf = [&](Window window) {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, window, &root, &parent, &children, &count))
            return Window(0);
        if (children)
            XFree(children);
        return parent;
    };
    // What editorhost's window is sent: the keys the editor hands on.
    const Window hostWindow = parentOf(editor);
    ASSERT_NE(hostWindow, Window(0));
    XSelectInput(display, hostWindow, KeyPressMask | KeyReleaseMask);
    const auto handedOn = [&] {
        std::vector<std::string> got;
        XSync(display, False);
        XEvent event{};
        while (XCheckWindowEvent(display, hostWindow, KeyPressMask | KeyReleaseMask, &event))
            if (event.xkey.send_event)
                got.push_back(std::string(event.type == KeyPress ? "press " : "release ") +
                              XKeysymToString(XLookupKeysym(&event.xkey, 0)));
        return got;
    };
    // The window manager's stand-in, where no window manager grabs the button there.
    const Window managerWindow = parentOf(manager);
    ASSERT_NE(managerWindow, Window(0));
    static bool refused = false;
    refused = false;
    const XErrorHandler before = XSetErrorHandler([](Display*, XErrorEvent*) {
        refused = true;
        return 0;
    });
    XGrabButton(display, Button1, AnyModifier, managerWindow, False, ButtonPressMask | ButtonReleaseMask,
                GrabModeSync, GrabModeAsync, None, None);
    XSync(display, False);
    XSetErrorHandler(before);
    const bool standIn = !refused;
    handedOn();

    std::string expected = "Mine:";
    // The click and the keys in one write to the server: the keys come 0 ms after the
    // release, however late editorhost or the editor gets the processor.
    const std::string plus = std::string(ZEK_X11_CLICKS_PATH) + " --window " + std::to_string(manager) + " " +
                             std::to_string(kPresetAdd.x) + " " + std::to_string(kPresetAdd.y) + " --count 1 --keys ";
    for (int k = 1; k <= 30; ++k) {
        const char tens = char('0' + k / 10);
        const char ones = char('0' + k % 10);
        const std::string name = std::string("P") + tens + ones;
        SCOPED_TRACE(name);
        ASSERT_EQ(std::system((plus + "'Shift_L+p " + tens + " " + ones + " Return'").c_str()), 0);
        if (standIn) {
            // The server has taken the keys; the press waits for the stand-in.
            XEvent press{};
            ASSERT_TRUE(waitFor([&] { return XCheckTypedWindowEvent(display, managerWindow, ButtonPress, &press); }))
                << "the stand-in holds the press";
            XAllowEvents(display, ReplayPointer, CurrentTime);
            XSync(display, False);
        }
        expected += " 222l:" + name;
        EXPECT_TRUE(waitFor([&] { return test::storedUserBanks(home().path()) == std::vector<std::string>{expected}; },
                            20000))
            << ::testing::PrintToString(test::storedUserBanks(home().path()));
        EXPECT_TRUE(waitFor([&] { return shownPopups() == 0; })) << "no name box left open";
        EXPECT_EQ(handedOn(), std::vector<std::string>{}) << "keys of the name reached editorhost's window";
        // The stored banks as they are, whatever came of this one.
        const std::vector<std::string> now = test::storedUserBanks(home().path());
        ASSERT_EQ(now.size(), 1u);
        expected = now[0];
    }
}

} // namespace
} // namespace zek::test::sdkhost
