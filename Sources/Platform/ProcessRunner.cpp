#include "Platform/ProcessRunner.h"

#include <cerrno>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zek::platform {

CProcessRunner::~CProcessRunner() = default;

int CForkExecProcessRunner::run(const std::vector<std::string>& arguments)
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

    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        execvp(argv[0], argv.data());
        _exit(127);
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
