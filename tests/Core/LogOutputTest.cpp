/*
 * Checks where a printed line ends up: at the installed console, in the log file and, for fault
 * lines, on standard error, and how timing counters become report lines. The installed console,
 * the log path, the deferred lines and the numbered counters outlive a single test, so tests
 * restore or drain what they change. A CRecordingConsole installs itself when constructed and
 * gives way to the previous console when destroyed, so its scope decides which lines it sees.
 * Tests that read the log file use the LogFile fixture, which gives each of them its own path.
 */
#include "Core/CBenchCounter.h"
#include "Core/CConsole.h"
#include "Core/CErrorList.h"
#include "Core/FaultLines.h"

#include "support/RecordingConsole.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <new>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using zek::CBenchCounter;
using zek::CConsole;
using zek::printCaughtException;
using zek::printFaultLine;
using zek::test::CRecordingConsole;
using zek::test::CTempFolder;
using zek::test::readFileBytes;

namespace {

// Points the log file into a temp folder for the test and back afterwards.
class LogFile : public testing::Test
{
protected:
    void SetUp() override
    {
        // Saved before the path changes, because TearDown runs even when the assertion below fails
        // and needs the old path by then.
        mPrevious = CConsole::logPath();
        ASSERT_TRUE(CConsole::setLogPath(path().c_str()));
    }
    void TearDown() override { CConsole::setLogPath(mPrevious.c_str()); }

    std::string path() const { return mFolder.file("log.txt"); }

    // GoogleTest builds a new fixture object for each test, so no test finds another's log file
    // here.
    CTempFolder mFolder;
    std::string mPrevious;
};

} // namespace

TEST(LogOutput, ConsoleReceivesLinesWithoutTheNewline)
{
    // The second argument of printLine asks for a newline. It matters only to the file: the
    // console gets the same text either way, and a null text arrives as an empty line.
    CRecordingConsole console;
    CConsole::printLine("first", true);
    CConsole::printLine("second", false);
    CConsole::printLine(nullptr, true);
    EXPECT_EQ(console.lines(), (std::vector<std::string>{"first", "second", ""}));

    CConsole::clear();
    EXPECT_EQ(console.clearCount(), 1);
}

TEST(LogOutput, InstallReturnsThePreviousConsole)
{
    CConsole* before = CConsole::installed();
    {
        CRecordingConsole outer;
        EXPECT_EQ(CConsole::installed(), &outer);
        {
            CRecordingConsole inner;
            // Only the innermost console gets the line. Consoles replace each other and do not
            // chain, which is why outer is still empty below.
            CConsole::printLine("to inner", true);
            EXPECT_EQ(inner.lines().size(), 1u);
        }
        EXPECT_EQ(CConsole::installed(), &outer);
        EXPECT_TRUE(outer.lines().empty());
    }
    EXPECT_EQ(CConsole::installed(), before);
}

TEST_F(LogFile, FirstLineTruncatesLaterLinesAppend)
{
    {
        // Written and closed in its own scope, so the old text is on disk before the log opens the
        // same path.
        std::ofstream old(path(), std::ios::binary);
        old << "left over from an earlier run\n";
    }
    CConsole::printLine("first", true);
    EXPECT_EQ(readFileBytes(path()), "first\n");
    // Without the newline flag the next line continues on the same row, which gives "secondthird"
    // below.
    CConsole::printLine("second", false);
    CConsole::printLine("third", true);
    EXPECT_EQ(readFileBytes(path()), "first\nsecondthird\n");

    // After clear the next line starts the file again.
    CConsole::clear();
    CConsole::printLine("again", true);
    CConsole::printLine("more", true);
    EXPECT_EQ(readFileBytes(path()), "again\nmore\n");
}

TEST_F(LogFile, ConsoleAndFileBothReceiveErrorLists)
{
    CRecordingConsole console;
    // A null first argument starts a new list. The "@zekstr_A_b_c " token in front of the message
    // is not printed, and the source position follows as a line of its own.
    zek::CErrorList* list = zek::CErrorList::add(nullptr, "f.cpp", 5, zek::CString::emptyString(),
                                                 "@zekstr_A_b_c Broken");
    zek::CErrorList::printAndRelease(list);
    EXPECT_EQ(console.lines(), (std::vector<std::string>{"Broken", "f.cpp( 5 )"}));
    EXPECT_EQ(readFileBytes(path()), "Broken\nf.cpp( 5 )\n");
}

TEST_F(LogFile, UnopenableFileLosesTheLineOnly)
{
    // The folder does not exist, yet the call succeeds: a path is accepted without opening it, and
    // the failure shows only when a line is written.
    ASSERT_TRUE(CConsole::setLogPath(mFolder.file("missing/folder/log.txt").c_str()));
    CRecordingConsole console;
    CConsole::printLine("lost", true);
    EXPECT_EQ(console.lines(), (std::vector<std::string>{"lost"}));

    // The first line that can be written still truncates: the lost line used the flag.
    ASSERT_TRUE(CConsole::setLogPath(path().c_str()));
    CConsole::printLine("kept", true);
    EXPECT_EQ(readFileBytes(path()), "kept\n");
}

TEST_F(LogFile, LinesFromManyThreadsStayWhole)
{
    constexpr int kThreads = 4;
    constexpr int kLines = 100;
    std::vector<std::thread> threads;
    // Each thread captures t by value, since the loop goes on changing it while the threads run.
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) {
                const std::string line = "thread " + std::to_string(t) + " line " + std::to_string(i);
                CConsole::printLine(line.c_str(), true);
            }
        });
    for (std::thread& t : threads)
        t.join();

    // Read only after all joins. The order of lines between threads is left open, so they are
    // compared as a set: 4 * 100 = 400 distinct lines, where a torn line would add a stray entry
    // or leave an expected one out.
    std::istringstream in(readFileBytes(path()));
    std::set<std::string> seen;
    for (std::string line; std::getline(in, line);)
        seen.insert(line);
    EXPECT_EQ(seen.size(), size_t(kThreads * kLines));
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kLines; ++i)
            EXPECT_TRUE(seen.count("thread " + std::to_string(t) + " line " + std::to_string(i)));
}

// A thread that must not print (the audio thread) queues its lines: nothing reaches the
// console or the file until another thread prints them, in order; a line too long for
// the queue is cut, lines beyond it are counted in one closing line.
TEST_F(LogFile, DeferredLinesWaitForTheMainThread)
{
    CRecordingConsole console;
    std::thread audio([] {
        // Deferral holds for the constructing thread while the object lives. The queued lines
        // outlast both the object and the thread.
        CConsole::CDeferLines defer;
        CConsole::printLine("first", true);
        {
            // The end of a nested scope must not end the outer one, or the lines after it would go
            // straight to the console.
            CConsole::CDeferLines inner;
        }
        CConsole::printLine(std::string(300, 'x').c_str(), true);
        // With "first" and the long line already queued, only kDeferredLines - 2 of these fit. The
        // last two are the ones counted as dropped.
        for (int i = 0; i < CConsole::kDeferredLines; ++i)
            CConsole::printLine("more", true);
    });
    audio.join();
    EXPECT_EQ(console.lines(), std::vector<std::string>{});
    EXPECT_EQ(readFileBytes(path()), "");
    EXPECT_EQ(CConsole::deferredLineCount(), CConsole::kDeferredLines);
    CConsole::printDeferredLines();
    // The 300 characters are cut to kDeferredLineBytes - 1, so this case tests cutting only while
    // kDeferredLineBytes is at most 300.
    std::vector<std::string> expected = {"first", std::string(CConsole::kDeferredLineBytes - 1, 'x')};
    expected.insert(expected.end(), CConsole::kDeferredLines - 2, "more");
    std::vector<std::string> printed = console.lines();
    ASSERT_FALSE(printed.empty());
    EXPECT_EQ(printed.back(), "(2 console lines dropped)");
    printed.pop_back();
    EXPECT_EQ(printed, expected);
    EXPECT_EQ(CConsole::deferredLineCount(), 0);
    CConsole::printLine("now", true);
    EXPECT_EQ(console.lines().back(), "now");
}

// A fault line reaches standard error, which the product's other lines never do, and
// the console and the log file as any line; a console that throws loses the line for
// itself and the file, and standard error still has it.
TEST_F(LogFile, FaultLinesReachStandardErrorToo)
{
    class CThrowingConsole : public CConsole
    {
    public:
        void onClear() override {}
        // The exception must not leave printFaultLine: the call below has no handler, and a escape
        // would skip the lines that end the capture and uninstall this console.
        void onPrint(const char*) override { throw std::bad_alloc(); }
    };
    {
        CRecordingConsole console;
        testing::internal::CaptureStderr();
        printFaultLine("ERROR: one");
        CConsole::printLine("not a fault", true);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: one\n");
        EXPECT_EQ(console.lines(), (std::vector<std::string>{"ERROR: one", "not a fault"}));
    }
    CThrowingConsole throwing;
    CConsole* previous = CConsole::install(&throwing);
    testing::internal::CaptureStderr();
    printFaultLine("ERROR: two");
    const std::string err = testing::internal::GetCapturedStderr();
    // Put back before the checks, since throwing lives on this stack frame and must not stay
    // installed beyond it.
    CConsole::install(previous);
    EXPECT_EQ(err, "ERROR: two\n");
    // The console comes first: the log file did not get the line it threw on.
    EXPECT_EQ(readFileBytes(path()), "ERROR: one\nnot a fault\n");
}

// From a deferring thread (the audio thread) a fault line waits like any line; the thread
// that prints the deferred lines writes it to standard error as well, in its place.
TEST_F(LogFile, DeferredFaultLinesReachStandardErrorWhenPrinted)
{
    CRecordingConsole console;
    testing::internal::CaptureStderr();
    std::thread audio([] {
        CConsole::CDeferLines defer;
        CConsole::printLine("before", true);
        try {
            throw std::runtime_error("a block failed");
        } catch (...) {
            // Takes its text from the exception being handled, so it has to be called inside a
            // catch block. The argument lands between "ERROR: exception " and the exception's own
            // message.
            printCaughtException("in a block");
        }
        CConsole::printLine("after", true);
    });
    audio.join();
    // GoogleTest allows one stderr capture at a time, so this one ends before the next begins. Two
    // captures also show when the line was written: not while queued, only when printed.
    const std::string whileDeferred = testing::internal::GetCapturedStderr();
    EXPECT_EQ(whileDeferred, "");
    EXPECT_EQ(console.lines(), std::vector<std::string>{});
    testing::internal::CaptureStderr();
    CConsole::printDeferredLines();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "ERROR: exception in a block: a block failed\n");
    EXPECT_EQ(console.lines(),
              (std::vector<std::string>{"before", "ERROR: exception in a block: a block failed", "after"}));
}

// A path of kMaxLogPath characters is already too long, and a refused path leaves the current one
// in force.
TEST(LogOutput, OverlongLogPathIsRefused)
{
    const std::string before = CConsole::logPath();
    const std::string tooLong(size_t(CConsole::kMaxLogPath), 'p');
    EXPECT_FALSE(CConsole::setLogPath(tooLong.c_str()));
    EXPECT_EQ(CConsole::logPath(), before);
}

// ---- timing counters -----------------------------------------------------------------

TEST(BenchCounter, ReportLine)
{
    // Milliseconds are total ticks / 3.5e9 * 1000.
    struct Case { const char* name; int number; uint64_t calls; uint64_t ticks; uint64_t peak; const char* expected; };
    // First case: 7000000 ticks are 2.0 ms, and over 4 calls 0.5 ms and 1750000 ticks each. Ticks
    // per call are rounded, as 35 / 3 = 11.67 prints as 12. A count of 2^63 would turn negative if
    // printed as signed, and the UINT64_MAX peak prints as 2^64 because it passes through floating
    // point.
    const Case cases[] = {
        {"two milliseconds", 3, 4,    7000000,    2500000, "BENCH 3:    2.0 msec,       4 calls, 0.50000000 ms/call, 1750000 tk/call, peak 2500000 tk"},
        {"one second",       5, 1000, 3500000000, 7000000, "BENCH 5: 1000.0 msec,    1000 calls, 1.00000000 ms/call, 3500000 tk/call, peak 7000000 tk"},
        {"few ticks",        0, 3,    35,         20,      "BENCH 0:    0.0 msec,       3 calls, 0.00000333 ms/call,   12 tk/call, peak   20 tk"},
        {"unsigned counts",  9, uint64_t(1) << 63, 0, UINT64_MAX,
                                 "BENCH 9:    0.0 msec, 9223372036854775808 calls, 0.00000000 ms/call,    0 tk/call, peak 18446744073709551616 tk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CBenchCounter counter;
        counter.calls = c.calls;
        counter.totalTicks = c.ticks;
        counter.peakTicks = c.peak;
        char buffer[1024];
        counter.formatReport(c.number, buffer, sizeof buffer);
        EXPECT_STREQ(buffer, c.expected);

        // report must send the console the same text that formatReport wrote to the buffer.
        CRecordingConsole console;
        counter.report(c.number);
        EXPECT_EQ(console.lines(), std::vector<std::string>{c.expected});
    }
}

TEST(BenchCounter, UnloadReportsCountersThatCountedTenthFirst)
{
    // The numbered counters are shared by the whole process, so the exact output below holds only
    // if nothing has counted before.
    for (int i = 0; i < CBenchCounter::kCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(CBenchCounter::counter(i).calls, 0u);
    }
    // The fields are calls, total ticks and peak ticks, in that order.
    CBenchCounter::counter(2) = {1, 3500000, 3500000};
    CBenchCounter::counter(9) = {2, 7000000, 5250000};
    CBenchCounter::counter(4).totalTicks = 99; // ticks without calls print nothing

    CRecordingConsole console;
    CBenchCounter::reportAll();
    // Counter 9 comes before counter 2 although it was filled later: the report order does not
    // follow the order of use.
    EXPECT_EQ(console.lines(), (std::vector<std::string>{
                                   "BENCH 9:    2.0 msec,       2 calls, 1.00000000 ms/call, 3500000 tk/call, peak 5250000 tk",
                                   "BENCH 2:    1.0 msec,       1 calls, 1.00000000 ms/call, 3500000 tk/call, peak 3500000 tk",
                               }));
    // Reported once: the records are zero afterwards.
    console.forget();
    CBenchCounter::reportAll();
    EXPECT_TRUE(console.lines().empty());
    // The reset also covers a counter that was skipped for having no calls, so its 99 ticks cannot
    // leak into a later measurement.
    EXPECT_EQ(CBenchCounter::counter(4).totalTicks, 0u);
}
