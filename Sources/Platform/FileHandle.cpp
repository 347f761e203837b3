/*
 * Wraps the POSIX descriptor calls so that a failure comes back as a value, mostly the errno read
 * straight after the call. The enums of the header are first translated into open flags and lseek
 * origins. Position and size queries are both built on seekFile, and the waiting lock is a loop
 * around the single attempt, which itself rests on one fcntl record lock. The functions keep
 * nothing between calls; what persists is the kernel's state, namely the descriptor's position and
 * the process's lock.
 */
#include "Platform/FileHandle.h"

#include "Platform/Clock.h"

#include <cerrno>
#include <fcntl.h>
#include <algorithm>
#include <limits>
#include <poll.h>
#include <sched.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

namespace zek::platform {

namespace {

int openFlags(COpenMode mode) noexcept
{
    switch (mode) {
    case COpenMode::read:
        return O_RDONLY;
    case COpenMode::readWrite:
        return O_RDWR | O_CREAT;
    case COpenMode::rewrite:
        return O_WRONLY | O_CREAT | O_TRUNC;
    case COpenMode::append:
        return O_WRONLY | O_CREAT | O_APPEND;
    }
    // Reached only by a value outside the enum; reading only neither creates nor cuts a file.
    return O_RDONLY;
}

int whenceOf(CSeekFrom from) noexcept
{
    switch (from) {
    case CSeekFrom::start:
        return SEEK_SET;
    case CSeekFrom::current:
        return SEEK_CUR;
    case CSeekFrom::end:
        return SEEK_END;
    }
    return SEEK_SET;
}

// The record lock over the whole file: start 0 from the file's beginning, length 0
// meaning "to the end and beyond". Independent of the descriptor's position.
int setWholeFileLock(int descriptor, short type) noexcept
{
    struct flock region = {};
    region.l_type = type;
    region.l_whence = SEEK_SET;
    region.l_start = 0;
    region.l_len = 0;
    // F_SETLK fails at once on a conflict where F_SETLKW would block; lockFile's timeout depends
    // on getting control back.
    return fcntl(descriptor, F_SETLK, &region) == 0 ? 0 : errno;
}

void setError(int* error, int value) noexcept
{
    if (error)
        *error = value;
}

void pause(uint32_t sleepMs) noexcept
{
    if (sleepMs > 0) {
        // The nanosecond field must stay below one second, hence the split: 1500 ms becomes 1 s
        // and 500000000 ns.
        timespec interval = {time_t(sleepMs / 1000u), long(sleepMs % 1000u) * 1000000L};
        // A signal may end the sleep early. The rest is not slept, which costs lockFile only an
        // earlier attempt, since it measures time by the clock.
        nanosleep(&interval, nullptr);
    } else {
        sched_yield();
    }
}

} // namespace

int openFile(const char* path, COpenMode mode, int* descriptor) noexcept
{
    int opened;
    do
        opened = open(path, openFlags(mode) | O_CLOEXEC, 0644);
    while (opened < 0 && errno == EINTR);
    *descriptor = opened;
    return opened < 0 ? errno : 0;
}

int standardDescriptor(CStandardStream stream) noexcept
{
    switch (stream) {
    case CStandardStream::input:
        return STDIN_FILENO;
    case CStandardStream::output:
        return STDOUT_FILENO;
    case CStandardStream::error:
        return STDERR_FILENO;
    }
    return STDERR_FILENO;
}

int closeFile(int descriptor) noexcept
{
    if (descriptor >= STDIN_FILENO && descriptor <= STDERR_FILENO)
        return 0;
    // Never retried: after an interrupted close the descriptor is already gone.
    return close(descriptor) == 0 ? 0 : errno;
}

int pollReadable(const int* descriptors, bool* ready, size_t count) noexcept
{
    // Batches let a fixed stack array serve any count without allocating: 130 descriptors take
    // polls of 64, 64 and 2.
    constexpr size_t kBatch = 64;
    for (size_t first = 0; first < count; first += kBatch) {
        pollfd fds[kBatch];
        const size_t n = std::min(kBatch, count - first);
        for (size_t i = 0; i < n; ++i)
            fds[i] = {descriptors[first + i], POLLIN, 0};
        int got;
        do
            got = poll(fds, nfds_t(n), 0);
        while (got < 0 && errno == EINTR);
        // Batches already polled have filled their part of ready; the remaining entries are left
        // as the caller had them.
        if (got < 0)
            return errno;
        // poll reports POLLHUP and POLLERR without being asked. They count as ready because a read
        // would then return at once. A negative descriptor is skipped by poll and comes out not
        // ready.
        for (size_t i = 0; i < n; ++i)
            ready[first + i] = (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    }
    return 0;
}

// The lowest free number from 3 up is taken, so closeFile will really close the copy. Both
// descriptors share one file position: a seek or read on either moves the other.
int duplicateFile(int descriptor, int* copy) noexcept
{
    *copy = fcntl(descriptor, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    return *copy >= 0 ? 0 : errno;
}

int readFile(int descriptor, void* buffer, size_t count, size_t* done) noexcept
{
    ssize_t got;
    do
        got = read(descriptor, buffer, count);
    while (got < 0 && errno == EINTR);
    *done = got < 0 ? 0 : size_t(got);
    return got < 0 ? errno : 0;
}

// A short write still returns 0, so a caller that needs everything written must loop on *done, as
// CWholeBytes::fill does.
int writeFile(int descriptor, const void* bytes, size_t count, size_t* done) noexcept
{
    ssize_t put;
    do
        put = write(descriptor, bytes, count);
    while (put < 0 && errno == EINTR);
    *done = put < 0 ? 0 : size_t(put);
    return put < 0 ? errno : 0;
}

int seekFile(int descriptor, int64_t offset, CSeekFrom from, uint64_t* position) noexcept
{
    off_t reached = lseek(descriptor, off_t(offset), whenceOf(from));
    if (reached < 0)
        return errno;
    if (position)
        *position = uint64_t(reached);
    return 0;
}

int filePosition(int descriptor, uint64_t* position) noexcept
{
    return seekFile(descriptor, 0, CSeekFrom::current, position);
}

// In a 500-byte file at position 10 the position goes 10, 500, 10 and *size gets 500. Between the
// seeks the position is really at the end, so nothing else may use the descriptor, or a duplicate
// of it, meanwhile.
int fileSize(int descriptor, uint64_t* size) noexcept
{
    uint64_t position = 0;
    if (int error = filePosition(descriptor, &position))
        return error;
    if (int error = seekFile(descriptor, 0, CSeekFrom::end, size))
        return error;
    return seekFile(descriptor, int64_t(position), CSeekFrom::start, nullptr);
}

int truncateFile(int descriptor, uint64_t length) noexcept
{
    // Tested before the cast, because a larger value would not fit the signed off_t.
    if (length > uint64_t(std::numeric_limits<off_t>::max()))
        return EFBIG;
    return ftruncate(descriptor, off_t(length)) == 0 ? 0 : errno;
}

int syncFile(int descriptor) noexcept
{
    return fsync(descriptor) == 0 ? 0 : errno;
}

CLockResult tryLockFile(int descriptor, int* error) noexcept
{
    int result = setWholeFileLock(descriptor, F_WRLCK);
    if (result == 0) {
        setError(error, 0);
        return CLockResult::locked;
    }
    // Systems report a lock held elsewhere as either of the two.
    if (result == EAGAIN || result == EACCES) {
        setError(error, 0);
        return CLockResult::busy;
    }
    setError(error, result);
    return CLockResult::failed;
}

CLockResult lockFile(int descriptor, int32_t timeoutMs, uint32_t sleepMs, int* error) noexcept
{
    // Zero must leave here: the loop's time test applies only above 0, so it would otherwise wait
    // like a negative timeout.
    if (timeoutMs == 0)
        return tryLockFile(descriptor, error);

    const uint64_t start = rawMonotonicNanoseconds();
    // Widened to 64 bits before multiplying, as 5000 ms is already 5000000000 ns. A negative
    // timeout gives 0, which is never compared.
    const uint64_t limit = uint64_t(timeoutMs > 0 ? timeoutMs : 0) * 1000000u;
    for (;;) {
        CLockResult attempt = tryLockFile(descriptor, error);
        if (attempt != CLockResult::busy)
            return attempt;
        // The clock is read only after a busy attempt, so the wait can overrun by about one sleep:
        // 100 ms with sleeps of 30 ms tries near 0, 30, 60, 90 and 120, then gives up.
        if (timeoutMs > 0 && rawMonotonicNanoseconds() - start >= limit)
            return CLockResult::timedOut;
        pause(sleepMs);
    }
}

int unlockFile(int descriptor) noexcept
{
    return setWholeFileLock(descriptor, F_UNLCK);
}

} // namespace zek::platform
