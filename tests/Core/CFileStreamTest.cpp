// File readers and writers over real files in a temp folder. The lock tests fork a
// second process, since the whole-file lock keeps out other processes only.

#include "Core/CDataBuffer.h"
#include "Core/CFileReader.h"
#include "Core/CFileWriter.h"
#include "Core/CString.h"
#include "Platform/Clock.h"
#include "Platform/FileHandle.h"

#include "CStreamTestHelpers.h"
#include "support/TempFolder.h"
#include "support/TestText.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using zek::CErrorList;
using zek::CFileReader;
using zek::CFileWriter;
using zek::CString;
using zek::test::takeMessage;
using zek::test::utf8;
using zek::test::readFileBytes;
using zek::test::writeFileBytes;
namespace platform = zek::platform;

namespace {

uint64_t positionOf(zek::CFileBase& file)
{
    uint64_t position = 0;
    EXPECT_EQ(file.getPosition(position), nullptr);
    return position;
}

// Whether another process can take the file's lock right now (it tries once and exits).
bool otherProcessCanLock(const std::string& path)
{
    // The child answers with its exit code: 0 for locked, 1 for not locked, 2 for a file that did
    // not open. It leaves by _exit so that it neither runs exit handlers nor flushes output
    // buffers copied from the test process. Its exit also drops a lock it did get, so the probe
    // leaves none behind.
    const pid_t pid = fork();
    if (pid == 0) {
        int descriptor = -1;
        if (platform::openFile(path.c_str(), platform::COpenMode::readWrite, &descriptor) != 0)
            _exit(2);
        _exit(platform::tryLockFile(descriptor, nullptr) == platform::CLockResult::locked ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Another process holding the file's lock until it is told to let go.
class CLockHolder
{
public:
    // Starts the child and returns after it has reported on its lock. One pipe carries that report
    // to the parent, the other carries a single order byte to the child. The lock belongs to the
    // child, so the test's own process is the one kept out.
    explicit CLockHolder(const std::string& path)
    {
        int toChild[2];
        int fromChild[2];
        EXPECT_EQ(pipe(toChild), 0);
        EXPECT_EQ(pipe(fromChild), 0);
        mPid = fork();
        if (mPid == 0) {
            ::close(toChild[1]);  // so that the parent going away ends the wait
            ::close(fromChild[0]);
            int descriptor = -1;
            platform::openFile(path.c_str(), platform::COpenMode::readWrite, &descriptor);
            char state = platform::tryLockFile(descriptor, nullptr) == platform::CLockResult::locked ? 'L' : 'F';
            (void)!::write(fromChild[1], &state, 1);
            // If the parent goes away the read returns without a byte, order stays 0 and the child
            // exits at once, which also drops the lock.
            char order = 0;
            (void)!::read(toChild[0], &order, 1);
            if (order == 'd')
                usleep(60 * 1000);  // hold on a little longer, then exit, which unlocks
            _exit(0);
        }
        ::close(toChild[0]);
        ::close(fromChild[1]);
        mToChild = toChild[1];
        char state = 0;
        // Blocks until the child has tried its lock, so a test does not run ahead of it. The
        // parent has closed its copy of the write end, hence a child that dies early ends this
        // read instead of hanging it.
        EXPECT_EQ(::read(fromChild[0], &state, 1), 1);
        ::close(fromChild[0]);
        EXPECT_EQ(state, 'L');
    }
    ~CLockHolder() { finish('r'); }

    // Tells the holder to unlock about 60 ms from now; does not wait for it.
    void releaseSoon()
    {
        const char order = 'd';
        (void)!::write(mToChild, &order, 1);
        // From here on the child may exit in its own time. A further write to its pipe could then
        // raise SIGPIPE, which by default ends the test process, so finish checks this flag.
        mOrdered = true;
    }
    void finish(char order)
    {
        // Makes a second call do nothing and covers a fork that failed with -1.
        if (mPid <= 0)
            return;
        if (!mOrdered)
            (void)!::write(mToChild, &order, 1);
        ::close(mToChild);
        // Waiting for the exit leaves no zombie process and means that the child's lock is gone
        // when finish returns.
        waitpid(mPid, nullptr, 0);
        mPid = -1;
    }

private:
    pid_t mPid = -1;
    int mToChild = -1;
    bool mOrdered = false;  // the child has its order and may be gone already
};

double secondsSince(uint64_t start)
{
    return double(platform::rawMonotonicNanoseconds() - start) * 1e-9;
}

class FileStreams : public testing::Test
{
protected:
    zek::test::CTempFolder temp;
};

} // namespace

// ---- opening ----------------------------------------------------------------------

TEST_F(FileStreams, BackslashesBecomeSlashes)
{
    ASSERT_EQ(mkdir(temp.file("sub").c_str(), 0755), 0);
    writeFileBytes(temp.file("sub/f.bin"), "data");
    CFileReader reader;
    ASSERT_EQ(reader.open((temp.path() + "\\sub\\f.bin").c_str(), false), nullptr);
    EXPECT_EQ(utf8(reader.name()), temp.file("sub/f.bin"));

    // A failed open keeps the prepared name, which the message shows.
    EXPECT_EQ(takeMessage(reader.open((temp.path() + "\\no\\f.bin").c_str(), false)),
              "Unable to open file '" + temp.file("no/f.bin") + "' for reading (error 2).");
    // The reader had sub/f.bin open before, so the failed second open has also let go of that
    // file.
    EXPECT_FALSE(reader.isOpen());
    EXPECT_EQ(utf8(reader.name()), temp.file("no/f.bin"));
}

TEST_F(FileStreams, StandardStreams)
{
    struct Case { const char* name; bool writer; const char* given; const char* stored; int descriptor; };
    const Case cases[] = {
        {"reader *",  false, "*",  "stdin",  0},
        {"writer *",  true,  "*",  "stdout", 1},
        {"writer *e", true,  "*e", "stderr", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CFileReader reader;
        CFileWriter writer;
        zek::CFileBase& file = c.writer ? static_cast<zek::CFileBase&>(writer) : reader;
        ASSERT_EQ(c.writer ? writer.open(c.given, false) : reader.open(c.given, false), nullptr);
        EXPECT_EQ(file.descriptor(), c.descriptor);
        EXPECT_EQ(utf8(file.name()), c.stored);
        ASSERT_EQ(file.close(), nullptr);
        // fcntl with F_GETFD gives -1 for a closed descriptor, so close has to detach from 0, 1
        // and 2 without closing them.
        EXPECT_NE(fcntl(c.descriptor, F_GETFD), -1);  // the process keeps its stream
    }
}

TEST_F(FileStreams, MissingFile)
{
    const std::string path = temp.file("missing.bin");
    CFileReader reader;
    EXPECT_EQ(takeMessage(reader.open(path.c_str(), false)),
              "Unable to open file '" + path + "' for reading (error 2).");
    // Writable creates it, empty.
    ASSERT_EQ(reader.open(path.c_str(), true), nullptr);
    uint64_t size = 99;
    ASSERT_EQ(reader.getSize(size), nullptr);
    EXPECT_EQ(size, 0u);

    CFileWriter writer;
    const std::string nowhere = temp.file("no/such.bin");
    EXPECT_EQ(takeMessage(writer.open(nowhere.c_str(), false)),
              "Unable to open file '" + nowhere + "' for rewriting (error 2).");
    EXPECT_EQ(takeMessage(writer.open(nowhere.c_str(), true)),
              "Unable to open file '" + nowhere + "' for appending (error 2).");
}

TEST_F(FileStreams, RewriteTruncatesAndAppendWritesAtTheEnd)
{
    const std::string path = temp.file("f.bin");
    writeFileBytes(path, std::string(100, 'z'));
    CFileWriter writer;
    ASSERT_EQ(writer.open(path.c_str(), false), nullptr);
    EXPECT_EQ(readFileBytes(path), "");
    ASSERT_EQ(writer.write("abc", 3), nullptr);
    ASSERT_EQ(writer.open(path.c_str(), true), nullptr);
    // Succeeds but does not move the appended write: "de" lands behind "abc", where a write at 0
    // would have given "dec".
    ASSERT_EQ(writer.setPosition(0), nullptr);
    ASSERT_EQ(writer.write("de", 2), nullptr);
    ASSERT_EQ(writer.close(), nullptr);
    EXPECT_EQ(readFileBytes(path), "abcde");
}

// ---- reading ----------------------------------------------------------------------

TEST_F(FileStreams, ReadBeyondTheEnd)
{
    const std::string path = temp.file("f.bin");
    writeFileBytes(path, "0123456789ABCD");
    char buffer[16] = {};

    CFileReader exact;
    ASSERT_EQ(exact.open(path.c_str(), false), nullptr);
    ASSERT_EQ(exact.setPosition(10), nullptr);
    // The form with a plain count wants all of it: 4 of 10 bytes is an error, even though those 4
    // are delivered.
    EXPECT_EQ(takeMessage(exact.read(buffer, 10)),
              "Unable to read from file '" + path + "' (required 10 bytes, read 4 bytes).");
    EXPECT_EQ(positionOf(exact), 14u);  // the 4 bytes were consumed
    EXPECT_EQ(std::string(buffer, 4), "ABCD");

    CFileReader bounded;
    ASSERT_EQ(bounded.open(path.c_str(), false), nullptr);
    ASSERT_EQ(bounded.setPosition(10), nullptr);
    uint32_t count = 10;
    // The form with a pointer takes the most to read and gives back what was read. A short read is
    // a success, and 0 marks the end of the file.
    ASSERT_EQ(bounded.read(buffer, &count), nullptr);
    EXPECT_EQ(count, 4u);
    count = 10;
    ASSERT_EQ(bounded.read(buffer, &count), nullptr);
    EXPECT_EQ(count, 0u);
}

TEST_F(FileStreams, Skip)
{
    const std::string path = temp.file("f.bin");
    writeFileBytes(path, "0123456789");
    CFileReader reader;
    ASSERT_EQ(reader.open(path.c_str(), false), nullptr);
    ASSERT_EQ(reader.skip(4), nullptr);
    char c = 0;
    ASSERT_EQ(reader.read(&c, 1), nullptr);
    EXPECT_EQ(c, '4');
    ASSERT_EQ(reader.skip(100), nullptr);  // past the end is allowed
    // Position 5 after the one-byte read, plus 100, in a file of 10 bytes.
    EXPECT_EQ(positionOf(reader), 105u);
    EXPECT_EQ(takeMessage(reader.skip(-2)), "Negative byte count -2 while skipping in file '" + path + "'.");
    EXPECT_EQ(takeMessage(reader.read(&c, -1)), "Negative byte count -1 while reading file '" + path + "'.");
    EXPECT_EQ(positionOf(reader), 105u);
}

TEST_F(FileStreams, StoredFormsRoundTripAndBadSizesAreRefused)
{
    const std::string path = temp.file("preset.bin");
    {
        // The writer lives in its own block, because its destructor closes the file before the
        // checks below read it.
        CFileWriter writer;
        ASSERT_EQ(writer.open(path.c_str(), false), nullptr);
        zek::CDataBuffer data;
        data.setSize(3);
        data.data()[0] = 1, data.data()[1] = 2, data.data()[2] = 3;
        ASSERT_EQ(writer.writeString("name"), nullptr);
        ASSERT_EQ(writer.writeData(data), nullptr);
        // A damaged size field: claims 1,000,000 bytes, two are there.
        const uint8_t damaged[] = {0x40, 0x42, 0x0F, 0x00, 9, 9};
        ASSERT_EQ(writer.write(damaged, 6), nullptr);
    }
    // The length has to be given, since the literal holds zero bytes and would otherwise end at
    // the first. It is 8 for the string, 7 for the data and 6 for the damaged part, 21 in all.
    EXPECT_EQ(readFileBytes(path), std::string("\x04\0\0\0name\x03\0\0\0\x01\x02\x03\x40\x42\x0F\0\x09\x09", 21));

    CFileReader reader;
    ASSERT_EQ(reader.open(path.c_str(), false), nullptr);
    CString name;
    zek::CDataBuffer data;
    ASSERT_EQ(reader.readString(name), nullptr);
    EXPECT_EQ(name, "name");
    ASSERT_EQ(reader.readData(data), nullptr);
    EXPECT_EQ(data.size(), 3u);
    // The claimed size is compared with the rest of the file before data is read: the size field
    // sits at 15 to 18, so 21 - 19 = 2 bytes are left.
    EXPECT_EQ(takeMessage(reader.readData(data)), "Data size 1000000 exceeds the 2 bytes left in readData().");
    // The three bytes of the earlier read are gone, so a refused read leaves no old data to be
    // mistaken for new.
    EXPECT_EQ(data.size(), 0u);
    EXPECT_EQ(positionOf(reader), 19u);
}

// ---- locking ----------------------------------------------------------------------

TEST_F(FileStreams, LockHeldByAnotherProcess)
{
    const std::string path = temp.file("shared.lst");
    writeFileBytes(path, "x");
    CLockHolder holder(path);
    CFileReader reader;
    ASSERT_EQ(reader.open(path.c_str(), true), nullptr);

    // Timeout 0: one attempt, success with locked false.
    bool locked = true;
    ASSERT_EQ(reader.lock(locked, 0, 10), nullptr);
    EXPECT_FALSE(locked);
    ASSERT_EQ(reader.tryLock(locked), nullptr);
    EXPECT_FALSE(locked);

    // A bounded wait gives up once the timeout has passed.
    const uint64_t start = platform::rawMonotonicNanoseconds();
    locked = true;
    // The timeout is in milliseconds: 100 is reported as 0.100 seconds. Running out of a positive
    // timeout is an error, unlike the single attempt with timeout 0.
    EXPECT_EQ(takeMessage(reader.lock(locked, 100, 10)), "Lock wait timeout after 0.100 seconds.");
    EXPECT_GE(secondsSince(start), 0.1);
    EXPECT_FALSE(locked);
    EXPECT_FALSE(reader.isLocked());

    // Without a timeout the wait lasts until the other process lets go.
    const uint64_t waitStart = platform::rawMonotonicNanoseconds();
    // Sent after the clock reading and without waiting: the child keeps the lock for about 60 ms
    // more, so lock has to wait. The bound of 0.04 seconds below leaves some room under that.
    holder.releaseSoon();
    ASSERT_EQ(reader.lock(locked, -1, 5), nullptr);
    EXPECT_TRUE(locked);
    EXPECT_TRUE(reader.isLocked());
    EXPECT_GE(secondsSince(waitStart), 0.04);
}

TEST_F(FileStreams, TryLockKeepsThePositionAndCloseReleases)
{
    const std::string path = temp.file("shared.lst");
    writeFileBytes(path, std::string(2000, 'x'));
    CFileReader reader;
    ASSERT_EQ(reader.open(path.c_str(), true), nullptr);
    // A lock that ran from the current position would leave the first 1000 bytes free, and taking
    // it might move the position; starting in the middle of the file shows both.
    ASSERT_EQ(reader.setPosition(1000), nullptr);
    bool locked = false;
    ASSERT_EQ(reader.tryLock(locked), nullptr);
    EXPECT_TRUE(locked);
    EXPECT_EQ(positionOf(reader), 1000u);
    EXPECT_FALSE(otherProcessCanLock(path));  // the lock covers the whole file
    ASSERT_EQ(reader.close(), nullptr);
    EXPECT_FALSE(reader.isLocked());
    EXPECT_TRUE(otherProcessCanLock(path));
    ASSERT_EQ(reader.close(), nullptr);  // closing a closed object succeeds
}

TEST_F(FileStreams, LockNeedsWriteAccess)
{
    const std::string path = temp.file("f.bin");
    writeFileBytes(path, "x");
    CFileReader reader;
    ASSERT_EQ(reader.open(path.c_str(), false), nullptr);
    bool locked = true;
    // Error 9 is EBADF, here because the descriptor is not open for writing. The refusal comes as
    // an error of its own and not as a timeout.
    EXPECT_EQ(takeMessage(reader.lock(locked, 50, 0)), "Unable to lock file '" + path + "' (error 9).");
    EXPECT_FALSE(locked);
}

// ---- truncation and hand-over -----------------------------------------------------

TEST_F(FileStreams, TruncateAtThePosition)
{
    const std::string path = temp.file("f.bin");
    writeFileBytes(path, std::string(100, 'q'));
    char buffer[50];

    CFileReader readOnly;
    ASSERT_EQ(readOnly.open(path.c_str(), false), nullptr);
    EXPECT_EQ(takeMessage(readOnly.truncate()),
              "Unable to truncate file '" + path + "' - file is not writable.");

    CFileReader reader;
    ASSERT_EQ(reader.open(path.c_str(), true), nullptr);
    // Leaves the position at 50, which truncate takes as the new length.
    ASSERT_EQ(reader.read(buffer, 50), nullptr);
    ASSERT_EQ(reader.truncate(), nullptr);
    EXPECT_EQ(readFileBytes(path), std::string(50, 'q'));
}

TEST_F(FileStreams, InheritTakesTheOpenLockedFile)
{
    const std::string path = temp.file("profiler.lst");
    writeFileBytes(path, "old contents that are longer");
    CFileReader reader;
    ASSERT_EQ(reader.open(path.c_str(), true), nullptr);
    bool locked = false;
    ASSERT_EQ(reader.lock(locked, 1000, 10), nullptr);
    ASSERT_TRUE(locked);
    char buffer[8];
    // Moves the position to 8, so that the 0 found later must come from inherit.
    ASSERT_EQ(reader.read(buffer, 8), nullptr);

    CFileWriter writer;
    // Hands the open file, its name and its lock to the writer and leaves the reader closed and
    // nameless, so the end of the reader does not close the file or drop the lock.
    ASSERT_EQ(writer.inherit(reader), nullptr);
    EXPECT_FALSE(reader.isOpen());
    EXPECT_FALSE(reader.isLocked());
    EXPECT_TRUE(reader.name().isEmpty());
    EXPECT_EQ(utf8(writer.name()), path);
    EXPECT_TRUE(writer.isLocked());
    EXPECT_TRUE(writer.isWritable());
    EXPECT_EQ(positionOf(writer), 0u);
    EXPECT_FALSE(otherProcessCanLock(path));

    ASSERT_EQ(writer.write("new", 3), nullptr);
    // inherit does not cut the file: "new" replaces the first 3 of 28 bytes, and this cut at
    // position 3 removes the other 25. It has to come before close, while the file is still open
    // and locked.
    ASSERT_EQ(writer.truncate(), nullptr);
    ASSERT_EQ(writer.close(), nullptr);
    EXPECT_EQ(readFileBytes(path), "new");
    EXPECT_TRUE(otherProcessCanLock(path));
}

TEST_F(FileStreams, InheritRefusals)
{
    const std::string path = temp.file("f.bin");
    writeFileBytes(path, "x");
    CFileWriter writer;
    CFileReader closed;
    EXPECT_EQ(takeMessage(writer.inherit(closed)), "Unable to inherit file - file not open.");

    CFileReader readOnly;
    ASSERT_EQ(readOnly.open(path.c_str(), false), nullptr);
    EXPECT_EQ(takeMessage(writer.inherit(readOnly)),
              "Unable to inherit file '" + path + "' - file is not writable.");
    // The file changes hands on success alone: after the refusal the reader still has it and the
    // writer has none.
    EXPECT_TRUE(readOnly.isOpen());
    EXPECT_FALSE(writer.isOpen());
}

TEST_F(FileStreams, HeapObjectsComeFromThePool)
{
    const std::string path = temp.file("f.bin");
    // The delete below goes through this base pointer, so it has to reach the destructor of
    // CFileWriter for the file to be closed.
    zek::CPosOutputStream* writer = new CFileWriter();
    ASSERT_EQ(static_cast<CFileWriter*>(writer)->open(path.c_str(), false), nullptr);
    ASSERT_EQ(writer->write("hi", 2), nullptr);
    delete writer;  // closes the file
    zek::CPosInputStream* reader = new CFileReader();
    ASSERT_EQ(static_cast<CFileReader*>(reader)->open(path.c_str(), false), nullptr);
    CString text;
    // Reads two bytes with no size field in front, matching the plain write above; readString
    // would take the text for part of a length.
    ASSERT_EQ(reader->readFixedString(2, text), nullptr);
    EXPECT_EQ(text, "hi");
    delete reader;
}
