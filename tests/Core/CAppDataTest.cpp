// The app-data stores: their folders (portable or not), the order in which sources are
// read, embedded defaults, the cache, strings, listeners, and what failures and damaged
// or hostile input leave behind. Stored blocks are made and checked with zlib itself.

#include "support/CAppDataTestSupport.h"

#include "Core/CAppData.h"
#include "Core/CAppDataListener.h"
#include "Platform/Thread.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace zek;
using namespace zek::test;
namespace fs = std::filesystem;

namespace {

// The code packs the four characters with the first in the lowest byte: "adat" is 61 64 61 74 in
// ASCII and becomes 0x74616461, the literal used in the zlib test below.
const uint32_t kAdat = CAppData::typeCode("adat");
const uint32_t kAlst = CAppData::typeCode("alst");

// A local store that can tell whether its mutex is held by some other thread.
class CProbeStore : public CAppDataLocal
{
public:
    // The same three names as the plain local stores in these tests, so it works in the folder
    // that AppData::local() gives.
    CProbeStore() : CAppDataLocal("Quenlar", "Audio Plug-Ins", "Brevantis") {}

    // The try is made on a thread of its own, so a lock held by the calling thread counts as held
    // too; a try on the caller's thread could not tell that for a mutex that lets its owner lock
    // it again.
    bool mutexHeldElsewhere()
    {
        bool taken = false;
        std::thread other([&] {
            // A successful try is undone at once, so the probe leaves the mutex as it found it.
            // The result is read only after join(), which makes the other thread's write to it
            // visible.
            taken = storeMutex().tryLock();
            if (taken)
                storeMutex().unlock();
        });
        other.join();
        return !taken;
    }
};

// What a listener saw of one notification.
struct CNotice
{
    // Kept for comparing addresses only; a test may pass the address of any object as the sender.
    void* sender;
    int64_t itemId;
    platform::CThreadId thread;
    bool mutexHeld;
};

// Records each notification for the test to look at later. The vector has no lock: a test that
// writes on another thread must join that thread before it reads the notices.
class CRecordingListener : public CAppDataListener<CProbeStore>
{
public:
    using CAppDataListener<CProbeStore>::CAppDataListener;
    // Unsubscribes while the notices and this class's update() still exist. The tests declare the
    // store before its listeners, so the listeners go first and the store is still there for this
    // call.
    ~CRecordingListener() override { setNotifier(nullptr); }

    void update(const CUpdateRecord* record) override
    {
        const CAppData::CUpdateInfo* news = info(record);
        // Thread and mutex state are taken here, inside the notification, because neither could be
        // found out once the write has returned.
        notices.push_back({news->sender, news->itemId(), platform::CThreadId::current(), owner()->mutexHeldElsewhere()});
    }

    std::vector<CNotice> notices;
};

// Gives the item's bytes as a string, with "" for an item that could not be served.
std::string read(CAppData& store, const char* name, uint32_t type, bool reload = false)
{
    CDataBuffer out;
    // The buffer starts with other content, so a result of "" shows that the store emptied it; a
    // store that left the buffer alone would give "stale".
    setBytes(out, "stale");
    store.readData(name, out, type, reload);
    return byteString(out);
}

// Passes no result on: the tests judge a write by the files, by the listeners' notices and by what
// a later read gives.
void write(CAppData& store, const char* name, const std::string& bytes, uint32_t type, void* sender = nullptr)
{
    CDataBuffer data;
    setBytes(data, bytes);
    store.writeData(name, data, sender, type);
}

// Every file under a folder, relative to it.
std::set<std::string> filesUnder(const std::string& folder)
{
    std::set<std::string> files;
    // The iterator throws when the folder does not exist, so callers make sure that it does.
    // Folders themselves are not listed, only regular files, and the set makes comparisons
    // independent of the order of the directory walk.
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files.insert(fs::relative(entry.path(), folder).string());
    return files;
}

// The three paths end in a slash, so an item's name can be appended directly. They only build
// strings: asking for one creates nothing on disk.
class AppData : public testing::Test
{
protected:
    std::string local() const { return folders.prefs() + "Quenlar/Audio Plug-Ins/Brevantis/"; }
    std::string portableLocal() const { return folders.bundle() + "Quenlar Settings/Audio Plug-Ins/Brevantis/"; }
    std::string extra() const { return folders.bundle() + "Brevantis/"; }

    // GoogleTest makes a new fixture object for each test, so each test starts with its own
    // instance of the test folders.
    CAppDataTestFolders folders;
};

} // namespace

// ---- folders -------------------------------------------------------------------------------

TEST_F(AppData, FoldersOfEachStoreWithAndWithoutPortableSettings)
{
    enum Kind { kGlobal, kGroup, kLocal };
    struct Case
    {
        const char* name;
        Kind kind;
        bool portable;      // "Quenlar Settings" beside the bundle
        bool productFolder; // "Brevantis" beside the bundle
        const char* primary;   // "P:" under the preferences root, "B:" beside the bundle
        const char* secondary;
        const char* extra;
    };
    // With portable settings the folder beside the bundle becomes the primary one and the
    // preferences folder moves to second place; without them there is no second folder. The extra
    // folder is given only for the local store, and only when the product's folder exists.
    const Case cases[] = {
        {"global",                  kGlobal, false, true,  "P:Quenlar/",                          "",                                    ""},
        {"group",                   kGroup,  false, true,  "P:Quenlar/Audio Plug-Ins/",           "",                                    ""},
        {"local",                   kLocal,  false, false, "P:Quenlar/Audio Plug-Ins/Brevantis/", "",                                    ""},
        {"local with product",      kLocal,  false, true,  "P:Quenlar/Audio Plug-Ins/Brevantis/", "",                                    "B:Brevantis/"},
        {"portable global",         kGlobal, true,  true,  "B:Quenlar Settings/",                 "P:Quenlar/",                          ""},
        {"portable group",          kGroup,  true,  false, "B:Quenlar Settings/Audio Plug-Ins/",  "P:Quenlar/Audio Plug-Ins/",           ""},
        {"portable local",          kLocal,  true,  true,  "B:Quenlar Settings/Audio Plug-Ins/Brevantis/", "P:Quenlar/Audio Plug-Ins/Brevantis/", "B:Brevantis/"},
    };
    // Turns the table's short form into a full path: "P:Quenlar/" loses its two-character mark and
    // becomes the preferences root followed by "Quenlar/". An empty entry stays empty, meaning
    // that the store has no such folder.
    auto expand = [&](const char* path) -> std::string {
        std::string text = path;
        if (text.empty())
            return text;
        return (text[0] == 'P' ? folders.prefs() : folders.bundle()) + text.substr(2);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case ends by creating "Quenlar Settings" and leaves an item behind, so both places
        // are cleared first; otherwise a case without portable settings would find them.
        fs::remove_all(folders.prefs() + "Quenlar");
        fs::remove_all(folders.bundle());
        fs::create_directories(folders.bundle());
        if (c.portable)
            fs::create_directories(folders.bundle() + "Quenlar Settings");
        if (c.productFolder)
            fs::create_directories(extra());

        std::unique_ptr<CAppData> store;
        switch (c.kind) {
        case kGlobal: store = std::make_unique<CAppDataGlobal>("Quenlar", "Audio Plug-Ins"); break;
        case kGroup:  store = std::make_unique<CAppDataGroup>("Quenlar", "Audio Plug-Ins"); break;
        case kLocal:  store = std::make_unique<CAppDataLocal>("Quenlar", "Audio Plug-Ins", "Brevantis"); break;
        }
        EXPECT_EQ(utf8(store->primaryPath()), "") << "nothing is computed before the first use";
        write(*store, "ui-scale", dstr("1.5"), CAppData::kTypeString);
        EXPECT_EQ(utf8(store->primaryPath()), expand(c.primary));
        EXPECT_EQ(utf8(store->secondaryPath()), expand(c.secondary));
        EXPECT_EQ(utf8(store->extraPath()), expand(c.extra));

        // Written to the first folder only.
        std::set<std::string> written = filesUnder(folders.temp().path());
        // The whole temporary tree was scanned, not just the primary folder, so a copy written to
        // the second or the extra folder would show up as an additional entry.
        const std::string expected = fs::relative(expand(c.primary) + "ui-scale", folders.temp().path()).string();
        EXPECT_EQ(written, std::set<std::string>{expected});

        // The choice holds for the store's life, whatever appears later.
        fs::create_directories(folders.bundle() + "Quenlar Settings");
        // For the cases that started without portable settings, a store that looked again at this
        // second write would now move to the folder beside the bundle. In the portable cases the
        // folder was there already and nothing changes.
        write(*store, "ui-scale", dstr("2"), CAppData::kTypeString);
        EXPECT_EQ(utf8(store->primaryPath()), expand(c.primary));
    }
}

// ---- reading -------------------------------------------------------------------------------

TEST_F(AppData, SourcesAreReadInOrder)
{
    // An embedded item is found under the store's prefix, an underscore and the item's name:
    // "AppDataLocal_" and "order".
    folders.addResources({{"AppDataLocal_order", zlibBlock("adat", "embedded")}});
    fs::create_directories(folders.bundle() + "Quenlar Settings");
    struct Case
    {
        const char* name;
        bool primary, secondary, extra;
        const char* expected;
    };
    const Case cases[] = {
        {"all four",              true,  true,  true,  "portable"},
        {"no portable item",      false, true,  true,  "preferences"},
        {"only beside bundle",    false, false, true,  "product folder"},
        {"only embedded",         false, false, false, "embedded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes only the product's folder at the end of the path. "Quenlar Settings" stays, so
        // the store is still a portable one in the cases that have no portable item.
        fs::remove_all(portableLocal());
        fs::remove_all(local());
        fs::remove_all(extra());
        fs::create_directories(extra());
        if (c.primary)
            writeBytes(portableLocal() + "order", zlibBlock("adat", "portable"));
        if (c.secondary)
            writeBytes(local() + "order", zlibBlock("adat", "preferences"));
        if (c.extra)
            writeBytes(extra() + "order", zlibBlock("adat", "product folder"));
        // A new store for each case, because the cache would otherwise answer: the second case
        // would still get "portable" from the first.
        CAppDataLocal store("Quenlar", "Audio Plug-Ins", "Brevantis");
        EXPECT_EQ(read(store, "order", kAdat), c.expected);
    }
}

TEST_F(AppData, OnlyTheLocalStoreReadsBesideTheBundle)
{
    writeBytes(extra() + "shared", zlibBlock("adat", "product folder"));
    CAppDataLocal localStore("Quenlar", "Audio Plug-Ins", "Brevantis");
    CAppDataGroup groupStore("Quenlar", "Audio Plug-Ins");
    CAppDataGlobal globalStore("Quenlar", "Audio Plug-Ins");
    EXPECT_EQ(read(localStore, "shared", kAdat), "product folder");
    // The group and global stores look in folders of their own, and this item exists only beside
    // the bundle, so both come back empty.
    EXPECT_EQ(read(groupStore, "shared", kAdat), "");
    EXPECT_EQ(read(globalStore, "shared", kAdat), "");

    // A write goes to the preferences, never beside the bundle.
    write(localStore, "shared", "new", kAdat);
    EXPECT_EQ(readBytes(extra() + "shared"), zlibBlock("adat", "product folder"));
    std::string type, raw;
    ASSERT_TRUE(unpackBlock(readBytes(local() + "shared"), type, raw));
    EXPECT_EQ(raw, "new");
}

TEST_F(AppData, EmbeddedDefaultServesUntilWritten)
{
    // Two defaults with the same item name and different prefixes: a lookup that ignored the kind
    // of store could return the global one.
    folders.addResources({{"AppDataLocal_palette", zlibBlock("adat", "default palette")},
                          {"AppDataGlobal_palette", zlibBlock("adat", "global palette")}});
    CAppDataLocal store("Quenlar", "Audio Plug-Ins", "Brevantis");
    EXPECT_EQ(read(store, "palette", kAdat), "default palette") << "the store's own prefix";

    // Cached: a file appearing later is not seen without reload.
    writeBytes(local() + "palette", zlibBlock("adat", "from file"));
    EXPECT_EQ(read(store, "palette", kAdat), "default palette");
    EXPECT_EQ(read(store, "palette", kAdat, true), "from file");

    // The write replaces the cached copy as well as the file, so the next plain read sees the new
    // bytes without a reload.
    write(store, "palette", "written", kAdat);
    EXPECT_EQ(read(store, "palette", kAdat), "written");

    // Without a file or a default: empty, and nothing cached.
    EXPECT_EQ(read(store, "nowhere", kAdat), "");
    writeBytes(local() + "nowhere", zlibBlock("adat", "found later"));
    EXPECT_EQ(read(store, "nowhere", kAdat), "found later");
}

TEST_F(AppData, CacheServesWithoutFilesAndByTypeOnly)
{
    CAppDataLocal store("Quenlar", "Audio Plug-Ins", "Brevantis");
    write(store, "list", "cached bytes", kAlst);
    ASSERT_TRUE(fs::exists(local() + "list"));

    // A read of the cached type touches no file: the file is replaced under the store.
    writeBytes(local() + "list", zlibBlock("alst", "changed on disk"));
    EXPECT_EQ(read(store, "list", kAlst), "cached bytes");
    // Another type: empty, and no file is opened (one of that type is there).
    writeBytes(local() + "list", zlibBlock("adat", "other type on disk"));
    EXPECT_EQ(read(store, "list", kAdat), "");
    // Reload: the file of the asked type serves and is cached under that type.
    EXPECT_EQ(read(store, "list", kAdat, true), "other type on disk");
    // An item has one cached copy, with one type. The reload has replaced the "alst" copy by an
    // "adat" one, so asking for "alst" now gives nothing.
    EXPECT_EQ(read(store, "list", kAlst), "");

    // Reload with no source left serves the cached copy whatever its type; without a
    // cached copy it gives nothing.
    fs::remove(local() + "list");
    // The same request without reload gave "" just above. The type is compared for a plain read,
    // but not when a reload falls back on the cached copy.
    EXPECT_EQ(read(store, "list", kAlst, true), "other type on disk");
    EXPECT_EQ(read(store, "never-read", kAlst, true), "");
}

TEST_F(AppData, ReadsBlocksMadeByZlibAndWritesBlocksZlibReads)
{
    std::string large(100000, '\0');
    // A pattern rather than one repeated byte, so that a lost or misplaced stretch changes the
    // result. Only the low 11 bits of the product reach the stored byte, so the pattern repeats
    // every 2048 bytes; byte 1 is 7919 >> 3 = 989, stored as 0xDD.
    for (size_t i = 0; i < large.size(); ++i)
        large[i] = char((i * 7919) >> 3);
    struct Case
    {
        const char* name;
        const char* type;
        uint32_t code;
        std::string raw;
    };
    // The type codes are written out as numbers instead of being taken from typeCode(), so the
    // byte order in the file is checked against a value that does not depend on the store.
    const Case cases[] = {
        {"empty",          "adat", 0x74616461, ""},
        {"inline",         "alst", 0x74736C61, "0123456789"},
        {"pool block",     "aprs", 0x73727061, large},
    };
    CAppDataLocal store("Quenlar", "Audio Plug-Ins", "Brevantis");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t type = c.code;
        writeBytes(local() + "made-by-zlib", zlibBlock(c.type, c.raw));
        // All cases use the same store and item name, so the reload is needed: a plain read in the
        // second case would meet the first case's cached copy, of another type, and give "".
        EXPECT_EQ(read(store, "made-by-zlib", type, true), c.raw);

        write(store, "made-by-store", c.raw, type);
        const std::string file = readBytes(local() + "made-by-store");
        std::string storedType, raw;
        ASSERT_TRUE(unpackBlock(file, storedType, raw));
        EXPECT_EQ(storedType, c.type);
        EXPECT_EQ(raw, c.raw);
    }
    EXPECT_EQ(filesUnder(local()), (std::set<std::string>{"made-by-store", "made-by-zlib"})) << "no leftovers";
}

TEST_F(AppData, ItemIdsFollowFirstMention)
{
    CProbeStore store;
    EXPECT_EQ(store.getItemId("first"), 1);
    CRecordingListener listener(&store);
    CString second("second");
    listener.setNotifier(&store, CAppData::nameKey(&second));
    EXPECT_EQ(listener.key(), 2) << "a subscription mentions the name";
    // A read that finds nothing still uses up a number, which is why "fourth" gets 4 below.
    EXPECT_EQ(read(store, "third", kAdat), "");
    write(store, "fourth", "x", kAdat);
    struct Case { const char* name; int64_t id; };
    const Case cases[] = {
        {"first",  1},
        {"second", 2},
        {"third",  3},
        {"fourth", 4},
        {"fifth",  5},
    };
    // Asking for an id is itself a mention, so "fifth" comes last. Its id of 5 also shows that no
    // earlier call took more than one number.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(store.getItemId(c.name), c.id);
    }
}

// ---- strings -------------------------------------------------------------------------------

TEST_F(AppData, StringsReadFromStoredItems)
{
    struct Case
    {
        const char* name;
        bool present;
        std::string block;  // the item file
        const char* expected;
    };
    // A missing item and one of another type both give the default. An item of the right type
    // whose content is cut short gives an empty string instead: its length says 100 bytes and only
    // 3 follow.
    const Case cases[] = {
        {"missing item gives the default",  false, "",                                       "default"},
        {"empty string",                    true,  zlibBlock("dstr", dstr("")),              ""},
        {"ASCII",                           true,  zlibBlock("dstr", dstr("1.25")),          "1.25"},
        {"UTF-8",                           true,  zlibBlock("dstr", dstr("Gr\xC3\xBC\xC3\x9F" "e")), "Gr\xC3\xBC\xC3\x9F" "e"},
        {"inner string cut short",          true,  zlibBlock("dstr", le32(100) + "abc"),     ""},
        {"other type",                      true,  zlibBlock("adat", dstr("x")),             "default"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new store for each case, as the item's name is the same throughout and the cache would
        // repeat an earlier answer.
        CAppDataLocal store("Quenlar", "Audio Plug-Ins", "Brevantis");
        fs::remove_all(local());
        if (c.present)
            writeBytes(local() + "text", c.block);
        EXPECT_EQ(utf8(CAppData::readString(store, "text", "default")), c.expected);
    }
}

TEST_F(AppData, StringsWrittenAsDstrItems)
{
    CAppDataLocal store("Quenlar", "Audio Plug-Ins", "Brevantis");
    CString text;
    // The literal is split before the "e" because a hex escape takes in all hex digits that
    // follow: "\x9Fe" would be read as one escape too large for a char.
    text.setFromUTF8("Gr\xC3\xBC\xC3\x9F" "e");
    CAppData::writeString(store, "ui-name", text, nullptr);
    std::string type, raw;
    ASSERT_TRUE(unpackBlock(readBytes(local() + "ui-name"), type, raw));
    EXPECT_EQ(type, "dstr");
    // A 32-bit little-endian byte count and then the UTF-8 bytes: 4 + 7 = 11. The length is passed
    // explicitly because the count contains zero bytes, at which a plain C string would end.
    EXPECT_EQ(raw, std::string("\x07\x00\x00\x00" "Gr\xC3\xBC\xC3\x9F" "e", 11));
    EXPECT_EQ(utf8(CAppData::readString(store, "ui-name", "default")), "Gr\xC3\xBC\xC3\x9F" "e");

    // Too long for a stream string: nothing stored.
    CAppData::writeString(store, "too-long", CString(std::string(70000, 'x').c_str()), nullptr);
    EXPECT_FALSE(fs::exists(local() + "too-long"));
    EXPECT_EQ(utf8(CAppData::readString(store, "too-long", "default")), "default");
}

// ---- listeners -----------------------------------------------------------------------------

TEST_F(AppData, ListenersToldOnTheWritersThreadAfterTheMutexIsReleased)
{
    CProbeStore store;
    CRecordingListener first(&store), second(&store), other(&store);
    const CString name("ui-scale"), otherName("ui-other");
    // Subscribed before the item was ever read or written.
    first.setNotifier(&store, CAppData::nameKey(&name));
    second.setNotifier(&store, CAppData::nameKey(&name));
    // Same store, different item: this listener shows that notifications are filtered by the
    // item's key.
    other.setNotifier(&store, CAppData::nameKey(&otherName));

    int sender = 0;
    platform::CThreadId writer;
    // The write runs on a second thread so that the writer's thread differs from the one that
    // subscribed the listeners; on a single thread the comparison of thread ids would prove
    // nothing.
    std::thread thread([&] {
        writer = platform::CThreadId::current();
        CAppData::writeString(store, name, "1.5", &sender);
    });
    thread.join();

    for (CRecordingListener* listener : {&first, &second}) {
        ASSERT_EQ(listener->notices.size(), 1u);
        const CNotice& notice = listener->notices[0];
        EXPECT_EQ(notice.sender, &sender);
        EXPECT_EQ(notice.itemId, store.getItemId(name));
        EXPECT_EQ(notice.thread, writer);
        EXPECT_FALSE(notice.mutexHeld) << "listeners run after the store's mutex is released";
    }
    EXPECT_TRUE(other.notices.empty());

    // A detached listener hears nothing more.
    second.setNotifier(nullptr);
    // Only the listener still subscribed gains a notice: first goes from 1 to 2, second stays at
    // 1.
    CAppData::writeString(store, name, "2", nullptr);
    EXPECT_EQ(first.notices.size(), 2u);
    EXPECT_EQ(second.notices.size(), 1u);
}

// ---- failures --------------------------------------------------------------------------------

TEST_F(AppData, FailedWriteKeepsTheOldItemAndTellsNobody)
{
    const std::string longName(250, 'n');  // fits a folder entry; the temporary's name does not
    struct Case
    {
        const char* name;
        std::string item;
        bool itemIsFolder;
    };
    const Case cases[] = {
        {"no room for the temporary's name", longName, false},
        {"item path is a folder",            "taken",  true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CProbeStore store;
        fs::remove_all(local());
        const std::string old = zlibBlock("adat", "old item");
        // The folder at the item's path is not empty, so a file cannot simply take its place.
        // filesUnder() lists no folders, so the set of files before the write is empty in this
        // case.
        if (c.itemIsFolder)
            fs::create_directories(local() + c.item + "/inner");
        else
            writeBytes(local() + c.item, old);
        const std::set<std::string> before = filesUnder(local());
        CRecordingListener listener(&store);
        const CString name(c.item.c_str());
        listener.setNotifier(&store, CAppData::nameKey(&name));

        write(store, c.item.c_str(), "new item", kAdat);
        EXPECT_TRUE(listener.notices.empty());
        EXPECT_EQ(filesUnder(local()), before) << "no temporary file left";
        if (!c.itemIsFolder) {
            EXPECT_EQ(readBytes(local() + c.item), old);
        }
        // The new data is cached for this process all the same.
        EXPECT_EQ(read(store, c.item.c_str(), kAdat), "new item");
    }
}

TEST_F(AppData, WritesRefusedWhenTheFolderCannotBeCreated)
{
    // "Quenlar" under the preferences root is a file: no store folder can be made.
    writeBytes(folders.prefs() + "Quenlar", "not a folder");
    CProbeStore store;
    CRecordingListener listener(&store);
    const CString name("ui-scale");
    listener.setNotifier(&store, CAppData::nameKey(&name));
    write(store, "ui-scale", "x", kAdat);
    // Unlike a write that fails at the file, which leaves the new data cached, a write without a
    // store folder leaves nothing behind.
    EXPECT_EQ(read(store, "ui-scale", kAdat), "") << "nothing cached";
    EXPECT_TRUE(listener.notices.empty());

    // Creation is tried once per store.
    fs::remove(folders.prefs() + "Quenlar");
    // The obstacle is gone, yet this store still refuses: it remembers the failed attempt and does
    // not try again.
    write(store, "ui-scale", "x", kAdat);
    EXPECT_FALSE(fs::exists(local()));
    EXPECT_TRUE(listener.notices.empty());

    // A fresh store, whose first operation is a read, creates it at its first write.
    CProbeStore fresh;
    // The read finds nothing and must not count as the one attempt to create the folder, or the
    // write after it would be refused.
    EXPECT_EQ(read(fresh, "ui-scale", kAdat), "");
    write(fresh, "ui-scale", "x", kAdat);
    EXPECT_TRUE(fs::exists(local() + "ui-scale"));
}

TEST_F(AppData, DamagedFileIsIgnoredThenReplacedByTheNextWrite)
{
    folders.addResources({{"AppDataLocal_with-default", zlibBlock("adat", "embedded")}});
    const std::string sound = zlibBlock("adat", "stored item");
    std::string badCheck = sound;
    // Bytes 4 to 7 of a block hold the raw size and bytes 8 to 11 its check word, so this flips
    // one bit of the check word and leaves the size as it was.
    badCheck[8] = char(badCheck[8] ^ 1);
    std::string badStream = sound;
    // A zlib stream ends with a 4-byte Adler-32 checksum, so the sixth byte from the end lies in
    // the compressed data just before it.
    badStream[sound.size() - 6] = char(badStream[sound.size() - 6] ^ 0x55);
    std::string badSize = sound;
    // Claims 5 raw bytes where "stored item" has 11. The check word is recomputed over the new
    // size, starting from Adler-32's initial value 1, so the header agrees with itself and only
    // unpacking the stream can reveal the mismatch.
    badSize.replace(4, 8, le32(5) + le32(uint32_t(adler32(1, reinterpret_cast<const Bytef*>(le32(5).data()), 4))));
    struct Case
    {
        const char* name;
        std::string file;
    };
    // Seven bytes end inside the size field, and cutting four off the end removes the stream's
    // checksum. The last case is a sound block that fails only because its type is not the one
    // asked for.
    const Case cases[] = {
        {"empty file",           ""},
        {"header cut short",     sound.substr(0, 7)},
        {"stream cut short",     sound.substr(0, sound.size() - 4)},
        {"bad check word",       badCheck},
        {"damaged zlib stream",  badStream},
        {"raw size disagrees",   badSize},
        {"another type",         zlibBlock("alst", "stored item")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(local());
        writeBytes(local() + "with-default", c.file);
        writeBytes(local() + "no-default", c.file);
        CAppDataLocal store("Quenlar", "Audio Plug-Ins", "Brevantis");

        // Treated as missing: the next source serves, or nothing.
        EXPECT_EQ(read(store, "with-default", kAdat), "embedded");
        EXPECT_EQ(read(store, "no-default", kAdat), "");
        EXPECT_EQ(readBytes(local() + "no-default"), c.file) << "left in place";

        // A reload that finds it still damaged keeps the cached copy.
        write(store, "cached", "cached copy", kAdat);
        // Puts the damaged bytes over the good file that the write has just made, so the cached
        // copy is the only good one left.
        writeBytes(local() + "cached", c.file);
        EXPECT_EQ(read(store, "cached", kAdat, true), "cached copy");

        // The next write replaces it.
        write(store, "no-default", "repaired", kAdat);
        std::string type, raw;
        ASSERT_TRUE(unpackBlock(readBytes(local() + "no-default"), type, raw));
        EXPECT_EQ(raw, "repaired");
        // With reload the bytes come from the repaired file and not from the copy that the write
        // cached.
        EXPECT_EQ(read(store, "no-default", kAdat, true), "repaired");
    }
}

TEST_F(AppData, ItemNamesThatLeaveTheFolderAreRefused)
{
    // An item the names below would reach if they were joined to the folder as they are.
    const std::string outside = folders.prefs() + "Quenlar/Audio Plug-Ins/outside";
    writeBytes(outside, zlibBlock("adat", "outside"));
    writeBytes(local() + "inner/item", zlibBlock("adat", "inner"));
    const std::set<std::string> before = filesUnder(folders.temp().path());
    struct Case { const char* name; };
    // The first two slash forms lead upwards, while "inner/item" stays below the store's folder
    // and is refused as well, so items cannot lie in subfolders. Backslashes count as separators
    // too, and two dots in a row are refused even inside a name, as in "a..b".
    const Case cases[] = {
        {""},
        {"../outside"},
        {".."},
        {"inner/item"},
        {"/item"},
        {"..\\outside"},
        {"inner\\item"},
        {"a..b"},
    };
    CProbeStore store;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CRecordingListener listener(&store);
        const CString name(c.name);
        listener.setNotifier(&store, CAppData::nameKey(&name));
        // For "../outside" and "inner/item" a readable block of the right type is waiting on disk,
        // so an empty result comes from refusing the name and not from a missing file.
        EXPECT_EQ(read(store, c.name, kAdat), "");
        EXPECT_EQ(read(store, c.name, kAdat, true), "");
        write(store, c.name, "written", kAdat);
        // Without reload, directly after the write: a copy cached under the refused name would be
        // served here.
        EXPECT_EQ(read(store, c.name, kAdat), "") << "nothing cached";
        EXPECT_TRUE(listener.notices.empty());
        EXPECT_EQ(utf8(CAppData::readString(store, c.name, "default")), "default");
    }
    EXPECT_EQ(filesUnder(folders.temp().path()), before) << "nothing written anywhere";
    // The comparison of file sets sees names only, so the content of the item outside the folder
    // is checked separately.
    EXPECT_EQ(readBytes(outside), zlibBlock("adat", "outside"));
}
