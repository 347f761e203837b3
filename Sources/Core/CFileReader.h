#pragma once
// CFileReader: an unbuffered positioned input stream over a file: every read is one
// system call. Opened writable it may also lock the file, truncate it and hand it over to
// a CFileWriter (see Core/CFileBase.h). Objects made with new come from the pool; they
// are also used on the stack. Destruction closes the file.
//
// Messages name the file as CFileBase stores it (backslashes turned into slashes).

#include "Core/CFileBase.h"
#include "Core/CPosInputStream.h"
#include "Core/CZekMemAllocator.h"

namespace zek {

class CFileReader : public CZekMemAllocator, public CPosInputStream, public CFileBase
{
public:
    CFileReader() noexcept = default;
    ~CFileReader() override = default;

    // Closes any open file, then opens the named one: for reading only, or with writable
    // true for reading and writing, created when missing (permissions 0644). "*" is the
    // standard input, named "stdin". An error of the closing is passed on with a frame and
    // nothing is opened; a failure to open gives "Unable to open file '%1' for reading
    // (error %2)." and leaves the object closed with the name stored.
    [[nodiscard]] CErrorList* open(const CString& name, bool writable);

    using CInputStream::read;
    // One system read of count bytes. A failure: "Error reading from file '%1', required
    // %2 bytes (error %3)."; fewer bytes: "Unable to read from file '%1' (required %2
    // bytes, read %3 bytes)." with those bytes consumed. A count of 0 succeeds at once; a
    // negative count fails with "Negative byte count %2 while reading file '%1'.".
    [[nodiscard]] CErrorList* read(void* buffer, int32_t count) override;
    // One system read of up to *count bytes; *count becomes the number read (0 at the
    // end). A failure gives the read error message with the count asked.
    [[nodiscard]] CErrorList* read(void* buffer, uint32_t* count) override;
    // One relative seek; past the end is allowed. A failure: "Unable to increment file's
    // '%1' position by %2 (error %3)."; a negative count fails with "Negative byte count
    // %2 while skipping in file '%1'." and leaves the position.
    [[nodiscard]] CErrorList* skip(int32_t count) override;
};

} // namespace zek
