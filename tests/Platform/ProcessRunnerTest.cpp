#include "Platform/ProcessRunner.h"
#include "support/RecordingProcessRunner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zek::platform;

namespace {

// The fork/exec runner starts coreutils' "test", whose exit status says whether the two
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
    CForkExecProcessRunner runner;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runner.run({"test", c.argument, "=", c.argument}), 0);
        EXPECT_EQ(runner.run({"test", c.argument, "=", c.argument + "x"}), 1);
    }
}

TEST(ForkExecProcessRunner, ExitStatusAndFailures)
{
    CForkExecProcessRunner runner;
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
    CForkExecProcessRunner runner;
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

} // namespace
