#pragma once
// Starting a program without copying the host, and owning it through a process
// descriptor (a pidfd).
//
// spawnProcess starts the program as a vfork does: the new process shares the host's
// memory until it executes the program (clone with CLONE_VM and CLONE_VFORK), so nothing
// of the host is copied. A fork would copy the page tables of the whole host under its
// memory lock and make every page the host's threads write until the exec a copy: in a
// host of several GiB an audio thread stalls for tens of milliseconds. The calling
// thread is held only until the program has been executed (about a millisecond); other
// threads run on.
//
// Before the program runs, the new process takes: a process group of its own; every
// signal at its default action (none of the host's handlers, nothing ignored) and an
// empty signal mask; standard input from /dev/null, standard output the descriptor given
// (or the host's, or /dev/null), the host's standard error, and no other descriptor of
// the host; and SIGTERM should the starting thread end before it (a host that exits
// without ending it).
// Any step that fails is the start's failure, reported with its reason.
//
// A CProcessHandle owns the process through its pidfd, received with the start (never
// looked up by its id afterwards): signals go through the descriptor only, so a process
// that someone else has reaped (a host that reaps every child) gets none, and no other
// process that took its id can get one either. Reaping never blocks.
//
// Threads: any; one handle is used by one thread at a time.

#include <string>
#include <vector>

namespace zek::platform {

class CProcessHandle
{
public:
    CProcessHandle() noexcept = default;
    CProcessHandle(int processId, int descriptor) noexcept : mProcessId(processId), mDescriptor(descriptor) {}
    // Closes the descriptor: the process is neither signalled nor reaped.
    ~CProcessHandle();
    CProcessHandle(CProcessHandle&& other) noexcept;
    CProcessHandle& operator=(CProcessHandle&& other) noexcept;
    CProcessHandle(const CProcessHandle&) = delete;
    CProcessHandle& operator=(const CProcessHandle&) = delete;

    bool isValid() const noexcept { return mDescriptor >= 0; }
    int processId() const noexcept { return mProcessId; }
    // The pidfd: readable once the process has ended, for a loop to watch.
    int descriptor() const noexcept { return mDescriptor; }

    // Sends the signal to the process's group (the process and what it started) where the
    // system signals groups through a pidfd, else to the process alone. False when the
    // process is gone (reaped, by anyone): nothing was sent.
    bool signal(int signalNumber) noexcept;

    enum class State
    {
        Running,
        Ended, // reaped now: exitStatus holds its exit status, -1 when a signal ended it
        Gone,  // reaped before, by someone else: its status is unknown
    };
    // Reaps the process if it has ended. Never blocks.
    State reap(int& exitStatus) noexcept;
    // As reap, and waits for the end when block is true (only for a process that is
    // known to end: one that was killed, or one the caller means to wait for).
    State reap(int& exitStatus, bool block) noexcept;

private:
    void close() noexcept;

    int mProcessId = 0;
    int mDescriptor = -1;
};

// Whether this system sends a handle's signals to the process's group (Linux 6.9 on);
// else they reach the process alone.
bool signalsReachProcessGroups() noexcept;

// What spawnProcess reports of a start that failed.
struct CSpawnFailure
{
    std::string reason;       // "<program>: <the system's reason>"
    bool notExecuted = false; // the process was made but the program could not be executed
};

// spawnProcess's output besides a descriptor: the host's standard output, or none
// (/dev/null).
inline constexpr int kHostOutput = -1;
inline constexpr int kNoOutput = -2;

// Starts arguments[0] with the whole vector as its argument vector and the host's
// environment. A name without "/" is looked up in processSearchPath() as findProgram
// does (absolute folders only), trying each candidate in turn as execvp does. Its
// standard output goes to output: a descriptor above 2, kHostOutput or kNoOutput.
// Returns once the program has been executed: a valid handle, or an invalid one with
// failure filled in (an empty vector included).
CProcessHandle spawnProcess(const std::vector<std::string>& arguments, int output, CSpawnFailure& failure);

// The search path programs are started from: PATH, or execvp's default ("/bin:/usr/bin")
// when it is unset.
std::string processSearchPath();

// The full path of an executable file of that name in a PATH value, or empty (a name
// that holds a "/" is taken as it is). Only absolute folders count: an empty or relative
// entry would let the host's working folder (in Ardour, the session's) decide which
// program runs. spawnProcess searches by the same rule.
std::string findProgram(const std::string& name, const std::string& searchPath);

} // namespace zek::platform
