/*
 * Keeps named items as compressed, typed blocks in files, with a copy in memory of each item
 * served or written. A read tries the memory copy, then the primary, secondary and extra folders,
 * then a resource; a write goes to memory and the primary folder only, and then tells the
 * listeners. The folders are worked out once, by the first valid read or write, but only a write
 * creates the primary one. Paths, ids and cached items are shared under mMutex. The three derived
 * stores differ in their folders and resource prefix alone.
 */
#include "Core/CAppData.h"

#include "Core/CErrorList.h"
#include "Core/CFileReader.h"
#include "Core/CMemoryReader.h"
#include "Core/CResourceReader.h"
#include "Core/CSystem.h"
#include "Core/CWriteSeqBuffer.h"
#include "Platform/FileHandle.h"
#include "Platform/FileSystem.h"

#include <cstring>

namespace zek {

namespace {

using platform::CRecursiveMutexGuard;

// The same buffer on both sides is left alone, as memcpy must not get overlapping ranges. An empty
// source just empties the target.
void copyBuffer(CDataBuffer& target, const CDataBuffer& source)
{
    if (&target == &source)
        return;
    target.setSize(source.size());
    if (source.size() > 0)
        std::memcpy(target.data(), source.data(), source.size());
}

} // namespace

const uint32_t CAppData::kTypeString = CAppData::typeCode("dstr");

// ---- construction ------------------------------------------------------------------

CAppData::CAppData(const CString& folder, const CString& extraFolder, const CString& resourcePrefix)
    : mFolder(folder), mExtraFolder(extraFolder), mResourcePrefix(resourcePrefix)
{
}

CAppData::~CAppData() = default;

CAppDataGlobal::CAppDataGlobal(const char* maker, const char* /*category*/)
    : CAppData(CString(maker) + "/", CString(), CString("AppDataGlobal_"))
{
}

CAppDataGlobal::~CAppDataGlobal() = default;

CAppDataGroup::CAppDataGroup(const char* maker, const char* category)
    : CAppData(CString(maker) + "/" + category + "/", CString(), CString("AppDataGroup_"))
{
}

CAppDataGroup::~CAppDataGroup() = default;

// Folder pieces end in "/" because file names are appended directly. Maker M, category C and
// product P give the folder M/C/P/ and the extra folder P/; the other two stores have no extra
// folder.
CAppDataLocal::CAppDataLocal(const char* maker, const char* category, const char* product)
    : CAppData(CString(maker) + "/" + category + "/" + product + "/", CString(product) + "/",
               CString("AppDataLocal_"))
{
}

CAppDataLocal::~CAppDataLocal() = default;

// ---- names and ids ---------------------------------------------------------------------

bool CAppData::isValidItemName(const CString& name)
{
    // The name is joined to a folder as it is; the file streams read a backslash as "/".
    return !name.isEmpty() && name.find("/") < 0 && name.find("\\") < 0 && name.find("..") < 0;
}

// The caller holds mMutex. A name gets the next number when first asked for, whether or not an
// item exists, so a listener can learn the id before anything is written.
int64_t CAppData::itemIdLocked(const CString& name)
{
    CMap<CString, int64_t>::Node* node = mItemIds.find(name);
    if (!node) {
        node = mItemIds.findOrInsert(name);
        node->value = ++mLastItemId;
    }
    return node->value;
}

int64_t CAppData::getItemId(const CString& name)
{
    CRecursiveMutexGuard guard(mMutex);
    return itemIdLocked(name);
}

int64_t CAppData::resolveKey(int64_t key)
{
    // The key is the address of a CString carried in an integer, so that string must still be
    // alive here; 0 stands for the empty name.
    const CString* name = reinterpret_cast<const CString*>(intptr_t(key));
    return name ? getItemId(*name) : getItemId(CString());
}

// ---- folders -----------------------------------------------------------------------------

bool CAppData::initFolders()
{
    // The folder is joined without a separator, so it has to end in one.
    const CString& bundle = CSystem::bundleFolder();
    if (!bundle.isEmpty()) {
        if (!mExtraFolder.isEmpty()) {
            mExtraPath = bundle + mExtraFolder;
            if (!CSystem::folderExists(mExtraPath))
                mExtraPath = CString();
        }
        // "<maker> Settings" beside the bundle turns the portable set-up on.
        const int32_t slash = mFolder.find("/");
        // With the folder M/C/P/ the slash is at 1: the candidate is "M Settings" in the bundle
        // folder, and the rest, /C/P/, is appended to it with its leading slash.
        if (slash >= 0) {
            const CString candidate = bundle + mFolder.mid(0, slash) + " Settings";
            if (CSystem::folderExists(candidate))
                mPrimaryPath = candidate + mFolder.mid(slash);
        }
    }
    // In the portable set-up the user's preferences become the secondary path, so items stored
    // there can still be read while writes go beside the bundle.
    const CString preferences = CSystem::getUserPreferencesFolder();
    if (!mPrimaryPath.isEmpty()) {
        if (!preferences.isEmpty())
            mSecondaryPath = preferences + mFolder;
        return true;
    }
    if (preferences.isEmpty())
        return false;
    mPrimaryPath = preferences + mFolder;
    return true;
}

// Called under mMutex. A first write works out the folders and creates the primary one; after an
// earlier read only the creation is left. Creation is tried once, and its outcome holds for the
// store's life, so a failure refuses every later write too.
bool CAppData::folderReady()
{
    if (!mFoldersComputed) {
        mFoldersComputed = true;
        mCreationTried = true;
        mFolderReady = initFolders() && CSystem::createFolders(mPrimaryPath);
    } else if (!mCreationTried) {
        mCreationTried = true;
        mFolderReady = !mPrimaryPath.isEmpty() && CSystem::createFolders(mPrimaryPath);
    }
    return mFolderReady;
}

CString CAppData::primaryPath()
{
    // Empty until a first read or write has worked out the folders.
    CRecursiveMutexGuard guard(mMutex);
    return mPrimaryPath;
}

CString CAppData::secondaryPath()
{
    CRecursiveMutexGuard guard(mMutex);
    return mSecondaryPath;
}

CString CAppData::extraPath()
{
    CRecursiveMutexGuard guard(mMutex);
    return mExtraPath;
}

// ---- reading -----------------------------------------------------------------------------

bool CAppData::readFile(const CString& path, CDataBuffer& out, uint32_t type)
{
    CFileReader reader;
    if (CErrorList* error = reader.open(path, false)) {
        CErrorList::release(error);
        return false;
    }
    if (CErrorList* error = reader.readCompressedData(out, type)) {
        CErrorList::release(error);
        // A failed decode may have left part of the data behind.
        out.setSize(0);
        return false;
    }
    return true;
}

bool CAppData::readResource(const CString& name, CDataBuffer& out, uint32_t type)
{
    CResourceReader reader;
    if (CErrorList* error = reader.open(name)) {
        CErrorList::release(error);
        return false;
    }
    if (CErrorList* error = reader.readCompressedData(out, type)) {
        CErrorList::release(error);
        out.setSize(0);
        return false;
    }
    return true;
}

void CAppData::cacheItem(int64_t id, uint32_t type, const CDataBuffer& data)
{
    CItem& item = mItems.findOrInsert(id)->value;
    item.type = type;
    copyBuffer(item.data, data);
}

void CAppData::readData(const CString& name, CDataBuffer& out, uint32_t type, bool reload)
{
    if (!isValidItemName(name)) {
        out.setSize(0);
        return;
    }
    CRecursiveMutexGuard guard(mMutex);
    // mCreationTried stays false when folders are found, which lets a later write still create the
    // primary one.
    if (!mFoldersComputed) {
        mFoldersComputed = true;
        if (!initFolders()) {
            // No folder at all: every later write is refused.
            mCreationTried = true;
            mFolderReady = false;
        }
    }
    const int64_t id = itemIdLocked(name);
    const CMap<int64_t, CItem>::Node* cached = mItems.find(id);
    // A cached item of another type reads as empty, without a look at the files.
    if (cached && !reload) {
        if (cached->value.type == type)
            copyBuffer(out, cached->value.data);
        else
            out.setSize(0);
        return;
    }

    // A source that does not open, or that holds no sound block of this type, counts as
    // missing: the next one is tried.
    const bool served = (!mPrimaryPath.isEmpty() && readFile(mPrimaryPath + name, out, type)) ||
                        (!mSecondaryPath.isEmpty() && readFile(mSecondaryPath + name, out, type)) ||
                        (!mExtraPath.isEmpty() && readFile(mExtraPath + name, out, type)) ||
                        readResource(mResourcePrefix + name, out, type);
    // Only a found item is cached; a missing one is searched for again at each read.
    if (served) {
        cacheItem(id, type, out);
        return;
    }
    if (reload && cached)
        copyBuffer(out, cached->value.data);
    else
        out.setSize(0);
}

// ---- writing -----------------------------------------------------------------------------

bool CAppData::writeItemFile(const CString& path, const CDataBuffer& data, uint32_t type)
{
    // The block is built whole in memory first, so a failed compression leaves the existing file
    // untouched.
    CWriteSeqBuffer block;
    if (CErrorList* error = block.writeCompressedData(data, type)) {
        CErrorList::release(error);
        return false;
    }
    CDataBuffer bytes;
    block.getData(bytes);
    return platform::replaceFileWithBytes(CSystem::toNativePath(path).c_str(), bytes.data(), bytes.size()) == 0;
}

void CAppData::writeData(const CString& name, const CDataBuffer& data, void* sender, uint32_t type)
{
    if (!isValidItemName(name))
        return;
    int64_t id = 0;
    bool written = false;
    {
        CRecursiveMutexGuard guard(mMutex);
        if (!folderReady())
            return;
        id = itemIdLocked(name);
        // The memory copy is updated before the file and stays if the file write fails: later
        // reads then see the new data, but no listener is told.
        cacheItem(id, type, data);
        written = writeItemFile(mPrimaryPath + name, data, type);
    }
    // Listeners run without the store's mutex, on this thread.
    if (written) {
        CUpdateInfo info;
        info.sender = sender;
        // The same id getItemId returns for the name, for listeners to compare.
        info.key = id;
        notify(&info);
    }
}

// ---- strings -----------------------------------------------------------------------------

CString CAppData::readString(CAppData& store, const CString& name, const CString& def)
{
    CDataBuffer buffer;
    store.readData(name, buffer, kTypeString, false);
    // def answers for an item that is missing, of another type or empty. One that is present but
    // cannot be decoded gives an empty string instead.
    if (buffer.size() == 0)
        return def;
    CString text;
    // The reader takes a signed 32-bit size, which a larger buffer would turn negative.
    if (buffer.size() > uint32_t(INT32_MAX))
        return text;
    CMemoryReader reader(buffer.data(), int32_t(buffer.size()));
    if (CErrorList* error = reader.readString(text)) {
        CErrorList::release(error);
        return CString();
    }
    return text;
}

void CAppData::writeString(CAppData& store, const CString& name, const CString& value, void* sender)
{
    // The string is encoded in the form readString decodes. If that fails, nothing is cached,
    // written or announced.
    CWriteSeqBuffer encoded;
    if (CErrorList* error = encoded.writeString(value)) {
        CErrorList::release(error);
        return;
    }
    CDataBuffer data;
    encoded.getData(data);
    store.writeData(name, data, sender, kTypeString);
}

} // namespace zek
