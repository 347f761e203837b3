// The URL opener: the argument vector it hands to the process runner for "open-url",
// recorded, never run (which addresses the platform refuses: Platform/WebAddressOpenerTest).

#include "../../Core/EventTestSupport.h"

#include "UI/Window/CURLOpener.h"
#include "UI/Window/CWindowClassTable.h"
#include "support/ClassTables.h"
#include "support/EnvironmentScope.h"
#include "support/Eventually.h"
#include "support/ManualClockRunLoop.h"
#include "support/ProcessState.h"
#include "support/RecordingConsole.h"
#include "support/RecordingProcessRunner.h"
#include "support/StandInWebOpener.h"
#include "support/URLOpenerObject.h"

#include "Platform/ChildWatch.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

class URLOpener : public testing::Test
{
protected:
    static void SetUpTestSuite() { registerClassTableOnce(windowClassTable()); }

    // The argument vectors run by "open-url" with "url" set to the text (none: unset).
    std::vector<std::vector<std::string>> open(const char* url)
    {
        if (url) {
            EXPECT_EQ(link.setURL(url), "");
        }
        EXPECT_EQ(link.open(), "");
        return runner.runs;
    }

    CRecordingProcessRunner runner;
    CURLOpenerObject link;
};

TEST_F(URLOpener, OneArgumentToXdgOpen)
{
    struct Case
    {
        const char* name;
        const char* url;
        std::string argument;
    };
    const Case cases[] = {
        {"plain", "https://example.com/update", "https://example.com/update"},
        // Blanks become "%20"; "&" arrives as it is (no shell to escape it for).
        {"blank and two query parameters", "https://example.com/check?p=Brevantis Pro&v=1.2&os=linux",
         "https://example.com/check?p=Brevantis%20Pro&v=1.2&os=linux"},
        {"shell metacharacters", "https://x.test/$(reboot);`id`|cat>/tmp/f<g'\"\\*?#",
         "https://x.test/$(reboot);`id`|cat>/tmp/f<g'\"\\*?#"},
        {"non-ASCII as UTF-8", "https://x.test/\xc3\xa4", "https://x.test/\xc3\xa4"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        runner.runs.clear();
        const std::vector<std::vector<std::string>> expected = {{"xdg-open", c.argument}};
        EXPECT_EQ(open(c.url), expected);
    }
}

TEST_F(URLOpener, NoWebAddressOpensNothingAndSaysSo)
{
    for (const char* url : {static_cast<const char*>(nullptr), "  ", "file:///etc/passwd", "-e https://x.test"}) {
        SCOPED_TRACE(url ? url : "(unset)");
        if (url) {
            EXPECT_EQ(link.setURL(url), "");
        }
        EXPECT_NE(link.open().find("is not a web address"), std::string::npos);
        EXPECT_TRUE(runner.runs.empty());
    }
}

// A page the browser was not handed (the opener failed) is an error that says why.
TEST_F(URLOpener, AFailedOpenIsAnErrorThatSaysWhy)
{
    CRecordingProcessRunner failing(127);
    EXPECT_EQ(link.setURL("https://example.com/update"), "");
    EXPECT_EQ(link.open(),
              "The page https://example.com/update could not be opened: \"xdg-open\" was not found on the "
              "search path (PATH); it comes with the xdg-utils package.");
}

TEST_F(URLOpener, EachOpenRunsOnce)
{
    open("https://example.com/a");
    open("https://example.com/b");
    const std::vector<std::vector<std::string>> expected = {{"xdg-open", "https://example.com/a"},
                                                            {"xdg-open", "https://example.com/b"}};
    EXPECT_EQ(runner.runs, expected);
}

// The real "xdg-open" takes its time (it may wait for the browser it starts): "open-url"
// returns while it runs, the run loop watches it, and a failure it ends with is told
// afterwards (printed; in an editor, its error window). A stand-in "xdg-open" first on the
// search path waits for the test, then fails.
TEST(URLOpenerWatch, OpenURLNeverWaitsForXdgOpen)
{
    registerClassTableOnce(windowClassTable());
    CStandInWebOpener standIn(4);

    CManualClockRunLoop loop;
    CRecordingConsole console;
    CURLOpenerObject link;
    EXPECT_EQ(link.setURL("https://example.com/update"), "");
    {
        CEnvironmentScope path("PATH", searchPathWith(standIn.folder()).c_str());
        EXPECT_EQ(link.open(), "") << "returned while xdg-open runs";
    }
    int pid = 0;
    ASSERT_TRUE(eventually([&] { return (pid = standIn.takeProcessId()) > 0; }));
    EXPECT_TRUE(processIsRunning(pid));
    EXPECT_TRUE(console.lines().empty());

    standIn.openGate();
    EXPECT_TRUE(eventually([&] {
        loop.advance(platform::CChildWatch::kPollIntervalNanoseconds);
        return !processExists(pid);
    })) << "reaped from the loop";
    ASSERT_FALSE(console.lines().empty());
    EXPECT_EQ(console.lines()[0],
              "The page https://example.com/update could not be opened: \"xdg-open\" ended with status 4.");
}

} // namespace
