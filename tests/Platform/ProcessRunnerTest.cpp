#include "Platform/ProcessRunner.h"
#include "support/ProcessState.h"
#include "support/RecordingProcessRunner.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using namespace zek::platform;

namespace {

// The spawning runner starts coreutils' "test", whose exit status says whether the two
// arguments it compares arrived as one argument each and unchanged: a shell in between
// would split, expand or run them.
TEST(ForkExecProcessRunner, ArgumentsReachTheProgramUnchanged)
{
    struct Case
    {
        const char* name;
        std::string argument;
    };
    const Case cases[] = {
        {"plain", "https://example.com/update"},
        {"blank and ampersand", "https://example.com/a b?x=1&y=2"},
        {"command substitution", "$(touch /tmp/never) `id`"},
        {"separators and redirection", "a;b|c>d<e&&f||g"},
        {"quotes and backslash", "'\"\\&*?[]~#!"},
        {"empty", ""},
        {"looks like an option", "-n"},
    };
    CSpawnProcessRunner runner;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runner.run({"test", c.argument, "=", c.argument}), 0);
        EXPECT_EQ(runner.run({"test", c.argument, "=", c.argument + "x"}), 1);
    }
}

TEST(ForkExecProcessRunner, ExitStatusAndFailures)
{
    CSpawnProcessRunner runner;
    EXPECT_EQ(runner.run({"true"}), 0);
    EXPECT_EQ(runner.run({"false"}), 1);
    EXPECT_EQ(runner.run({"/nonexistent/brevantis-no-such-program"}), 127);
    EXPECT_EQ(runner.run({}), -1);
}

TEST(ProcessRunnerScope, InstallsAndRestores)
{
    CProcessRunner* before = &processRunner();
    {
        zek::test::CRecordingProcessRunner outer;
        EXPECT_EQ(&processRunner(), &outer);
        {
            zek::test::CRecordingProcessRunner inner(3);
            EXPECT_EQ(processRunner().run({"xdg-open", "x"}), 3);
            EXPECT_EQ(inner.runs.size(), 1u);
        }
        EXPECT_EQ(&processRunner(), &outer);
        EXPECT_TRUE(outer.runs.empty());
    }
    EXPECT_EQ(&processRunner(), before);
}

} // namespace

namespace {

TEST(ForkExecProcessRunner, OutputComesBackAsWritten)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> arguments;
        int status;
        std::string output;
    };
    const Case cases[] = {
        {"two lines", {"printf", "%s\\n", "/a b/c.cbf", "/d;e/$(f).cbf"}, 0, "/a b/c.cbf\n/d;e/$(f).cbf\n"},
        {"nothing written", {"true"}, 0, ""},
        {"failure keeps what was written", {"sh", "-c", "printf x; exit 1"}, 1, "x"},
        {"no such program", {"/nonexistent/brevantis-no-such-program"}, 127, ""},
        {"nothing to run", {}, -1, ""},
    };
    CSpawnProcessRunner runner;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string output = "stale";
        EXPECT_EQ(runner.runWithOutput(c.arguments, output), c.status);
        EXPECT_EQ(output, c.output);
    }
    // A large output does not block the child on a full pipe.
    std::string output;
    EXPECT_EQ(runner.runWithOutput({"head", "-c", "200000", "/dev/zero"}, output), 0);
    EXPECT_EQ(output.size(), 200000u);
}

// The program waited for gets what a started child gets: the standard streams (its input
// from /dev/null) and no other descriptor of the caller's, even one not close-on-exec.
TEST(ForkExecProcessRunner, TheProgramGetsNoDescriptorOfTheCaller)
{
    const int inherited = fcntl(STDERR_FILENO, F_DUPFD, 57);
    ASSERT_GE(inherited, 57);
    CSpawnProcessRunner runner;
    std::string output;
    const int status = runner.runWithOutput({"/bin/ls", "/proc/self/fd"}, output);
    std::string input;
    const int inputStatus = runner.runWithOutput({"readlink", "/proc/self/fd/0"}, input);
    close(inherited);
    EXPECT_EQ(status, 0);
    std::istringstream lines(output);
    std::vector<std::string> open;
    for (std::string line; std::getline(lines, line);)
        open.push_back(line);
    // The standard streams, and the one ls opens to list the folder.
    EXPECT_EQ(open, (std::vector<std::string>{"0", "1", "2", "3"}));
    EXPECT_EQ(inputStatus, 0);
    EXPECT_EQ(input, "/dev/null\n");
}

// run waits for the program, not for what it started: a program that leaves another
// running with its output still open returns as soon as it has ended itself.
TEST(ForkExecProcessRunner, WaitsForTheProgramNotForWhatItStarted)
{
    CSpawnProcessRunner runner;
    std::string output;
    EXPECT_EQ(runner.runWithOutput({"sh", "-c", "sleep 60 & echo $!"}, output), 0);
    const int left = std::atoi(output.c_str());
    ASSERT_GT(left, 0) << output;
    EXPECT_TRUE(zek::test::processIsRunning(left)) << "returned while what it started runs";
    kill(left, SIGKILL);
}

} // namespace
