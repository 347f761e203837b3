#include "Platform/ChildProcess.h"
#include "Platform/ChildProcess_p.h"

#include "Platform/ChildReaper.h"
#include "Platform/FileHandle.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace zek::platform {

CChildProcess::~CChildProcess() = default;

bool CChildProcess::watchEnd(CRunLoop&, std::function<void()>)
{
    return false;
}

void CChildProcess::appendOutput(const char* bytes, size_t count)
{
    const size_t room = kMaxOutputBytes - std::min(kMaxOutputBytes, mOutput.size());
    if (count > room)
        mOutputCut = true;
    mOutput.append(bytes, std::min(room, count));
}

namespace {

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
        int moved = -1;
        duplicateFile(ends[i], &moved);
        close(ends[i]);
        ends[i] = moved;
    }
    if (ends[0] >= 0 && ends[1] >= 0)
        return true;
    closeDescriptor(ends[0]);
    closeDescriptor(ends[1]);
    return false;
}

class CSpawnedChildProcess final : public CChildProcess
{
public:
    CSpawnedChildProcess(CProcessHandle process, int output) : mProcess(std::move(process)), mOutput(output) {}
    ~CSpawnedChildProcess() override { terminate(); }

    bool poll() override
    {
        if (hasEnded())
            return true;
        readAvailable();
        int status = 0;
        switch (mProcess.reap(status)) {
        case CProcessHandle::State::Running:
            return false;
        case CProcessHandle::State::Ended:
            finish(status);
            break;
        case CProcessHandle::State::Gone:
            finish(-1);
            break;
        }
        return true;
    }

    int processId() const override { return mProcess.processId(); }

    // The pipe is watched as well as the pidfd, rather than drained by a slower timer: a
    // program that writes more than the pipe holds (64 KiB) before it ends would wait for
    // each tick of that timer, and the timer would wake the host's loop all the while for
    // programs that mostly write nothing (a panel prints one path, at its end).
    bool watchEnd(CRunLoop& loop, std::function<void()> ended) override
    {
        if (hasEnded() || mLoop)
            return false;
        const RunLoopWatchId end = loop.addDescriptorWatch(mProcess.descriptor(), onEndReadable, this);
        if (end == kNoWatch)
            return false;
        RunLoopWatchId output = kNoWatch;
        if (mOutput >= 0 && (output = loop.addDescriptorWatch(mOutput, onOutputReadable, this)) == kNoWatch) {
            loop.removeDescriptorWatch(end);
            return false;
        }
        mLoop = &loop;
        mEndWatch = end;
        mOutputWatch = output;
        mEndedCallback = std::move(ended);
        return true;
    }

    void terminate() override { letGo(true); }
    void leaveRunning() override { letGo(false); }

    // Blocks until the child has ended: its output read as it comes (the program never
    // stalls on a full pipe), then, once the pipe is closed or when there is none, its
    // end waited for. Something the program started that keeps the pipe open does not
    // keep the caller waiting once the program itself has ended.
    void wait()
    {
        while (!poll()) {
            pollfd watched[2] = {{mProcess.descriptor(), POLLIN, 0}, {mOutput, POLLIN, 0}};
            ::poll(watched, mOutput >= 0 ? 2 : 1, -1);
        }
    }

private:
    // The pidfd is readable: the program has ended (a host that reaps every child may
    // have reaped it already, and may drop the watch at its hang-up).
    static void onEndReadable(RunLoopWatchId, void* context)
    {
        auto* self = static_cast<CSpawnedChildProcess*>(context);
        if (!self->poll())
            return;
        // The callback may destroy the child: nothing of it is touched afterwards.
        std::function<void()> ended = std::move(self->mEndedCallback);
        if (ended)
            ended();
    }

    static void onOutputReadable(RunLoopWatchId, void* context)
    {
        static_cast<CSpawnedChildProcess*>(context)->readAvailable();
    }

    // Reads until the pipe is empty or closed.
    void readAvailable()
    {
        char buffer[4096];
        while (mOutput >= 0) {
            const ssize_t got = read(mOutput, buffer, sizeof buffer);
            if (got > 0)
                appendOutput(buffer, size_t(got));
            else if (got == 0)
                closeOutput();
            else if (errno != EINTR)
                return;
        }
    }

    // The loop's watches go, before any descriptor they watch is closed.
    void stopWatching()
    {
        if (mLoop) {
            mLoop->removeDescriptorWatch(mEndWatch);
            mLoop->removeDescriptorWatch(mOutputWatch);
        }
        mLoop = nullptr;
        mEndWatch = kNoWatch;
        mOutputWatch = kNoWatch;
    }

    void closeOutput()
    {
        if (mLoop && mOutputWatch != kNoWatch)
            mLoop->removeDescriptorWatch(mOutputWatch);
        mOutputWatch = kNoWatch;
        closeDescriptor(mOutput);
    }

    // What it wrote before it ended is in the pipe: that, then nothing more (something
    // it started may hold the pipe open).
    void finish(int status)
    {
        stopWatching();
        readAvailable();
        closeOutput();
        ended(status);
    }

    // The owner lets it go: one that has ended is reaped here; one that runs goes to the
    // reaper, asked to end first when end is true.
    void letGo(bool end)
    {
        if (poll())
            return;
        finish(-1);
        if (end)
            mProcess.signal(SIGTERM);
        CChildReaper::adopt(std::move(mProcess), end);
    }

    CProcessHandle mProcess;
    int mOutput;
    CRunLoop* mLoop = nullptr; // while watched
    RunLoopWatchId mEndWatch = kNoWatch;
    RunLoopWatchId mOutputWatch = kNoWatch;
    std::function<void()> mEndedCallback;
};

// Starts the program, its standard output into a pipe of ours (collected), to /dev/null
// or left the caller's. Null when it could not be started: error says why, and
// notExecuted tells a program that could not be executed from a start that failed
// before (no program, no pipe, no process).
std::unique_ptr<CSpawnedChildProcess> startSpawnedChild(const std::vector<std::string>& arguments,
                                                        CChildOutput output, std::string& error, bool& notExecuted)
{
    const bool collectOutput = output == CChildOutput::Collected;
    error.clear();
    notExecuted = false;
    if (arguments.empty()) {
        error = "no program to start";
        return nullptr;
    }
    int ends[2] = {-1, -1};
    if (collectOutput && !makePipe(ends)) {
        char buffer[128];
        error = arguments[0] + ": " + strerror_r(errno, buffer, sizeof buffer);
        return nullptr;
    }
    CSpawnFailure failure;
    CProcessHandle process =
        spawnProcess(arguments, collectOutput ? ends[1] : output == CChildOutput::Discarded ? kNoOutput : kHostOutput,
                     failure);
    closeDescriptor(ends[1]);
    if (!process.isValid()) {
        closeDescriptor(ends[0]);
        error = failure.reason;
        notExecuted = failure.notExecuted;
        return nullptr;
    }
    if (ends[0] >= 0)
        fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) | O_NONBLOCK);
    return std::make_unique<CSpawnedChildProcess>(std::move(process), ends[0]);
}

} // namespace

std::unique_ptr<CChildProcess> startChildProcess(const std::vector<std::string>& arguments, CChildOutput output,
                                                 std::string& error)
{
    bool notExecuted = false;
    return startSpawnedChild(arguments, output, error, notExecuted);
}

std::unique_ptr<CChildProcess> startChildProcess(const std::vector<std::string>& arguments, std::string& error)
{
    return startChildProcess(arguments, CChildOutput::Collected, error);
}

int runChildProcess(const std::vector<std::string>& arguments, std::string* output)
{
    // A program that cannot be executed ends with 127, as a shell's child does.
    constexpr int kNotExecuted = 127;
    std::string error;
    bool notExecuted = false;
    std::unique_ptr<CSpawnedChildProcess> child = startSpawnedChild(
        arguments, output ? CChildOutput::Collected : CChildOutput::Inherited, error, notExecuted);
    if (!child)
        return notExecuted ? kNotExecuted : -1;
    child->wait();
    if (output)
        *output = child->output();
    return child->exitStatus();
}

} // namespace zek::platform
