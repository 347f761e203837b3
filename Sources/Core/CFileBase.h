#pragma once
// CFileBase: the part the file streams share. It owns a POSIX descriptor and the file's
// name, positions the file, and adds the advisory whole-file lock with a bounded wait,
// truncation at the position, and the hand-over of an open (locked) file from one file
// object to another.
//
// The name is the path given to the opening operation with every backslash turned into
// a slash, or "stdin", "stdout" or "stderr" for the standard streams ("*" and "*e");
// empty while closed. Every message names the file by it (%1); system failures carry the
// error number (errno) in decimal.
//
// The lock is an exclusive POSIX record lock over the whole file: it keeps out other
// processes that lock the same file (other hosts running the plug-in), not other threads
// or objects of this process, and the system drops it when the process closes any
// descriptor of the file. It needs write access. Waiting for it sleeps or yields the
// calling thread; nothing else is held meanwhile.
//
// No lock of its own; one thread at a time.

#include "Core/CPosStream.h"
#include "Core/CString.h"

#include <cstdint>

namespace zek {

class CFileBase : public virtual CPosStream
{
public:
    // Closed: descriptor -1, empty name, neither writable nor locked.
    CFileBase() noexcept;
    // Closes; an error of that is printed and released.
    ~CFileBase() override;
    CFileBase(const CFileBase&) = delete;
    CFileBase& operator=(const CFileBase&) = delete;

    // The position: "Unable to get file's '%1' position (error %2)."
    [[nodiscard]] CErrorList* getPosition(uint64_t& position) override;
    // An absolute seek (past the end allowed): "Unable to set file's '%1' position to %2
    // (error %3)."
    [[nodiscard]] CErrorList* setPosition(uint64_t position) override;
    // The size, the position left as it was: "Unable to get file's '%1' size (error %2)."
    [[nodiscard]] CErrorList* getSize(uint64_t& size) override;

    // One attempt at the whole-file lock, whatever the position (which stays as it is).
    // Held by another process: success with locked false. Refused by the system (a
    // descriptor without write access, a closed object): "Unable to lock file '%1'
    // (error %2)."
    [[nodiscard]] CErrorList* tryLock(bool& locked);
    // Takes the lock, waiting as timeoutMs says: 0 one attempt as tryLock; below 0
    // attempts without end; above 0 attempts until the lock is had or the time since the
    // first attempt has reached the timeout, then "Lock wait timeout after %1 seconds."
    // with %1 the timeout in seconds with three decimals (0.250) and locked false.
    // Between attempts the thread sleeps sleepMs milliseconds, or yields with 0. The
    // system refusing gives tryLock's message.
    [[nodiscard]] CErrorList* lock(bool& locked, int32_t timeoutMs, uint32_t sleepMs);

    // Cuts the file at the current position. Not writable: "Unable to truncate file '%1'
    // - file is not writable."; the system refusing: "Unable to truncate file '%1'
    // (error %2)."
    [[nodiscard]] CErrorList* truncate();

    // Takes over the other object's open file, its lock and its name, leaving the other
    // closed with an empty name, and sets the position to 0. This object must have no
    // open file. The other not open: "Unable to inherit file - file not open."; not
    // writable: "Unable to inherit file '%1' - file is not writable." (its name); both
    // leave both objects as they were.
    [[nodiscard]] CErrorList* inherit(CFileBase& other);

    // Releases the lock if held ("Unable to unlock file '%1' (error %2)." leaves the file
    // open), closes the descriptor ("Unable to close file '%1' (error %2)." leaves the
    // name set) and empties the name. A closed object succeeds at once. The standard
    // streams' descriptors are left open for the process.
    [[nodiscard]] CErrorList* close();

    bool isOpen() const { return mDescriptor >= 0; }
    bool isWritable() const { return mWritable; }
    bool isLocked() const { return mLocked; }
    int descriptor() const { return mDescriptor; }
    const CString& name() const { return mName; }

protected:
    // Stores the name with backslashes turned into slashes (done by the opening
    // operations after closing).
    void setName(const CString& name);

    int mDescriptor;
    CString mName;
    bool mWritable;
    bool mLocked;
};

} // namespace zek
