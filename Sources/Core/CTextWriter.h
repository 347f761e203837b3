#pragma once
// CTextWriter: writes a UTF-8 text file through a 32,768-byte buffer. It can also take
// over a file another file object holds open (and locked), so that a file can be read and
// rewritten under one lock; close with truncation then cuts off what remains of the
// older, longer content.
//
// Text goes out exactly as given: 8-bit strings with each character from 0x80 to 0xFF as
// two bytes, 32-bit strings as standard UTF-8; no terminating zero, no escaping, no
// indentation. The line end is a single line feed.
//
// Errors: a fallible call returns a CErrorList pointer, null on success; errors passed on
// get a context frame. No lock; one thread at a time.

#include "Core/CFileWriter.h"
#include "Core/COutputBufStream.h"
#include "Core/CString.h"

namespace zek {

class CFileBase;

class CTextWriter
{
public:
    // No file; the line end is a line feed.
    CTextWriter();
    // Flushes (an error is printed with CErrorList::print and released), then closes the
    // file, which releases a lock it holds.
    ~CTextWriter();
    CTextWriter(const CTextWriter&) = delete;
    CTextWriter& operator=(const CTextWriter&) = delete;

    // Flushes earlier output to the file it was meant for, then opens the path for
    // rewriting (created, or cut to zero length; the file writer's errors) and writes
    // into it from the start.
    [[nodiscard]] CErrorList* open(const CString& path);
    // Flushes earlier output and closes a file still open here, then takes over the other
    // object's open file with its lock state and name, leaving the other closed; writing
    // starts at the beginning of the file. The other not open: "Unable to inherit file -
    // file not open."; not writable: "Unable to inherit file '%1' - file is not
    // writable."
    [[nodiscard]] CErrorList* openInherit(CFileBase& other);
    // Writes the text's UTF-8 bytes, then the line end when lineEnd is true. Before any
    // opening: "No target stream was opened."
    [[nodiscard]] CErrorList* write(const CString& text, bool lineEnd);
    // Hands the buffered bytes to the file.
    [[nodiscard]] CErrorList* flush();
    // Flushes; with truncate cuts the file at the current position (the end of what was
    // written); then closes the file, releasing its lock. The file writer's errors are
    // passed on; the first ends the call.
    [[nodiscard]] CErrorList* close(bool truncate);

private:
    [[nodiscard]] CErrorList* writeText(const CString& text);

    CString mLineEnd;
    CFileWriter mFile;
    COutputBufStream mStream;
};

} // namespace zek
