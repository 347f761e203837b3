/*
 * Exercises the platform's file calls on real files: opening, reading, seeking, truncating,
 * syncing, closing and locking. The fixture supplies a temp folder and records opened descriptors,
 * so a test that stops early still has them closed. Calls return 0 or an errno value and deliver
 * results through pointers, which the tests often preload with impossible values to prove that
 * they were written. The lock tests fork helper processes, because a process's own record locks do
 * not conflict with each other and a single process could not observe the exclusion.
 */
#include "Platform/Clock.h"
#include "Platform/FileHandle.h"

#include "support/TempFolder.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace zek::platform;
using zek::test::readFileBytes;
using zek::test::writeFileBytes;

namespace {

// The byte at offset n is the digit n % 10, so a slice shows where it came from: offsets 96 to 99
// hold "6789". A shorter text is a prefix of a longer one, which lets the truncation test compare
// against numbered(50).
std::string numbered(size_t count)
{
    std::string text;
    for (size_t i = 0; i < count; ++i)
        text += char('0' + i % 10);
    return text;
}

// A temp folder, and every descriptor a test opened, closed afterwards.
class FileHandle : public testing::Test
{
protected:
    // This body runs before the members are destroyed, so the descriptors are closed while mTemp
    // still exists.
    ~FileHandle() override
    {
        for (int descriptor : mOpened)
            close(descriptor);
    }

    std::string path(const char* name) const { return mTemp.file(name); }

    int openOk(const std::string& file, COpenMode mode)
    {
        // Starting at -1 keeps a failed open out of mOpened. The check is an EXPECT because a
        // fatal ASSERT cannot be used in a function that returns a value.
        int descriptor = -1;
        EXPECT_EQ(openFile(file.c_str(), mode, &descriptor), 0);
        if (descriptor >= 0)
            mOpened.push_back(descriptor);
        return descriptor;
    }

    // Closes through the platform and forgets the descriptor.
    int closeOk(int descriptor)
    {
        // Forgetting comes before closing. The system may hand the same number to a later open,
        // and a stale entry would make the destructor close it a second time.
        std::erase(mOpened, descriptor);
        return closeFile(descriptor);
    }

    zek::test::CTempFolder mTemp;
    std::vector<int> mOpened;
};

} // namespace

TEST_F(FileHandle, OpenModes)
{
    struct Case
    {
        const char* name;
        COpenMode mode;
        const char* before; // null: no file
        int openError;
        int writeError;     // of writing "XY" after seeking to 0
        const char* after;  // null: no file
    };
    // The same two bytes tell the modes apart. On "abcdef", read-write overwrites in place and
    // gives "XYcdef", rewrite empties the file first and gives "XY", and append ignores the seek
    // to 0 and gives "abcdefXY".
    const Case cases[] = {
        {"read, missing",        COpenMode::read,      nullptr,  ENOENT, 0,     nullptr},
        {"read, existing",       COpenMode::read,      "abcdef", 0,      EBADF, "abcdef"},
        {"read-write, missing",  COpenMode::readWrite, nullptr,  0,      0,     "XY"},
        {"read-write, existing", COpenMode::readWrite, "abcdef", 0,      0,     "XYcdef"},
        {"rewrite, missing",     COpenMode::rewrite,   nullptr,  0,      0,     "XY"},
        {"rewrite, existing",    COpenMode::rewrite,   "abcdef", 0,      0,     "XY"},
        {"append, missing",      COpenMode::append,    nullptr,  0,      0,     "XY"},
        {"append, existing",     COpenMode::append,    "abcdef", 0,      0,     "abcdefXY"},
    };
    // New files get their permissions through the process-wide mask, so it is pinned for the 0644
    // check (0666 without 022) and put back after the loop.
    mode_t previousMask = umask(022);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string file = path("f.bin");
        std::filesystem::remove(file);
        if (c.before)
            writeFileBytes(file, c.before);

        // A value other than -1, so the check after a failed open proves that the call itself
        // stored -1.
        int descriptor = 7;
        ASSERT_EQ(openFile(file.c_str(), c.mode, &descriptor), c.openError);
        if (c.openError) {
            EXPECT_EQ(descriptor, -1);
        } else {
            mOpened.push_back(descriptor);
            EXPECT_NE(fcntl(descriptor, F_GETFD) & FD_CLOEXEC, 0) << "not handed to started programs";
            // Only rows without a file beforehand test the permissions that openFile gives; in the
            // others writeFileBytes created the file.
            if (c.mode != COpenMode::read && !c.before) {
                struct stat facts;
                ASSERT_EQ(stat(file.c_str(), &facts), 0);
                EXPECT_EQ(facts.st_mode & 0777, 0644u);
            }
            ASSERT_EQ(seekFile(descriptor, 0, CSeekFrom::start, nullptr), 0);
            // Preloaded with 99, so the 0 expected after a refused write must come from writeFile.
            size_t done = 99;
            EXPECT_EQ(writeFile(descriptor, "XY", 2, &done), c.writeError);
            EXPECT_EQ(done, c.writeError ? 0u : 2u);
            EXPECT_EQ(closeOk(descriptor), 0);
        }
        EXPECT_EQ(std::filesystem::exists(file), c.after != nullptr);
        if (c.after) {
            EXPECT_EQ(readFileBytes(file), c.after);
        }
    }
    umask(previousMask);
}

TEST_F(FileHandle, ReadNearTheEnd)
{
    std::string file = path("f.bin");
    writeFileBytes(file, numbered(100));
    int descriptor = openOk(file, COpenMode::read);
    ASSERT_EQ(seekFile(descriptor, 96, CSeekFrom::start, nullptr), 0);

    char buffer[10] = {};
    size_t done = 0;
    EXPECT_EQ(readFile(descriptor, buffer, sizeof buffer, &done), 0);
    EXPECT_EQ(std::string(buffer, done), "6789") << "the last 4 bytes of 10 asked";
    // Reaching the end is a success with a count of 0, so callers detect it by the count and not
    // by the error.
    EXPECT_EQ(readFile(descriptor, buffer, sizeof buffer, &done), 0);
    EXPECT_EQ(done, 0u) << "then the end";
}

TEST_F(FileHandle, ReadAfterClosingFails)
{
    std::string file = path("f.bin");
    writeFileBytes(file, "abc");
    int descriptor = openOk(file, COpenMode::read);
    ASSERT_EQ(closeOk(descriptor), 0);
    char buffer[4];
    size_t done = 99;
    EXPECT_EQ(readFile(descriptor, buffer, sizeof buffer, &done), EBADF);
    EXPECT_EQ(done, 0u);
    // Calls closeFile directly, since closeOk has already dropped the descriptor. Nothing is
    // opened in between, so the number cannot have been reused and must give EBADF.
    EXPECT_EQ(closeFile(descriptor), EBADF);
}

TEST_F(FileHandle, PositionAndSize)
{
    std::string file = path("f.bin");
    writeFileBytes(file, numbered(100));
    int descriptor = openOk(file, COpenMode::readWrite);

    uint64_t position = 0, size = 0;
    ASSERT_EQ(seekFile(descriptor, 30, CSeekFrom::start, &position), 0);
    EXPECT_EQ(position, 30u);
    EXPECT_EQ(fileSize(descriptor, &size), 0);
    EXPECT_EQ(size, 100u);
    EXPECT_EQ(filePosition(descriptor, &position), 0);
    EXPECT_EQ(position, 30u) << "finding the size keeps the position";

    // The offsets build on one another: 30 + 5 = 35, then 100 - 10 = 90 from the end, and 90 - 91
    // = -1 is refused.
    EXPECT_EQ(seekFile(descriptor, 5, CSeekFrom::current, &position), 0);
    EXPECT_EQ(position, 35u);
    EXPECT_EQ(seekFile(descriptor, -10, CSeekFrom::end, &position), 0);
    EXPECT_EQ(position, 90u);
    EXPECT_EQ(seekFile(descriptor, -91, CSeekFrom::current, &position), EINVAL) << "before the start";
    EXPECT_EQ(filePosition(descriptor, &position), 0);
    EXPECT_EQ(position, 90u) << "a refused seek keeps the position";

    EXPECT_EQ(seekFile(descriptor, 200, CSeekFrom::start, &position), 0) << "past the end is allowed";
    EXPECT_EQ(fileSize(descriptor, &size), 0);
    EXPECT_EQ(size, 100u);
    size_t done = 0;
    // Seeking to 200 leaves the size at 100; it is this write that extends the file. The byte
    // lands at offset 200, so the size becomes 201 with 100 zero bytes between the old end and
    // "Z".
    ASSERT_EQ(writeFile(descriptor, "Z", 1, &done), 0);
    EXPECT_EQ(fileSize(descriptor, &size), 0);
    EXPECT_EQ(size, 201u);
    EXPECT_EQ(readFileBytes(file).substr(100), std::string(100, '\0') + "Z") << "the gap reads as zeros";
}

TEST_F(FileHandle, SizeOfAPipeFails)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    mOpened.push_back(ends[0]);
    mOpened.push_back(ends[1]);
    uint64_t size = 0;
    EXPECT_EQ(fileSize(ends[0], &size), ESPIPE);
}

TEST_F(FileHandle, TruncateAtThePosition)
{
    std::string file = path("f.bin");
    writeFileBytes(file, numbered(100));
    int descriptor = openOk(file, COpenMode::readWrite);
    char buffer[50];
    size_t done = 0;
    // Reading 50 bytes moves the position to 50, which then serves as the new length.
    ASSERT_EQ(readFile(descriptor, buffer, sizeof buffer, &done), 0);
    uint64_t position = 0;
    ASSERT_EQ(filePosition(descriptor, &position), 0);
    EXPECT_EQ(truncateFile(descriptor, position), 0);
    EXPECT_EQ(readFileBytes(file), numbered(50));
    EXPECT_EQ(filePosition(descriptor, &position), 0);
    EXPECT_EQ(position, 50u);

    int reader = openOk(file, COpenMode::read);
    // Any error is accepted, because POSIX allows either EBADF or EINVAL for a descriptor not open
    // for writing.
    EXPECT_NE(truncateFile(reader, 10), 0) << "needs write access";
    EXPECT_EQ(readFileBytes(file).size(), 50u);
}

TEST_F(FileHandle, SyncWrittenFile)
{
    int descriptor = openOk(path("f.bin"), COpenMode::rewrite);
    size_t done = 0;
    ASSERT_EQ(writeFile(descriptor, "abc", 3, &done), 0);
    EXPECT_EQ(syncFile(descriptor), 0);
    EXPECT_EQ(closeOk(descriptor), 0);
    EXPECT_EQ(syncFile(descriptor), EBADF);
}

TEST_F(FileHandle, StandardStreamsStayOpen)
{
    EXPECT_EQ(standardDescriptor(CStandardStream::input), 0);
    EXPECT_EQ(standardDescriptor(CStandardStream::output), 1);
    EXPECT_EQ(standardDescriptor(CStandardStream::error), 2);
    for (CStandardStream stream : {CStandardStream::input, CStandardStream::output, CStandardStream::error}) {
        int descriptor = standardDescriptor(stream);
        SCOPED_TRACE(descriptor);
        // The test may be started with a standard stream already closed, so the state is compared
        // with the one before and not assumed to be open. closeFile has to report success either
        // way.
        bool wasOpen = fcntl(descriptor, F_GETFD) != -1;
        EXPECT_EQ(closeFile(descriptor), 0);
        EXPECT_EQ(fcntl(descriptor, F_GETFD) != -1, wasOpen);
    }
}

namespace {

// Another process (another host running the plug-in) that takes the file's lock with
// lockf and holds it until released.
class COtherProcessLock
{
public:
    explicit COtherProcessLock(const std::string& path)
    {
        // The ready pipe carries one byte from the child telling whether it got the lock. Nothing
        // is written to the release pipe; closing its write end is the signal.
        int ready[2], release[2];
        if (pipe(ready) != 0 || pipe(release) != 0)
            return;
        mChild = fork();
        if (mChild == 0) {
            close(ready[0]);
            // The child must drop its inherited copy of the write end. While it held one, its read
            // below would not see the end of the pipe and it would wait forever.
            close(release[1]);
            int descriptor = open(path.c_str(), O_RDWR);
            char locked = descriptor >= 0 && lockf(descriptor, F_TLOCK, 0) == 0 ? 1 : 0;
            (void)!write(ready[1], &locked, 1);
            char byte;
            (void)!read(release[0], &byte, 1); // the parent's end closing wakes us
            _exit(0);                          // the lock goes with the process
        }
        // With the parent's copy closed, the read below ends with 0 bytes if the child dies before
        // reporting, and mLocked stays false.
        close(ready[1]);
        close(release[0]);
        mRelease = release[1];
        char locked = 0;
        if (read(ready[0], &locked, 1) == 1)
            mLocked = locked == 1;
        close(ready[0]);
    }
    ~COtherProcessLock() { release(); }

    bool locked() const { return mLocked; }

    // Returns once the other process is gone and its lock with it.
    void release()
    {
        // Makes a second call harmless: a test may release early, and the destructor calls this
        // again after mChild was set to -1. It also covers a fork that failed.
        if (mChild <= 0)
            return;
        // Must precede waitpid, since the child exits only after this end closes; the other order
        // would block both processes.
        close(mRelease);
        int status = 0;
        waitpid(mChild, &status, 0);
        mChild = -1;
    }

private:
    pid_t mChild = -1;
    int mRelease = -1;
    bool mLocked = false;
};

// Whether another process could lock the byte of the file at offset.
bool otherProcessCanLock(const std::string& path, off_t from)
{
    // Record locks are not inherited across fork, so the child sees the test's own lock as a
    // stranger's. It answers by exit code: 0 for free, 1 for held, 2 when it could not open or
    // seek.
    pid_t child = fork();
    if (child == 0) {
        int descriptor = open(path.c_str(), O_RDWR);
        if (descriptor < 0 || lseek(descriptor, from, SEEK_SET) != from)
            _exit(2);
        // F_TEST asks without taking the lock, so a probe leaves nothing behind for the next one.
        _exit(lockf(descriptor, F_TEST, 1) == 0 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) != 2) << "the probe could not look";
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class FileLock : public FileHandle
{
protected:
    FileLock() { writeFileBytes(mFile, numbered(2000)); }

    // The base class is built first, so path() already works here, and the constructor body then
    // finds mFile set.
    const std::string mFile = path("shared.lst");
};

double secondsSince(uint64_t startNanoseconds)
{
    return double(rawMonotonicNanoseconds() - startNanoseconds) * 1e-9;
}

} // namespace

TEST_F(FileLock, HeldByAnotherProcessWaitsAsTold)
{
    COtherProcessLock other(mFile);
    ASSERT_TRUE(other.locked());
    int descriptor = openOk(mFile, COpenMode::readWrite);

    int error = -1;
    // A lock held elsewhere is an outcome and not a failure: the result says busy, and the error
    // changes from -1 to 0.
    EXPECT_EQ(tryLockFile(descriptor, &error), CLockResult::busy);
    EXPECT_EQ(error, 0);

    struct Case
    {
        const char* name;
        int32_t timeoutMs;
        uint32_t sleepMs;
        CLockResult result;
        double atLeastSeconds;
    };
    // A timeout of 0 gives busy after a single attempt, while a positive one gives timedOut once
    // it has run out. Only the lower bound of the wait is checked, because a loaded machine may
    // take longer.
    const Case cases[] = {
        {"one attempt",   0,   10, CLockResult::busy,     0.0},
        {"sleeping wait", 250, 10, CLockResult::timedOut, 0.250},
        {"yielding wait", 50,  0,  CLockResult::timedOut, 0.050},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint64_t start = rawMonotonicNanoseconds();
        error = -1;
        EXPECT_EQ(lockFile(descriptor, c.timeoutMs, c.sleepMs, &error), c.result);
        EXPECT_GE(secondsSince(start), c.atLeastSeconds);
        EXPECT_EQ(error, 0);
    }

    // Without a timeout the wait lasts until the other process lets go.
    // (The releaser marks its release first, so a lock had before the mark was had while
    // the other process still held it.)
    std::atomic<bool> releasing{false};
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        releasing.store(true);
        other.release();
    });
    EXPECT_EQ(lockFile(descriptor, -1, 1, &error), CLockResult::locked);
    EXPECT_TRUE(releasing.load());
    // The thread uses other and releasing by reference, and destroying a joinable std::thread
    // terminates the program, so it is joined before they go out of scope.
    releaser.join();
    EXPECT_FALSE(otherProcessCanLock(mFile, 0));
}

TEST_F(FileLock, FreeFileLocksAtOnce)
{
    int descriptor = openOk(mFile, COpenMode::readWrite);
    struct Case
    {
        const char* name;
        int32_t timeoutMs;
    };
    // The timeout matters only when the lock is held elsewhere, so these three values must behave
    // alike on a free file.
    const Case cases[] = {{"one attempt", 0}, {"with timeout", 250}, {"endless", -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lockFile(descriptor, c.timeoutMs, 10, nullptr), CLockResult::locked);
        EXPECT_FALSE(otherProcessCanLock(mFile, 0));
        EXPECT_EQ(unlockFile(descriptor), 0);
        EXPECT_TRUE(otherProcessCanLock(mFile, 0));
    }
}

TEST_F(FileLock, CoversTheWholeFileWhateverThePosition)
{
    int descriptor = openOk(mFile, COpenMode::readWrite);
    // lockf counts from the current position. A lock taken plainly from 1000 would leave byte 0
    // free, which the probe at 0 would reveal; the position must also still be 1000 afterwards.
    ASSERT_EQ(seekFile(descriptor, 1000, CSeekFrom::start, nullptr), 0);
    ASSERT_EQ(tryLockFile(descriptor, nullptr), CLockResult::locked);

    uint64_t position = 0;
    EXPECT_EQ(filePosition(descriptor, &position), 0);
    EXPECT_EQ(position, 1000u);
    EXPECT_FALSE(otherProcessCanLock(mFile, 0));
    EXPECT_FALSE(otherProcessCanLock(mFile, 1500));
    EXPECT_FALSE(otherProcessCanLock(mFile, 5000)) << "and beyond the end";

    EXPECT_EQ(unlockFile(descriptor), 0);
    EXPECT_TRUE(otherProcessCanLock(mFile, 0));

    ASSERT_EQ(tryLockFile(descriptor, nullptr), CLockResult::locked);
    EXPECT_EQ(closeOk(descriptor), 0);
    EXPECT_TRUE(otherProcessCanLock(mFile, 0)) << "closing lets go";
}

TEST_F(FileLock, NeedsWriteAccess)
{
    int descriptor = openOk(mFile, COpenMode::read);
    int error = 0;
    EXPECT_EQ(tryLockFile(descriptor, &error), CLockResult::failed);
    EXPECT_EQ(error, EBADF);
    error = 0;
    // The result is failed and not timedOut: missing write access is an error that waiting cannot
    // cure, unlike a lock held by someone else.
    EXPECT_EQ(lockFile(descriptor, 250, 10, &error), CLockResult::failed) << "refused at once, no wait";
    EXPECT_EQ(error, EBADF);
}
