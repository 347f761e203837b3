// How a child starts, read by a stand-in program from /proc (zek_child_probe): started
// from a process as large as a host with a big session while another thread writes its
// memory, the child copies nothing of it (the writer's pages never turn copy-on-write, so
// its next pass over them takes no page fault, where a fork would fault on every page),
// and it starts with every signal at its default action, nothing blocked, its own process
// group, standard input from /dev/null, standard output the pipe and no other descriptor.
// And a child someone else reaped gets no signal, nor does anything that took its place.

#include "Platform/ChildProcess.h"
#include "Platform/ProcessSpawn.h"
#include "support/Eventually.h"
#include "support/TempFolder.h"
#include "support/WrittenMemory.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace zek::platform;
using zek::test::CWrittenMemory;
using zek::test::eventually;

namespace {

// A fork makes every page of the caller copy-on-write, whatever its size: a quarter of
// the 1 GiB a large session holds shows it at a quarter of the cost (the benchmark,
// bench/ChildSpawnBench.cpp, takes the whole GiB). The sanitizers shadow every write: less
// shows the same there.
#if defined(ZEK_SANITIZE_THREAD) || defined(__SANITIZE_ADDRESS__)
constexpr size_t kHostBytes = size_t(64) << 20;
#else
constexpr size_t kHostBytes = size_t(256) << 20;
#endif

// The probe's lines as "key: value" pairs.
std::string valueOf(const std::string& report, const std::string& key)
{
    std::istringstream lines(report);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(key + ":", 0) == 0) {
            std::string value = line.substr(key.size() + 1);
            value.erase(0, value.find_first_not_of(" \t"));
            return value;
        }
    return "(missing)";
}

TEST(ChildSpawn, AChildOfALargeBusyProcessCopiesNothingAndInheritsNothing)
{
    CWrittenMemory host(kHostBytes);
    ASSERT_TRUE(host.isValid());
    ASSERT_TRUE(eventually([&] { return host.passes() >= 1; }));

    // What a host leaves for its children to undo: a signal ignored, one handled, one
    // blocked in the starting thread, and a descriptor that is not close-on-exec.
    struct sigaction ignore{};
    ignore.sa_handler = SIG_IGN;
    struct sigaction handle{};
    handle.sa_handler = [](int) {};
    struct sigaction previousPipe{};
    struct sigaction previousUser1{};
    sigaction(SIGPIPE, &ignore, &previousPipe);
    sigaction(SIGUSR1, &handle, &previousUser1);
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR2);
    sigset_t previousMask;
    pthread_sigmask(SIG_BLOCK, &blocked, &previousMask);
    const int inherited = fcntl(STDERR_FILENO, F_DUPFD, 57);

    std::string error;
    std::unique_ptr<CChildProcess> child = startChildProcess({ZEK_CHILD_PROBE_PATH}, error);
    host.measureFromNextPass();

    close(inherited);
    pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    sigaction(SIGUSR1, &previousUser1, nullptr);
    sigaction(SIGPIPE, &previousPipe, nullptr);

    ASSERT_NE(child, nullptr) << error;
    ASSERT_TRUE(eventually([&] { return child->poll(); }));
    ASSERT_TRUE(eventually([&] { return host.measuredAPass(); }));
    // A fork would have made every page copy-on-write: the pass faults on each of them.
    // A tenth leaves room for what a sanitizer's shadow memory faults on its own (about
    // 3 % under ThreadSanitizer on a loaded machine).
    EXPECT_LT(host.measuredFaults(), long(host.pages() / 10))
        << "of " << host.pages() << " pages written after the start";

    const std::string& report = child->output();
    SCOPED_TRACE(report);
    EXPECT_EQ(child->exitStatus(), 0);
    EXPECT_EQ(valueOf(report, "fds"), "0 1 2");
    EXPECT_EQ(valueOf(report, "stdin"), "/dev/null");
    EXPECT_EQ(valueOf(report, "stdout"), "pipe:");
    EXPECT_EQ(valueOf(report, "own-group"), "1");
    EXPECT_EQ(valueOf(report, "SigBlk"), "0000000000000000");
    EXPECT_EQ(valueOf(report, "SigIgn"), "0000000000000000");
#if !defined(ZEK_SANITIZE_THREAD)
    // Caught signals never survive an exec; the thread sanitizer's runtime, linked into
    // every program of that build, the probe included, installs handlers of its own.
    EXPECT_EQ(valueOf(report, "SigCgt"), "0000000000000000");
#endif
}

// The child ends after starting a program that stays in its group; someone else (a host
// that reaps every child) reaps it. Ending it then sends nothing: a signal to its id or
// its group would reach the program left in the group, which blocks SIGTERM, so such a
// signal would stay pending there for the test to see.
TEST(ChildSpawn, AChildReapedBySomeoneElseGetsNoSignalWhenEnded)
{
    zek::test::CTempFolder temp;
    const std::string blocked = temp.file("blocked");
    const std::string script = "'" + std::string(ZEK_CHILD_PROBE_PATH) + "' --block-term > '" + blocked +
                               "' & i=0; until grep -q blocked '" + blocked +
                               "'; do sleep 0.01; i=$((i+1)); [ $i -gt 2000 ] && exit 9; done; echo $!";
    std::string error;
    std::unique_ptr<CChildProcess> child = startChildProcess({"/bin/sh", "-c", script}, error);
    ASSERT_NE(child, nullptr) << error;
    int status = 0;
    ASSERT_EQ(waitpid(child->processId(), &status, 0), child->processId()) << "reaped by someone else";
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the program left in the group blocks SIGTERM";

    child->terminate();
    EXPECT_TRUE(child->hasEnded());
    ASSERT_FALSE(child->output().empty()) << "what it wrote before stays";
    const int left = std::stoi(child->output());
    std::ifstream stat("/proc/" + std::to_string(left) + "/status");
    const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("SigBlk:\t0000000000004000"), std::string::npos) << text;
    EXPECT_NE(text.find("ShdPnd:\t0000000000000000"), std::string::npos) << "no signal to the group: " << text;
    EXPECT_NE(text.find("SigPnd:\t0000000000000000"), std::string::npos) << text;
    kill(left, SIGKILL);
}

} // namespace
