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
