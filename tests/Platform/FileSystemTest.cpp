/*
 * Checks the platform's path and folder calls against what the standard library and the system
 * report for the same temp folder. Each test lays out files, folders and links, runs the platform
 * call, then compares both the returned errno value and what is left on disk. Listing and file
 * replacement take a callback with a context pointer, for which CListing and CFiller supply a
 * static function and its state. The replacement tests also compare folder contents, so a leftover
 * temporary file would show up.
 */
#include "Platform/FileHandle.h"
#include "Platform/FileSystem.h"

#include "support/TempFolder.h"
#include "support/TestFiles.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace zek::platform;
using zek::test::readFileBytes;
using zek::test::writeFileBytes;
namespace fs = std::filesystem;

namespace {

// Every entry name of a folder, hidden ones included, as the standard library lists them.
std::multiset<std::string> namesIn(const std::string& folder)
{
    // directory_iterator leaves out "." and "..", so an empty folder gives an empty set and tests
    // can compare the whole content at once.
    std::multiset<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().string());
    return names;
}

class FileSystem : public testing::Test
{
protected:
    std::string path(const std::string& relative) const { return mTemp.file(relative); }

    zek::test::CTempFolder mTemp;
};

} // namespace

TEST_F(FileSystem, PathFacts)
{
    writeFileBytes(path("f.cpf"), std::string(123, 'x'));
    // The first entry is the access time, the second the modification time. The half second on the
    // latter shows that the fraction is dropped: rounding up would give 1600000001.
    const timespec times[2] = {{1600000000, 0}, {1600000000, 500000000}};
    ASSERT_EQ(utimensat(AT_FDCWD, path("f.cpf").c_str(), times, 0), 0);
    fs::create_directory(path("dir"));
    fs::create_symlink(path("dir"), path("dir-link"));
    // The target "missing" is not created, so following this link ends in ENOENT, just like asking
    // for the missing name itself.
    fs::create_symlink(path("missing"), path("dangling"));

    struct Case
    {
        const char* name;
        const char* entry;
        bool exists;
        bool folder;      // folderExists
        int infoError;
        bool isFolder;
        uint64_t size;
    };
    // Links are followed, so a link to a folder counts as a folder. Folders are expected to report
    // size 0, whatever size the file system gives them, and a path below a plain file fails with
    // ENOTDIR, not ENOENT.
    const Case cases[] = {
        {"file",             "f.cpf",    true,  false, 0,       false, 123},
        {"folder",           "dir",      true,  true,  0,       true,  0},
        {"link to a folder", "dir-link", true,  true,  0,       true,  0},
        {"dangling link",    "dangling", false, false, ENOENT,  false, 0},
        {"missing",          "missing",  false, false, ENOENT,  false, 0},
        {"below a file",     "f.cpf/x",  false, false, ENOTDIR, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string entry = path(c.entry);
        EXPECT_EQ(pathExists(entry.c_str()), c.exists);
        EXPECT_EQ(folderExists(entry.c_str()), c.folder);
        CPathInfo info;
        EXPECT_EQ(pathInfo(entry.c_str(), &info), c.infoError);
        if (c.infoError == 0) {
            EXPECT_EQ(info.isFolder, c.isFolder);
            EXPECT_EQ(info.size, c.size);
        }
    }
    CPathInfo info;
    ASSERT_EQ(pathInfo(path("f.cpf").c_str(), &info), 0);
    EXPECT_EQ(info.modifiedSeconds, 1600000000) << "whole seconds of the modification time";
}

TEST_F(FileSystem, MakeFolders)
{
    writeFileBytes(path("file"), "x");
    fs::create_directories(path("have/some"));

    struct Case
    {
        const char* name;
        const char* relative;
        int error;
        const char* made; // a folder that exists afterwards
    };
    // Folders that already exist count as success here, unlike in makeFolder, which answers
    // EEXIST. A plain file in the way gives ENOTDIR whether it is in the middle of the path or at
    // its end.
    const Case cases[] = {
        {"nested new",          "a/b/c",         0,       "a/b/c"},
        {"partly there",        "have/some/more", 0,      "have/some/more"},
        {"all there",           "have/some",     0,       "have/some"},
        {"trailing slash",      "t/u/",          0,       "t/u"},
        {"doubled slashes",     "d//e///f",      0,       "d/e/f"},
        {"dot parts",           "g/./h/../i",    0,       "g/i"},
        {"through a file",      "file/x/y",      ENOTDIR, nullptr},
        {"ending at a file",    "file",          ENOTDIR, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(makeFolders(path(c.relative).c_str()), c.error);
        if (c.made) {
            EXPECT_TRUE(fs::is_directory(path(c.made)));
        }
    }
    EXPECT_FALSE(fs::exists(path("file/x")));
    EXPECT_EQ(makeFolders(""), ENOENT);
    // A name of kPathCapacity characters, not counting its terminator, must be refused and not cut
    // short.
    EXPECT_EQ(makeFolders(std::string(kPathCapacity, 'a').c_str()), ENAMETOOLONG);

    struct stat facts;
    // "a/b" was made only as a step towards "a/b/c", so this checks an intermediate folder. The
    // mask is not pinned in this test, hence only the owner's bits are compared.
    ASSERT_EQ(stat(path("a/b").c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 0700, 0700u) << "the owner can enter and fill a made folder";
}

TEST_F(FileSystem, MakeFolder)
{
    EXPECT_EQ(makeFolder(path("one").c_str()), 0);
    EXPECT_TRUE(fs::is_directory(path("one")));
    EXPECT_EQ(makeFolder(path("one").c_str()), EEXIST);
    EXPECT_EQ(makeFolder(path("no/two").c_str()), ENOENT) << "one level only";
}

TEST_F(FileSystem, RemoveAndRename)
{
    writeFileBytes(path("old.cpf"), "old");
    writeFileBytes(path("new.cpf"), "new");
    fs::create_directories(path("full/inner"));
    fs::create_directory(path("empty"));

    EXPECT_EQ(renamePath(path("new.cpf").c_str(), path("old.cpf").c_str()), 0);
    EXPECT_EQ(readFileBytes(path("old.cpf")), "new") << "the target is replaced";
    EXPECT_FALSE(fs::exists(path("new.cpf")));
    // The first rename already moved new.cpf away, so the source is missing now.
    EXPECT_EQ(renamePath(path("new.cpf").c_str(), path("other.cpf").c_str()), ENOENT);
    EXPECT_EQ(renamePath(path("old.cpf").c_str(), path("full").c_str()), EISDIR);
    EXPECT_EQ(readFileBytes(path("old.cpf")), "new");

    // "full" still holds "inner": removePath takes files and empty folders but does not descend.
    EXPECT_EQ(removePath(path("full").c_str()), ENOTEMPTY);
    EXPECT_EQ(removePath(path("empty").c_str()), 0);
    EXPECT_EQ(removePath(path("old.cpf").c_str()), 0);
    EXPECT_EQ(removePath(path("old.cpf").c_str()), ENOENT);
    // Accounts for every entry at the end: the failed calls left "full" in place and created no
    // other.cpf.
    EXPECT_EQ(namesIn(mTemp.path()), std::multiset<std::string>{"full"});
}

namespace {

struct CListing
{
    // A map would hide a name reported twice, which is why calls is counted separately and
    // compared too.
    std::map<std::string, CEntryKind> entries;
    int calls = 0;
    int stopAfter = -1;

    static bool visit(void* context, const char* name, CEntryKind kind)
    {
        auto* self = static_cast<CListing*>(context);
        self->entries[name] = kind;
        // Returning false ends the listing. With stopAfter at 2 the first call continues and the
        // second stops; the default of -1 is not matched, as the count rises from 1.
        return ++self->calls != self->stopAfter;
    }
};

} // namespace

TEST_F(FileSystem, ListFolder)
{
    writeFileBytes(path("b.cpf"), "x");
    writeFileBytes(path(".hidden"), "x");
    // The name holds a UTF-8 accented letter and must come back byte for byte, with its upper-case
    // ending unchanged.
    writeFileBytes(path("Caf\xC3\xA9.CPF"), "x");
    fs::create_directories(path("sub/deeper"));
    writeFileBytes(path("sub/inside.cpf"), "x");
    // Points at a regular file, yet the listing must report it as a link: unlike pathInfo, it does
    // not follow links.
    fs::create_symlink(path("b.cpf"), path("link"));
    ASSERT_EQ(mkfifo(path("pipe").c_str(), 0600), 0);

    CListing listing;
    ASSERT_EQ(listFolder(mTemp.path().c_str(), &CListing::visit, &listing), 0);
    const std::map<std::string, CEntryKind> expected = {
        {".hidden", CEntryKind::file},   {"Caf\xC3\xA9.CPF", CEntryKind::file}, {"b.cpf", CEntryKind::file},
        {"link", CEntryKind::link},      {"pipe", CEntryKind::other},          {"sub", CEntryKind::folder},
    };
    EXPECT_EQ(listing.entries, expected) << "one level, without . and ..";
    EXPECT_EQ(listing.calls, 6);

    CListing stopped;
    stopped.stopAfter = 2;
    // A stop asked for by the visitor is not an error, so the result is still 0.
    EXPECT_EQ(listFolder(mTemp.path().c_str(), &CListing::visit, &stopped), 0);
    EXPECT_EQ(stopped.calls, 2);

    CListing empty;
    EXPECT_EQ(listFolder(path("sub/deeper").c_str(), &CListing::visit, &empty), 0);
    EXPECT_EQ(empty.calls, 0);
    EXPECT_EQ(listFolder(path("missing").c_str(), &CListing::visit, &empty), ENOENT);
    EXPECT_EQ(listFolder(path("b.cpf").c_str(), &CListing::visit, &empty), ENOTDIR);
    EXPECT_EQ(empty.calls, 0);
}

namespace {

// Writes its text through the platform, or fails with its error after writing half of it.
struct CFiller
{
    std::string text;
    int failWith = 0;

    static int fill(void* context, int descriptor)
    {
        auto* self = static_cast<CFiller*>(context);
        // Half of "new contents" is 6 of its 12 bytes, so a planned failure comes when the new
        // file is already partly written.
        size_t count = self->failWith ? self->text.size() / 2 : self->text.size();
        size_t done = 0;
        // A real write error wins over the planned one, so a test cannot mistake it for the
        // failure it asked for.
        if (int error = writeFile(descriptor, self->text.data(), count, &done))
            return error;
        return self->failWith;
    }
};

} // namespace

TEST_F(FileSystem, ReplaceFileWritesNewAndExistingFiles)
{
    // Pinned so that a fresh file's mode is predictable: 0666 without 022 is 0644.
    mode_t previousMask = umask(022);
    CFiller filler{"new contents"};
    EXPECT_EQ(replaceFile(path("fresh.cpf").c_str(), &CFiller::fill, &filler), 0);
    EXPECT_EQ(readFileBytes(path("fresh.cpf")), "new contents");
    struct stat facts;
    ASSERT_EQ(stat(path("fresh.cpf").c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 0777, 0644u);

    // The old text has 22 characters against 12 new ones, so a tail left from the old text would
    // be seen. Mode 0600 differs from the 0644 of a fresh file, so keeping it is visible as well.
    writeFileBytes(path("private.cpf"), "a much longer old text");
    ASSERT_EQ(chmod(path("private.cpf").c_str(), 0600), 0);
    EXPECT_EQ(replaceFile(path("private.cpf").c_str(), &CFiller::fill, &filler), 0);
    EXPECT_EQ(readFileBytes(path("private.cpf")), "new contents") << "nothing of the old text left";
    ASSERT_EQ(stat(path("private.cpf").c_str(), &facts), 0);
    EXPECT_EQ(facts.st_mode & 0777, 0600u) << "the replaced file's permissions are kept";

    CFiller empty{""};
    EXPECT_EQ(replaceFile(path("private.cpf").c_str(), &CFiller::fill, &empty), 0);
    EXPECT_EQ(readFileBytes(path("private.cpf")), "");
    EXPECT_EQ(namesIn(mTemp.path()), (std::multiset<std::string>{"fresh.cpf", "private.cpf"})) << "no leftovers";
    umask(previousMask);
}

TEST_F(FileSystem, ReplaceFileFailureLeavesTheOldFile)
{
    const std::string longName(250, 'n'); // fits a folder entry, the temporary's name does not
    struct Case
    {
        const char* name;
        std::string target;  // relative to the temp folder
        bool targetIsFolder;
        int fillerError;
        int error;
    };
    // The filler's result is passed through unchanged, even -7, which is no errno value. The last
    // three rows have a filler that would succeed, so their errors come from the target path
    // itself.
    const Case cases[] = {
        {"filler fails",          "old.cpf",         false, EIO, EIO},
        {"filler's own code",     "old.cpf",         false, -7,  -7},
        {"no room for the name",  longName,          false, 0,   ENAMETOOLONG},
        {"target is a folder",    "folder",          true,  0,   EISDIR},
        {"folder missing",        "missing/old.cpf", false, 0,   ENOENT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets its own folder, so the entries compared before and after belong to that
        // row alone.
        zek::test::CTempFolder temp;
        std::string target = temp.file(c.target);
        if (c.targetIsFolder) {
            // With "inner" inside, the target is a folder that is not empty.
            fs::create_directories(target + "/inner");
        } else if (fs::exists(fs::path(target).parent_path())) {
            writeFileBytes(target, "old contents");
        }
        // Taken after the set-up and before the call, so any name that differs later was added or
        // removed by replaceFile.
        std::multiset<std::string> before = namesIn(temp.path());

        CFiller filler{"new contents", c.fillerError};
        EXPECT_EQ(replaceFile(target.c_str(), &CFiller::fill, &filler), c.error);
        EXPECT_EQ(namesIn(temp.path()), before) << "no temporary file left behind";
        if (!c.targetIsFolder && fs::exists(target)) {
            EXPECT_EQ(readFileBytes(target), "old contents");
        }
    }
}

TEST_F(FileSystem, ReplaceFileInAReadOnlyFolder)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "the superuser writes into read-only folders";
    fs::create_directory(path("locked"));
    // Has to come before the chmod, because no entry can be created in the folder afterwards.
    writeFileBytes(path("locked/old.cpf"), "old contents");
    ASSERT_EQ(chmod(path("locked").c_str(), 0555), 0);
    CFiller filler{"new contents"};
    // Only the folder's mode was changed, not the file's: replacing needs the right to create
    // entries beside the target.
    EXPECT_EQ(replaceFile(path("locked/old.cpf").c_str(), &CFiller::fill, &filler), EACCES);
    EXPECT_EQ(readFileBytes(path("locked/old.cpf")), "old contents");
    EXPECT_EQ(namesIn(path("locked")), std::multiset<std::string>{"old.cpf"});
    // Gives the owner write access back, without which the entries in this folder could not be
    // removed.
    chmod(path("locked").c_str(), 0755);
}
