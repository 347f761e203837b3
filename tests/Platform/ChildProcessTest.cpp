// The asynchronous child against real programs: small /bin/sh scripts written to a temp
// folder (the scripts are the children; nothing starts them through a shell). What they
// print arrives through polls that never wait, their exit status with it; a child that
// runs until told is polled meanwhile; terminate, and destroying a child, end it (its
// group too) without waiting, and the reaper reaps it, so neither a live process nor a
// zombie stays; a program that cannot be executed is said so at the start.

#include "Platform/ChildProcess.h"
#include "Platform/ChildReaper.h"
#include "Platform/ProcessSpawn.h"
#include "Platform/ProcessRunner.h"
#include "support/EnvironmentScope.h"
#include "support/Eventually.h"
#include "support/ProcessState.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace zek::platform;
using zek::test::eventually;
using zek::test::processExists;
using zek::test::processIsRunning;
using Args = std::vector<std::string>;

namespace {

std::string fileText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ChildProcess : public testing::Test
{
protected:
    // An executable script in the temp folder; its path.
    std::string script(const std::string& name, const std::string& body)
    {
        const std::string path = temp.file(name);
        std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
        chmod(path.c_str(), 0755);
        return path;
    }
    std::unique_ptr<CChildProcess> start(const Args& arguments)
    {
        std::string error;
        std::unique_ptr<CChildProcess> child = startChildProcess(arguments, error);
        EXPECT_NE(child, nullptr) << error;
        EXPECT_EQ(error, "");
        return child;
    }
    static bool pollUntilEnded(CChildProcess& child)
    {
        return eventually([&] { return child.poll(); });
    }

    zek::test::CTempFolder temp;
};

TEST_F(ChildProcess, OutputAndExitStatusArriveThroughPolls)
{
    struct Case
    {
        const char* name;
        std::string body;
        std::string output;
        size_t outputSize; // when the output is too long to write here
        int status;
    };
    const Case cases[] = {
        {"prints and succeeds", "printf 'a\\nb c'", "a\nb c", 0, 0},
        {"fails without a word", "exit 3", "", 0, 3},
        {"prints more than a pipe holds (read while it runs)", "head -c 200000 /dev/zero", "", 200000, 0},
        {"prints more than is kept (still read to the end)", "head -c 1500000 /dev/zero; exit 4", "",
         CChildProcess::kMaxOutputBytes, 4},
        {"ended by a signal", "echo before; kill -KILL $$", "before\n", 0, -1},
        {"reads nothing of the caller's input", "cat; echo done", "done\n", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CChildProcess> child = start({script("child.sh", c.body)});
        ASSERT_NE(child, nullptr);
        ASSERT_TRUE(pollUntilEnded(*child));
        EXPECT_TRUE(child->hasEnded());
        EXPECT_EQ(child->exitStatus(), c.status);
        EXPECT_EQ(child->outputCut(), c.outputSize == CChildProcess::kMaxOutputBytes);
        if (c.outputSize) {
            EXPECT_EQ(child->output().size(), c.outputSize);
        } else {
            EXPECT_EQ(child->output(), c.output);
        }
        EXPECT_TRUE(child->poll()) << "it stays ended";
        EXPECT_FALSE(processExists(child->processId())) << "reaped";
    }
}

TEST_F(ChildProcess, ArgumentsReachTheProgramUnchanged)
{
    const Args arguments{"/bin/sh", "-c", "printf '[%s]' \"$@\"", "sh", "a b", "$(id) `id`", "", "-n", "x;y|z>w"};
    std::unique_ptr<CChildProcess> child = start(arguments);
    ASSERT_NE(child, nullptr);
    ASSERT_TRUE(pollUntilEnded(*child));
    EXPECT_EQ(child->output(), "[a b][$(id) `id`][][-n][x;y|z>w]");
}

// The child waits for a file the test makes: polls answer at once meanwhile, and what it
// printed before comes in while it still runs.
TEST_F(ChildProcess, PollsNeverWaitForTheChild)
{
    const std::string go = temp.file("go");
    std::unique_ptr<CChildProcess> child =
        start({script("waits.sh", "echo waiting; i=0; while [ ! -e '" + go +
                                      "' ]; do sleep 0.01; i=$((i+1)); [ $i -gt 3000 ] && exit 9; done; echo gone")});
    ASSERT_NE(child, nullptr);
    ASSERT_TRUE(eventually([&] { return !child->poll() && child->output() == "waiting\n"; }));
    for (int i = 0; i < 20; ++i)
        EXPECT_FALSE(child->poll());
    EXPECT_TRUE(processIsRunning(child->processId()));
    std::ofstream(go) << "";
    ASSERT_TRUE(pollUntilEnded(*child));
    EXPECT_EQ(child->exitStatus(), 0) << "it was told, not timed out";
    EXPECT_EQ(child->output(), "waiting\ngone\n");
}

// Ended on demand: the program, a program it started (its group, where the system
// signals groups through a pidfd), and one that ignores SIGTERM (killed after the grace),
// whether ended by terminate or by the child's destruction. Neither waits: the call
// returns while a program that ignores SIGTERM still runs, and the reaper kills and reaps
// it afterwards, so none runs and no zombie stays.
TEST_F(ChildProcess, TerminateEndsTheGroupWithoutWaitingAndLeavesNoZombie)
{
    struct Case
    {
        const char* name;
        std::string body;
        bool destroy;      // destroyed instead of terminated
        bool ignoresTerm;
    };
    const Case cases[] = {
        {"a waiting program", "echo started; exec sleep 60", false, false},
        {"one that started another", "sleep 60 & echo $! > '%g'; echo started; wait", false, false},
        {"one that ignores SIGTERM", "trap '' TERM; echo started; while :; do sleep 0.01; done", false, true},
        {"destroyed while it runs", "sleep 60 & echo $! > '%g'; echo started; wait", true, false},
        {"destroyed while it ignores SIGTERM", "trap '' TERM; echo started; while :; do sleep 0.01; done", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string grandchildFile = temp.file("grandchild");
        std::string body = c.body;
        if (const size_t at = body.find("%g"); at != std::string::npos)
            body.replace(at, 2, grandchildFile);
        unlink(grandchildFile.c_str());
        std::unique_ptr<CChildProcess> child = start({script("runs.sh", body)});
        ASSERT_NE(child, nullptr);
        ASSERT_TRUE(eventually([&] { return child->poll() || child->output() == "started\n"; }));
        ASSERT_FALSE(child->hasEnded());
        const int pid = child->processId();
        const int grandchild = c.body.find("%g") != std::string::npos ? std::stoi(fileText(grandchildFile)) : 0;
        if (c.destroy) {
            child.reset();
        } else {
            child->terminate();
            EXPECT_TRUE(child->hasEnded());
            EXPECT_EQ(child->exitStatus(), -1);
            EXPECT_EQ(child->output(), "started\n") << "what it wrote stays";
        }
        if (c.ignoresTerm) {
            EXPECT_TRUE(processIsRunning(pid)) << "returned at once, before the grace";
        }
        EXPECT_TRUE(eventually([&] { return !processExists(pid); })) << "ended and reaped: no zombie";
        if (grandchild) {
            if (signalsReachProcessGroups()) {
                EXPECT_TRUE(eventually([&] { return !processIsRunning(grandchild); })) << "its group ended too";
            } else {
                kill(grandchild, SIGKILL); // this system signals the process alone
            }
        }
    }
    EXPECT_TRUE(eventually([] { return CChildReaper::pending() == 0; }));
}

// Let go while it runs (a page handed to a browser): it is not signalled, runs to its
// own end and is reaped then.
TEST_F(ChildProcess, ALeftChildEndsInItsOwnTimeAndIsReaped)
{
    const std::string go = temp.file("go");
    std::unique_ptr<CChildProcess> child = start(
        {script("waits.sh", "trap 'exit 5' TERM; i=0; while [ ! -e '" + go +
                                "' ]; do sleep 0.01; i=$((i+1)); [ $i -gt 3000 ] && exit 9; done")});
    ASSERT_NE(child, nullptr);
    const int pid = child->processId();
    child->leaveRunning();
    EXPECT_TRUE(child->hasEnded());
    child.reset();
    EXPECT_TRUE(processIsRunning(pid));
    std::ofstream(go) << "";
    EXPECT_TRUE(eventually([&] { return !processExists(pid); })) << "reaped: no zombie";
}

// The working folder while it lives, put back afterwards.
class CWorkingFolderScope
{
public:
    explicit CWorkingFolderScope(const std::string& folder) : mKept(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~CWorkingFolderScope() { std::filesystem::current_path(mKept); }
    CWorkingFolderScope(const CWorkingFolderScope&) = delete;
    CWorkingFolderScope& operator=(const CWorkingFolderScope&) = delete;

private:
    std::filesystem::path mKept;
};

// Run from the temp folder, which holds a program "standin" and another in "rel/": a
// search path whose only entries are empty (the working folder, for execvp) or relative
// finds neither, so the host's working folder never decides which program runs.
TEST_F(ChildProcess, AProgramThatCannotBeStartedIsSaidSo)
{
    const std::string notExecutable = temp.file("plain.txt");
    std::ofstream(notExecutable) << "echo never\n";
    script("standin", "exit 0");
    std::filesystem::create_directory(temp.file("rel"));
    script("rel/standin", "exit 0");
    const CWorkingFolderScope inTemp(temp.path());
    struct Case
    {
        const char* name;
        Args arguments;
        const char* error;
        const char* searchPath; // null: the test's own
    };
    const Case cases[] = {
        {"no such file", {temp.file("missing")}, "missing: No such file or directory", nullptr},
        {"not executable", {notExecutable}, "plain.txt: Permission denied", nullptr},
        {"not in the search path", {"brevantis-no-such-program"}, "brevantis-no-such-program: No such file or directory",
         nullptr},
        {"only in empty and relative entries of the search path", {"standin"},
         "standin: No such file or directory", ":rel:./rel::/nonexistent"},
        {"nothing to start", {}, "no program to start", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::optional<zek::test::CEnvironmentScope> path;
        if (c.searchPath)
            path.emplace("PATH", c.searchPath);
        std::string error;
        EXPECT_EQ(startChildProcess(c.arguments, error), nullptr);
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
    }
}

// A descriptor of the caller's that is not close-on-exec stays the caller's.
TEST_F(ChildProcess, TheProgramGetsNoDescriptorOfTheCaller)
{
    const int inherited = fcntl(STDERR_FILENO, F_DUPFD, 57);
    ASSERT_GE(inherited, 57);
    std::unique_ptr<CChildProcess> child = start({"/bin/ls", "/proc/self/fd"});
    close(inherited);
    ASSERT_NE(child, nullptr);
    ASSERT_TRUE(pollUntilEnded(*child));
    std::istringstream lines(child->output());
    std::vector<std::string> open;
    for (std::string line; std::getline(lines, line);)
        open.push_back(line);
    // The standard streams, and the one ls opens to list the folder.
    EXPECT_EQ(open, (std::vector<std::string>{"0", "1", "2", "3"}));
}

// The system ends a child whose starting thread is gone (a host that exits without
// ending it): it is sent SIGTERM.
TEST_F(ChildProcess, EndsWhenTheThreadThatStartedItEnds)
{
    std::unique_ptr<CChildProcess> child;
    std::thread starter([&] { child = start({script("sleeps.sh", "exec sleep 60")}); });
    starter.join();
    ASSERT_NE(child, nullptr);
    ASSERT_TRUE(pollUntilEnded(*child));
    EXPECT_EQ(child->exitStatus(), -1) << "ended by the signal";
}

// A program of ours that runs until killed, started without a shell.
CProcessHandle sleeper()
{
    CSpawnFailure failure;
    return spawnProcess({"/bin/sleep", "60"}, kNoOutput, failure);
}

// A host's object that releases an instance from its static destructor: made before
// every static object of ours (the host was there before it loaded us), so destroyed
// after them at exit. Armed, it hands the reaper children as such a release does, checks
// what became of them and ends the process with the verdict.
struct CLateRelease
{
    bool armed = false;
    int endedAtExit = 0; // a child the reaper had to end when the process began to exit

    ~CLateRelease()
    {
        if (!armed)
            return;
        bool ok = true;
        const auto check = [&ok](bool condition, const char* what) {
            if (!condition) {
                std::fprintf(stderr, "not so: %s\n", what);
                ok = false;
            }
        };
        check(zek::test::threadsNamed("child reaper") == 0, "the exit joined the reaper's thread");
        check(!processExists(endedAtExit), "the child it had to end is killed and reaped");

        CProcessHandle toEnd = sleeper();
        const int toEndPid = toEnd.processId();
        CChildReaper::adopt(std::move(toEnd), true);
        check(!processExists(toEndPid), "a child to end is killed and reaped at once");

        CSpawnFailure failure;
        CProcessHandle ended = spawnProcess({"/bin/true"}, kNoOutput, failure);
        const int endedPid = ended.processId();
        pollfd end{ended.descriptor(), POLLIN, 0};
        check(::poll(&end, 1, 20000) == 1, "it ends");
        CChildReaper::adopt(std::move(ended), false);
        check(!processExists(endedPid), "one that has ended is reaped: no zombie");

        CProcessHandle running = sleeper();
        const int runningPid = running.processId();
        CChildReaper::adopt(std::move(running), false);
        check(processIsRunning(runningPid), "one left to finish is let go, untouched");
        kill(runningPid, SIGKILL);
        waitpid(runningPid, nullptr, 0);

        check(CChildReaper::pending() == 0, "nothing pending");
        check(zek::test::threadsNamed("child reaper") == 0, "no thread came back");
        std::_Exit(ok ? 0 : 1);
    }
};
__attribute__((init_priority(101))) CLateRelease gLateRelease;

[[noreturn]] void exitWhileAChildIsToEnd()
{
    CProcessHandle held = sleeper();
    gLateRelease.endedAtExit = held.processId();
    CChildReaper::adopt(std::move(held), true);
    (void)eventually([] { return zek::test::threadsNamed("child reaper") == 1; });
    gLateRelease.armed = true;
    std::exit(2); // CLateRelease ends the process first
}

// The reaper outlives the process's static destruction: at exit its thread stops, and a
// host that hands it a child afterwards, from a static destructor of its own, still has
// every child finished, without the thread. In a process of its own (a death test that
// runs the test program again), since the stop is for good.
TEST(ChildReaperDeathTest, AtExitItStopsAndStillFinishesTheChildrenOfLateReleases)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(exitWhileAChildIsToEnd(), testing::ExitedWithCode(0), "");
}

TEST(SpawnProcessRunnerStart, StartsAChildAndOtherRunnersStartNone)
{
    CSpawnProcessRunner runner;
    std::string error;
    std::unique_ptr<CChildProcess> child = runner.start({"/bin/echo", "hi"}, CChildOutput::Collected, error);
    ASSERT_NE(child, nullptr) << error;
    ASSERT_TRUE(eventually([&] { return child->poll(); }));
    EXPECT_EQ(child->output(), "hi\n");

    class Silent final : public CProcessRunner
    {
    public:
        int run(const Args&) override { return 0; }
    } silent;
    EXPECT_EQ(silent.start({"/bin/echo", "hi"}, CChildOutput::Collected, error), nullptr);
    EXPECT_NE(error.find("starts no programs"), std::string::npos) << error;
}

} // namespace
