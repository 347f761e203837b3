#pragma once
// A stand-in for the desktop's web opener: a script named "xdg-open" in a folder of its
// own, for a test to put first on the search path (CEnvironmentScope). Started, it notes
// its process id, waits at a gate until the test opens it (30 s at most), and ends with
// the status it was made with, so a test knows what runs while it holds the gate.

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
    explicit CStandInWebOpener(int status)
    {
        std::filesystem::create_directory(mTemp.file("bin"));
        std::filesystem::create_directory(mTemp.file("gate"));
        const std::string script = mTemp.file("bin/xdg-open");
        std::ofstream(script) << "#!/bin/sh\n"
                              << "echo $$ > '" << mTemp.file("pid.part") << "'\n"
                              << "mv '" << mTemp.file("pid.part") << "' '" << mTemp.file("pid") << "'\n"
                              << "i=0\n"
                              << "while [ -d '" << mTemp.file("gate") << "' ]; do\n"
                              << "  sleep 0.005; i=$((i+1)); [ $i -gt 6000 ] && break\n"
                              << "done\n"
                              << "exit " << status << "\n";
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

private:
    CTempFolder mTemp;
};

} // namespace zek::test
