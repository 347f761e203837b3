#include "Platform/DesktopFileDialog.h"

#include "Platform/ChildProcess.h"
#include "Platform/ProcessRunner.h"
#include "Platform/ProcessSpawn.h"
#include "Platform/RunLoop.h"

#include <cstdlib>

namespace zek::platform {

namespace {

constexpr int kExecFailed = 127;
// How long after its start a panel's window is looked for, to make it transient.
constexpr uint64_t kWindowSearchNanoseconds = 15'000'000'000;
// How often a timer of the loop looks for the panel's window while the program's end comes
// from the loop's descriptors but no watch of the top-level windows does.
constexpr uint64_t kWindowSearchIntervalNanoseconds = 20'000'000;

bool environmentHasDisplay()
{
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value)
            return true;
    }
    return false;
}

// "*.cbf *.cpf": the patterns of the allowed types.
std::string patterns(const CFileDialogPanel& panel)
{
    std::string out;
    for (const CFileDialogType& type : panel.allowedFileTypes) {
        if (!out.empty())
            out += ' ';
        out += "*." + type.extension;
    }
    return out;
}

// The descriptions joined; a "|" would end the name part of either program's filter.
std::string filterName(const CFileDialogPanel& panel)
{
    std::string out;
    for (const CFileDialogType& type : panel.allowedFileTypes) {
        if (!out.empty())
            out += ", ";
        out += type.description.empty() ? type.extension : type.description;
    }
    for (char& c : out)
        if (c == '|')
            c = ' ';
    return out + " (" + patterns(panel) + ")";
}

// Where the panel starts: the proposed name inside the panel's folder; the folder alone
// ends in "/" (a name would be taken as the file's).
std::string startPath(const CFileDialogPanel& panel)
{
    if (panel.folder.empty())
        return panel.nameFieldValue;
    std::string folder = panel.folder;
    if (folder.back() != '/')
        folder += '/';
    return panel.kind == CFileDialogKind::Folder ? folder : folder + panel.nameFieldValue;
}

std::vector<std::string> splitLines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        if (end > start)
            lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

CFileDialogAnswer unavailable(std::string reason)
{
    CFileDialogAnswer answer;
    answer.status = CFileDialogAnswer::Status::Unavailable;
    answer.error = std::move(reason);
    return answer;
}

// The panel's program, polled (or watched through the loop's descriptors) until it ends;
// its answer is kept from then on. While it runs, its window is looked for until it shows
// (for kWindowSearchNanoseconds at most) and made transient for the window it belongs to:
// a program that ignores the window it was attached to (zenity 3.44's file selection)
// leaves it without, and a click on the host would put the panel behind the host and the
// editor's windows. A look costs the server a round trip for each top-level window, so
// after the first, at the start, it looks again only when the window system's watch of
// the top-level windows heard a change: told by the loop's descriptors where it watches
// the program's end, else read at each poll. Without a watch (a back-end that has none,
// or a loop that refuses its descriptor) every poll looks, or a short timer of the loop.
class CDesktopFileDialogSession final : public CFileDialogSession
{
public:
    CDesktopFileDialogSession(std::unique_ptr<CChildProcess> child, std::string program, bool multipleSelection,
                              uint64_t parentWindow)
        : mChild(std::move(child)), mProgram(std::move(program)), mMultipleSelection(multipleSelection),
          mParentWindow(parentWindow), mStarted(CRunLoop::currentNowNanoseconds())
    {
        if (mParentWindow == 0)
            return;
        // The watch first: a window that shows after the first look is heard. (Without
        // one, the first poll or tick looks.)
        mWindows = windowSystem().watchTopLevelWindows();
        if (mWindows)
            lookForWindow();
    }

    bool poll(CFileDialogAnswer& answer) override
    {
        if (mChild) {
            if (!mChild->poll()) {
                searchAgain();
                return false;
            }
            stopWindowSearch();
            // A cut answer would name another file: none is taken.
            mAnswer = mChild->outputCut()
                          ? unavailable(mProgram + " answered with more than " +
                                        std::to_string(CChildProcess::kMaxOutputBytes) + " bytes")
                          : CDesktopFileDialogProvider::answerOf(mProgram, mChild->exitStatus(), mChild->output(),
                                                                 mMultipleSelection);
            mChild.reset();
        }
        answer = mAnswer;
        return true;
    }

    // The panel's window, found by its program's process id.
    void bringToFront() override
    {
        if (mChild)
            windowSystem().activateWindowOfProcess(mChild->processId());
    }

    bool watchEnd(CRunLoop& loop, std::function<void()> ended) override
    {
        if (!mChild || !mChild->watchEnd(loop, std::move(ended)))
            return false;
        if (mParentWindow == 0)
            return true;
        mSearchLoop = &loop;
        if (mWindows &&
            (mWindowsWatch = loop.addDescriptorWatch(mWindows->descriptor(), onSearchAgain, this)) != kNoWatch) {
            // Nothing may come: the search still ends in time.
            const uint64_t now = loop.nowNanoseconds();
            const uint64_t elapsed = now > mStarted ? now - mStarted : 0;
            mSearchTimer = loop.addTimer(elapsed < kWindowSearchNanoseconds ? kWindowSearchNanoseconds - elapsed : 1,
                                         onSearchTimeUp, this);
        } else {
            mSearchTimer = loop.addTimer(kWindowSearchIntervalNanoseconds, onSearchAgain, this);
        }
        return true;
    }

    ~CDesktopFileDialogSession() override { stopWindowSearch(); }

private:
    // From the watch's descriptor, or the timer that stands in for it.
    static void onSearchAgain(uint64_t, void* context)
    {
        static_cast<CDesktopFileDialogSession*>(context)->searchAgain();
    }

    static void onSearchTimeUp(RunLoopTimerId, void* context)
    {
        static_cast<CDesktopFileDialogSession*>(context)->stopWindowSearch();
    }

    // Looks again if the top-level windows changed (without a watch: always), while the
    // program runs and its time lasts.
    void searchAgain()
    {
        if (mParentWindow == 0 || !mChild)
            return;
        if (searchTimeIsUp())
            stopWindowSearch();
        else if (!mWindows || mWindows->takeChanges())
            lookForWindow();
    }

    void lookForWindow()
    {
        if (windowSystem().setWindowOfProcessTransientFor(mChild->processId(), mParentWindow) || searchTimeIsUp())
            stopWindowSearch();
    }

    bool searchTimeIsUp() const
    {
        const uint64_t now = CRunLoop::currentNowNanoseconds();
        return now > mStarted && now - mStarted > kWindowSearchNanoseconds;
    }

    void stopWindowSearch()
    {
        mParentWindow = 0;
        if (mSearchLoop) {
            mSearchLoop->removeTimer(mSearchTimer);
            mSearchLoop->removeDescriptorWatch(mWindowsWatch);
        }
        mSearchLoop = nullptr;
        mSearchTimer = kNoTimer;
        mWindowsWatch = kNoWatch;
        // Its descriptor is watched no more: its connection closes.
        mWindows.reset();
    }

    std::unique_ptr<CChildProcess> mChild; // ended with the session (the reaper finishes it)
    std::string mProgram;
    bool mMultipleSelection;
    uint64_t mParentWindow; // 0 once the panel's window is transient for it, or no more looked for
    uint64_t mStarted;      // the loop's time (CRunLoop::currentNowNanoseconds)
    std::unique_ptr<CTopLevelWindowWatch> mWindows; // while the window is looked for
    CRunLoop* mSearchLoop = nullptr;                // while the loop tells when to look again
    RunLoopWatchId mWindowsWatch = kNoWatch;        // the watch's descriptor
    RunLoopTimerId mSearchTimer = kNoTimer;         // the search's end, or the timer that looks
    CFileDialogAnswer mAnswer;
};

} // namespace

CFileDialogProvider::~CFileDialogProvider() = default;

CFileDialogSession::~CFileDialogSession() = default;

void CFileDialogSession::bringToFront() {}

bool CFileDialogSession::watchEnd(CRunLoop&, std::function<void()>)
{
    return false;
}

CDesktopFileDialogProvider::CDesktopFileDialogProvider(std::string searchPath, bool hasDisplay)
    : mFromEnvironment(false), mSearchPath(std::move(searchPath)), mHasDisplay(hasDisplay)
{
}

std::vector<std::string> CDesktopFileDialogProvider::zenityArguments(const std::string& program,
                                                                     const CFileDialogPanel& panel)
{
    std::vector<std::string> arguments{program, "--file-selection"};
    // Else the title bar reads "zenity".
    if (!panel.title.empty())
        arguments.push_back("--title=" + panel.title);
    // Above the window it belongs to, which waits for it.
    if (panel.parentWindow != 0) {
        arguments.push_back("--modal");
        arguments.push_back("--attach=" + std::to_string(panel.parentWindow));
    }
    switch (panel.kind) {
    case CFileDialogKind::Folder:
        arguments.push_back("--directory");
        if (!panel.folder.empty())
            arguments.push_back("--filename=" + startPath(panel));
        return arguments;
    case CFileDialogKind::Save:
        arguments.push_back("--save");
        arguments.push_back("--confirm-overwrite");
        break;
    case CFileDialogKind::Open:
        if (panel.allowsMultipleSelection) {
            arguments.push_back("--multiple");
            arguments.push_back("--separator=\n");
        }
        break;
    }
    if (!panel.folder.empty() || !panel.nameFieldValue.empty())
        arguments.push_back("--filename=" + startPath(panel));
    if (!panel.allowedFileTypes.empty()) {
        arguments.push_back("--file-filter=" + filterName(panel) + " | " + patterns(panel));
        if (panel.allowsOtherFileTypes)
            arguments.push_back("--file-filter=* | *");
    }
    return arguments;
}

std::vector<std::string> CDesktopFileDialogProvider::kdialogArguments(const std::string& program,
                                                                      const CFileDialogPanel& panel)
{
    std::vector<std::string> arguments{program};
    if (!panel.title.empty()) {
        arguments.push_back("--title");
        arguments.push_back(panel.title);
    }
    if (panel.parentWindow != 0) {
        arguments.push_back("--attach");
        arguments.push_back(std::to_string(panel.parentWindow));
    }
    if (panel.kind == CFileDialogKind::Folder) {
        arguments.push_back("--getexistingdirectory");
        arguments.push_back(panel.folder.empty() ? std::string(".") : startPath(panel));
        return arguments;
    }
    if (panel.kind == CFileDialogKind::Save) {
        arguments.push_back("--getsavefilename");
    } else {
        arguments.push_back("--getopenfilename");
        if (panel.allowsMultipleSelection) {
            arguments.push_back("--multiple");
            arguments.push_back("--separate-output");
        }
    }
    // The start: the proposed name in the panel's folder (else the working folder),
    // else that folder. A name (a bank's, perhaps from a file) that starts with "-"
    // would be read as an option: "./" keeps it a name.
    std::string start = panel.folder.empty() && panel.nameFieldValue.empty() ? std::string(".") : startPath(panel);
    if (start[0] == '-')
        start = "./" + start;
    arguments.push_back(start);
    if (!panel.allowedFileTypes.empty()) {
        std::string filter = filterName(panel);
        if (panel.allowsOtherFileTypes)
            filter += "\nAll files (*)";
        arguments.push_back(filter);
    }
    return arguments;
}

CFileDialogAnswer CDesktopFileDialogProvider::answerOf(const std::string& program, int exitStatus,
                                                       const std::string& output, bool multipleSelection)
{
    if (exitStatus == kExecFailed)
        return unavailable(program + " could not be started");
    CFileDialogAnswer answer;
    // One path may hold any character but NUL, a line break too: only the one line break
    // the program ends it with goes.
    std::vector<std::string> printed;
    if (multipleSelection)
        printed = splitLines(output);
    else if (!output.empty())
        printed.push_back(output.back() == '\n' ? output.substr(0, output.size() - 1) : output);
    // A relative path would name a file in the host's working folder.
    for (std::string& path : printed)
        if (!path.empty() && path[0] == '/')
            answer.paths.push_back(std::move(path));
    const bool chose = exitStatus == 0 || exitStatus < 0;
    answer.status = chose && !answer.paths.empty() ? CFileDialogAnswer::Status::Chosen
                                                   : CFileDialogAnswer::Status::Cancelled;
    if (answer.status == CFileDialogAnswer::Status::Cancelled)
        answer.paths.clear();
    return answer;
}

std::unique_ptr<CFileDialogSession> CDesktopFileDialogProvider::start(const CFileDialogPanel& panel)
{
    const bool hasDisplay = mFromEnvironment ? environmentHasDisplay() : mHasDisplay;
    if (!hasDisplay)
        return std::make_unique<CAnsweredFileDialogSession>(unavailable("the session has no display"));
    const std::string searchPath = mFromEnvironment ? processSearchPath() : mSearchPath;
    std::vector<std::string> arguments;
    if (std::string zenity = findProgram("zenity", searchPath); !zenity.empty())
        arguments = zenityArguments(zenity, panel);
    else if (std::string kdialog = findProgram("kdialog", searchPath); !kdialog.empty())
        arguments = kdialogArguments(kdialog, panel);
    else
        return std::make_unique<CAnsweredFileDialogSession>(
            unavailable("neither zenity nor kdialog was found. Install one of them with the system's package "
                        "manager, for example \"sudo apt install zenity\" or \"sudo apt install kdialog\""));
    std::string reason;
    std::unique_ptr<CChildProcess> child = processRunner().start(arguments, CChildOutput::Collected, reason);
    if (!child)
        return std::make_unique<CAnsweredFileDialogSession>(
            unavailable(arguments[0] + " could not be started (" + reason + ")"));
    return std::make_unique<CDesktopFileDialogSession>(std::move(child), arguments[0],
                                                       panel.allowsMultipleSelection, panel.parentWindow);
}

namespace {

CFileDialogProvider* gInstalledDialogProvider = nullptr;

CFileDialogProvider& defaultDialogProvider()
{
    static CDesktopFileDialogProvider provider;
    return provider;
}

} // namespace

CFileDialogProvider& fileDialogProvider()
{
    return gInstalledDialogProvider ? *gInstalledDialogProvider : defaultDialogProvider();
}

CFileDialogProviderScope::CFileDialogProviderScope(CFileDialogProvider& provider) noexcept : mPrevious(gInstalledDialogProvider)
{
    gInstalledDialogProvider = &provider;
}

CFileDialogProviderScope::~CFileDialogProviderScope()
{
    gInstalledDialogProvider = mPrevious;
}

} // namespace zek::platform
