#pragma once
// CDataSet: an object made of bytes (an image set, a font) that can be filled from a
// named embedded resource, a file or a byte buffer, and written to a file or a byte
// buffer. Each kind of data set implements read and write; this class only does the
// loading and saving around them and adds nothing to the bytes: no header, version word
// or type code is written before or after them, and none is read.
//
// Errors: a fallible call returns a CErrorList pointer, null on success; every error
// passed on gets a context frame. No lock; one thread at a time.

#include "Core/CZekMemAllocator.h"

#include <cstdint>

namespace zek {

class CDataBuffer;
class CErrorList;
class CInputStream;
class COutputStream;
class CString;

class CDataSet : public CZekMemAllocator
{
public:
    CDataSet() = default;
    virtual ~CDataSet() = default;
    CDataSet(const CDataSet&) = delete;
    CDataSet& operator=(const CDataSet&) = delete;

    // The four-character code of the kind of data set ("imgs" for an image set, "font"
    // for a font).
    virtual uint32_t getTypeId() const = 0;
    // Fills the data set from the stream.
    [[nodiscard]] virtual CErrorList* read(CInputStream& stream) = 0;
    // Writes the data set to the stream.
    [[nodiscard]] virtual CErrorList* write(COutputStream& stream) = 0;

    // Opens the name with CResourceReader (the embedded resource of exactly that name,
    // else the file of that name) and reads from it. A name that is neither: the
    // reader's opening error, and read is not called. Errors of read are passed on.
    [[nodiscard]] CErrorList* load(const CString& name);
    // Reads from the buffer's bytes, from the start.
    [[nodiscard]] CErrorList* loadFromData(const CDataBuffer& data);
    // Opens the path for rewriting (created, or cut to zero length), writes through a
    // 32,768-byte buffer and flushes. The first failure ends the save: a file that could
    // not be opened is left alone; after a failure of write or of the flush, a truncated
    // file stays behind. The file is closed in every case.
    [[nodiscard]] CErrorList* save(const CString& path);
    // Writes into memory and, on success, replaces the buffer's contents with exactly
    // the bytes written. On failure the buffer is left as it was.
    [[nodiscard]] CErrorList* saveToData(CDataBuffer& data);
};

} // namespace zek
