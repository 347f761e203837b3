#pragma once
// A stand-in for the desktop's web opener: a script named "xdg-open" in a folder of its
// own, for a test to put first on the search path (CEnvironmentScope). Started, it notes
// its process id, waits at a gate until the test opens it (30 s at most), and ends with
// the status it was made with, so a test knows what runs while it holds the gate.
//
// Made with a browser, it first starts a stand-in browser in the background, as the real
// one does: on the opener's standard output, in its process group. The browser waits at
// a gate of its own (30 s at most), writes a line to its standard output and then notes
// that it is still there; a browser ended by that write (SIGPIPE on a pipe nobody reads
// any more) notes nothing.

#include "support/TempFolder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace zek::test {

class CStandInWebOpener
{
public:
    enum class CBrowser
    {
        None,
        Started,
    };

    explicit CStandInWebOpener(int status, CBrowser browser = CBrowser::None)
    {
        std::filesystem::create_directory(mTemp.file("bin"));
        std::filesystem::create_directory(mTemp.file("gate"));
        std::filesystem::create_directory(mTemp.file("browser-gate"));
        const std::string script = mTemp.file("bin/xdg-open");
        std::ofstream out(script);
        out << "#!/bin/sh\n";
        if (browser == CBrowser::Started)
            out << "(" << waitAt(mTemp.file("browser-gate")) << "echo 'page shown'; touch '" << mTemp.file("browsed")
                << "') &\n";
        out << "echo $$ > '" << mTemp.file("pid.part") << "'\n"
            << "mv '" << mTemp.file("pid.part") << "' '" << mTemp.file("pid") << "'\n"
            << waitAt(mTemp.file("gate")) << "exit " << status << "\n";
        out.close();
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    }

    // The folder that holds "xdg-open".
    std::string folder() const { return mTemp.file("bin"); }
    // The process id the opener started last noted, once; 0 while none did since.
    int takeProcessId()
    {
        std::ifstream in(mTemp.file("pid"));
        int pid = 0;
        in >> pid;
        if (pid > 0)
            std::remove(mTemp.file("pid").c_str());
        return pid;
    }
    // Every opener waiting at the gate goes on and ends, as does every one started later.
    void openGate() { std::filesystem::remove(mTemp.file("gate")); }
    // The browsers go on: each writes its line, then notes that it outlived the write.
    void openBrowserGate() { std::filesystem::remove(mTemp.file("browser-gate")); }
    bool browserOutlivedItsWrite() const { return std::filesystem::exists(mTemp.file("browsed")); }

private:
    // Shell lines that wait until the folder is gone (30 s at most).
    static std::string waitAt(const std::string& gate)
    {
        return "i=0\nwhile [ -d '" + gate + "' ]; do\n  sleep 0.005; i=$((i+1)); [ $i -gt 6000 ] && break\ndone\n";
    }

    CTempFolder mTemp;
};

} // namespace zek::test
