// The profiler list over a file in a temp folder: loading the record format, numbering
// new names, and writing the records back in id order under the file's lock.

#include "Core/CErrorList.h"
#include "Core/CProfilerList.h"
#include "Core/CString.h"

#include "Platform/FileHandle.h"

#include "CStreamTestHelpers.h"
#include "support/TempFolder.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

using zek::CErrorList;
using zek::CProfilerList;
using zek::CString;
using zek::test::takeMessage;
using zek::test::readFileBytes;

namespace {

// Another process that takes the file's lock (once), reports whether it got it, and keeps
// it until told to exit.
class COtherProcess
{
public:
    explicit COtherProcess(const std::string& path)
    {
        // One pipe brings the child's answer, the other holds the child until its write end is
        // closed. The child closes its own copy of that end first; otherwise its read would never
        // see the end of the pipe.
        int toChild[2];
        int fromChild[2];
        EXPECT_EQ(pipe(toChild), 0);
        EXPECT_EQ(pipe(fromChild), 0);
        mPid = fork();
        if (mPid == 0) {
            ::close(toChild[1]);
            ::close(fromChild[0]);
            int descriptor = -1;
            namespace platform = zek::platform;
            platform::openFile(path.c_str(), platform::COpenMode::readWrite, &descriptor);
            // The lock is tried without waiting, and the result goes to the parent as one byte.
            const char state = platform::tryLockFile(descriptor, nullptr) == platform::CLockResult::locked ? 'L' : 'F';
            (void)!::write(fromChild[1], &state, 1);
            // No order is ever sent: read returns 0 once the parent closes its end, and that is
            // the signal to exit.
            char order = 0;
            (void)!::read(toChild[0], &order, 1);
            // _exit leaves out the exit handlers and the flushing of stdio buffers that the child
            // copied from the test program.
            _exit(0);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        mToChild = toChild[1];
        char state = 0;
        // This waits until the child has tried the lock, so its state is settled when the
        // constructor returns. As the parent has closed its copy of the write end, a child that
        // dies early gives 0 bytes here and not an endless wait.
        EXPECT_EQ(::read(fromChild[0], &state, 1), 1);
        ::close(fromChild[0]);
        mLocked = state == 'L';
    }
    // Closing comes first because it lets the child exit; waiting first would block forever. After
    // waitpid the child is gone and so is its lock. Keep one object alive at a time: a child
    // forked meanwhile inherits mToChild and would hold the first one back.
    ~COtherProcess()
    {
        ::close(mToChild);
        waitpid(mPid, nullptr, 0);
    }
    bool locked() const { return mLocked; }

private:
    pid_t mPid = -1;
    int mToChild = -1;
    bool mLocked = false;
};

class ProfilerList : public testing::Test
{
protected:
    void writeList(const std::string& text)
    {
        // The temporary stream is closed at the end of this statement, so the text is in the file
        // before a list opens it. The old content is replaced entirely.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    }

    // Must stay before path, whose initializer already uses the folder.
    zek::test::CTempFolder temp;
    std::string path = temp.file("profiler.lst");
};

} // namespace

TEST(ProfilerListPath, DefaultNameKept)
{
    // The list is not opened, so this test touches no file. A highest id of -1 stands for an empty
    // list and makes 0 the first new id.
    CProfilerList list;
    EXPECT_EQ(std::string(list.path().c_str()), "d:/libzek/Obj/profiler.lst");
    EXPECT_EQ(list.highestId(), -1);
    EXPECT_FALSE(list.holdsFile());
}

TEST_F(ProfilerList, MissingFileIsCreatedEmpty)
{
    CProfilerList list(CString(path.c_str()));
    ASSERT_EQ(list.open(0), nullptr);
    EXPECT_EQ(readFileBytes(path), "");
    EXPECT_EQ(list.highestId(), -1);
    EXPECT_EQ(list.nameCount(), 0);
    EXPECT_TRUE(list.holdsFile());
    // A new name gets the highest id plus one, here -1 + 1 = 0; a known name gets its old id back.
    EXPECT_EQ(list.getId(CString("first")), 0);
    EXPECT_EQ(list.getId(CString("second")), 1);
    EXPECT_EQ(list.getId(CString("first")), 0);
    EXPECT_EQ(list.getId(CString("third")), 2);
    EXPECT_EQ(readFileBytes(path), "");  // getId only changes memory
    ASSERT_EQ(list.save(), nullptr);
    // save uses up the file held since open, and with it the lock.
    EXPECT_FALSE(list.holdsFile());
    EXPECT_EQ(readFileBytes(path), "0;first\n1;second\n2;third\n");
}

TEST_F(ProfilerList, LoadsRecords)
{
    using Entries = std::vector<std::pair<int32_t, std::string>>;
    // entries are looked up by id after loading, and saved is the whole file after writing the
    // list back.
    struct Case { const char* name; std::string text; int32_t highest; Entries entries; std::string saved; };
    // Blanks before an id, carriage returns, empty lines and fields after the second are dropped.
    // An id is read as 0 when empty and as 16 for 0x10. Records are saved by rising id, so -3
    // comes before 16. A repeated id keeps the later name, whereas a repeated name stays under
    // both ids.
    const Case cases[] = {
        {"blanks, carriage returns",   "  7;alpha\r\n\t3;beta\r\n", 7,  {{3, "beta"}, {7, "alpha"}},   "3;beta\n7;alpha\n"},
        {"id only, empty line, extra", "5\n\n4;x;y\n",             5,  {{4, "x"}, {5, ""}},          "4;x\n5;\n"},
        {"no final line feed",         "1;a\n2;b",                 2,  {{1, "a"}, {2, "b"}},         "1;a\n2;b\n"},
        {"blanks inside a field kept", "1; a b \n",                1,  {{1, " a b "}},               "1; a b \n"},
        {"empty id before a ;",        ";x\n",                     0,  {{0, "x"}},                   "0;x\n"},
        {"hexadecimal and negative",   "0x10;h\n-3;m\n",           16, {{-3, "m"}, {16, "h"}},       "-3;m\n16;h\n"},
        {"id met again",               "0;x\n0;y\n",               0,  {{0, "y"}},                   "0;y\n"},
        {"name met again",             "1;a\n2;a\n",               2,  {{1, "a"}, {2, "a"}},         "1;a\n2;a\n"},
        {"utf-8 name",                 "9;\xC3\xA9\xE2\x82\xAC\n", 9,  {{9, "\xC3\xA9\xE2\x82\xAC"}}, "9;\xC3\xA9\xE2\x82\xAC\n"},
        {"comments are not read",      "1;a//b\n",                 1,  {{1, "a//b"}},                "1;a//b\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeList(c.text);
        CProfilerList list(CString(path.c_str()));
        ASSERT_EQ(list.open(100), nullptr);
        EXPECT_EQ(list.highestId(), c.highest);
        for (const auto& [id, name] : c.entries) {
            const CString* stored = list.nameOf(id);
            ASSERT_NE(stored, nullptr) << id;
            EXPECT_EQ(std::string(stored->toUTF8().c_str()), name);
        }
        ASSERT_EQ(list.save(), nullptr);
        EXPECT_EQ(readFileBytes(path), c.saved);
    }
}

TEST_F(ProfilerList, NewNameAfterLoadedOnesAndOrderOnSave)
{
    writeList("  7;alpha\r\n 3;beta\r\n");
    CProfilerList list(CString(path.c_str()));
    ASSERT_EQ(list.open(0), nullptr);
    EXPECT_EQ(list.nameCount(), 2);
    EXPECT_EQ(list.getId(CString("beta")), 3);
    // Numbering goes on after the highest loaded id, 7 + 1 = 8; the gap from 4 to 6 is not filled.
    EXPECT_EQ(list.getId(CString("gamma")), 8);
    EXPECT_EQ(list.highestId(), 8);
    ASSERT_EQ(list.save(), nullptr);
    EXPECT_EQ(readFileBytes(path), "3;beta\n7;alpha\n8;gamma\n");

    // Reloading gives the same numbers; the longer old content is cut on a shorter save.
    writeList("0;a_rather_long_name_that_goes\n0;b\n");
    ASSERT_EQ(list.open(0), nullptr);
    // nameCount counts names and not ids: the replaced name is still counted, although only "b" is
    // saved under 0.
    EXPECT_EQ(list.nameCount(), 2);  // both names, one id
    ASSERT_EQ(list.save(), nullptr);
    EXPECT_EQ(readFileBytes(path), "0;b\n");
}

TEST_F(ProfilerList, NegativeTimeoutClosesAtOnce)
{
    writeList("1;one\n");
    CProfilerList list(CString(path.c_str()));
    // A negative timeout reads the list and lets go of the file, so others may change it before
    // the save.
    ASSERT_EQ(list.open(-1), nullptr);
    EXPECT_FALSE(list.holdsFile());
    EXPECT_EQ(list.getId(CString("two")), 2);
    writeList("garbage that the save replaces entirely\n");
    // save opens the path by itself here. It writes only what is in memory and does not read the
    // file again, so the changed content is lost.
    ASSERT_EQ(list.save(), nullptr);
    EXPECT_EQ(readFileBytes(path), "1;one\n2;two\n");
    // Without a held file every save opens the path again.
    ASSERT_EQ(list.save(), nullptr);
    EXPECT_EQ(readFileBytes(path), "1;one\n2;two\n");
}

TEST_F(ProfilerList, Failures)
{
    // A second save after the held file was given away.
    writeList("1;one\n");
    CProfilerList list(CString(path.c_str()));
    ASSERT_EQ(list.open(0), nullptr);
    ASSERT_EQ(list.save(), nullptr);
    // After an open that keeps the file, save depends on that one held file and does not fall back
    // to the path; the list has to be opened again first.
    EXPECT_EQ(takeMessage(list.save()), "Unable to inherit file - file not open.");
    EXPECT_EQ(readFileBytes(path), "1;one\n");

    // A folder that does not exist: the list stays empty and nothing is created.
    const std::string nowhere = temp.file("missing/profiler.lst");
    CProfilerList lost(CString(nowhere.c_str()));
    EXPECT_EQ(takeMessage(lost.open(0)), "Unable to open file '" + nowhere + "' for reading (error 2).");
    EXPECT_EQ(lost.highestId(), -1);
    EXPECT_EQ(lost.nameCount(), 0);
    // The failed open still leaves the list expecting a held file, so save reports that and does
    // not try the path.
    EXPECT_EQ(takeMessage(lost.save()), "Unable to inherit file - file not open.");

    // Reopening empties what was loaded before.
    ASSERT_EQ(list.open(0), nullptr);
    EXPECT_EQ(list.nameCount(), 1);
    // The list still holds the file from the open above; the lock does not stop this plain write
    // by the same process.
    writeList("");
    ASSERT_EQ(list.open(0), nullptr);
    EXPECT_EQ(list.nameCount(), 0);
    EXPECT_EQ(list.highestId(), -1);
}

TEST_F(ProfilerList, LockKeepsOtherProcessesOut)
{
    writeList("1;one\n");
    CProfilerList list(CString(path.c_str()));
    ASSERT_EQ(list.open(0), nullptr);
    // The temporary lives until the end of the statement, so the child has exited before save
    // runs.
    EXPECT_FALSE(COtherProcess(path).locked());  // held from open to save
    ASSERT_EQ(list.save(), nullptr);
    EXPECT_TRUE(COtherProcess(path).locked());

    struct Case { const char* name; int32_t timeout; const char* message; };
    const Case cases[] = {
        {"one attempt",     0,  "File was not locked."},
        {"bounded wait",    30, "Lock wait timeout after 0.030 seconds."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew in each round and destroyed at its end, so the lock is free again for the next
        // case.
        COtherProcess holder(path);
        ASSERT_TRUE(holder.locked());
        CProfilerList blocked(CString(path.c_str()));
        // The timeout is in milliseconds: 30 gives 0.030 seconds in the message, and 0 gives up
        // after a single attempt.
        EXPECT_EQ(takeMessage(blocked.open(c.timeout)), c.message);
        EXPECT_FALSE(blocked.holdsFile());
        // Without the lock nothing is read, although the file has a record.
        EXPECT_EQ(blocked.nameCount(), 0);
        EXPECT_EQ(blocked.highestId(), -1);
    }
}
