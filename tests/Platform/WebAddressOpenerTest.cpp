// Opening a web address: which texts reach "xdg-open" (as its one argument, unchanged) and
// which are refused before anything starts. A recording runner stands in; nothing opens.

#include "Platform/WebAddressOpener.h"
#include "support/RecordingProcessRunner.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace zek::platform;
using Runs = std::vector<std::vector<std::string>>;

namespace {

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
    };
    for (const Case& c : {Case{0, true}, Case{3, false}, Case{127, false}, Case{-1, false}}) {
        SCOPED_TRACE(c.status);
        zek::test::CRecordingProcessRunner runner(c.status);
        EXPECT_EQ(openWebAddress("https://example.com"), c.opened);
        EXPECT_EQ(runner.runs.size(), 1u);
    }
}

} // namespace
