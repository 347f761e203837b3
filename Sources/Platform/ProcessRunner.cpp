#include "Platform/ProcessRunner.h"

#include "Platform/ChildProcess.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zek::platform {

CProcessRunner::~CProcessRunner() = default;

int CProcessRunner::runWithOutput(const std::vector<std::string>& arguments, std::string& output)
{
    output.clear();
    return run(arguments);
}

std::unique_ptr<CChildProcess> CProcessRunner::start(const std::vector<std::string>& arguments, std::string& error)
{
    error = (arguments.empty() ? std::string("a program") : arguments[0]) + ": this runner starts no programs";
    return nullptr;
}

namespace {

// Starts the program and waits for it; with output, its standard output comes through a
// pipe into output until the program closes it.
int forkExec(const std::vector<std::string>& arguments, std::string* output)
{
    if (arguments.empty())
        return -1;
    // Everything the child needs is built before the fork: between fork and exec a child
    // of a threaded process may only make async-signal-safe calls.
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    int pipeEnds[2] = {-1, -1};
    if (output && pipe2(pipeEnds, O_CLOEXEC) != 0)
        return -1;
    const pid_t child = fork();
    if (child < 0) {
        if (output) {
            close(pipeEnds[0]);
            close(pipeEnds[1]);
        }
        return -1;
    }
    if (child == 0) {
        // dup2 clears close-on-exec on the copy, so only standard output stays open.
        if (output && dup2(pipeEnds[1], STDOUT_FILENO) < 0)
            _exit(127);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    if (output) {
        close(pipeEnds[1]);
        char buffer[4096];
        for (;;) {
            const ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
            if (got > 0)
                output->append(buffer, size_t(got));
            else if (got == 0 || errno != EINTR)
                break;
        }
        close(pipeEnds[0]);
    }
    int status = 0;
    pid_t waited;
    do
        waited = waitpid(child, &status, 0);
    while (waited < 0 && errno == EINTR);
    // A host that reaps its children itself leaves nothing to wait for.
    if (waited != child || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace

int CForkExecProcessRunner::run(const std::vector<std::string>& arguments)
{
    return forkExec(arguments, nullptr);
}

int CForkExecProcessRunner::runWithOutput(const std::vector<std::string>& arguments, std::string& output)
{
    output.clear();
    return forkExec(arguments, &output);
}

std::unique_ptr<CChildProcess> CForkExecProcessRunner::start(const std::vector<std::string>& arguments,
                                                            std::string& error)
{
    return startChildProcess(arguments, error);
}

namespace {

CProcessRunner* gInstalled = nullptr;

CProcessRunner& defaultRunner()
{
    static CForkExecProcessRunner runner;
    return runner;
}

} // namespace

CProcessRunner& processRunner()
{
    return gInstalled ? *gInstalled : defaultRunner();
}

CProcessRunnerScope::CProcessRunnerScope(CProcessRunner& runner) noexcept : mPrevious(gInstalled)
{
    gInstalled = &runner;
}

CProcessRunnerScope::~CProcessRunnerScope()
{
    gInstalled = mPrevious;
}

} // namespace zek::platform
