// The guard of the host's calls: an exception below a call is answered with the call's
// failure value and one line, from the audio thread marked as such, and a log that fails
// itself loses nothing the host can see: the line still reaches standard error.

#include "SDK/HostCallGuard.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace Steinberg;

struct LoggedLine
{
    std::string text;
    EHostCallThread thread;
};

std::vector<LoggedLine>& loggedLines()
{
    static std::vector<LoggedLine> lines;
    return lines;
}

void recordLine(const char* line, EHostCallThread thread)
{
    loggedLines().push_back({line, thread});
}

void throwingLog(const char*, EHostCallThread)
{
    throw std::bad_alloc();
}

// Stand-ins for a host's calls, on the main thread and on the audio thread.
int setState(bool fail)
try {
    if (fail)
        throw std::runtime_error("the stream is gone");
    return 0;
}
ZEK_HOST_CALL_CATCH(-1)

int process(bool fail)
try {
    if (fail)
        throw 42;
    return 0;
}
ZEK_AUDIO_CALL_CATCH(-2)

// Puts the default log back whatever the test does.
struct HostCallGuard : ::testing::Test
{
    void TearDown() override { setHostCallLog(nullptr); }
};

TEST_F(HostCallGuard, AnswersTheFailureAndLogsOneLineNamingTheThread)
{
    loggedLines().clear();
    setHostCallLog(&recordLine);
    EXPECT_EQ(setState(false), 0);
    EXPECT_EQ(process(false), 0);
    EXPECT_TRUE(loggedLines().empty());
    EXPECT_EQ(setState(true), -1);
    EXPECT_EQ(process(true), -2);
    ASSERT_EQ(loggedLines().size(), 2u);
    EXPECT_EQ(loggedLines()[0].text, "ERROR: exception escaping setState, answered as a failure: the stream is gone");
    EXPECT_EQ(loggedLines()[0].thread, EHostCallThread::other);
    EXPECT_EQ(loggedLines()[1].text,
              "ERROR: exception escaping process, answered as a failure: an exception of unknown type");
    EXPECT_EQ(loggedLines()[1].thread, EHostCallThread::audio);
}

// A log that throws (here as an allocation refused on the way would) does not end the
// process: the call answers, and standard error has the line, except on the audio thread,
// which writes nothing itself.
TEST_F(HostCallGuard, ALogThatThrowsLeavesTheLineOnStandardError)
{
    setHostCallLog(&throwingLog);
    testing::internal::CaptureStderr();
    EXPECT_EQ(setState(true), -1);
    EXPECT_EQ(process(true), -2);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "ERROR: exception escaping setState, answered as a failure: the stream is gone\n");
}

// The default log is standard error.
TEST_F(HostCallGuard, WithoutALogTheLineGoesToStandardError)
{
    testing::internal::CaptureStderr();
    EXPECT_EQ(setState(true), -1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ERROR: exception escaping setState, answered as a failure: the stream is gone\n");
}

} // namespace
