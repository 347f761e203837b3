#pragma once
// The file panels of a Linux desktop: "zenity" or, where it is missing, "kdialog",
// started through the process runner (Platform/ProcessRunner.h) from an argument vector,
// never a shell, so no character of a proposed name or a file type can change the
// command. A panel starts in its folder (the proposed name inside it) and, given the
// window it belongs to, is that window's modal dialog, above it (zenity's and kdialog's
// --attach). The program's standard output is the answer: one path a line. Exit status 0
// is a choice, any other status of a program that ran is a cancel.
//
// A panel is unavailable (CFileDialogAnswer::Status::Unavailable, with the reason) when
// the session has no display ("DISPLAY" and "WAYLAND_DISPLAY" unset or empty), when
// neither program is found in the search path, or when the program cannot be started.
//
// Threads: the UI thread; runModal waits until the user has answered.

#include "Platform/WindowSystem.h"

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

    CFileDialogAnswer runModal(const CFileDialogPanel& panel) override;

    // The argument vectors for each program (arguments[0] is the program's full path).
    static std::vector<std::string> zenityArguments(const std::string& program, const CFileDialogPanel& panel);
    static std::vector<std::string> kdialogArguments(const std::string& program, const CFileDialogPanel& panel);
    // The full path of an executable file of that name in a PATH value, or empty.
    static std::string findProgram(const std::string& name, const std::string& searchPath);

private:
    bool mFromEnvironment = true;
    std::string mSearchPath;
    bool mHasDisplay = false;
};

} // namespace zek::platform
