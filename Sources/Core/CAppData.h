#pragma once
// CAppData: the app-data stores, through which everything the plug-in keeps from one run
// of the host to the next passes (remembered folders, window positions, the interface
// scale, preset-manager selections, user preset lists, colour schemes, shared
// attributes). An item is a named byte block of a four-character type ("dstr" a string,
// "adat", "alst", "aprs").
//
// Three process-wide stores, built by the static initialiser (items 19 to 21) with the
// maker, the category and the product:
//   CAppDataGlobal  what all of the maker's products share   <maker>/
//   CAppDataGroup   what the maker's audio plug-ins share    <maker>/<category>/
//   CAppDataLocal   what belongs to this product alone       <maker>/<category>/<product>/
// The folder lies under the user's preferences root (CSystem::getUserPreferencesFolder).
// When a folder "<maker> Settings" exists beside the bundle (CSystem::bundleFolder) at
// the store's first use, the store is portable: its folder lies under that one instead,
// and the preferences root is still read second. The local store also reads, third, a
// folder named after the product beside the bundle. Items are written only to the first
// folder. The choice of folders is made once per store and holds until it is destroyed.
//
// Item file: the store's folder followed by the item name as given (no extension),
// holding one compressed block in the zlib form (Core/CInputStream.h) whose id is the
// item's type and whose raw bytes are the item's data. A file is replaced by writing a
// new file beside it and renaming it over the old one, so a crash or a failed write
// never leaves a half-written item. When no file serves, the embedded resource
// "<prefix><name>" (prefix "AppDataGlobal_", "AppDataGroup_" or "AppDataLocal_") does,
// through the resource reader (an embedded resource, else a file of that name relative
// to the working folder).
//
// Reading: the first source that opens and holds a sound block of the requested type
// serves; a file that cannot be read as such (damaged, cut short, another type) counts
// as missing and is left in place until the next accepted write replaces it. Every item
// read or written is cached; a later read of the same type without reload touches no
// file. Item names are refused (nothing read, written, cached or told) when they are
// empty or hold "/", a backslash or "..": a name never leads out of the store's folder.
//
// The stores report nothing: a failed read gives an empty buffer (or, with reload, the
// cached copy); a failed write only tells no listener.
//
// Listening: a listener (CAppDataListener, Core/CAppDataListener.h) attaches with
// setNotifier(store, CAppData::nameKey(&name)); the store files it under the item's id
// (getItemId), so it may attach before the item was ever read or written. After each
// successful write the listeners of the item are told with a CUpdateInfo {sender, item
// id}.
//
// Threads: any. Each store has its own recursive mutex, held for the whole of a read, a
// write or an id look-up, file input and output included; the stores do not block each
// other. Listeners run on the writing thread after the store's mutex has been released,
// inside the notifier's mutex (Core/CUpdateNotifier.h), so a listener may read or write
// any store. Not for the audio thread.

#include "Core/CDataBuffer.h"
#include "Core/CMap.h"
#include "Core/CProcessWide.h"
#include "Core/CString.h"
#include "Core/CStringMapOrder.h"
#include "Core/CUpdateNotifier.h"
#include "Platform/RecursiveMutex.h"

#include <cstdint>

namespace zek {

class CAppData : public CUpdateNotifier
{
public:
    // A cached item.
    struct CItem
    {
        uint32_t type = 0;  // four-character code, the compressed block's id
        CDataBuffer data;
    };

    // What listeners receive after a write: sender is the writer's opaque pointer
    // (listeners compare it with their owner), key the item id.
    struct CUpdateInfo : CUpdateRecord
    {
        int64_t itemId() const { return key; }
    };

    // The type code of a four-character text, first character in the lowest byte
    // ("dstr" is stored 64 73 74 72).
    static constexpr uint32_t typeCode(const char (&code)[5]) noexcept
    {
        return uint32_t(uint8_t(code[0])) | uint32_t(uint8_t(code[1])) << 8 | uint32_t(uint8_t(code[2])) << 16 |
               uint32_t(uint8_t(code[3])) << 24;
    }
    // "dstr": one stream string (Core/CInputStream.h).
    static const uint32_t kTypeString;

    ~CAppData() override;

    // Replaces out by the item's data when an item of that type can be had, else
    // empties it. Without reload a cached item is served from memory (empty when the
    // cached type differs) and no file is touched. Otherwise the sources are tried in
    // order: primary folder, secondary folder, extra folder, embedded default; what one
    // of them serves is cached. With reload and no source, the cached copy is served
    // whatever its type.
    void readData(const CString& name, CDataBuffer& out, uint32_t type, bool reload);
    // Caches the data as the item and writes its file; when the file was written, tells
    // the item's listeners with {sender, item id} on this thread, after the store's
    // mutex is released. The first write creates the store's folder; when that fails,
    // this and every later write of the store is refused (nothing cached, nobody told).
    // A file that cannot be written leaves the old file as it was (the cache holds the
    // new data; nobody is told).
    void writeData(const CString& name, const CDataBuffer& data, void* sender, uint32_t type);

    // The item id of a name, assigning the next id (from 1, in order of first mention)
    // to a new name. Ids are never reused.
    int64_t getItemId(const CString& name);
    // Listener keys: a key is the address of an item name, turned into its id.
    static int64_t nameKey(const CString* name) noexcept { return int64_t(reinterpret_cast<intptr_t>(name)); }
    int64_t resolveKey(int64_t key) override;

    // The "dstr" item's text, or def when there is none; an item whose inner string
    // cannot be read gives the empty string.
    static CString readString(CAppData& store, const CString& name, const CString& def);
    // Stores the value as a "dstr" item (nothing when it cannot be encoded: longer
    // than a stream string may be).
    static void writeString(CAppData& store, const CString& name, const CString& value, void* sender);

    // Whether a name may name an item file: not empty, no "/", backslash or "..".
    static bool isValidItemName(const CString& name);

    // The folders as computed at the first read or write (empty before): primary (read
    // first, written), secondary (read second, portable set-up only), extra (read
    // third). Absolute, ending in "/". For checks.
    CString primaryPath();
    CString secondaryPath();
    CString extraPath();

protected:
    // folder and extraFolder end in "/" (extraFolder may be empty).
    CAppData(const CString& folder, const CString& extraFolder, const CString& resourcePrefix);

    // The store's mutex, held for reads, writes and id look-ups and never while
    // listeners run.
    platform::CRecursiveMutex& storeMutex() noexcept { return mMutex; }

private:
    // Caller holds mMutex.
    bool initFolders();
    bool folderReady();
    int64_t itemIdLocked(const CString& name);
    // One source: the file (or resource) opened and a block of the type read into out.
    bool readFile(const CString& path, CDataBuffer& out, uint32_t type);
    bool readResource(const CString& name, CDataBuffer& out, uint32_t type);
    void cacheItem(int64_t id, uint32_t type, const CDataBuffer& data);
    static bool writeItemFile(const CString& path, const CDataBuffer& data, uint32_t type);

    CString mFolder;
    CString mExtraFolder;
    CString mResourcePrefix;
    CString mPrimaryPath;
    CString mSecondaryPath;
    CString mExtraPath;
    bool mFoldersComputed = false;
    bool mCreationTried = false;
    bool mFolderReady = false;
    platform::CRecursiveMutex mMutex;
    int64_t mLastItemId = 0;
    CMap<CString, int64_t> mItemIds;
    CMap<int64_t, CItem> mItems;
};

// Each process holds one store of each class: global() between the start-up item's
// construction and its release (items 19 to 21 of Core/CStaticInit.cpp).

class CAppDataGlobal : public CAppData, public CProcessWide<CAppDataGlobal>
{
public:
    // Folder "<maker>/"; the category is not used.
    CAppDataGlobal(const char* maker, const char* category);
    ~CAppDataGlobal() override;
};

class CAppDataGroup : public CAppData, public CProcessWide<CAppDataGroup>
{
public:
    // Folder "<maker>/<category>/".
    CAppDataGroup(const char* maker, const char* category);
    ~CAppDataGroup() override;
};

class CAppDataLocal : public CAppData, public CProcessWide<CAppDataLocal>
{
public:
    // Folder "<maker>/<category>/<product>/", extra folder "<product>/" beside the
    // bundle.
    CAppDataLocal(const char* maker, const char* category, const char* product);
    ~CAppDataLocal() override;
};

} // namespace zek
