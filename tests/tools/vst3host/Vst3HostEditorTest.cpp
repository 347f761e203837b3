// zek_vst3host --editor with the product's bundle on a real X server (Xvfb under CI:
// scripts/test runs the tests under xvfb-run); skipped without a display. The tool is the
// host: it attaches the editor to a window of its own, serves the run loop and logs the
// edits the editor sends; the test reads its output as it comes, moves the pointer with
// xdotool, and says "close" on its input; or it opens and closes the editor many times.

#include "support/TempFolder.h"
#include "support/TestFiles.h"
#include "support/X11Tree.h"
#include "support/image/PngFile.h"

#include <X11/Xlib.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <optional>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

extern char** environ;

namespace zek::test {
namespace {

// Generous: the sanitizer build loads and paints slowly.
constexpr int kWaitMs = 120000;

// The tool running, its input and output on pipes.
class CRunningTool
{
public:
    CRunningTool(const std::vector<std::string>& arguments, const std::string& configFolder,
                 const std::string& errFile)
    {
        int in[2];
        int out[2];
        if (pipe(in) != 0 || pipe(out) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<std::string> strings{ZEK_VST3HOST_PATH};
        strings.insert(strings.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& s : strings)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        // The settings in the test's folder, so the colours are the embedded defaults.
        std::vector<std::string> environment{"XDG_CONFIG_HOME=" + configFolder};
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "XDG_CONFIG_HOME=", 16) != 0)
                environment.push_back(*e);
        std::vector<char*> envp;
        for (std::string& s : environment)
            envp.push_back(s.data());
        envp.push_back(nullptr);
        if (posix_spawn(&mPid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            mPid = -1;
        posix_spawn_file_actions_destroy(&actions);
        close(in[0]);
        close(out[1]);
        mIn = in[1];
        mOut = out[0];
    }
    ~CRunningTool()
    {
        if (mIn >= 0)
            close(mIn);
        if (mOut >= 0)
            close(mOut);
        if (mPid > 0 && !mExited) {
            kill(mPid, SIGKILL);
            waitpid(mPid, nullptr, 0);
        }
    }
    CRunningTool(const CRunningTool&) = delete;
    CRunningTool& operator=(const CRunningTool&) = delete;

    bool started() const { return mPid > 0; }
    // Every line so far.
    const std::vector<std::string>& lines() const { return mLines; }

    // Reads until a line matches; false at the end of the output or after the wait.
    bool waitForLine(const std::regex& pattern, std::smatch* match = nullptr)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kWaitMs);
        for (;;) {
            for (; mChecked < mLines.size(); ++mChecked) {
                std::smatch found;
                if (std::regex_search(mLines[mChecked], found, pattern)) {
                    if (match)
                        *match = found;
                    ++mChecked;
                    return true;
                }
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                    std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            pollfd fd{mOut, POLLIN, 0};
            if (poll(&fd, 1, int(left.count())) <= 0)
                continue;
            char bytes[4096];
            const ssize_t count = read(mOut, bytes, sizeof bytes);
            if (count <= 0)
                return false;
            mPartial.append(bytes, size_t(count));
            for (size_t end; (end = mPartial.find('\n')) != std::string::npos; mPartial.erase(0, end + 1))
                mLines.push_back(mPartial.substr(0, end));
        }
    }
    // The lines read from now on are what waitForLine looks at.
    size_t mark() const { return mLines.size(); }

    void say(const std::string& line)
    {
        const std::string text = line + "\n";
        EXPECT_EQ(write(mIn, text.data(), text.size()), ssize_t(text.size()));
    }

    // The exit status, or -1 when it does not end within the wait.
    int waitForExit()
    {
        for (int i = 0; i < kWaitMs / 50; ++i) {
            int status = 0;
            if (waitpid(mPid, &status, WNOHANG) == mPid) {
                mExited = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            poll(nullptr, 0, 50);
        }
        return -1;
    }

private:
    pid_t mPid = -1;
    int mIn = -1;
    int mOut = -1;
    bool mExited = false;
    std::string mPartial;
    std::vector<std::string> mLines;
    size_t mChecked = 0;
};

// Runs xdotool with the arguments; its exit status.
int xdotool(const CTempFolder& folder, const std::vector<std::string>& arguments)
{
    return runProgram("xdotool", arguments, folder.file("xdotool.out"), folder.file("xdotool.err")).status;
}

// The edits of the lines: "beginEdit 2", "performEdit 2 0.51", "endEdit 2".
struct CEdit
{
    std::string call;
    int id = -1;
    double value = 0.0;
};

std::vector<CEdit> editsIn(const std::vector<std::string>& lines, size_t from)
{
    static const std::regex kEdit("^(beginEdit|performEdit|endEdit) ([0-9]+)(?: (\\S+))?$");
    std::vector<CEdit> edits;
    for (size_t i = from; i < lines.size(); ++i) {
        std::smatch m;
        if (std::regex_match(lines[i], m, kEdit))
            edits.push_back({m[1], std::stoi(m[2]), m[3].matched ? std::stod(m[3]) : 0.0});
    }
    return edits;
}

// The tool's editor on the X display, with a settings folder of its own; skipped where
// there is no display.
class Vst3HostEditorX11 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!std::getenv("DISPLAY"))
            GTEST_SKIP() << "no X display (scripts/test runs these under xvfb-run)";
    }
    CTempFolder folder;
};

TEST_F(Vst3HostEditorX11, ShowsTheMainWindowTakesAGestureAndAClickAndDetaches)
{
    ASSERT_EQ(std::system("command -v xdotool >/dev/null"), 0) << "xdotool is missing: run scripts/setup";
    const std::string screenshot = folder.file("editor.png");
    CRunningTool tool({"--editor", "--screenshot", screenshot, "--screenshot-after", "300"}, folder.file("config"),
                      folder.file("stderr"));
    ASSERT_TRUE(tool.started());

    // The parameters' ids, as the tool lists them.
    std::smatch m;
    ASSERT_TRUE(tool.waitForLine(std::regex("^  ([0-9]+): \"Voltage\""), &m));
    const int voltage = std::stoi(m[1]);
    ASSERT_TRUE(tool.waitForLine(std::regex("^  ([0-9]+): \"Bypass\", .* value \"Off\""), &m));
    const int bypass = std::stoi(m[1]);
    ASSERT_TRUE(tool.waitForLine(std::regex("^editor: window (0x[0-9a-f]+) 624x163$"), &m))
        << readFileBytes(folder.file("stderr"));
    const std::string window = m[1];

    // What the window shows is what the headless window system paints.
    ASSERT_TRUE(tool.waitForLine(std::regex("^screenshot: ")));
    RgbImage shown;
    RgbImage golden;
    std::string error;
    ASSERT_TRUE(readPng(screenshot, shown, error)) << error;
    ASSERT_TRUE(readPng(std::string(ZEK_TEST_GOLDEN_DIR) + "/main_window_x1.png", golden, error)) << error;
    ASSERT_EQ(shown.width, golden.width);
    ASSERT_EQ(shown.height, golden.height);
    int differing = 0;
    for (int y = 0; y < golden.height; ++y)
        for (int x = 0; x < golden.width; ++x)
            if (std::memcmp(shown.pixel(x, y), golden.pixel(x, y), 3) != 0 && differing++ == 0)
                ADD_FAILURE() << "first differing pixel at " << x << ", " << y << " (the screenshot: " << screenshot
                              << ")";
    EXPECT_EQ(differing, 0);

    // A drag up over the voltage knob, short of its end: one gesture, the value never
    // falling and ending higher than it began.
    size_t from = tool.mark();
    ASSERT_EQ(xdotool(folder, {"mousemove", "--window", window, "142", "88", "sleep", "0.2",     //
                               "mousedown", "1", "sleep", "0.2",                                  //
                               "mousemove", "--window", window, "142", "84", "sleep", "0.1",      //
                               "mousemove", "--window", window, "142", "80", "sleep", "0.1",      //
                               "mousemove", "--window", window, "142", "76", "sleep", "0.1",      //
                               "mousemove", "--window", window, "142", "72", "sleep", "0.2",      //
                               "mouseup", "1"}),
              0);
    ASSERT_TRUE(tool.waitForLine(std::regex("^endEdit " + std::to_string(voltage) + "$")));
    std::vector<CEdit> edits = editsIn(tool.lines(), from);
    ASSERT_GE(edits.size(), 4u);
    EXPECT_EQ(edits.front().call, "beginEdit");
    EXPECT_EQ(edits.back().call, "endEdit");
    for (size_t i = 0; i < edits.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(edits[i].id, voltage);
        if (i == 0 || i + 1 == edits.size())
            continue;
        EXPECT_EQ(edits[i].call, "performEdit");
        if (i > 1) {
            EXPECT_GE(edits[i].value, edits[i - 1].value);
        }
    }
    EXPECT_GT(edits[edits.size() - 2].value, edits[1].value);
    EXPECT_LT(edits[edits.size() - 2].value, 1.0);

    // A click on Bypass switches it on, in a gesture of its own.
    from = tool.mark();
    ASSERT_EQ(xdotool(folder, {"mousemove", "--window", window, "368", "153", "sleep", "0.2", "click", "1"}), 0);
    ASSERT_TRUE(tool.waitForLine(std::regex("^endEdit " + std::to_string(bypass) + "$")));
    edits = editsIn(tool.lines(), from);
    ASSERT_EQ(edits.size(), 3u);
    EXPECT_EQ(edits[0].call, "beginEdit");
    EXPECT_EQ(edits[1].call, "performEdit");
    EXPECT_EQ(edits[1].value, 1.0);
    EXPECT_EQ(edits[2].call, "endEdit");
    for (const CEdit& edit : edits)
        EXPECT_EQ(edit.id, bypass);

    // Closing detaches: the tool exits 0 only when the editor gave back every timer,
    // event handler and host object.
    tool.say("close");
    EXPECT_TRUE(tool.waitForLine(std::regex("^editor: closed$")));
    EXPECT_EQ(tool.waitForExit(), 0) << readFileBytes(folder.file("stderr"));
}

// The tool as a host to test with by hand: a knob turned through the pointer, then the
// commands on its input. The change outlives a reopened editor, the state is saved and
// loaded, a program is chosen, and the effect processed audio in real time meanwhile.
TEST_F(Vst3HostEditorX11, TakesItsCommandsWhileTheEditorIsOpen)
{
    ASSERT_EQ(std::system("command -v xdotool >/dev/null"), 0) << "xdotool is missing: run scripts/setup";
    CRunningTool tool({"--editor"}, folder.file("config"), folder.file("stderr"));
    ASSERT_TRUE(tool.started());
    std::smatch m;
    ASSERT_TRUE(tool.waitForLine(std::regex("^  ([0-9]+): \"Voltage\", .* value \"([^\"]*)\""), &m));
    const std::string voltage = m[1];
    const std::string before = m[2];
    ASSERT_TRUE(tool.waitForLine(std::regex("^editor: window (0x[0-9a-f]+) "), &m)) << readFileBytes(folder.file("stderr"));
    const std::string window = m[1];

    ASSERT_EQ(xdotool(folder, {"mousemove", "--window", window, "142", "88", "sleep", "0.3", "mousedown", "1",
                               "sleep", "0.2", "mousemove", "--window", window, "142", "78", "sleep", "0.1",
                               "mousemove", "--window", window, "142", "68", "sleep", "0.2", "mouseup", "1"}),
              0);
    ASSERT_TRUE(tool.waitForLine(std::regex("^endEdit " + voltage + "$")));
    tool.say("params");
    ASSERT_TRUE(tool.waitForLine(std::regex("^  " + voltage + ": \"Voltage\", .* value \"([^\"]*)\""), &m));
    const std::string turned = m[1];
    EXPECT_NE(turned, before);

    const std::string state = folder.file("state.bin");
    struct Case
    {
        std::string command;
        std::string answer; // a line that must follow
    };
    const Case cases[] = {
        {"reopen", "^editor: reopened$"},
        {"params", "^  " + voltage + ": \"Voltage\", .* value \"" + turned + "\" \\([^)]+\\)$"},
        {"save " + state, "^state: saved [1-9][0-9]* bytes to " + state + "$"},
        {"program 2", "^program: 2 \""},
        {"load " + state, "^state: restored [1-9][0-9]* bytes from " + state + "$"},
        {"params", "^  " + voltage + ": \"Voltage\", .* value \"" + turned + "\" \\([^)]+\\)$"},
        {"program 99999", "^error: --program 99999: the effect has [0-9]+ programs$"},
        {"frobnicate", "^error: unknown command"},
        {"quit", "^editor: closed$"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        tool.say(c.command);
        EXPECT_TRUE(tool.waitForLine(std::regex(c.answer))) << readFileBytes(folder.file("stderr"));
    }
    ASSERT_TRUE(tool.waitForLine(std::regex("^audio: ([0-9]+) blocks in real time$"), &m));
    EXPECT_GT(std::stoi(m[1]), 10);
    EXPECT_EQ(tool.waitForExit(), 0) << readFileBytes(folder.file("stderr"));
}

// The popups shown (override-redirect top-level windows) as x, y, width, height.
std::vector<XRectangle> shownPopups(Display* display)
{
    std::vector<XRectangle> frames;
    for (Window child : childWindows(display, DefaultRootWindow(display))) {
        const std::optional<XWindowAttributes> a = windowAttributes(display, child);
        if (a && a->override_redirect && a->map_state == IsViewable && a->width * a->height > 1)
            frames.push_back({short(a->x), short(a->y), (unsigned short)(a->width), (unsigned short)(a->height)});
    }
    return frames;
}

// The editor's windows shown: its popups and its own windows (transient for the host's
// window, managed by a window manager where one runs), as x, y, width, height.
std::vector<XRectangle> shownEditorWindows(Display* display, Window host)
{
    std::vector<XRectangle> frames = shownPopups(display);
    for (Window window : shownTransientsFor(display, host))
        frames.push_back(screenRectangle(display, window));
    return frames;
}

// A visual scale chosen in the settings (150%, shown when the editor opens again), then
// "reopen": the tool asks the new view its size and gives its window that size, 936 x
// 245 (624 x 163 at 1.5), the view's window inside it as large.
TEST_F(Vst3HostEditorX11, AReopenedEditorGetsAWindowOfItsSize)
{
    ASSERT_EQ(std::system("command -v xdotool >/dev/null"), 0) << "xdotool is missing: run scripts/setup";
    CRunningTool tool({"--editor"}, folder.file("config"), folder.file("stderr"));
    ASSERT_TRUE(tool.started());
    std::smatch m;
    ASSERT_TRUE(tool.waitForLine(std::regex("^editor: window (0x[0-9a-f]+) 624x163$"), &m))
        << readFileBytes(folder.file("stderr"));
    const std::string window = m[1];
    const Window hostWindow = Window(std::stoul(window, nullptr, 16));
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    const auto waitForPopup = [&](const std::function<bool(const XRectangle&)>& wanted, XRectangle& found) {
        for (int i = 0; i < kWaitMs / 20; ++i) {
            for (const XRectangle& r : shownEditorWindows(display, hostWindow))
                if (wanted(r)) {
                    found = r;
                    return true;
                }
            poll(nullptr, 0, 20);
        }
        return false;
    };
    const auto clickAt = [&](int x, int y) {
        EXPECT_EQ(xdotool(folder, {"mousemove", std::to_string(x), std::to_string(y), "sleep", "0.2", "click", "1"}),
                  0);
    };

    // Setup, then the visual scale's list and its sixth item (150%) of seven.
    ASSERT_EQ(xdotool(folder, {"mousemove", "--window", window, "421", "16", "sleep", "0.2", "click", "1"}), 0);
    XRectangle settings{};
    ASSERT_TRUE(waitForPopup([](const XRectangle& r) { return r.width == 360 && r.height == 270; }, settings));
    poll(nullptr, 0, 300);
    clickAt(settings.x + 157, settings.y + 68);
    XRectangle scales{};
    ASSERT_TRUE(waitForPopup([&](const XRectangle& r) { return r.width != 360 && r.y > settings.y; }, scales));
    poll(nullptr, 0, 300);
    clickAt(scales.x + scales.width / 2, scales.y + 3 + (scales.height - 6) * 11 / 14);
    for (int i = 0; i < 100 && !shownPopups(display).empty(); ++i)
        poll(nullptr, 0, 20);
    ASSERT_TRUE(shownPopups(display).empty()) << "the list closed on the choice";

    tool.say("reopen");
    ASSERT_TRUE(tool.waitForLine(std::regex("^editor: window 936x245$"))) << readFileBytes(folder.file("stderr"));
    ASSERT_TRUE(tool.waitForLine(std::regex("^editor: reopened$")));
    poll(nullptr, 0, 500);
    const std::optional<XWindowAttributes> host = windowAttributes(display, hostWindow);
    ASSERT_TRUE(host);
    EXPECT_EQ(host->width, 936);
    EXPECT_EQ(host->height, 245);
    const Window editor = onlyChildWindow(display, hostWindow);
    const std::optional<XWindowAttributes> view = windowAttributes(display, editor);
    ASSERT_TRUE(view) << "the editor's window in the host's";
    EXPECT_EQ(view->width, host->width);
    EXPECT_EQ(view->height, host->height);
    XCloseDisplay(display);
    tool.say("quit");
    EXPECT_TRUE(tool.waitForLine(std::regex("^editor: closed$")));
    EXPECT_EQ(tool.waitForExit(), 0) << readFileBytes(folder.file("stderr"));
}

// A hundred editors opened in the window and closed, each a new view: every one gives
// back its timers and event handler, and the process then holds the descriptors it held
// before (each editor's connection to the display closed). Under AddressSanitizer the
// tool's exit also shows that nothing leaked.
TEST_F(Vst3HostEditorX11, OpensAndClosesAHundredTimes)
{
    CRunningTool tool({"--editor", "--editor-cycles", "100", "--run-ms", "1"}, folder.file("config"),
                      folder.file("stderr"));
    ASSERT_TRUE(tool.started());
    EXPECT_TRUE(tool.waitForLine(std::regex("^editor: 100 cycles, [0-9]+ descriptors before and after$")))
        << readFileBytes(folder.file("stderr"));
    EXPECT_TRUE(tool.waitForLine(std::regex("^editor: closed$")));
    EXPECT_EQ(tool.waitForExit(), 0) << readFileBytes(folder.file("stderr"));
}

} // namespace
} // namespace zek::test
