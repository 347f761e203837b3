#pragma once
// A stand-in for a desktop's file panel program: a script named "zenity" in a folder of
// its own, for a test to put first on a search path. Started as the panel, it notes its
// process id and its arguments, waits until the test answers (30 s at most, then it
// cancels with status 1), and prints the answer, as zenity prints the chosen path. One
// made to ignore SIGTERM stands in for a panel that does not end when asked.

#include "support/TempFolder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace zek::test {

class CStandInFilePanel
{
public:
    // windowProgram: a program that shows the panel's window until the answer comes
    // (support/standinpanel), run in the script's place; empty: no window.
    explicit CStandInFilePanel(bool ignoresTerm = false, const std::string& windowProgram = "")
    {
        std::filesystem::create_directory(mTemp.file("bin"));
        const std::string script = mTemp.file("bin/zenity");
        std::ofstream(script) << "#!/bin/sh\n"
                              << (ignoresTerm ? "trap '' TERM\n" : "")
                              << "printf '%s\\n' \"$@\" > '" << mTemp.file("args") << "'\n"
                              << "echo $$ > '" << mTemp.file("pid.part") << "'\n"
                              << "mv '" << mTemp.file("pid.part") << "' '" << mTemp.file("pid") << "'\n"
                              << (windowProgram.empty() ? std::string()
                                                        : "exec '" + windowProgram + "' '" + mTemp.file("answer") + "'\n")
                              << "i=0\n"
                              << "while [ ! -e '" << mTemp.file("answer") << "' ]; do\n"
                              << "  sleep 0.02; i=$((i+1)); [ $i -gt 1500 ] && exit 1\n"
                              << "done\n"
                              << "cat '" << mTemp.file("answer") << "'\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    }

    // The folder that holds "zenity".
    std::string folder() const { return mTemp.file("bin"); }
    // The process id the panel started last noted, once; 0 while none did since.
    int takeProcessId()
    {
        const int pid = std::atoi(read("pid").c_str());
        if (pid > 0)
            std::remove(mTemp.file("pid").c_str());
        return pid;
    }
    // The arguments the panel started last got, one a line (written before its id).
    std::string arguments() const { return read("args"); }
    // What the user chose, given whole (written aside, then renamed): a panel that waits
    // prints it and ends; so does every panel started until clearAnswer.
    void answer(const std::string& text)
    {
        std::ofstream(mTemp.file("answer.part")) << text;
        std::rename(mTemp.file("answer.part").c_str(), mTemp.file("answer").c_str());
    }
    void clearAnswer() { std::remove(mTemp.file("answer").c_str()); }

private:
    std::string read(const char* name) const
    {
        std::ifstream in(mTemp.file(name));
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    CTempFolder mTemp;
};

} // namespace zek::test
