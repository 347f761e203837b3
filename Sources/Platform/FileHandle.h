#pragma once
// Open files as plain descriptors: opening in the framework's four modes, unbuffered
// reading and writing, positioning, size, truncation, flushing to disk, closing, and the
// advisory whole-file lock that keeps other processes (other hosts running the plug-in)
// away from a shared file.
//
// Results follow one rule: an int result is 0 on success, otherwise the system's error
// number (errno). A descriptor is used by one thread at a time; the calls keep no state.

#include <cstddef>
#include <cstdint>

namespace zek::platform {

enum class COpenMode
{
    read,       // reading only; the file must exist
    readWrite,  // reading and writing, created when missing (may be locked and truncated)
    rewrite,    // writing, created when missing, cut to zero length
    append,     // writing, created when missing, every write lands at the end
};

// Opens the file; *descriptor gets the new descriptor, or -1 on failure. A file created
// here gets permissions 0644 (less the umask). The descriptor is not inherited by
// programs the process starts.
int openFile(const char* path, COpenMode mode, int* descriptor) noexcept;

enum class CStandardStream
{
    input,
    output,
    error,
};

// The process's descriptor of a standard stream (0, 1 or 2).
int standardDescriptor(CStandardStream stream) noexcept;

// Closes the descriptor. A standard stream's descriptor (0, 1, 2) is left open, so that a
// file object standing for it never cuts the process off from its output; that succeeds.
int closeFile(int descriptor) noexcept;

// Whether each of count descriptors would give something to read without waiting (data,
// its end, a hang-up or an error): ready[i] for descriptors[i]. Never waits.
int pollReadable(const int* descriptors, bool* ready, size_t count) noexcept;

// A second descriptor of the same open file: *copy gets it (above the standard streams,
// not inherited by programs the process starts), or -1 on failure.
int duplicateFile(int descriptor, int* copy) noexcept;

// One system read of up to count bytes; *done gets the number read (0 at the end of the
// file, fewer than count near it). An interrupted call is restarted.
int readFile(int descriptor, void* buffer, size_t count, size_t* done) noexcept;

// One system write of count bytes; *done gets the number written, which may be fewer.
// An interrupted call is restarted.
int writeFile(int descriptor, const void* bytes, size_t count, size_t* done) noexcept;

enum class CSeekFrom
{
    start,
    current,
    end,
};

// Moves the position by offset from the given origin; *position (may be null) gets the
// new position. Positions past the end are allowed. EINVAL for a position below 0.
int seekFile(int descriptor, int64_t offset, CSeekFrom from, uint64_t* position) noexcept;

// The current position.
int filePosition(int descriptor, uint64_t* position) noexcept;

// The file's size, found by seeking to the end and back; the position is unchanged
// afterwards. The error is that of the first failing seek.
int fileSize(int descriptor, uint64_t* size) noexcept;

// Cuts (or extends with zeros) the file to length bytes; the position is unchanged.
// Needs a descriptor opened for writing.
int truncateFile(int descriptor, uint64_t length) noexcept;

// Asks the system to put the file's data on disk before returning.
int syncFile(int descriptor) noexcept;

// Whole-file lock.
//
// The lock is an exclusive POSIX record lock over the whole file, from offset 0 to the end
// and beyond, whatever the descriptor's position; it is the same lock the system's lockf
// takes, so it excludes every other process locking the file by either means. It does
// not exclude other threads or descriptors of this process, and it is released when the
// process closes any of its descriptors of the file. It needs write access: a descriptor
// opened for reading only gets EBADF.

enum class CLockResult
{
    locked,     // the caller holds the lock
    busy,       // another process holds it (after a single attempt)
    timedOut,   // another process held it for the whole timeout
    failed,     // the system refused; see the error number
};

// One attempt without waiting: locked, busy (held by another process) or failed.
CLockResult tryLockFile(int descriptor, int* error) noexcept;

// Takes the lock, waiting as the timeout says:
//  - timeoutMs 0: one attempt, as tryLockFile;
//  - timeoutMs below 0: attempts until the lock is had or the system refuses;
//  - timeoutMs above 0: attempts until the lock is had, the system refuses, or the time
//    since the first attempt (on the monotonic clock) has reached the timeout: timedOut.
//    At least one attempt is made.
// Between attempts the thread sleeps sleepMs milliseconds, or, with sleepMs 0, yields the
// processor and tries again at once. *error (may be null) gets the system's error number
// for failed, else 0.
CLockResult lockFile(int descriptor, int32_t timeoutMs, uint32_t sleepMs, int* error) noexcept;

// Releases the whole-file lock.
int unlockFile(int descriptor) noexcept;

} // namespace zek::platform
