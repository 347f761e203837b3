/*
 * Opens a file or a standard output stream and passes each write straight to the system, turning
 * nonzero platform codes into errors that name the file. Opening sets the name, descriptor and
 * flags held in the base, and writing and flushing then use that descriptor, so a successful open
 * comes first. Nothing is gathered between writes, so many small writes mean as many system calls.
 */
#include "Core/CFileWriter.h"

#include "Core/CErrorList.h"
#include "Platform/FileHandle.h"

namespace zek {

namespace {

CString number(int64_t value) { return CString::fromInt64(value); }

} // namespace

CErrorList* CFileWriter::open(const CString& name, bool append)
{
    if (CErrorList* error = close())
        return ZEK_PASS_ON(error);
    setName(name);
    mWritable = true;
    mLocked = false;
    // The stored name is compared, so setName must already have run; assigning below makes later
    // messages say stdout or stderr instead of the star form.
    if (mName == "*" || mName == "*e") {
        const bool error = mName == "*e";
        mDescriptor = platform::standardDescriptor(error ? platform::CStandardStream::error
                                                         : platform::CStandardStream::output);
        mName.assign(error ? "stderr" : "stdout");
        return nullptr;
    }
    const platform::COpenMode mode = append ? platform::COpenMode::append : platform::COpenMode::rewrite;
    if (int error = platform::openFile(mName.toUTF8().c_str(), mode, &mDescriptor)) {
        mDescriptor = -1;
        return ZEK_ERROR("@zekstr_CFileWriter_open_OpenError Unable to open file '%1' for %2 (error %3).",
                         mName, CString(append ? "appending" : "rewriting"), number(error));
    }
    return nullptr;
}

CErrorList* CFileWriter::write(const void* bytes, int32_t count)
{
    // Zero and negative counts both end here, which keeps the cast to size_t below from turning a
    // negative count into a huge one.
    if (count < 1)
        return nullptr;
    size_t done = 0;
    if (int error = platform::writeFile(mDescriptor, bytes, size_t(count), &done))
        return ZEK_ERROR("@zekstr_CFileWriter_write_WriteError Unable to write to file '%1' (error %2).",
                         mName, number(error));
    // A short write is not retried: the first done bytes have been written when the error is
    // returned.
    if (done < size_t(count))
        return ZEK_ERROR("@zekstr_CFileWriter_write_WriteErrorCount Unable to write to file '%1' (required %2 bytes, written %3 bytes).",
                         mName, number(count), number(int64_t(done)));
    return nullptr;
}

CErrorList* CFileWriter::flush()
{
    if (int error = platform::syncFile(mDescriptor))
        return ZEK_ERROR("@zekstr_CFileWriter_flush_FlushError Unable to flush data to file '%1' (error %2).",
                         mName, number(error));
    return nullptr;
}

} // namespace zek
