/*
 * Turns the platform's file calls, which return 0 or an error number, into error lists that name
 * the file. The descriptor, the name and the lock flag form one state: inherit moves them together
 * between objects, and close takes them down in the order lock, descriptor, name. A descriptor
 * below 0 marks a closed object.
 */
#include "Core/CFileBase.h"

#include "Core/CErrorList.h"
#include "Platform/FileHandle.h"

namespace zek {

namespace {

CString number(int64_t value) { return CString::fromInt64(value); }

} // namespace

CFileBase::CFileBase() noexcept : mDescriptor(-1), mWritable(false), mLocked(false)
{
}

CFileBase::~CFileBase()
{
    CErrorList::printAndRelease(close());
}

void CFileBase::setName(const CString& name)
{
    mName = name;
    mName.replaceAll("\\", "/");
}

CErrorList* CFileBase::getPosition(uint64_t& position)
{
    if (int error = platform::filePosition(mDescriptor, &position))
        return ZEK_ERROR("@zekstr_CFileBase_getPosition_PosError Unable to get file's '%1' position (error %2).",
                         mName, number(error));
    return nullptr;
}

CErrorList* CFileBase::setPosition(uint64_t position)
{
    if (int error = platform::seekFile(mDescriptor, int64_t(position), platform::CSeekFrom::start, nullptr))
        return ZEK_ERROR("@zekstr_CFileBase_setPosition_PosError Unable to set file's '%1' position to %2 (error %3).",
                         mName, number(int64_t(position)), number(error));
    return nullptr;
}

CErrorList* CFileBase::getSize(uint64_t& size)
{
    if (int error = platform::fileSize(mDescriptor, &size))
        return ZEK_ERROR("@zekstr_CFileBase_getSize_FileSizeError Unable to get file's '%1' size (error %2).",
                         mName, number(error));
    return nullptr;
}

// The platform's lock covers the whole file whatever the descriptor's position, so the
// position needs no moving around the attempt.
CErrorList* CFileBase::tryLock(bool& locked)
{
    return lock(locked, 0, 0);
}

CErrorList* CFileBase::lock(bool& locked, int32_t timeoutMs, uint32_t sleepMs)
{
    // Cleared first, so that only the branch that gets the lock reports true. A null return alone
    // does not mean the lock is held, since a busy file returns null too; callers must test both.
    locked = false;
    int error = 0;
    switch (platform::lockFile(mDescriptor, timeoutMs, sleepMs, &error)) {
    case platform::CLockResult::locked:
        mLocked = true;
        locked = true;
        return nullptr;
    case platform::CLockResult::busy:
        return nullptr;
    case platform::CLockResult::timedOut:
        return ZEK_ERROR("@zekstr_CFileBase_lock Lock wait timeout after %1 seconds.",
                         CString::fromFixedPoint(timeoutMs, 3));
    case platform::CLockResult::failed:
        break;
    }
    return ZEK_ERROR("@zekstr_CFileBase_lock_LockError Unable to lock file '%1' (error %2).", mName, number(error));
}

CErrorList* CFileBase::truncate()
{
    if (!mWritable)
        return ZEK_ERROR("@zekstr_CFileBase_truncate_NotWritableError Unable to truncate file '%1' - file is not writable.",
                         mName);
    // The cut follows the position, so a caller that wants an empty file calls setPosition(0)
    // first. At position 100 of a 500-byte file, 100 bytes remain.
    uint64_t position = 0;
    if (CErrorList* error = getPosition(position))
        return ZEK_PASS_ON(error);
    if (int error = platform::truncateFile(mDescriptor, position))
        return ZEK_ERROR("@zekstr_CFileBase_truncate_TruncateError Unable to truncate file '%1' (error %2).",
                         mName, number(error));
    return nullptr;
}

CErrorList* CFileBase::inherit(CFileBase& other)
{
    if (other.mDescriptor < 0)
        return ZEK_ERROR("@zekstr_CFileBase_inherit_InheritNotOpenError Unable to inherit file - file not open.");
    if (!other.mWritable)
        return ZEK_ERROR("@zekstr_CFileBase_inherit_InheritNotWritableError Unable to inherit file '%1' - file is not writable.",
                         other.mName);
    mDescriptor = other.mDescriptor;
    // Ownership moves here. If both objects kept the number, each would close it in its
    // destructor.
    other.mDescriptor = -1;
    mWritable = true;
    mLocked = other.mLocked;
    // The lock itself is not touched: it stays with the still open descriptor, and only the duty
    // to unlock it changes hands.
    other.mLocked = false;
    mName = other.mName;
    other.mName.assign("");
    // A failure here comes after the hand-over, so this object owns the open file even though an
    // error is returned.
    if (CErrorList* error = setPosition(0))
        return ZEK_PASS_ON(error);
    return nullptr;
}

CErrorList* CFileBase::close()
{
    if (mDescriptor < 0) {
        // A close that failed in closeFile leaves the descriptor at -1 with the name still set;
        // the next call empties the name here.
        mName.assign("");
        return nullptr;
    }
    if (mLocked) {
        // Cleared before the attempt, so that after a failed unlock a second call skips this step
        // and goes on to close the descriptor.
        mLocked = false;
        if (int error = platform::unlockFile(mDescriptor))
            return ZEK_ERROR("@zekstr_CFileBase_close_UnlockError Unable to unlock file '%1' (error %2).",
                             mName, number(error));
    }
    const int descriptor = mDescriptor;
    // Forgotten before the result is known. The system may give the same number to another file,
    // so a repeated close must never reach it.
    mDescriptor = -1;
    if (int error = platform::closeFile(descriptor))
        return ZEK_ERROR("@zekstr_CFileBase_open_CloseError Unable to close file '%1' (error %2).", mName, number(error));
    mName.assign("");
    return nullptr;
}

} // namespace zek
