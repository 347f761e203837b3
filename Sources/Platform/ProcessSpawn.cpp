#include "Platform/ProcessSpawn.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
// glibc's own name of clone. The thread sanitizer intercepts clone as a fork, which a
// child that shares the caller's memory until its exec is not.
extern "C" int __clone(int (*function)(void*), void* stack, int flags, void* argument, ...);

namespace zek::platform {

namespace {

// pidfd_send_signal's flag for the target's process group (Linux 6.9).
constexpr unsigned int kSignalProcessGroup = 1u << 2;
// Whether the running system takes that flag: unknown (-1), no (0), yes (1).
std::atomic<int> gSignalsGroups{-1};

std::string errorText(int error)
{
    char buffer[128];
    return strerror_r(error, buffer, sizeof buffer);
}

// The kernel's own sigaction record (rt_sigaction takes this, not libc's).
struct CKernelSigaction
{
    void (*handler)(int);
    unsigned long flags;
    void (*restorer)();
    unsigned long mask;
};

constexpr int kKernelSignalCount = 64;

// What the new process needs, all made before it starts: it may only read this and make
// system calls (it shares the host's memory and runs on a stack of its own).
struct CSpawnPlan
{
    const char* const* programPaths; // the candidates of a PATH search, in order; null-ended
    char* const* argv;
    char* const* envp;
    int output; // a descriptor, kHostOutput or kNoOutput
    pid_t parent;
    int error; // written by the new process when a step failed
};

// The new process, between the clone and the exec. Nothing here may go through a library
// that keeps state (the host's allocator, a sanitizer's interceptors): only system calls,
// made through syscall(), and the plan. Errors come back through the shared plan.
__attribute__((no_sanitize("address", "thread", "undefined"))) int spawnedProcessMain(void* context)
{
    CSpawnPlan* plan = static_cast<CSpawnPlan*>(context);
    // Every handler of the host is gone before a signal can reach it (the host blocked
    // them all for the clone): what arrives from now on takes its default action.
    CKernelSigaction defaults{};
    defaults.handler = SIG_DFL;
    for (int sig = 1; sig <= kKernelSignalCount; ++sig)
        if (sig != SIGKILL && sig != SIGSTOP)
            syscall(SYS_rt_sigaction, sig, &defaults, nullptr, sizeof(unsigned long));
    syscall(SYS_setpgid, 0, 0);
    // The starting thread gone without ending us: end too. Its end before this call is
    // caught by the parent check.
    if (syscall(SYS_prctl, PR_SET_PDEATHSIG, SIGTERM, 0, 0, 0) != 0 || syscall(SYS_getppid) != plan->parent) {
        plan->error = ECHILD;
        return 127;
    }
    // Read and write: it may be the standard output as well.
    const long nothing = syscall(SYS_openat, AT_FDCWD, "/dev/null", O_RDWR, 0);
    const long output = plan->output == kNoOutput ? nothing : plan->output;
    if (nothing < 0 || syscall(SYS_dup2, nothing, STDIN_FILENO) < 0 ||
        (output >= 0 && syscall(SYS_dup2, output, STDOUT_FILENO) < 0) ||
        // No other descriptor of the host: its sockets and pipes stay its own.
        syscall(SYS_close_range, STDERR_FILENO + 1, ~0U, 0) != 0) {
        plan->error = errno;
        return 127;
    }
    unsigned long none = 0;
    syscall(SYS_rt_sigprocmask, SIG_SETMASK, &none, nullptr, sizeof none);
    // As execvp: the next candidate after one that is missing or refused; a refusal is
    // what is reported when none runs.
    int error = ENOENT;
    bool refused = false;
    for (const char* const* path = plan->programPaths; *path; ++path) {
        syscall(SYS_execve, *path, plan->argv, plan->envp);
        error = errno;
        if (error == EACCES) {
            refused = true;
        } else if (error != ENOENT && error != ENOTDIR && error != ESTALE && error != ENODEV && error != ETIMEDOUT) {
            plan->error = error;
            return 127;
        }
    }
    plan->error = refused ? EACCES : error;
    return 127;
}

// Where a program of that name may be, in the search path's order: each absolute folder
// of the path with the name appended. An empty entry (the working folder, for execvp) or
// a relative one would let the host's working folder (in Ardour, the session's) decide
// which program runs: none counts. A name that holds a "/" is the one candidate.
std::vector<std::string> programCandidates(const std::string& name, const std::string& searchPath)
{
    if (name.find('/') != std::string::npos)
        return {name};
    std::vector<std::string> candidates;
    size_t start = 0;
    while (start <= searchPath.size()) {
        size_t end = searchPath.find(':', start);
        if (end == std::string::npos)
            end = searchPath.size();
        if (end > start && searchPath[start] == '/')
            candidates.push_back(searchPath.substr(start, end - start) + (searchPath[end - 1] == '/' ? "" : "/") + name);
        start = end + 1;
    }
    return candidates;
}

constexpr size_t kSpawnStackBytes = 64 * 1024;

} // namespace

CProcessHandle::~CProcessHandle()
{
    close();
}

CProcessHandle::CProcessHandle(CProcessHandle&& other) noexcept
    : mProcessId(other.mProcessId), mDescriptor(other.mDescriptor)
{
    other.mDescriptor = -1;
}

CProcessHandle& CProcessHandle::operator=(CProcessHandle&& other) noexcept
{
    if (this != &other) {
        close();
        mProcessId = other.mProcessId;
        mDescriptor = other.mDescriptor;
        other.mDescriptor = -1;
    }
    return *this;
}

void CProcessHandle::close() noexcept
{
    if (mDescriptor >= 0)
        ::close(mDescriptor);
    mDescriptor = -1;
}

bool CProcessHandle::signal(int signalNumber) noexcept
{
    if (mDescriptor < 0)
        return false;
    if (gSignalsGroups.load(std::memory_order_relaxed) != 0) {
        if (syscall(SYS_pidfd_send_signal, mDescriptor, signalNumber, nullptr, kSignalProcessGroup) == 0) {
            gSignalsGroups.store(1, std::memory_order_relaxed);
            return true;
        }
        if (errno != EINVAL)
            return false;
        gSignalsGroups.store(0, std::memory_order_relaxed);
    }
    return syscall(SYS_pidfd_send_signal, mDescriptor, signalNumber, nullptr, 0u) == 0;
}

CProcessHandle::State CProcessHandle::reap(int& exitStatus) noexcept
{
    return reap(exitStatus, false);
}

CProcessHandle::State CProcessHandle::reap(int& exitStatus, bool block) noexcept
{
    exitStatus = -1;
    if (mDescriptor < 0)
        return State::Gone;
    siginfo_t info;
    std::memset(&info, 0, sizeof info);
    int result;
    do
        result = waitid(P_PIDFD, id_t(mDescriptor), &info, WEXITED | (block ? 0 : WNOHANG));
    while (result != 0 && errno == EINTR);
    if (result != 0)
        return State::Gone; // not our child any more: someone else reaped it
    if (info.si_pid == 0)
        return State::Running;
    exitStatus = info.si_code == CLD_EXITED ? info.si_status : -1;
    return State::Ended;
}

bool signalsReachProcessGroups() noexcept
{
    int known = gSignalsGroups.load(std::memory_order_relaxed);
    if (known < 0) {
        // Signal 0 checks only: refused with EINVAL where the flag is unknown.
        const long self = syscall(SYS_pidfd_open, getpid(), 0u);
        known = self >= 0 && syscall(SYS_pidfd_send_signal, int(self), 0, nullptr, kSignalProcessGroup) == 0 ? 1 : 0;
        if (self >= 0)
            ::close(int(self));
        gSignalsGroups.store(known, std::memory_order_relaxed);
    }
    return known == 1;
}

std::string processSearchPath()
{
    const char* value = std::getenv("PATH");
    return value ? value : "/bin:/usr/bin";
}

std::string findProgram(const std::string& name, const std::string& searchPath)
{
    for (const std::string& path : programCandidates(name, searchPath))
        if (access(path.c_str(), X_OK) == 0)
            return path;
    return {};
}

CProcessHandle spawnProcess(const std::vector<std::string>& arguments, int output, CSpawnFailure& failure)
{
    failure = CSpawnFailure{};
    if (arguments.empty()) {
        failure.reason = "no program to start";
        return {};
    }
    // Everything the new process reads is made here, before it starts.
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const std::vector<std::string> candidates = programCandidates(arguments[0], processSearchPath());
    std::vector<const char*> paths;
    for (const std::string& candidate : candidates)
        paths.push_back(candidate.c_str());
    paths.push_back(nullptr);
    CSpawnPlan plan{paths.data(), argv.data(), environ, output, getpid(), 0};

    void* stack = mmap(nullptr, kSpawnStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (stack == MAP_FAILED) {
        failure.reason = arguments[0] + ": " + errorText(errno);
        return {};
    }
    // No handler of the host may run in the new process while it shares the host's
    // memory: every signal waits, in this thread, until the clone has returned.
    unsigned long all = ~0UL;
    unsigned long previous = 0;
    syscall(SYS_rt_sigprocmask, SIG_SETMASK, &all, &previous, sizeof all);
    int descriptor = -1;
    const pid_t pid = __clone(spawnedProcessMain, static_cast<char*>(stack) + kSpawnStackBytes,
                            CLONE_VM | CLONE_VFORK | CLONE_PIDFD | SIGCHLD, &plan, &descriptor);
    const int cloneError = errno;
    syscall(SYS_rt_sigprocmask, SIG_SETMASK, &previous, nullptr, sizeof previous);
    munmap(stack, kSpawnStackBytes);

    if (pid < 0) {
        failure.reason = arguments[0] + ": " + errorText(cloneError);
        return {};
    }
    CProcessHandle handle(int(pid), descriptor);
    if (plan.error == 0)
        return handle;
    // It has ended (the program never ran): reaped at once.
    int status = 0;
    handle.reap(status, true);
    failure.reason = arguments[0] + ": " + errorText(plan.error);
    failure.notExecuted = true;
    return {};
}

} // namespace zek::platform
