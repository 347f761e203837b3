// Opening a web address: which texts reach "xdg-open" (as its one argument, unchanged) and
// which are refused before anything starts (a recording runner stands in; nothing opens),
// and what a stand-in "xdg-open" started for real leaves behind.

#include "Platform/ChildProcess.h"
#include "Platform/WebAddressOpener.h"
#include "support/EnvironmentScope.h"
#include "support/Eventually.h"
#include "support/RecordingProcessRunner.h"
#include "support/StandInWebOpener.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <string>
#include <vector>

using namespace zek::platform;
using Runs = std::vector<std::vector<std::string>>;

namespace {

// Starts the opener as the URL opener does and takes its end: true when the address was
// handed on; failure then empty, else the sentence for the user.
bool openWebAddress(const std::string& address, std::string& failure)
{
    std::unique_ptr<CChildProcess> opener = startWebAddressOpener(address, failure);
    if (!opener)
        return false;
    EXPECT_TRUE(opener->poll()) << "the recording runner's child has ended";
    failure = webAddressOpenerFailure(address, opener->exitStatus());
    return failure.empty();
}

bool openWebAddress(const std::string& address)
{
    std::string failure;
    return openWebAddress(address, failure);
}

TEST(WebAddressOpener, OnlyWebAddressesReachXdgOpen)
{
    struct Case
    {
        const char* name;
        std::string address;
        bool opened;
    };
    const Case cases[] = {
        {"https", "https://example.com/check?v=1.0&os=linux", true},
        {"http", "http://example.com", true},
        {"scheme in capitals", "HTTPS://EXAMPLE.COM/", true},
        {"shell metacharacters stay one argument", "https://x.test/$(reboot);`id`|cat>/f<g'\"\\*?# &x", true},
        {"scheme alone", "https://", false},
        {"empty", "", false},
        {"blanks", "%20%20", false},
        {"file", "file:///etc/passwd", false},
        {"local path", "/usr/bin/xterm", false},
        {"option", "--help", false},
        {"javascript", "javascript:alert(1)", false},
        {"scheme without slashes", "https:example.com", false},
        {"leading blank", " https://example.com", false},
        {"other scheme ending in http", "xhttp://example.com", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        zek::test::CRecordingProcessRunner runner;
        EXPECT_EQ(isWebAddress(c.address), c.opened);
        EXPECT_EQ(openWebAddress(c.address), c.opened);
        const Runs expected = c.opened ? Runs{{"xdg-open", c.address}} : Runs{};
        EXPECT_EQ(runner.runs, expected);
    }
}

TEST(WebAddressOpener, FailingOpenerIsReported)
{
    struct Case
    {
        int status;
        bool opened;
        std::string failure;
    };
    const std::string page = "The page https://example.com could not be opened: ";
    const Case cases[] = {
        {0, true, ""},
        {3, false, page + "\"xdg-open\" ended with status 3."},
        {127, false,
         page + "\"xdg-open\" was not found on the search path (PATH); it comes with the xdg-utils package."},
        {-1, true, ""}, // a host reaped it: its status is unknown
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        zek::test::CRecordingProcessRunner runner(c.status);
        EXPECT_EQ(openWebAddress("https://example.com"), c.opened);
        std::string failure = "left over";
        EXPECT_EQ(openWebAddress("https://example.com", failure), c.opened);
        EXPECT_EQ(failure, c.failure);
        EXPECT_EQ(runner.runs.size(), 2u);
    }
    // A refused address starts nothing and says so.
    zek::test::CRecordingProcessRunner runner;
    std::string failure;
    EXPECT_FALSE(openWebAddress("file:///etc/passwd", failure));
    EXPECT_EQ(failure, "\"file:///etc/passwd\" is not a web address (http:// or https://), so it was not opened.");
    EXPECT_TRUE(runner.runs.empty());
}

// The real runner and a stand-in "xdg-open" that starts a browser in the background, as
// the real one may: once the opener has ended and been reaped, the browser writes to the
// standard output it inherited and lives on.
TEST(WebAddressOpener, TheBrowserItStartsOutlivesIt)
{
    zek::test::CStandInWebOpener standIn(0, zek::test::CStandInWebOpener::CBrowser::Started);
    zek::test::CEnvironmentScope path("PATH", zek::test::searchPathWith(standIn.folder()).c_str());
    std::string failure;
    std::unique_ptr<CChildProcess> opener = startWebAddressOpener("https://example.com", failure);
    ASSERT_NE(opener, nullptr) << failure;
    standIn.openGate();
    ASSERT_TRUE(zek::test::eventually([&] { return opener->poll(); }));
    EXPECT_EQ(webAddressOpenerFailure("https://example.com", opener->exitStatus()), "");

    standIn.openBrowserGate();
    EXPECT_TRUE(zek::test::eventually([&] { return standIn.browserOutlivedItsWrite(); }));
}

// The real runner with an empty search path: "xdg-open" cannot start, and the reason
// names it.
TEST(WebAddressOpener, WithoutXdgOpenOnThePathTheReasonNamesIt)
{
    const char* previous = std::getenv("PATH");
    const std::string kept = previous ? previous : "";
    setenv("PATH", "", 1);
    std::string failure;
    const bool opened = openWebAddress("https://example.com", failure);
    setenv("PATH", kept.c_str(), 1);
    EXPECT_FALSE(opened);
    EXPECT_NE(failure.find("\"xdg-open\" was not found on the search path"), std::string::npos) << failure;
}

} // namespace
