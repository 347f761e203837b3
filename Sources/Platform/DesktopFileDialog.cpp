#include "Platform/DesktopFileDialog.h"

#include "Platform/ProcessRunner.h"

#include <cstdlib>
#include <unistd.h>

namespace zek::platform {

namespace {

constexpr int kExecFailed = 127;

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

} // namespace

CFileDialogProvider::~CFileDialogProvider() = default;

CDesktopFileDialogProvider::CDesktopFileDialogProvider(std::string searchPath, bool hasDisplay)
    : mFromEnvironment(false), mSearchPath(std::move(searchPath)), mHasDisplay(hasDisplay)
{
}

std::string CDesktopFileDialogProvider::findProgram(const std::string& name, const std::string& searchPath)
{
    size_t start = 0;
    while (start <= searchPath.size()) {
        size_t end = searchPath.find(':', start);
        if (end == std::string::npos)
            end = searchPath.size();
        // Only absolute folders: an empty or relative entry would make the working
        // folder decide which program runs.
        const std::string folder = searchPath.substr(start, end - start);
        if (!folder.empty() && folder[0] == '/') {
            const std::string path = folder + (folder.back() == '/' ? "" : "/") + name;
            if (access(path.c_str(), X_OK) == 0)
                return path;
        }
        start = end + 1;
    }
    return {};
}

std::vector<std::string> CDesktopFileDialogProvider::zenityArguments(const std::string& program,
                                                                     const CFileDialogPanel& panel)
{
    std::vector<std::string> arguments{program, "--file-selection"};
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

CFileDialogAnswer CDesktopFileDialogProvider::runModal(const CFileDialogPanel& panel)
{
    CFileDialogAnswer answer;
    const bool hasDisplay = mFromEnvironment ? environmentHasDisplay() : mHasDisplay;
    if (!hasDisplay) {
        answer.status = CFileDialogAnswer::Status::Unavailable;
        answer.error = "the session has no display";
        return answer;
    }
    std::string searchPath = mSearchPath;
    if (mFromEnvironment) {
        const char* value = std::getenv("PATH");
        searchPath = value ? value : "";
    }
    std::vector<std::string> arguments;
    if (std::string zenity = findProgram("zenity", searchPath); !zenity.empty())
        arguments = zenityArguments(zenity, panel);
    else if (std::string kdialog = findProgram("kdialog", searchPath); !kdialog.empty())
        arguments = kdialogArguments(kdialog, panel);
    else {
        answer.status = CFileDialogAnswer::Status::Unavailable;
        answer.error = "neither zenity nor kdialog was found. Install one of them with the "
                       "system's package manager, for example \"sudo apt install zenity\" or "
                       "\"sudo apt install kdialog\"";
        return answer;
    }
    std::string output;
    const int status = processRunner().runWithOutput(arguments, output);
    if (status < 0 || status == kExecFailed) {
        answer.status = CFileDialogAnswer::Status::Unavailable;
        answer.error = arguments[0] + " could not be started";
        return answer;
    }
    answer.paths = splitLines(output);
    answer.status = status == 0 && !answer.paths.empty() ? CFileDialogAnswer::Status::Chosen
                                                        : CFileDialogAnswer::Status::Cancelled;
    if (answer.status == CFileDialogAnswer::Status::Cancelled)
        answer.paths.clear();
    return answer;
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
