/*
 * Turns platform file calls into stream operations, reporting each nonzero platform code as an
 * error that names the file. Opening fills in the state the object shares with its base: the name,
 * the descriptor and the writable and locked flags. Reads and skips then act on that descriptor,
 * so a successful open has to come first. No data is kept between calls; the system tracks the
 * position.
 */
#include "Core/CFileReader.h"

#include "Core/CErrorList.h"
#include "Platform/FileHandle.h"

namespace zek {

namespace {

CString number(int64_t value) { return CString::fromInt64(value); }

} // namespace

CErrorList* CFileReader::open(const CString& name, bool writable)
{
    // This comes before setName, so a failed close returns with the name and flags not yet
    // replaced by the new ones.
    if (CErrorList* error = close())
        return ZEK_PASS_ON(error);
    setName(name);
    mWritable = writable;
    mLocked = false;
    if (mName == "*") {
        mDescriptor = platform::standardDescriptor(platform::CStandardStream::input);
        mName.assign("stdin");
        return nullptr;
    }
    const platform::COpenMode mode = writable ? platform::COpenMode::readWrite : platform::COpenMode::read;
    if (int error = platform::openFile(mName.toUTF8().c_str(), mode, &mDescriptor)) {
        // Stores the closed state explicitly, whatever openFile left in the descriptor; the name
        // stays for the message below.
        mDescriptor = -1;
        return ZEK_ERROR("@zekstr_CFileReader_open_OpenError Unable to open file '%1' for reading (error %2).",
                         mName, number(error));
    }
    return nullptr;
}

CErrorList* CFileReader::read(void* buffer, int32_t count)
{
    if (count < 0)
        return ZEK_ERROR("@zekstr_CFileReader_read_NegativeCount Negative byte count %2 while reading file '%1'.",
                         mName, number(count));
    if (count == 0)
        return nullptr;
    size_t done = 0;
    if (int error = platform::readFile(mDescriptor, buffer, size_t(count), &done))
        return ZEK_ERROR("@zekstr_CFileReader_read_ReadError Error reading from file '%1', required %2 bytes (error %3).",
                         mName, number(count), number(error));
    // With 100 bytes asked and 60 left, done is 60: the call fails, yet the position has already
    // moved by those 60.
    if (done < size_t(count))
        return ZEK_ERROR("@zekstr_CFileReader_read_ReadBeyondEnd Unable to read from file '%1' (required %2 bytes, read %3 bytes).",
                         mName, number(count), number(int64_t(done)));
    return nullptr;
}

CErrorList* CFileReader::read(void* buffer, uint32_t* count)
{
    if (*count == 0)
        return nullptr;
    size_t done = 0;
    // *count is overwritten after success alone, so this message can still quote the number asked
    // for.
    if (int error = platform::readFile(mDescriptor, buffer, *count, &done))
        return ZEK_ERROR("@zekstr_CFileReader_read_ReadError Error reading from file '%1', required %2 bytes (error %3).",
                         mName, number(*count), number(error));
    *count = uint32_t(done);
    return nullptr;
}

CErrorList* CFileReader::skip(int32_t count)
{
    if (count < 0)
        return ZEK_ERROR("@zekstr_CFileReader_skip_NegativeCount Negative byte count %2 while skipping in file '%1'.",
                         mName, number(count));
    // Unlike the inherited default, this reads nothing, so a count beyond the end goes unnoticed
    // until a later exact read comes up short.
    if (int error = platform::seekFile(mDescriptor, count, platform::CSeekFrom::current, nullptr))
        return ZEK_ERROR("@zekstr_CFileReader_skip_PosError Unable to increment file's '%1' position by %2 (error %3).",
                         mName, number(count), number(error));
    return nullptr;
}

} // namespace zek
