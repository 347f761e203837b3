#pragma once
// A program running beside its caller, watched without ever waiting for it: what it
// writes to its standard output is collected through a pipe read without blocking, its
// end is found by a wait that does not block, and on demand it is terminated and reaped.
// The owner polls it (from a timer of its run loop) until it has ended; destroying a child
// that still runs terminates and reaps it, so none is left behind, neither running nor as
// a zombie.
//
// The program starts from an argument vector, never through a shell: each argument
// reaches it exactly as given. It gets standard input from /dev/null (it never takes the
// host's terminal input), its standard output into the pipe, the caller's standard error
// and no other descriptor of the caller; default signal handling with nothing blocked; a
// process group of its own, which terminate signals whole (the program and whatever it
// started). Should the thread that started it end without terminating it (a host that
// exits without tearing down), the system sends it SIGTERM.
//
// Threads: the thread that starts a child polls, terminates and destroys it.

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace zek::platform {

class CChildProcess
{
public:
    // What the output keeps at most; more is read and dropped, so the program never
    // stalls on a full pipe.
    static constexpr size_t kMaxOutputBytes = size_t(1) << 20;

    // Terminates and reaps the child when it has not ended.
    virtual ~CChildProcess();
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;

    // Never blocks. Takes what the child wrote since the last poll and reaps it once it
    // has ended (its last output read first). True once it has ended; it then stays so.
    virtual bool poll() = 0;
    // Ends the child now (SIGTERM to its group, SIGKILL after a grace of kTerminateGraceMs)
    // and reaps it; what it wrote before stays in output. Nothing once it has ended.
    // Blocks at most for the grace and the reap.
    virtual void terminate() = 0;

    // The system's id of the program (0 for a child that stands in for one).
    virtual int processId() const { return 0; }
    bool hasEnded() const { return mEnded; }
    // Once ended: its exit status (0 to 255), or -1 when it was ended by a signal or
    // reaped by someone else (a host that reaps every child).
    int exitStatus() const { return mExitStatus; }
    const std::string& output() const { return mOutput; }

    static constexpr int kTerminateGraceMs = 250;

protected:
    CChildProcess() = default;
    void ended(int exitStatus)
    {
        mEnded = true;
        mExitStatus = exitStatus;
    }
    // Appends up to kMaxOutputBytes in all.
    void appendOutput(const char* bytes, size_t count);

private:
    bool mEnded = false;
    int mExitStatus = -1;
    std::string mOutput;
};

// Starts arguments[0] (looked up in PATH when it holds no "/") with the whole vector as its
// argument vector. Returns as soon as the program has been executed (it waits for the
// exec, never for the program): null when it could not be started (error says why,
// "<program>: <reason>"), also for an empty vector.
std::unique_ptr<CChildProcess> startChildProcess(const std::vector<std::string>& arguments, std::string& error);

} // namespace zek::platform
