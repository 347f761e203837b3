#pragma once
// CProfilerList: the persistent numbering of profiler names. A small text file gives each
// name a number that stays the same across runs; new names get the next number and the
// list is written back.
//
// File format: UTF-8 text, one record per line: the id in decimal (an optional "-";
// hexadecimal after "0x" is read too), ";", the name, a line feed. Records are written in
// ascending id order. When reading, carriage returns are ignored, blanks at the start of
// a line are dropped (blanks elsewhere belong to the field), fields after the second are
// ignored, empty lines are skipped, and a line with only an id gives that id an empty
// name. A name met twice takes the later id; an id met twice names the later name.
//
// The list reads and writes only the path it was given ("d:/libzek/Obj/profiler.lst"
// unless the caller names another); the folder must exist.
//
// Errors: a fallible call returns a CErrorList pointer, null on success; errors passed on
// get a context frame. No lock of its own; one thread at a time. Other processes are
// kept from rewriting the file between open and save by the file's lock.

#include "Core/CMap.h"
#include "Core/CString.h"
#include "Core/CStringMapOrder.h"

#include <cstdint>

namespace zek {

class CErrorList;
class CFileReader;

class CProfilerList
{
public:
    static constexpr const char* kDefaultPath = "d:/libzek/Obj/profiler.lst";

    // Empty (highest id -1), no file open.
    explicit CProfilerList(const CString& path = CString(kDefaultPath));
    // Closes a file still held, releasing its lock.
    ~CProfilerList();
    CProfilerList(const CProfilerList&) = delete;
    CProfilerList& operator=(const CProfilerList&) = delete;

    // Empties the list, opens the file for reading and writing (created empty when
    // missing), locks it and loads it. The lock wait: 0 one attempt, below 0 without
    // limit, above 0 up to that many milliseconds, 10 ms between attempts. With a timeout
    // of 0 or more the file stays open and locked for save; below 0 it is closed after
    // loading. Errors, the list staying empty:
    //  - the file cannot be opened, or the lock fails or times out: the file error
    //    (a file that could not be locked is closed);
    //  - the lock is held elsewhere at a single attempt: "File was not locked.", the file
    //    closed;
    //  - the text cannot be loaded: the load error, the locked file staying open.
    [[nodiscard]] CErrorList* open(int32_t lockTimeoutMs);

    // The name's id; an unknown name gets the highest id + 1, which becomes the highest.
    // Only memory changes.
    int32_t getId(const CString& name);

    // Writes every record in ascending id order and cuts the file after the last one,
    // releasing the lock: into the file kept by open (from its start), or, when open kept
    // none (a timeout below 0, a failed lock) or never ran, into the path opened for
    // rewriting. A file object kept without a file (the file could not be opened, or a
    // second save without a new open, the file already given away) fails with "Unable to
    // inherit file - file not open." A failed save can leave the file partly written.
    [[nodiscard]] CErrorList* save();

    // For checks: the highest id (-1 when empty), the number of names, the name of an id
    // (null when unknown), and whether the file is held open.
    int32_t highestId() const { return mHighestId; }
    int nameCount() const { return mIds.count(); }
    const CString* nameOf(int32_t id) const;
    bool holdsFile() const;
    const CString& path() const { return mPath; }

private:
    void store(int32_t id, const CString& name);
    void dropFile();

    CString mPath;
    int32_t mHighestId = -1;
    CFileReader* mFile = nullptr;
    CMap<int32_t, const CString*> mNames;
    CMap<CString, int32_t> mIds;
};

} // namespace zek
