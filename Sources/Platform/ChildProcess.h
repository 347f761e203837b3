#pragma once
// A program running beside its caller, watched without ever waiting for it: what it
// writes to its standard output is collected through a pipe read without blocking, its
// end is found by a reap that does not block, and on demand it is asked to end. The owner
// has its run loop watch the child's descriptors (watchEnd) where the loop takes them,
// else polls it from a timer of the loop, until it has ended; a child that still runs
// when its owner lets it go is handed to the reaper (Platform/ChildReaper.h), which ends
// or finishes it away from the owner's thread, so none is left behind, neither running
// nor as a zombie.
//
// The program starts without copying the caller (Platform/ProcessSpawn.h) from an
// argument vector, never through a shell: each argument reaches it exactly as given. It
// gets standard input from /dev/null, its standard output into the pipe (or as
// CChildOutput says), the caller's standard error and no other descriptor of the caller;
// default signal handling with nothing blocked; a process group of its own. Should the
// thread that started it end without ending it (a host that exits without tearing
// down), the system sends it SIGTERM. It is owned through its pidfd: signals reach it
// through that only.
//
// Threads: the thread that starts a child polls, ends and destroys it.

#include "Platform/ProcessSpawn.h"
#include "Platform/RunLoop.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zek::platform {

class CChildProcess
{
public:
    // What the output keeps at most; more is read and dropped (outputCut tells), so the
    // program never stalls on a full pipe.
    static constexpr size_t kMaxOutputBytes = size_t(1) << 20;

    // A child that has not ended is asked to end (terminate).
    virtual ~CChildProcess();
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;

    // Never blocks. Takes what the child wrote since the last poll and reaps it once it
    // has ended (its last output read first). True once it has ended; it then stays so.
    virtual bool poll() = 0;
    // Never blocks. Asks the child to end (SIGTERM through its pidfd: to its group where
    // the system signals groups that way, else to the program alone) and
    // hands it to the reaper, which kills it after CChildReaper::kEndGraceMs unless it
    // has ended, and reaps it. From here on it counts as ended (exit status -1); what it
    // wrote before stays in output. Nothing once it has ended.
    virtual void terminate() = 0;
    // Never blocks. Lets the child run on to its own end, reaped by the reaper (a page
    // handed to a browser); from here on it counts as ended (exit status -1). Nothing
    // once it has ended.
    virtual void leaveRunning() = 0;

    // The system's id of the program (0 for a child that stands in for one).
    virtual int processId() const { return 0; }

    // Watches the child from the loop's descriptors until it has ended, so that nobody
    // polls it: its pidfd, readable at its end, and its output pipe, read as the program
    // writes. Once the end is found there, the child is reaped with its last output read
    // and ended runs once, from the loop; it may destroy the child. False when the loop
    // takes no descriptors, or the child has none (one that stands in for a program), has
    // ended or is watched already: nothing is watched, and the owner polls.
    // Every watch is removed before a descriptor of the child is closed: at its end,
    // whoever finds it (an end found by poll is not told to ended), at terminate and
    // leaveRunning, and at destruction. The loop must outlive the watch. Owner thread, the
    // loop's own.
    virtual bool watchEnd(CRunLoop& loop, std::function<void()> ended);

    bool hasEnded() const { return mEnded; }
    // Once ended: its exit status (0 to 255), or -1 when it was ended by a signal, let go,
    // or reaped by someone else (a host that reaps every child).
    int exitStatus() const { return mExitStatus; }
    const std::string& output() const { return mOutput; }
    // It wrote more than kMaxOutputBytes: output holds only the first of it.
    bool outputCut() const { return mOutputCut; }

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
    bool mOutputCut = false;
};

// What becomes of a started program's standard output.
enum class CChildOutput
{
    Collected, // read into output()
    // /dev/null: for a program whose output nobody reads and that may start others
    // which outlive it (xdg-open starts the browser): on a pipe of ours, closed once the
    // program has ended, their next write would end them with SIGPIPE.
    Discarded,
    Inherited, // the caller's own standard output
};

// Starts arguments[0] (looked up in the search path when it holds no "/", by
// spawnProcess's rule) with the whole vector as its argument vector, its standard
// output as asked. Returns as soon as the program has been executed (it waits for the
// exec, never for the program): null when it could not be started (error says why,
// "<program>: <reason>"), also for an empty vector.
std::unique_ptr<CChildProcess> startChildProcess(const std::vector<std::string>& arguments, CChildOutput output,
                                                 std::string& error);
// The same with its output collected.
std::unique_ptr<CChildProcess> startChildProcess(const std::vector<std::string>& arguments, std::string& error);

} // namespace zek::platform
