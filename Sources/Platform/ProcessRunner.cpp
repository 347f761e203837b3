/*
 * Routes program launches through a replaceable runner: processRunner gives the spawning default
 * unless a CProcessRunnerScope has put another in place. The spawning runner forwards to the child
 * process functions, while the base class has fallbacks that capture no output and start nothing.
 */
#include "Platform/ProcessRunner.h"

#include "Platform/ChildProcess.h"
#include "Platform/ChildProcess_p.h"

namespace zek::platform {

CProcessRunner::~CProcessRunner() = default;

// Falls back to run, so the caller gets its result but an empty output, never text left from an
// earlier call.
int CProcessRunner::runWithOutput(const std::vector<std::string>& arguments, std::string& output)
{
    output.clear();
    return run(arguments);
}

std::unique_ptr<CChildProcess> CProcessRunner::start(const std::vector<std::string>& arguments, CChildOutput,
                                                     std::string& error)
{
    error = (arguments.empty() ? std::string("a program") : arguments[0]) + ": this runner starts no programs";
    return nullptr;
}

int CSpawnProcessRunner::run(const std::vector<std::string>& arguments)
{
    return runChildProcess(arguments, nullptr);
}

int CSpawnProcessRunner::runWithOutput(const std::vector<std::string>& arguments, std::string& output)
{
    output.clear();
    return runChildProcess(arguments, &output);
}

std::unique_ptr<CChildProcess> CSpawnProcessRunner::start(const std::vector<std::string>& arguments,
                                                            CChildOutput output, std::string& error)
{
    return startChildProcess(arguments, output, error);
}

namespace {

CProcessRunner* gInstalled = nullptr;

// Built at the first call, so it is ready even when asked for during static initialisation.
CProcessRunner& defaultRunner()
{
    static CSpawnProcessRunner runner;
    return runner;
}

} // namespace

CProcessRunner& processRunner()
{
    return gInstalled ? *gInstalled : defaultRunner();
}

// Scopes nest by remembering the runner they replace, so they must end in reverse order. The
// runner is not owned and must outlive its scope.
CProcessRunnerScope::CProcessRunnerScope(CProcessRunner& runner) noexcept : mPrevious(gInstalled)
{
    gInstalled = &runner;
}

CProcessRunnerScope::~CProcessRunnerScope()
{
    gInstalled = mPrevious;
}

} // namespace zek::platform
