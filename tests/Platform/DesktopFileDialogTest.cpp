// The desktop's file panels: which program is chosen, the argument vectors it gets (no
// shell ever reads them), how its exit status and output become the answer, and when the
// session looks for the program's window. The programs are found in a temporary search
// path and never started: a recording runner stands in and answers with a program that
// has ended with a scripted status and output, or one that runs until told. (The window
// search on a real X server: X11WindowSystemTest.cpp.)

#include "Platform/ChildProcess.h"
#include "Platform/DesktopFileDialog.h"
#include "Platform/HeadlessRunLoop.h"
#include "Platform/HeadlessWindowSystem.h"
#include "Platform/ProcessRunner.h"
#include "Platform/ProcessSpawn.h"
#include "support/ForwardingWindowSystem.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using namespace zek::platform;
using Args = std::vector<std::string>;

namespace {

// A program that has ended before its first poll.
class CEndedChild final : public CChildProcess
{
public:
    CEndedChild(int status, const std::string& output)
    {
        appendOutput(output.data(), output.size());
        ended(status);
    }
    bool poll() override { return true; }
    void terminate() override {}
    void leaveRunning() override {}
};

class CScriptedRunner final : public CProcessRunner
{
public:
    // A status of kCannotStart: start fails.
    static constexpr int kCannotStart = -1000;

    CScriptedRunner(int status, std::string output) : mStatus(status), mOutput(std::move(output)), mScope(*this) {}
    int run(const Args& arguments) override
    {
        runs.push_back(arguments);
        return mStatus;
    }
    std::unique_ptr<CChildProcess> start(const Args& arguments, CChildOutput, std::string& error) override
    {
        runs.push_back(arguments);
        if (mStatus == kCannotStart) {
            error = "Permission denied";
            return nullptr;
        }
        return std::make_unique<CEndedChild>(mStatus, mOutput);
    }
    std::vector<Args> runs;

private:
    int mStatus;
    std::string mOutput;
    CProcessRunnerScope mScope;
};

CFileDialogPanel panel(CFileDialogKind kind, bool multiple = false, std::string name = "", std::string folder = "",
                       uint64_t parentWindow = 0, std::string title = "")
{
    CFileDialogPanel p;
    p.title = std::move(title);
    p.folder = std::move(folder);
    p.parentWindow = parentWindow;
    p.kind = kind;
    p.allowsMultipleSelection = multiple;
    p.nameFieldValue = std::move(name);
    if (kind != CFileDialogKind::Folder)
        p.allowedFileTypes = {{"cbf", "Compressed bank files"}};
    return p;
}

// The answer of a panel whose program has ended: there at the first poll.
CFileDialogAnswer answerOf(CFileDialogProvider& provider, const CFileDialogPanel& p)
{
    CFileDialogAnswer answer;
    std::unique_ptr<CFileDialogSession> session = provider.start(p);
    EXPECT_NE(session, nullptr);
    if (session) {
        EXPECT_TRUE(session->poll(answer));
    }
    return answer;
}

// A folder of fake programs: only the names given are executable.
class ProgramFolder
{
public:
    explicit ProgramFolder(const std::vector<const char*>& programs)
    {
        for (const char* name : programs) {
            const std::string path = mTemp.file(name);
            std::ofstream(path) << "#!/bin/sh\nexit 99\n";
            chmod(path.c_str(), 0755);
        }
        std::ofstream(mTemp.file("kdialog.txt")) << "not a program";
    }
    std::string path() const { return mTemp.path(); }
    std::string program(const char* name) const { return mTemp.file(name); }

private:
    zek::test::CTempFolder mTemp;
};

TEST(DesktopFileDialog, ZenityArgumentsPerPanel)
{
    struct Case
    {
        const char* name;
        CFileDialogPanel panel;
        Args arguments;
    };
    const Case cases[] = {
        {"open one", panel(CFileDialogKind::Open), {"Z", "--file-selection", "--file-filter=Compressed bank files (*.cbf) | *.cbf"}},
        {"open several",
         panel(CFileDialogKind::Open, true),
         {"Z", "--file-selection", "--multiple", "--separator=\n", "--file-filter=Compressed bank files (*.cbf) | *.cbf"}},
        {"save with a name that a shell would expand",
         panel(CFileDialogKind::Save, false, "My $(bank); `x`.cbf"),
         {"Z", "--file-selection", "--save", "--confirm-overwrite", "--filename=My $(bank); `x`.cbf",
          "--file-filter=Compressed bank files (*.cbf) | *.cbf"}},
        {"folder", panel(CFileDialogKind::Folder, true, "ignored"), {"Z", "--file-selection", "--directory"}},
        {"save in the last folder, above its window",
         panel(CFileDialogKind::Save, false, "Warm.cbf", "/home/u/banks", 4242),
         {"Z", "--file-selection", "--modal", "--attach=4242", "--save", "--confirm-overwrite",
          "--filename=/home/u/banks/Warm.cbf", "--file-filter=Compressed bank files (*.cbf) | *.cbf"}},
        {"open in the last folder", panel(CFileDialogKind::Open, false, "", "/home/u/banks/"),
         {"Z", "--file-selection", "--filename=/home/u/banks/", "--file-filter=Compressed bank files (*.cbf) | *.cbf"}},
        {"a folder in the last folder", panel(CFileDialogKind::Folder, false, "ignored", "/home/u"),
         {"Z", "--file-selection", "--directory", "--filename=/home/u/"}},
        {"titled, above its window", panel(CFileDialogKind::Save, false, "Warm.cbf", "", 4242, "Save Bank"),
         {"Z", "--file-selection", "--title=Save Bank", "--modal", "--attach=4242", "--save", "--confirm-overwrite",
          "--filename=Warm.cbf", "--file-filter=Compressed bank files (*.cbf) | *.cbf"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CDesktopFileDialogProvider::zenityArguments("Z", c.panel), c.arguments);
    }
}

TEST(DesktopFileDialog, KdialogArgumentsPerPanel)
{
    struct Case
    {
        const char* name;
        CFileDialogPanel panel;
        Args arguments;
    };
    const Case cases[] = {
        {"open one", panel(CFileDialogKind::Open), {"K", "--getopenfilename", ".", "Compressed bank files (*.cbf)"}},
        {"open several",
         panel(CFileDialogKind::Open, true),
         {"K", "--getopenfilename", "--multiple", "--separate-output", ".", "Compressed bank files (*.cbf)"}},
        {"save", panel(CFileDialogKind::Save, false, "Warm.cbf"),
         {"K", "--getsavefilename", "Warm.cbf", "Compressed bank files (*.cbf)"}},
        {"a name that looks like an option stays a name", panel(CFileDialogKind::Save, false, "--help.cbf"),
         {"K", "--getsavefilename", "./--help.cbf", "Compressed bank files (*.cbf)"}},
        {"folder", panel(CFileDialogKind::Folder), {"K", "--getexistingdirectory", "."}},
        {"save in the last folder, above its window",
         panel(CFileDialogKind::Save, false, "Warm.cbf", "/home/u/banks", 4242),
         {"K", "--attach", "4242", "--getsavefilename", "/home/u/banks/Warm.cbf", "Compressed bank files (*.cbf)"}},
        {"open in the last folder", panel(CFileDialogKind::Open, false, "", "/home/u/banks"),
         {"K", "--getopenfilename", "/home/u/banks/", "Compressed bank files (*.cbf)"}},
        {"a folder in the last folder", panel(CFileDialogKind::Folder, false, "", "/home/u"),
         {"K", "--getexistingdirectory", "/home/u/"}},
        {"titled, above its window", panel(CFileDialogKind::Open, false, "", "", 4242, "Load Bank"),
         {"K", "--title", "Load Bank", "--attach", "4242", "--getopenfilename", ".", "Compressed bank files (*.cbf)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CDesktopFileDialogProvider::kdialogArguments("K", c.panel), c.arguments);
    }
}

TEST(DesktopFileDialog, FindsExecutablesInAbsoluteFoldersOnly)
{
    ProgramFolder folder({"zenity"});
    EXPECT_EQ(findProgram("zenity", "/nonexistent:" + folder.path()), folder.program("zenity"));
    EXPECT_EQ(findProgram("kdialog.txt", folder.path()), "") << "not executable";
    EXPECT_EQ(findProgram("zenity", ""), "");
    EXPECT_EQ(findProgram("zenity", "relative:.:"), "");
}

TEST(DesktopFileDialog, AnswersFromTheProgramsStatusAndOutput)
{
    using Status = CFileDialogAnswer::Status;
    struct Case
    {
        const char* name;
        std::vector<const char*> programs;
        bool display;
        int status;
        std::string output;
        Status expected;
        Args paths;
        const char* program; // run, or null
        const char* error;
    };
    const Case cases[] = {
        {"zenity chosen first", {"zenity", "kdialog"}, true, 0, "/a/b.cbf\n", Status::Chosen, {"/a/b.cbf"}, "zenity", ""},
        {"kdialog when zenity is missing", {"kdialog"}, true, 0, "/a/b.cbf\n/a/c d.cbf\n", Status::Chosen,
         {"/a/b.cbf", "/a/c d.cbf"}, "kdialog", ""},
        {"cancel", {"zenity"}, true, 1, "", Status::Cancelled, {}, "zenity", ""},
        {"success without a path", {"zenity"}, true, 0, "\n", Status::Cancelled, {}, "zenity", ""},
        {"program that cannot run", {"zenity"}, true, 127, "", Status::Unavailable, {}, "zenity", "could not be started"},
        {"program that cannot start", {"zenity"}, true, CScriptedRunner::kCannotStart, "", Status::Unavailable, {},
         "zenity", "could not be started (Permission denied)"},
        {"a host that reaped the program: its path is the choice", {"zenity"}, true, -1, "/a/b.cbf\n", Status::Chosen,
         {"/a/b.cbf"}, "zenity", ""},
        {"ended by a signal, nothing printed", {"zenity"}, true, -1, "", Status::Cancelled, {}, "zenity", ""},
        {"relative paths are not taken", {"zenity"}, true, 0, "b.cbf\n/a/c.cbf\n../d.cbf\n", Status::Chosen,
         {"/a/c.cbf"}, "zenity", ""},
        {"neither program", {}, true, 0, "", Status::Unavailable, {}, nullptr,
         "neither zenity nor kdialog was found. Install one of them with the system's package manager"},
        {"no display", {"zenity"}, false, 0, "", Status::Unavailable, {}, nullptr,
         "the session has no display"},
        {"an answer over the cap: never a cut path", {"zenity"}, true, 0,
         "/a/" + std::string(CChildProcess::kMaxOutputBytes, 'x') + "\n", Status::Unavailable, {}, "zenity",
         "zenity answered with more than 1048576 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramFolder folder(c.programs);
        CScriptedRunner runner(c.status, c.output);
        CDesktopFileDialogProvider provider(folder.path(), c.display);
        const CFileDialogAnswer answer = answerOf(provider, panel(CFileDialogKind::Open, true));
        EXPECT_EQ(answer.status, c.expected);
        EXPECT_EQ(answer.paths, c.paths);
        EXPECT_NE(answer.error.find(c.error), std::string::npos) << answer.error;
        if (!c.program) {
            EXPECT_TRUE(runner.runs.empty());
            continue;
        }
        ASSERT_EQ(runner.runs.size(), 1u);
        EXPECT_EQ(runner.runs[0][0], folder.program(c.program));
    }
}

// A single choice is the whole output but the line break the program ends it with: a
// file name may hold a line break of its own.
TEST(DesktopFileDialog, ASingleChoiceIsTheWholeOutput)
{
    using Status = CFileDialogAnswer::Status;
    struct Case
    {
        const char* name;
        std::string output;
        Status expected;
        Args paths;
    };
    const Case cases[] = {
        {"a path and its line break", "/a/b.cbf\n", Status::Chosen, {"/a/b.cbf"}},
        {"a path without one", "/a/b.cbf", Status::Chosen, {"/a/b.cbf"}},
        {"a name with a line break", "/a/line\nbreak.cbf\n", Status::Chosen, {"/a/line\nbreak.cbf"}},
        {"a relative path", "b.cbf\n", Status::Cancelled, {}},
        {"nothing", "", Status::Cancelled, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CFileDialogAnswer answer = CDesktopFileDialogProvider::answerOf("zenity", 0, c.output, false);
        EXPECT_EQ(answer.status, c.expected);
        EXPECT_EQ(answer.paths, c.paths);
    }
}

TEST(FileDialogProviderScope, InstallsAndRestores)
{
    CFileDialogProvider* before = &fileDialogProvider();
    {
        CDesktopFileDialogProvider mine("", false);
        CFileDialogProviderScope scope(mine);
        EXPECT_EQ(&fileDialogProvider(), &mine);
        EXPECT_EQ(answerOf(fileDialogProvider(), panel(CFileDialogKind::Save)).status,
                  CFileDialogAnswer::Status::Unavailable);
    }
    EXPECT_EQ(&fileDialogProvider(), before);
}

// ---- the search for the program's window -------------------------------------------------

constexpr int kPanelProcessId = 4242;
constexpr uint64_t kHostWindow = 77;
constexpr uint64_t kTick = 20'000'000;

// A panel program that runs until told to end; the loop's descriptors may tell its end
// (watchEnd) where the case says so (it has none to watch: the loop is never told).
class CRunningChild final : public CChildProcess
{
public:
    CRunningChild(const bool& ends, bool endWatched) : mEnds(ends), mEndWatched(endWatched) {}
    bool poll() override
    {
        if (mEnds && !hasEnded())
            ended(1);
        return hasEnded();
    }
    int processId() const override { return kPanelProcessId; }
    bool watchEnd(CRunLoop&, std::function<void()>) override { return mEndWatched; }
    void terminate() override {}
    void leaveRunning() override {}

private:
    const bool& mEnds;
    bool mEndWatched;
};

// The headless back-end the test's own forwards to, made before the forwarding base.
struct CHeadlessBase
{
    CHeadlessWindowSystem headless;
};

// A back-end whose top-level windows the test changes: the changes its watches hear, the
// panel's window shown or not, the looks for it and the watches alive.
class CPanelWindowSystem final : private CHeadlessBase, public zek::test::CForwardingWindowSystem
{
public:
    explicit CPanelWindowSystem(bool watches)
        : zek::test::CForwardingWindowSystem(headless), mWatches(watches), mScope(*this)
    {
    }

    bool shown = false;
    int changes = 0; // not yet heard by a watch
    int looks = 0;
    int liveWatches = 0;

    bool setWindowOfProcessTransientFor(int processId, uint64_t windowId) override
    {
        ++looks;
        EXPECT_EQ(processId, kPanelProcessId);
        EXPECT_EQ(windowId, kHostWindow);
        return shown;
    }
    std::unique_ptr<CTopLevelWindowWatch> watchTopLevelWindows() override
    {
        return mWatches ? std::make_unique<CWatch>(*this) : nullptr;
    }

private:
    class CWatch final : public CTopLevelWindowWatch
    {
    public:
        explicit CWatch(CPanelWindowSystem& system) : mSystem(system)
        {
            ++mSystem.liveWatches;
            EXPECT_EQ(pipe(mPipe), 0);
        }
        ~CWatch() override
        {
            --mSystem.liveWatches;
            close(mPipe[0]);
            close(mPipe[1]);
        }
        int descriptor() const override { return mPipe[0]; }
        bool takeChanges() override { return std::exchange(mSystem.changes, 0) > 0; }

    private:
        CPanelWindowSystem& mSystem;
        int mPipe[2] = {-1, -1};
    };

    bool mWatches;
    CWindowSystemScope mScope;
};

// Until the window shows, the session looks for it at the start and then only when the
// back-end's watch heard a change: whether its polls tell the program's end or the loop's
// descriptors do (the headless loop takes none: a timer of its reads the watch instead).
// A back-end without a watch is looked at every poll or tick, as the only way to find it.
// Once found, or 15 s after the start, it is looked for no more and the watch goes.
TEST(DesktopFileDialog, LooksForThePanelsWindowWhenTopLevelWindowsChange)
{
    struct Case
    {
        const char* name;
        bool watches;
        bool endWatched;
        int looksAfterQuietTicks; // the start's and the quiet ticks'
    };
    const Case cases[] = {
        {"polled, with a watch", true, false, 1},
        {"end told by the loop, with a watch", true, true, 1},
        {"polled, without a watch", false, false, 11},
        {"end told by the loop, without a watch", false, true, 11},
    };
    ProgramFolder programs({"zenity"});
    CDesktopFileDialogProvider provider(programs.path(), true);
    for (const Case& c : cases) {
        for (const bool givesUp : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (givesUp ? ", nothing shows" : ", the window shows"));
            CPanelWindowSystem windows(c.watches);
            bool ends = false;
            struct CRunner final : CProcessRunner
            {
                CRunner(const bool& ends, bool endWatched) : ends(ends), endWatched(endWatched), scope(*this) {}
                int run(const Args&) override { return -1; }
                std::unique_ptr<CChildProcess> start(const Args&, CChildOutput, std::string&) override
                {
                    return std::make_unique<CRunningChild>(ends, endWatched);
                }
                const bool& ends;
                bool endWatched;
                CProcessRunnerScope scope;
            } runner(ends, c.endWatched);
            CManualRunLoopClock clock;
            CHeadlessRunLoop loop(&clock);
            CCurrentRunLoopScope current(loop);

            std::unique_ptr<CFileDialogSession> session =
                provider.start(panel(CFileDialogKind::Save, false, "", "", kHostWindow));
            CFileDialogAnswer answer;
            ASSERT_FALSE(session->poll(answer));
            if (c.endWatched) {
                ASSERT_TRUE(session->watchEnd(loop, [] {}));
            }
            // A tick of the loop, and the carrier's poll where it polls.
            const auto tick = [&] {
                clock.advance(kTick);
                loop.pump();
                if (!c.endWatched)
                    session->poll(answer);
            };
            EXPECT_EQ(windows.looks, 1) << "at the start";
            for (int i = 0; i < 10; ++i)
                tick();
            EXPECT_EQ(windows.looks, c.looksAfterQuietTicks);
            windows.changes = 1;
            tick();
            EXPECT_EQ(windows.looks, c.looksAfterQuietTicks + 1) << "a change heard: a look";

            if (givesUp)
                clock.advance(15'000'000'000);
            else
                windows.shown = true;
            windows.changes = 1;
            tick();
            const int looks = windows.looks;
            EXPECT_EQ(windows.liveWatches, 0) << "the watch goes with the search";
            windows.changes = 1;
            for (int i = 0; i < 5; ++i)
                tick();
            EXPECT_EQ(windows.looks, looks) << "looked for no more";

            ends = true;
            EXPECT_TRUE(session->poll(answer));
            EXPECT_EQ(answer.status, CFileDialogAnswer::Status::Cancelled);
        }
    }
}

} // namespace
