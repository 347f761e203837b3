#include "Platform/ChildProcess.h"
#include "Platform/ChildProcess_p.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zek::platform {

CChildProcess::~CChildProcess() = default;

void CChildProcess::appendOutput(const char* bytes, size_t count)
{
    const size_t room = kMaxOutputBytes - std::min(kMaxOutputBytes, mOutput.size());
    mOutput.append(bytes, std::min(room, count));
}

namespace {

constexpr int kReapStepMs = 5;

void closeDescriptor(int& fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

// A pipe whose ends are close-on-exec and above the standard streams (a host that closed
// its own standard streams would otherwise get them back as pipe ends, and the child's
// dup2 onto 0 and 1 would overwrite them).
bool makePipe(int ends[2])
{
    if (pipe2(ends, O_CLOEXEC) != 0)
        return false;
    for (int i = 0; i < 2; ++i) {
        if (ends[i] > STDERR_FILENO)
            continue;
        const int moved = fcntl(ends[i], F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        close(ends[i]);
        ends[i] = moved;
    }
    if (ends[0] >= 0 && ends[1] >= 0)
        return true;
    closeDescriptor(ends[0]);
    closeDescriptor(ends[1]);
    return false;
}

std::string errorText(int error)
{
    char buffer[128];
    return strerror_r(error, buffer, sizeof buffer);
}

// Exit status of a wait: the code of a normal exit, else -1.
int statusOf(int waitStatus)
{
    return WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
}

void sleepMilliseconds(int milliseconds)
{
    timespec duration{0, long(milliseconds) * 1000000L};
    while (nanosleep(&duration, &duration) != 0 && errno == EINTR) {
    }
}

// The child between fork and exec. A child of a threaded process may only make
// async-signal-safe calls here; everything it needs was made before the fork. Standard
// output goes to output, or stays the parent's when output is -1. On failure the reason
// (errno) goes through report, which exec closes on success.
[[noreturn]] void execChild(char* const* argv, int output, int report, pid_t parent)
{
    setpgid(0, 0);
    // The host gone without ending us: end too. Its death before this call is caught by
    // the parent check.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent)
        _exit(127);
    // Signals as a fresh program expects them: nothing blocked, nothing ignored (exec
    // resets handled ones itself, ignored ones it keeps).
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig = 1; sig < NSIG; ++sig) {
        struct sigaction current{};
        if (sig == SIGKILL || sig == SIGSTOP || sigaction(sig, nullptr, &current) != 0)
            continue;
        if (current.sa_handler == SIG_IGN) {
            struct sigaction defaults{};
            defaults.sa_handler = SIG_DFL;
            sigaction(sig, &defaults, nullptr);
        }
    }
    int error = 0;
    const int nothing = open("/dev/null", O_RDONLY);
    if (nothing < 0 || dup2(nothing, STDIN_FILENO) < 0 || (output >= 0 && dup2(output, STDOUT_FILENO) < 0)) {
        error = errno;
    } else {
        // No other descriptor of the host: its sockets and pipes stay its own.
#ifdef SYS_close_range
        if (report > STDERR_FILENO + 1)
            syscall(SYS_close_range, STDERR_FILENO + 1, report - 1, 0);
        syscall(SYS_close_range, report + 1, ~0U, 0);
#else
        if (nothing > STDIN_FILENO)
            close(nothing);
#endif
        execvp(argv[0], argv);
        error = errno;
    }
    ssize_t written;
    do
        written = write(report, &error, sizeof error);
    while (written < 0 && errno == EINTR);
    _exit(127);
}

class CForkExecChildProcess final : public CChildProcess
{
public:
    CForkExecChildProcess(pid_t pid, int output) : mPid(pid), mOutput(output) {}
    ~CForkExecChildProcess() override { terminate(); }

    bool poll() override
    {
        if (hasEnded())
            return true;
        readAvailable();
        reapIfEnded();
        return hasEnded();
    }

    int processId() const override { return int(mPid); }

    void terminate() override
    {
        if (hasEnded())
            return;
        signalGroup(SIGTERM);
        for (int waited = 0; waited < kTerminateGraceMs; waited += kReapStepMs) {
            if (reapIfEnded())
                return;
            sleepMilliseconds(kReapStepMs);
        }
        signalGroup(SIGKILL);
        finish(waitForExit());
    }

    // Blocks until the child has ended: its output read as it comes (the program never
    // stalls on a full pipe), then, once the pipe is closed or when there is none, its
    // exit waited for. Something the program started that keeps the pipe open does not
    // keep the caller waiting once the program itself has ended.
    void wait()
    {
        while (!poll()) {
            if (mOutput < 0) {
                finish(waitForExit());
                return;
            }
            pollfd readable{mOutput, POLLIN, 0};
            ::poll(&readable, 1, kReapStepMs);
        }
    }

private:
    // Reads until the pipe is empty or closed.
    void readAvailable()
    {
        char buffer[4096];
        while (mOutput >= 0) {
            const ssize_t got = read(mOutput, buffer, sizeof buffer);
            if (got > 0)
                appendOutput(buffer, size_t(got));
            else if (got == 0)
                closeDescriptor(mOutput);
            else if (errno != EINTR)
                return;
        }
    }

    // A wait that does not block; true once the child is reaped. A host that reaps every
    // child itself leaves nothing to wait for: the child has ended, its status unknown.
    bool reapIfEnded()
    {
        int status = 0;
        pid_t got;
        do
            got = waitpid(mPid, &status, WNOHANG);
        while (got < 0 && errno == EINTR);
        if (got == mPid)
            finish(statusOf(status));
        else if (got < 0)
            finish(-1);
        return hasEnded();
    }

    // A wait that blocks until the child has ended: its exit status, -1 when someone else
    // reaped it.
    int waitForExit()
    {
        int status = 0;
        pid_t got;
        do
            got = waitpid(mPid, &status, 0);
        while (got < 0 && errno == EINTR);
        return got == mPid ? statusOf(status) : -1;
    }

    // What it wrote before it ended is in the pipe: that, then nothing more (something
    // it started may hold the pipe open).
    void finish(int status)
    {
        readAvailable();
        closeDescriptor(mOutput);
        ended(status);
    }

    // Only while the child is not reaped: its id, and so its group's, is still ours.
    void signalGroup(int signal)
    {
        if (kill(-mPid, signal) != 0)
            kill(mPid, signal);
    }

    const pid_t mPid;
    int mOutput;
};

// Starts the program, its standard output into a pipe of ours when collectOutput, else
// left the caller's. Null when it could not be started: error says why, and
// notExecuted tells a program that could not be executed from a start that failed
// before (no program, no pipe, no fork).
std::unique_ptr<CForkExecChildProcess> startForkExecChild(const std::vector<std::string>& arguments,
                                                          bool collectOutput, std::string& error, bool& notExecuted)
{
    error.clear();
    notExecuted = false;
    if (arguments.empty()) {
        error = "no program to start";
        return nullptr;
    }
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    int output[2] = {-1, -1};
    int report[2] = {-1, -1};
    if ((collectOutput && !makePipe(output)) || !makePipe(report)) {
        const int reason = errno;
        closeDescriptor(output[0]);
        closeDescriptor(output[1]);
        error = arguments[0] + ": " + errorText(reason);
        return nullptr;
    }
    const pid_t parent = getpid();
    const pid_t child = fork();
    if (child == 0)
        execChild(argv.data(), output[1], report[1], parent);
    const int forkError = errno;
    closeDescriptor(output[1]);
    closeDescriptor(report[1]);
    if (child < 0) {
        closeDescriptor(output[0]);
        closeDescriptor(report[0]);
        error = arguments[0] + ": " + errorText(forkError);
        return nullptr;
    }
    // The exec's outcome: the report pipe closes on success, or carries the reason.
    int reason = 0;
    ssize_t got;
    do
        got = read(report[0], &reason, sizeof reason);
    while (got < 0 && errno == EINTR);
    closeDescriptor(report[0]);
    if (got == ssize_t(sizeof reason)) {
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        closeDescriptor(output[0]);
        error = arguments[0] + ": " + errorText(reason);
        notExecuted = true;
        return nullptr;
    }
    if (output[0] >= 0)
        fcntl(output[0], F_SETFL, fcntl(output[0], F_GETFL) | O_NONBLOCK);
    return std::make_unique<CForkExecChildProcess>(child, output[0]);
}

} // namespace

std::unique_ptr<CChildProcess> startChildProcess(const std::vector<std::string>& arguments, std::string& error)
{
    bool notExecuted = false;
    return startForkExecChild(arguments, true, error, notExecuted);
}

int runChildProcess(const std::vector<std::string>& arguments, std::string* output)
{
    // A program that cannot be executed ends with 127, as a shell's child does.
    constexpr int kNotExecuted = 127;
    std::string error;
    bool notExecuted = false;
    std::unique_ptr<CForkExecChildProcess> child = startForkExecChild(arguments, output != nullptr, error, notExecuted);
    if (!child)
        return notExecuted ? kNotExecuted : -1;
    child->wait();
    if (output)
        *output = child->output();
    return child->exitStatus();
}

} // namespace zek::platform
