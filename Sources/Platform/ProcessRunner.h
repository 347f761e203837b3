#pragma once
// Starting other programs. A program is started from an argument vector, never through a
// shell: each argument reaches the program exactly as given, whatever characters it holds.
// run waits for the program; start leaves it running beside the caller
// (Platform/ChildProcess.h), for work the UI thread must not wait for (a file panel).
// Back-ends: the spawning runner (the default); tests install a recording one with
// CProcessRunnerScope, so that no test starts a real program unless it means to.
//
// Threads: any; the installed runner is swapped on the UI thread only, while nothing runs.

#include <memory>
#include <string>
#include <vector>

namespace zek::platform {

class CChildProcess;
enum class CChildOutput;

class CProcessRunner
{
public:
    virtual ~CProcessRunner();

    // Starts arguments[0] (looked up in the search path when it holds no "/",
    // Platform/ProcessSpawn.h) with the whole vector as its argument vector, and waits
    // until it ends. Result: its exit status, or -1 when it could not be started or did
    // not end normally (a program that cannot be executed ends with 127). An empty vector
    // starts nothing and gives -1.
    virtual int run(const std::vector<std::string>& arguments) = 0;
    // As run, and output receives everything the program wrote to its standard output
    // (at most CChildProcess::kMaxOutputBytes; its standard error stays the caller's). The
    // default runs run and leaves output empty.
    virtual int runWithOutput(const std::vector<std::string>& arguments, std::string& output);
    // Starts the program with its standard output collected or discarded
    // (startChildProcess) and returns without waiting for it; null when it could not be
    // started, error saying why. The default starts nothing: null, with an error saying so.
    virtual std::unique_ptr<CChildProcess> start(const std::vector<std::string>& arguments, CChildOutput output,
                                                 std::string& error);
};

// The runner that spawns the program without copying the caller, as the child process
// does (Platform/ChildProcess.h), waited for by run and runWithOutput: the child keeps
// the parent's environment, its standard error, and with run its standard output; it
// reads its standard input from /dev/null and gets no other descriptor of the parent.
class CSpawnProcessRunner : public CProcessRunner
{
public:
    int run(const std::vector<std::string>& arguments) override;
    int runWithOutput(const std::vector<std::string>& arguments, std::string& output) override;
    std::unique_ptr<CChildProcess> start(const std::vector<std::string>& arguments, CChildOutput output,
                                         std::string& error) override;
};

// The runner in use: the one installed last, else the spawning runner.
CProcessRunner& processRunner();

// Installs a runner while it lives; the one installed before comes back afterwards.
class CProcessRunnerScope
{
public:
    explicit CProcessRunnerScope(CProcessRunner& runner) noexcept;
    ~CProcessRunnerScope();
    CProcessRunnerScope(const CProcessRunnerScope&) = delete;
    CProcessRunnerScope& operator=(const CProcessRunnerScope&) = delete;

private:
    CProcessRunner* mPrevious;
};

} // namespace zek::platform
