#pragma once
// CFileWriter: an unbuffered positioned output stream over a file: every write is one
// system call. It may take over an open, locked file from a CFileReader (CFileBase::
// inherit) to rewrite and truncate it. Objects made with new come from the pool; they are
// also used on the stack. Destruction closes the file.
//
// Messages name the file as CFileBase stores it (backslashes turned into slashes).

#include "Core/CFileBase.h"
#include "Core/CPosOutputStream.h"
#include "Core/CZekMemAllocator.h"

namespace zek {

class CFileWriter : public CZekMemAllocator, public CPosOutputStream, public CFileBase
{
public:
    CFileWriter() noexcept = default;
    ~CFileWriter() override = default;

    // Closes any open file, then opens the named one for writing, created when missing
    // (permissions 0644): cut to zero length (append false, "rewriting"), or with every
    // write landing at the end whatever the position (append true, "appending"). "*" is
    // the standard output ("stdout"), "*e" the standard error ("stderr"). An error of the
    // closing is passed on with a frame and nothing is opened; a failure to open gives
    // "Unable to open file '%1' for %2 (error %3)." with %2 "appending" or "rewriting" and
    // leaves the object closed with the name stored.
    [[nodiscard]] CErrorList* open(const CString& name, bool append);

    // One system write. A failure: "Unable to write to file '%1' (error %2)."; a partial
    // write: "Unable to write to file '%1' (required %2 bytes, written %3 bytes)." A count
    // below 1 succeeds at once.
    [[nodiscard]] CErrorList* write(const void* bytes, int32_t count) override;

    // Asks the system to put the file's data on disk: "Unable to flush data to file '%1'
    // (error %2)."
    [[nodiscard]] CErrorList* flush();
};

} // namespace zek
