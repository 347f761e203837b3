/*
 * Encodes strings as UTF-8 into a buffered stream that feeds a file writer. Opening, taking over,
 * closing and destroying flush first, so bytes still in the buffer reach the file they were
 * written for. The stream is attached again after each change of file, and errors go back to the
 * caller except in the destructor.
 */
#include "Core/CTextWriter.h"

#include "Core/CErrorList.h"

namespace zek {

CTextWriter::CTextWriter() : mLineEnd("\n") {}

CTextWriter::~CTextWriter()
{
    // Must run while mFile is still open; with no caller to take the error, it is printed and
    // released here.
    if (CErrorList* error = mStream.flush()) {
        CErrorList::print(error);
        CErrorList::release(error);
    }
    // The members go in reverse order: the buffered stream, then the file (closed).
}

CErrorList* CTextWriter::open(const CString& path)
{
    if (CErrorList* error = mStream.flush())
        return ZEK_PASS_ON(error);
    if (CErrorList* error = mFile.open(path, false))
        return ZEK_PASS_ON(error);
    if (CErrorList* error = mStream.open(mFile))
        return ZEK_PASS_ON(error);
    return nullptr;
}

CErrorList* CTextWriter::openInherit(CFileBase& other)
{
    if (CErrorList* error = mStream.flush())
        return ZEK_PASS_ON(error);
    // Taking over a handle while holding one would leak it.
    if (CErrorList* error = mFile.close())
        return ZEK_PASS_ON(error);
    if (CErrorList* error = mFile.inherit(other))
        return ZEK_PASS_ON(error);
    if (CErrorList* error = mStream.open(mFile))
        return ZEK_PASS_ON(error);
    return nullptr;
}

CErrorList* CTextWriter::writeText(const CString& text)
{
    // The overload must match the stored character width; a narrow 0xE9, for example, goes out as
    // the two bytes C3 A9.
    if (text.isWide())
        return mStream.writeUTF8(text.wideChars(), false);
    return mStream.writeUTF8(text.narrowChars(), false);
}

CErrorList* CTextWriter::write(const CString& text, bool lineEnd)
{
    if (CErrorList* error = writeText(text))
        return ZEK_PASS_ON(error);
    if (lineEnd) {
        if (CErrorList* error = writeText(mLineEnd))
            return ZEK_PASS_ON(error);
    }
    return nullptr;
}

CErrorList* CTextWriter::flush()
{
    if (CErrorList* error = mStream.flush())
        return ZEK_PASS_ON(error);
    return nullptr;
}

CErrorList* CTextWriter::close(bool truncate)
{
    // Truncation cuts at the file's current position, so buffered bytes must be written first:
    // with 60 new bytes over 100 old ones, the flush moves to 60 and the cut drops the last 40.
    if (CErrorList* error = mStream.flush())
        return ZEK_PASS_ON(error);
    if (truncate) {
        if (CErrorList* error = mFile.truncate())
            return ZEK_PASS_ON(error);
    }
    if (CErrorList* error = mFile.close())
        return ZEK_PASS_ON(error);
    return nullptr;
}

} // namespace zek
