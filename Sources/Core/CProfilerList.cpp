/*
 * Keeps a two-way numbering of names in memory and moves it to and from a text file. open fills
 * both maps from the file, getId extends them, and save writes them back. mFile carries the file
 * and its lock from open to save, and whether it is null decides how save reaches the file. The
 * ids-to-names map borrows its strings from the keys of the names-to-ids map, so the two are
 * filled and emptied together.
 */
#include "Core/CProfilerList.h"

#include "Core/CErrorList.h"
#include "Core/CFileReader.h"
#include "Core/CTextReader.h"
#include "Core/CTextWriter.h"

namespace zek {

namespace {

constexpr uint32_t kLockSleepMs = 10;

} // namespace

CProfilerList::CProfilerList(const CString& path) : mPath(path) {}

CProfilerList::~CProfilerList()
{
    dropFile();
}

void CProfilerList::dropFile()
{
    delete mFile;  // closes the file and releases its lock
    mFile = nullptr;
}

bool CProfilerList::holdsFile() const
{
    return mFile && mFile->isOpen();
}

const CString* CProfilerList::nameOf(int32_t id) const
{
    const auto* node = mNames.find(id);
    return node ? node->value : nullptr;
}

// Enters the pair in both maps. After the records "1;a" and "2;a" both ids point at the one key
// "a", whose own id is then 2.
void CProfilerList::store(int32_t id, const CString& name)
{
    auto* byName = mIds.findOrInsert(name);
    byName->value = id;
    // The name lives in the key of the names-to-ids entry, which never moves.
    mNames.findOrInsert(id)->value = &byName->key;
    if (id > mHighestId)
        mHighestId = id;
}

CErrorList* CProfilerList::open(int32_t lockTimeoutMs)
{
    // Emptied before mIds, because its values point at keys stored there.
    mNames.clear();
    mIds.clear();
    // With -1 as the start, the first name added to an empty list gets id 0.
    mHighestId = -1;

    dropFile();
    mFile = new CFileReader;
    if (CErrorList* error = mFile->open(mPath, true))
        return ZEK_PASS_ON(error);
    bool locked = false;
    if (CErrorList* error = mFile->lock(locked, lockTimeoutMs, kLockSleepMs)) {
        dropFile();
        return ZEK_PASS_ON(error);
    }
    if (!locked) {
        dropFile();
        return ZEK_ERROR("@zekstr_CProfilerList_open File was not locked.");
    }

    CTextReader reader;
    if (CErrorList* error = reader.open(*mFile, false, CTextReader::kEncodingUTF8))
        return ZEK_PASS_ON(error);
    // The loop below needs to see line feeds, since they end the records.
    reader.setSkipLineFeeds(false);

    CString field;
    CString name;
    int32_t id = 0;
    int fields = 0;
    auto endField = [&]() {
        if (fields == 0)
            id = field.toInt();
        else if (fields == 1)
            name = field;
        ++fields;
        field.assign("");
    };
    // For "12;osc" and a line feed, the semicolon turns "12" into the id, the line feed turns
    // "osc" into the name, and store(12, "osc") follows. A 0 ends the text and also closes a last
    // record that has no line feed.
    for (;;) {
        const uint32_t c = reader.readRawChar();
        if (c == ';') {
            endField();
            continue;
        }
        if (c == '\n' || c == 0) {
            if (!field.isEmpty())
                endField();
            // An empty line has completed no field and stores nothing.
            if (fields > 0)
                store(id, name);
            fields = 0;
            id = 0;
            name.assign("");
            if (c == 0)
                break;
            continue;
        }
        const int32_t n = field.length();
        // A narrow field holds one byte per character, so it is widened before the first character
        // above 255 is appended.
        if (c > 255 && !field.isWide())
            field.makeWide(n);
        field.setLength(n + 1, true);
        if (field.isWide())
            field.wideChars()[n] = int32_t(c);
        else
            field.narrowChars()[n] = uint8_t(c);
    }

    if (lockTimeoutMs < 0)
        dropFile();
    return nullptr;
}

int32_t CProfilerList::getId(const CString& name)
{
    if (const auto* node = mIds.find(name))
        return node->value;
    // Wraps at the top of the range rather than overflowing.
    const int32_t id = int32_t(uint32_t(mHighestId) + 1u);
    store(id, name);
    // store only ever raises the highest id. After 2147483647 the new id is -2147483648, and
    // without this assignment the next new name would get that same id again.
    mHighestId = id;
    return id;
}

CErrorList* CProfilerList::save()
{
    CTextWriter writer;
    if (mFile) {
        if (CErrorList* error = writer.openInherit(*mFile))
            return ZEK_PASS_ON(error);
    } else {
        if (CErrorList* error = writer.open(mPath))
            return ZEK_PASS_ON(error);
    }
    for (const auto* node = mNames.first(); node; node = CMap<int32_t, const CString*>::next(node)) {
        if (CErrorList* error = writer.write(CString::fromInt(node->key) + ";" + *node->value, true))
            return ZEK_PASS_ON(error);
    }
    if (CErrorList* error = writer.close(true))
        return ZEK_PASS_ON(error);
    return nullptr;
}

} // namespace zek
