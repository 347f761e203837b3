#pragma once
// The file panels of a Linux desktop: "zenity" or, where it is missing, "kdialog",
// started through the process runner (Platform/ProcessRunner.h) from an argument vector,
// never a shell, so no character of a proposed name or a file type can change the
// command. A panel carries its title (--title), starts in its folder (the proposed name
// inside it) and, given the window it belongs to, is that window's modal dialog, above
// it (zenity's and kdialog's --attach).
//
// The program runs beside the editor (Platform/ChildProcess.h); its session polls it
// without blocking, and closing the session while the panel shows asks the program to
// end, without waiting for it (the reaper finishes it). The program may ignore --attach
// (zenity 3.44's file selection does): the session looks for the panel's window, found
// by the program's process id, until it shows (15 s at most), and makes it transient for
// the window it belongs to (CWindowSystem::setWindowOfProcessTransientFor), so it stays
// above the host. It looks at the start, then again only when the window system's watch
// of the top-level windows (CWindowSystem::watchTopLevelWindows) heard a change: from the
// loop's descriptors where the session's end is watched there (watchEnd), else at its
// polls; without a watch, at every poll or every 20 ms. bringToFront raises that window
// (CWindowSystem::activateWindowOfProcess) for a panel that opened behind the host's
// window nonetheless. The program's standard output is the answer: the chosen path (with
// multiple selection, one path a line); only absolute paths count. Exit status 0 is a
// choice, as is an unknown status (a host that reaps every child) with a path; any other
// status of a program that ran is a cancel, except 127 (it could not run).
//
// A panel is unavailable (CFileDialogAnswer::Status::Unavailable, with the reason) when
// the session has no display ("DISPLAY" and "WAYLAND_DISPLAY" unset or empty), when
// neither program is found in the search path, when the program cannot be started, and
// when it answers with more than CChildProcess::kMaxOutputBytes (a cut path would name
// another file).
//
// Threads: the UI thread; nothing here waits for the user.

#include "Platform/WindowSystem.h"

#include <memory>
#include <string>
#include <vector>

namespace zek::platform {

class CDesktopFileDialogProvider final : public CFileDialogProvider
{
public:
    // The environment the panels are looked up in: the search path (a PATH value) and
    // whether a display is there. The default constructor reads them from the process
    // environment at each call.
    CDesktopFileDialogProvider() = default;
    CDesktopFileDialogProvider(std::string searchPath, bool hasDisplay);

    std::unique_ptr<CFileDialogSession> start(const CFileDialogPanel& panel) override;

    // The argument vectors for each program (arguments[0] is the program's full path).
    static std::vector<std::string> zenityArguments(const std::string& program, const CFileDialogPanel& panel);
    static std::vector<std::string> kdialogArguments(const std::string& program, const CFileDialogPanel& panel);
    // The answer of a panel program that ended with that status and output.
    static CFileDialogAnswer answerOf(const std::string& program, int exitStatus, const std::string& output,
                                      bool multipleSelection);

private:
    bool mFromEnvironment = true;
    std::string mSearchPath;
    bool mHasDisplay = false;
};

} // namespace zek::platform
