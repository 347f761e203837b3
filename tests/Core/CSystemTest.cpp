/*
 * Checks CSystem's static functions for bundle paths, text conversion, UUIDs, file paths, files
 * and folders, the clipboard and error reports. Many tests run a table of named cases through one
 * loop, where SCOPED_TRACE puts the name of the failing row in the report. File tests work on real
 * entries below a temp folder and compare what CSystem reports with what std::filesystem sees.
 * Tests that change state shared by the whole process, such as the bundle paths or the working
 * folder, use fixtures that put it back, so the order of tests does not matter to them. Printed
 * text is caught by a recording console or by capturing stdout.
 */
#include "Core/CSystem.h"

#include "Core/CErrorList.h"
#include "Platform/Bundle.h"
#include "Platform/Preferences.h"
#include "support/RecordingConsole.h"
#include "support/TempFolder.h"
#include "support/TestText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

using zek::CErrorList;
using zek::CFileList;
using zek::CString;
using zek::CStringArray;
using zek::CSystem;
using zek::test::CRecordingConsole;
using zek::test::CTempFolder;
using zek::test::utf8;

namespace fs = std::filesystem;

namespace {

// Decodes by explicit byte count. Tests use it wherever the text holds multi-byte sequences, since
// the expected strings here are spelled as raw UTF-8 bytes.
CString fromUtf8(const std::string& text)
{
    CString s;
    s.setFromUTF8(text.data(), int32_t(text.size()));
    return s;
}

// An empty list gives an empty array, which the listing tests pass to mean "no filter".
CStringArray arrayOf(const std::vector<const char*>& texts)
{
    CStringArray array;
    for (const char* t : texts)
        array.add(t);
    return array;
}

// The stream is a temporary, so the file is flushed and closed by the end of the statement and can
// be examined at once. A failed open is not reported, so the parent folder has to exist first.
void writeFile(const std::string& path, const std::string& contents = "x")
{
    std::ofstream(path, std::ios::binary) << contents;
}

// ---- bundle --------------------------------------------------------------------------

// Empties the bundle path and folder for a test and puts back what start-up found.
class BundlePaths : public testing::Test
{
protected:
    void SetUp() override
    {
        // Has to be read before reset() empties the path; afterwards the answer would be false
        // every time and TearDown would not restore anything.
        mWasFound = !CSystem::bundlePath().isEmpty();
        reset();
    }
    void TearDown() override
    {
        // The override goes first, or initBundlePaths() below would pick up the test's temp path
        // again instead of what start-up found.
        zek::platform::setBundlePathOverride(nullptr);
        reset();
        // If start-up left the path empty, it stays empty, so later tests see the state they would
        // have seen without this fixture.
        if (mWasFound)
            CSystem::initBundlePaths();
    }
    // Each string is released and then constructed anew, which leaves it empty but usable. The
    // folder needs this as much as the path: initBundlePaths() keeps a folder that is already set,
    // so a leftover one would survive into the next test.
    static void reset()
    {
        CSystem::releaseBundleFolder();
        CSystem::constructBundleFolder();
        CSystem::releaseBundlePath();
        CSystem::constructBundlePath();
    }

    CTempFolder mTemp;
    bool mWasFound = false;
};

} // namespace

TEST_F(BundlePaths, FoundThroughTheBundleId)
{
    // Confirms that the fixture really starts from empty strings; the check on the folder further
    // down depends on it.
    EXPECT_TRUE(CSystem::bundlePath().isEmpty());
    EXPECT_TRUE(CSystem::bundleFolder().isEmpty());

    // file() just builds a path and creates nothing, so the bundle does not exist on disk and the
    // lookup has to take the override as it stands.
    const std::string bundle = mTemp.file("Brevantis.vst3");
    zek::platform::setBundlePathOverride(bundle.c_str());
    CSystem::initBundlePaths();
    EXPECT_EQ(utf8(CSystem::bundlePath()), bundle);
    EXPECT_EQ(utf8(CSystem::bundleFolder()), mTemp.path() + "/");

    // The folder, once set, stays; the path follows the bundle.
    const std::string moved = mTemp.file("other/Brevantis.vst3");
    zek::platform::setBundlePathOverride(moved.c_str());
    CSystem::initBundlePaths();
    EXPECT_EQ(utf8(CSystem::bundlePath()), moved);
    EXPECT_EQ(utf8(CSystem::bundleFolder()), mTemp.path() + "/");
}

TEST_F(BundlePaths, WithoutOverrideTheModuleStandsForItself)
{
    CSystem::initBundlePaths();
    ASSERT_FALSE(CSystem::bundlePath().isEmpty());
    const std::string path = utf8(CSystem::bundlePath());
    EXPECT_EQ(path.front(), '/');
    // The folder is the path up to and including its last slash: "/x/y.so" would give "/x/".
    EXPECT_EQ(utf8(CSystem::bundleFolder()), path.substr(0, path.rfind('/') + 1));
}

TEST(System, AuthorCredit)
{
    EXPECT_EQ(utf8(CSystem::authorCredit()), "Quenlar");
}

// ---- host strings (UTF-16) -------------------------------------------------------------

TEST(SystemUTF16, RoundTrips)
{
    // units is the UTF-16 input, chars the characters it should decode to, and wide whether the
    // string has to leave 8-bit storage, which happens as soon as one character is above 0xFF.
    struct Case { const char* name; std::u16string units; std::vector<int32_t> chars; bool wide; };
    // A valid pair becomes one character: 0xD83D 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 =
    // 0x1F600. A surrogate without its partner, or a pair in the wrong order, is kept unit by unit
    // instead of being replaced, so that every row can be written back unchanged.
    const Case cases[] = {
        {"empty",             u"",                     {},                         false},
        {"ASCII",             u"abc",                  {'a', 'b', 'c'},            false},
        {"Latin-1 stays 8-bit", u"\u00E9\u00FF",       {0xE9, 0xFF},               false},
        {"BMP character",     u"x\u20AC",              {'x', 0x20AC},              true},
        {"surrogate pair",    u"\U0001F600",           {0x1F600},                  true},
        {"last code point",   u"\U0010FFFF",           {0x10FFFF},                 true},
        {"pair among text",   u"a\U00010000b",         {'a', 0x10000, 'b'},        true},
        {"lone high",         {0xD800, u'a'},          {0xD800, 'a'},              true},
        {"lone low",          {0xDC00},                {0xDC00},                   true},
        {"low before high",   {0xDC00, 0xD800},        {0xDC00, 0xD800},           true},
        {"high at the end",   {u'a', 0xDBFF},          {'a', 0xDBFF},              true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CString text = CSystem::fromUTF16(c.units.c_str());
        EXPECT_EQ(text.isWide(), c.wide);
        std::vector<int32_t> chars;
        for (int32_t i = 0; i < text.length(); ++i)
            chars.push_back(text.charAt(i));
        EXPECT_EQ(chars, c.chars);
        // The form with a count has to agree with the zero-terminated form used above.
        EXPECT_EQ(CSystem::fromUTF16(c.units.data(), int32_t(c.units.size())), text);

        // The length is in UTF-16 units, not characters: U+1F600 is one character in text but
        // counts as two here.
        EXPECT_EQ(CSystem::utf16Length(text), int32_t(c.units.size()));
        // Sixteen units leave ample room, as the longest row needs four and a terminator. Short
        // buffers have their own test below.
        char16_t out[16];
        const int32_t written = CSystem::toUTF16(text, out, 16);
        EXPECT_EQ(std::u16string(out, size_t(written)), c.units);
        // The returned count leaves out the terminator, so it is also the terminator's index.
        EXPECT_EQ(out[written], 0);
    }
}

TEST(SystemUTF16, CountAndZeroUnitEndTheText)
{
    // The zero in the middle ends the text even when the count reaches past it: a count of 4
    // covers 'c' but still gives "ab". The count is an upper limit, not a promised length.
    const char16_t units[] = {u'a', u'b', 0, u'c', 0};
    EXPECT_EQ(utf8(CSystem::fromUTF16(units, 1)), "a");
    EXPECT_EQ(utf8(CSystem::fromUTF16(units, 4)), "ab");
    EXPECT_EQ(utf8(CSystem::fromUTF16(units)), "ab");
    EXPECT_TRUE(CSystem::fromUTF16(nullptr).isEmpty());
    // A pair cut by the count leaves its high half alone.
    const char16_t pair[] = {0xD83D, 0xDE00, 0};
    const CString half = CSystem::fromUTF16(pair, 1);
    // An assertion, because charAt(0) below makes sense only if there is a character.
    ASSERT_EQ(half.length(), 1);
    EXPECT_EQ(half.charAt(0), 0xD83D);
}

TEST(SystemUTF16, WritesWhatFitsAndNeverSplitsAPair)
{
    CString text = CSystem::fromUTF16(u"ab\U0001F600c");
    // capacity is in units and includes the terminator.
    struct Case { const char* name; int32_t capacity; std::u16string expected; };
    // With capacity 4, "ab" takes two units and the terminator one, so one unit is left and the
    // pair needs two. Writing stops there: the pair is not halved, and the 'c' behind it is not
    // moved up to fill the gap. Capacity 5 has room for the pair, and 6 for the 'c' as well.
    const Case cases[] = {
        {"no room",             0, u""},
        {"terminator only",     1, u""},
        {"one unit",            2, u"a"},
        {"pair does not fit",   4, u"ab"},
        {"pair fits",           5, u"ab\U0001F600"},
        {"everything",          6, u"ab\U0001F600c"},
        {"more than enough",    9, u"ab\U0001F600c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Larger than the largest capacity tested, and filled with '#' so that a unit that was not
        // written can be told from a written zero.
        char16_t out[10];
        for (char16_t& u : out)
            u = u'#';
        const int32_t written = CSystem::toUTF16(text, out, c.capacity);
        EXPECT_EQ(std::u16string(out, size_t(written)), c.expected);
        // With no capacity there is no room even for the terminator, so the buffer has to be left
        // alone and the count is 0.
        if (c.capacity > 0)
            EXPECT_EQ(out[written], 0);
        else
            EXPECT_EQ(out[0], u'#');
    }
}

TEST(SystemUTF16, CharactersBeyondUnicodeBecomeReplacements)
{
    // 0x110000 is one past the last code point, 0x10FFFF, and no surrogate pair can express it. It
    // becomes the single unit 0xFFFD, so two characters give a count of 2.
    const wchar_t chars[] = {0x110000, L'a', 0};
    char16_t out[4];
    ASSERT_EQ(CSystem::toUTF16(CString(chars), out, 4), 2);
    EXPECT_EQ(out[0], 0xFFFD);
    EXPECT_EQ(out[1], u'a');
}

// ---- UUIDs ---------------------------------------------------------------------------

TEST(SystemUUID, Parse)
{
    // bytes is checked for failed parses too, because the output is defined then as well: the
    // digits read before the error, and zeros after them.
    struct Case { const char* name; const char* text; bool ok; std::vector<uint8_t> bytes; };
    const std::vector<uint8_t> sample = {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0,
                                         0x0F, 0xED, 0xCB, 0xA9, 0x87, 0x65, 0x43, 0x21};
    const std::vector<uint8_t> zero(16, 0);
    // The text needs at least 36 characters; shorter text fails before any digit is read, hence
    // all zeros. The characters at the four separator positions are skipped unseen. A bad digit
    // stops the parse but keeps the half byte before it: "1x" gives 0x10, a final "2g" gives 0x20,
    // and in "1234567-" the dash stands where a digit belongs, giving 12 34 56 70.
    const Case cases[] = {
        {"upper case",          "12345678-9ABC-DEF0-0FED-CBA987654321",   true,  sample},
        {"lower case",          "12345678-9abc-def0-0fed-cba987654321",   true,  sample},
        {"any separators",      "12345678x9ABC DEF0_0FED+CBA987654321",   true,  sample},
        {"tail ignored",        "12345678-9ABC-DEF0-0FED-CBA987654321zz", true,  sample},
        {"all zero",            "00000000-0000-0000-0000-000000000000",   true,  zero},
        {"35 characters",       "12345678-9ABC-DEF0-0FED-CBA98765432",    false, zero},
        {"empty",               "",                                       false, zero},
        {"no separators",       "123456789ABCDEF00FEDCBA987654321",       false, zero},
        {"bad first digit",     "G2345678-9ABC-DEF0-0FED-CBA987654321",   false, zero},
        {"bad last digit",      "12345678-9ABC-DEF0-0FED-CBA98765432g",   false,
                                 {0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0,
                                  0x0F, 0xED, 0xCB, 0xA9, 0x87, 0x65, 0x43, 0x20}},
        {"bad low digit",       "1x345678-9ABC-DEF0-0FED-CBA987654321",   false,
                                 {0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"separator as digit",  "1234567-89ABC-DEF0-0FED-CBA987654321",   false,
                                 {0x12, 0x34, 0x56, 0x70, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t out[16];
        // A value that is in none of the expected results shows up any byte the parse fails to
        // clear.
        for (uint8_t& b : out)
            b = 0xEE; // cleared by the parse
        EXPECT_EQ(CSystem::parseUUID(c.text, out), c.ok);
        EXPECT_EQ(std::vector<uint8_t>(out, out + 16), c.bytes);
    }
}

TEST(SystemUUID, CreateGivesVersion4Text)
{
    const CString a = CSystem::createUUID();
    const CString b = CSystem::createUUID();
    // Guards the fixed indexes below, which would run off a shorter text.
    ASSERT_EQ(a.length(), 36);
    EXPECT_NE(a, b);
    const std::string text = utf8(a);
    EXPECT_EQ(text[8], '-');
    EXPECT_EQ(text[13], '-');
    // Position 14 is the first digit of the third group, which holds the version. Position 19
    // starts the fourth group, whose top two bits are 10 in a standard UUID, so the digit is 8, 9,
    // A or B. Lower case would fail here.
    EXPECT_EQ(text[14], '4');
    EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos);

    uint8_t bytes[16];
    ASSERT_TRUE(CSystem::parseUUID(a, bytes));
    // Parsing and formatting have to give back the same text, so both agree on byte order, dashes
    // and upper case.
    EXPECT_EQ(CSystem::formatUUID(bytes), a);
}

// ---- paths ---------------------------------------------------------------------------

TEST(SystemPath, GetFullPathOfAbsolutePaths)
{
    struct Case { const char* name; const char* path; const char* expected; };
    // The folders need not exist, as the result is worked out from the text. In "/a/../../x" the
    // first ".." removes "a" and the second finds nothing left to remove, so it is dropped and
    // "/x" remains. In "/a/./../b" the "." has to go before the ".." is applied, or the ".." would
    // remove the dot and leave "a" standing.
    const Case cases[] = {
        {"empty",                   "",                  ""},
        {"unchanged",               "/a/b",              "/a/b"},
        {"dot folders",             "/a/./b/./c",        "/a/b/c"},
        {"dots in a row",           "/a/././b",          "/a/b"},
        {"parent folder",           "/a/b/../c",         "/a/c"},
        {"two parents",             "/a/b/../../c",      "/c"},
        {"backslashes",             "\\a\\..\\b",        "/b"},
        {"to the root",             "/a/../",            "/"},
        {"above the root",          "/../x",             "/x"},
        {"far above the root",      "/../../x",          "/x"},
        {"climbs past the root",    "/a/../../x",        "/x"},
        {"dot then parent",         "/a/./../b",         "/b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8(CSystem::getFullPath(c.path)), c.expected);
    }
}

namespace {

// Runs a test inside a temp folder as the working folder, and restores the old one.
class WorkingFolder : public testing::Test
{
protected:
    void SetUp() override
    {
        // Saved before the change, since TearDown has no other way back.
        mPrevious = fs::current_path();
        fs::current_path(mTemp.path());
        // The temp path may run through a symbolic link, while the system reports the working
        // folder with links resolved. Comparing against the unresolved path would then fail.
        mFolder = fs::canonical(mTemp.path()).string() + "/";
    }
    // Runs before mTemp is destroyed, so the process is no longer inside the folder by then.
    void TearDown() override { fs::current_path(mPrevious); }

    CTempFolder mTemp;
    fs::path mPrevious;
    std::string mFolder; // the working folder as the system reports it, with "/"
};

} // namespace

TEST_F(WorkingFolder, RelativePathsStartThere)
{
    EXPECT_EQ(utf8(CSystem::getCurrentFolder()), mFolder);
    EXPECT_EQ(utf8(CSystem::getFullPath("sub/./x")), mFolder + "sub/x");
    EXPECT_EQ(utf8(CSystem::getFullPath("x")), mFolder + "x");
    // mFolder ends in "/", so the first parent_path() strips just that slash and the second goes
    // up a level: "/t/w/" becomes "/t/w", then "/t".
    const std::string parent = fs::path(mFolder).parent_path().parent_path().string();
    // A parent of "/" is replaced by nothing, or the expected path would begin with two slashes.
    EXPECT_EQ(utf8(CSystem::getFullPath("../up")), (parent == "/" ? "" : parent) + "/up");
}

TEST(SystemPath, FixPath)
{
    // trailing asks for a slash at the end. False means that none is added; one that is already
    // there stays.
    struct Case { const char* name; const char* path; bool trailing; const char* expected; };
    // Backslashes become slashes and runs shrink to one, so a network path loses its double start.
    // A path without a colon gets a leading slash. With a colon it does not; instead a slash is
    // put after the last colon if none follows: "a:/b:c" becomes "a:/b:/c". Leading blanks are
    // dropped before this, so "  /a" gives "/a".
    const Case cases[] = {
        {"runs and backslashes",    "a//b\\c",        true,  "/a/b/c/"},
        {"drive without slash",     "D:x",            false, "D:/x"},
        {"drive alone",             "D:",             false, "D:/"},
        {"drive with slash",        "D:/x",           false, "D:/x"},
        {"last colon counts",       "a:/b:c",         false, "a:/b:/c"},
        {"empty",                   "",               false, "/"},
        {"empty with trailing",     "",               true,  "/"},
        {"only separators",         "\\\\//",         false, "/"},
        {"absolute kept",           "/a/b",           false, "/a/b"},
        {"trailing kept",           "/a/b/",          true,  "/a/b/"},
        {"trailing not added",      "/a/b/",          false, "/a/b/"},
        {"leading blanks go",       "  a/b",          false, "/a/b"},
        {"inner blanks stay",       "My Presets/x y", false, "/My Presets/x y"},
        {"blanks before separator", "  /a",           false, "/a"},
        {"network path",            "\\\\server\\x",  true,  "/server/x/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // fixPath changes its argument in place, so each row needs a string of its own.
        CString path(c.path);
        CSystem::fixPath(path, c.trailing);
        EXPECT_EQ(utf8(path), c.expected);
    }
}

TEST(SystemPath, FileExtension)
{
    struct Case { const char* name; const char* file; const char* expected; };
    // The extension is whatever follows the last dot of the whole text, in lower case. Folders are
    // not looked at separately, so "a.b/c" gives "b/c", and callers that want the extension of a
    // name have to pass the name alone.
    const Case cases[] = {
        {"lowered",             "Preset.CPF",      "cpf"},
        {"last dot counts",     "x.tar.GZ",        "gz"},
        {"ends in a dot",       "name.",           ""},
        {"no dot",              "name",            ""},
        {"does not stop at /",  "a.b/c",           "b/c"},
        {"hidden file",         ".profile",        "profile"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8(CSystem::getFileExt(c.file)), c.expected);
    }
}

TEST(SystemPath, NativePathIsUTF8WithSlashes)
{
    EXPECT_STREQ(CSystem::toNativePath("a\\b/c").c_str(), "a/b/c");
    EXPECT_STREQ(CSystem::toNativePath(fromUtf8("/caf\xC3\xA9/\xE2\x82\xAC")).c_str(), "/caf\xC3\xA9/\xE2\x82\xAC");
    // A lone surrogate has no UTF-8 form and is left out, while 0x1F600 becomes four bytes. The
    // result is "/x" and those bytes, with nothing in place of 0xD800.
    const wchar_t withSurrogate[] = {L'/', 0xD800, L'x', 0x1F600, 0};
    EXPECT_STREQ(CSystem::toNativePath(CString(withSurrogate)).c_str(), "/x\xF0\x9F\x98\x80");
}

// ---- files and folders ---------------------------------------------------------------

TEST(SystemFiles, ExistenceTimesRemovalAndRenaming)
{
    CTempFolder temp;
    const std::string file = temp.file("a.txt");
    writeFile(file);

    EXPECT_TRUE(CSystem::fileExists(file.c_str()));
    // fileExists accepts folders too; folderExists is the one that tells them apart. Both say yes
    // to an empty path.
    EXPECT_TRUE(CSystem::fileExists(temp.path().c_str()));
    EXPECT_FALSE(CSystem::fileExists(temp.file("none").c_str()));
    EXPECT_TRUE(CSystem::fileExists(""));
    EXPECT_TRUE(CSystem::folderExists(temp.path().c_str()));
    EXPECT_FALSE(CSystem::folderExists(file.c_str()));
    EXPECT_TRUE(CSystem::folderExists(""));

    // Modification times in whole seconds.
    const std::string older = temp.file("older.txt");
    writeFile(older);
    const auto now = fs::last_write_time(file);
    // Setting the time back avoids waiting for the clock. A shift by whole seconds leaves the
    // fraction alone, so the difference is exactly 10 even after both times are cut to seconds.
    fs::last_write_time(older, now - std::chrono::seconds(10));
    int64_t olderTime = 0, fileTime = 0;
    ASSERT_TRUE(CSystem::getFileTime(older.c_str(), olderTime));
    ASSERT_TRUE(CSystem::getFileTime(file.c_str(), fileTime));
    EXPECT_EQ(fileTime - olderTime, 10);
    // On failure the output has to keep its old value, so callers may set a default beforehand.
    int64_t untouched = 42;
    EXPECT_FALSE(CSystem::getFileTime(temp.file("none").c_str(), untouched));
    EXPECT_EQ(untouched, 42);

    EXPECT_TRUE(CSystem::isFileOlder(older.c_str(), file.c_str()));
    EXPECT_FALSE(CSystem::isFileOlder(file.c_str(), older.c_str()));
    // Equal times do not count as older.
    EXPECT_FALSE(CSystem::isFileOlder(file.c_str(), file.c_str()));
    // A missing file on either side gives true, so the answer is not a strict order: here both
    // directions are true.
    EXPECT_TRUE(CSystem::isFileOlder(temp.file("none").c_str(), file.c_str()));
    EXPECT_TRUE(CSystem::isFileOlder(file.c_str(), temp.file("none").c_str()));

    const std::string renamed = temp.file("b.txt");
    EXPECT_TRUE(CSystem::renameFile(file.c_str(), renamed.c_str()));
    EXPECT_FALSE(fs::exists(file));
    EXPECT_TRUE(fs::exists(renamed));
    // The source is gone by now, so a second rename has to fail, and the target stays for the
    // removal below.
    EXPECT_FALSE(CSystem::renameFile(file.c_str(), renamed.c_str()));
    EXPECT_TRUE(CSystem::removeFile(renamed.c_str()));
    EXPECT_FALSE(CSystem::removeFile(renamed.c_str()));

    // A folder goes only when empty.
    fs::create_directories(temp.file("d/e"));
    EXPECT_FALSE(CSystem::removeFolder(temp.file("d").c_str()));
    EXPECT_TRUE(CSystem::removeFolder(temp.file("d/e").c_str()));
    EXPECT_TRUE(CSystem::removeFolder(temp.file("d").c_str()));
}

TEST(SystemFiles, CreateFolders)
{
    CTempFolder temp;
    struct Case { const char* name; std::string path; bool ok; std::string made; };
    // Rows run in order and share one temp folder: "existing" relies on "nested" having made
    // "a/b". An existing folder counts as success, an empty path as failure.
    const Case cases[] = {
        {"nested",               temp.file("a/b/c"),     true,  temp.file("a/b/c")},
        {"trailing slash",       temp.file("t/u/"),      true,  temp.file("t/u")},
        {"backslashes",          temp.file("w\\x"),      true,  temp.file("w/x")},
        {"doubled separators",   temp.file("p//q"),      true,  temp.file("p/q")},
        {"existing",             temp.file("a/b"),       true,  temp.file("a/b")},
        {"file in the way",      temp.file("f/g"),       false, ""},
        {"empty",                "",                     false, ""},
    };
    // Has to come before the loop, as the "file in the way" row needs "f" to be a file. Without it
    // "f/g" would simply be created.
    writeFile(temp.file("f"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CSystem::createFolders(c.path.c_str()), c.ok);
        if (!c.made.empty()) {
            EXPECT_TRUE(fs::is_directory(c.made));
        }
    }
    EXPECT_FALSE(fs::exists(temp.file("f/g")));
}

namespace {

// A folder tree for listings:
//   X.CPF  b.txt  link.cpf -> b.txt  .hidden.cpf  .hiddir/h.cpf
//   sub/Y.cpf  sub/deeper/z.CPF  empty/
class FolderListing : public testing::Test
{
protected:
    void SetUp() override
    {
        mRoot = mTemp.path() + "/";
        writeFile(mRoot + "X.CPF");
        writeFile(mRoot + "b.txt");
        // The link's name and its target differ in extension, which shows that a link is listed
        // and filtered by its own name.
        fs::create_symlink(mRoot + "b.txt", mRoot + "link.cpf");
        writeFile(mRoot + ".hidden.cpf");
        fs::create_directories(mRoot + ".hiddir");
        writeFile(mRoot + ".hiddir/h.cpf");
        fs::create_directories(mRoot + "sub/deeper");
        writeFile(mRoot + "sub/Y.cpf");
        writeFile(mRoot + "sub/deeper/z.CPF");
        fs::create_directories(mRoot + "empty");
    }

    // The listing as "relative path" (folders with a "/" after them), in map order,
    // after checking every entry's name against its key.
    std::vector<std::string> entriesOf(const CFileList& list)
    {
        std::vector<std::string> entries;
        for (const CFileList::Node* node = list.first(); node; node = CFileList::next(node)) {
            std::string key = utf8(node->key);
            // rfind with position 0 can match only at the start, so this is a prefix test. It also
            // makes the substr below valid.
            EXPECT_EQ(key.rfind(mRoot, 0), 0u) << key;
            std::string relative = key.substr(mRoot.size());
            // For an entry at the top rfind finds no slash and returns npos; adding 1 wraps it to
            // 0, so the whole relative path is the name.
            EXPECT_EQ(utf8(node->value.name), relative.substr(relative.rfind('/') + 1));
            entries.push_back(relative + (node->value.isFolder ? "/" : ""));
        }
        return entries;
    }

    CTempFolder mTemp;
    std::string mRoot;
};

} // namespace

TEST_F(FolderListing, RecursionFoldersAndFilters)
{
    using List = std::vector<std::string>;
    struct Case { const char* name; bool recursive; bool addFolders; std::vector<const char*> includes;
                  std::vector<const char*> excludes; List expected; };
    // Keys sort by character code, so "X.CPF" comes before "b.txt". Hidden files and folders are
    // absent from every row, and folders are listed only when recursion is on too. Filters apply
    // to files alone, on the lowered name but with the pattern as given, so "*.CPF" matches
    // nothing. In "exclude wins", "x*" removes x.cpf, "?.cpf" removes y.cpf and z.cpf, and
    // link.cpf is left.
    const Case cases[] = {
        {"flat",               false, false, {},        {},        {"X.CPF", "b.txt", "link.cpf"}},
        {"flat, folders asked", false, true, {},        {},        {"X.CPF", "b.txt", "link.cpf"}},
        {"recursive",          true,  false, {},        {},        {"X.CPF", "b.txt", "link.cpf", "sub/Y.cpf", "sub/deeper/z.CPF"}},
        {"recursive, folders", true,  true,  {},        {},        {"X.CPF", "b.txt", "empty/", "link.cpf", "sub/", "sub/Y.cpf", "sub/deeper/", "sub/deeper/z.CPF"}},
        {"name is lowered",    true,  false, {"*.cpf"}, {},        {"X.CPF", "link.cpf", "sub/Y.cpf", "sub/deeper/z.CPF"}},
        {"pattern is not",     true,  false, {"*.CPF"}, {},        {}},
        {"folders unfiltered", true,  true,  {"*.txt"}, {},        {"b.txt", "empty/", "sub/", "sub/deeper/"}},
        {"exclude wins",       true,  false, {"*.cpf"}, {"x*", "?.cpf"}, {"link.cpf"}},
        {"exclude only",       false, false, {},        {"*.txt"}, {"X.CPF", "link.cpf"}},
        {"any include",        false, false, {"b*", "x*"}, {},     {"X.CPF", "b.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CStringArray includes = arrayOf(c.includes);
        const CStringArray excludes = arrayOf(c.excludes);
        // Fresh for each row, because collectFiles adds to the list it is given.
        CFileList list;
        CErrorList* error = CSystem::collectFiles(mRoot.c_str(), c.recursive, c.addFolders, list, includes, excludes);
        EXPECT_EQ(error, nullptr);
        // Safe to call with null, which is what every passing row hands over.
        CErrorList::release(error);
        EXPECT_EQ(entriesOf(list), c.expected);
    }
}

TEST_F(FolderListing, FolderWithoutSlashAndBackslash)
{
    CFileList list;
    const CStringArray none;
    ASSERT_EQ(CSystem::collectFiles(mTemp.file("sub").c_str(), false, false, list, none, none), nullptr);
    // Fills the same list again, so the entries of both calls end up together. The folder already
    // ends in a separator, so no slash is added.
    ASSERT_EQ(CSystem::collectFiles((mTemp.file("sub") + "\\deeper\\").c_str(), false, false, list, none, none),
              nullptr);
    std::vector<std::string> keys;
    for (const CFileList::Node* node = list.first(); node; node = CFileList::next(node))
        keys.push_back(utf8(node->key));
    // Keys keep the folder as the caller wrote it, backslashes included. "/" sorts before "\\",
    // which puts Y.cpf first.
    EXPECT_EQ(keys, (std::vector<std::string>{mTemp.file("sub/Y.cpf"), mTemp.file("sub") + "\\deeper\\z.CPF"}));
}

TEST_F(FolderListing, MissingFolderIsAnError)
{
    CFileList list;
    const CStringArray none;
    CErrorList* error = CSystem::collectFiles(mTemp.file("gone").c_str(), true, true, list, none, none);
    ASSERT_NE(error, nullptr);
    // The message shows the folder with the slash that was added to it, not quite the path passed
    // in.
    EXPECT_EQ(utf8(error->line(0)), "Folder '" + mTemp.file("gone") + "/' cannot be opened");
    EXPECT_EQ(error->lineCount(), 2);
    CErrorList::release(error);
    EXPECT_TRUE(list.isEmpty());
}

TEST_F(FolderListing, SubfolderThatCannotBeOpenedEndsTheListing)
{
    // A name that is no UTF-8 loses its stray byte when decoded, so the subfolder's path
    // names nothing: its listing fails, and the error comes back through the levels above.
    fs::create_directories(mRoot + "sub/deeper/bad\xFF");
    CFileList list;
    const CStringArray none;
    CErrorList* error = CSystem::collectFiles(mRoot.c_str(), true, true, list, none, none);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(utf8(error->line(0)), "Folder '" + mRoot + "sub/deeper/bad/' cannot be opened");
    // Raised once (message and frame), then passed on by the three listings above it.
    EXPECT_EQ(error->lineCount(), 5);
    CErrorList::release(error);
}

TEST(SystemFiles, PreferencesFolder)
{
    CTempFolder temp;
    zek::platform::setUserPreferencesRootOverride(temp.path().c_str());
    EXPECT_EQ(utf8(CSystem::getUserPreferencesFolder()), temp.path() + "/");
    // Cleared before the local folder is asked for, so that later tests do not see the temp path.
    // The local folder depends on the machine, so only its shape is checked.
    zek::platform::setUserPreferencesRootOverride(nullptr);
    const std::string local = utf8(CSystem::getLocalPreferencesFolder());
    ASSERT_FALSE(local.empty());
    EXPECT_EQ(local.front(), '/');
    EXPECT_EQ(local.back(), '/');
}

// ---- notices, clipboard --------------------------------------------------------------

TEST(System, NoticesAndAlertsArePrintedThroughTheLog)
{
    // Has to exist before the first notice, as it records what is printed from then on.
    CRecordingConsole console;
    CSystem::showNotice("Title", "first line\nsecond line", 0);
    // The alert prints its title and text but not its button labels, and answers false, as for the
    // second button.
    EXPECT_FALSE(CSystem::showAlert("Question", fromUtf8("Caf\xC3\xA9?"), "Yes", "No"));
    EXPECT_EQ(console.lines(), (std::vector<std::string>{"Title", "first line", "second line", "Question",
                                                         "Caf\xC3\xA9?"}));
}

TEST(System, ClipboardRoundTrip)
{
    struct Case { const char* name; std::string utf8; };
    const Case cases[] = {
        {"ASCII",    "plain text"},
        {"Latin-1",  "caf\xC3\xA9"},
        {"wide",     "\xE2\x82\xAC and \xF0\x9F\x98\x80"},
        {"empty",    ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CString text = fromUtf8(c.utf8);
        CSystem::setClipboardText(text);
        EXPECT_EQ(CSystem::getClipboardText(), text);
        // Starts with text so that the "empty" row proves that the output is overwritten and not
        // just left alone.
        CString out("stale");
        CSystem::getClipboardText(out);
        EXPECT_EQ(utf8(out), c.utf8);
    }
}

// ---- error reports -------------------------------------------------------------------

TEST(System, FormatMessage)
{
    const CString one("one"), two("two");
    // Placeholders count from 1, so %1 is arguments[0].
    const CString* arguments[] = {&one, &two};
    struct Case { const char* name; const char* text; const char* expected; };
    // A "%" takes the character after it along: "%%" leaves one percent sign, and a "%" followed
    // by anything that names no argument vanishes with it. So "a%3b" with two arguments gives
    // "ab", not "a%3b".
    const Case cases[] = {
        {"placeholders",        "%2 and %1",        "two and one"},
        {"percent sign",        "100%%",            "100%"},
        {"percent at the end",  "cut %",            "cut "},
        {"zero",                "a%0b",             "ab"},
        {"letter",              "a%zb",             "ab"},
        {"beyond the count",    "a%3b",             "ab"},
        {"no placeholders",     "plain",            "plain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(utf8(CSystem::formatMessage(c.text, arguments, 2)), c.expected);
    }
    const wchar_t wide[] = {0x20AC, L' ', L'%', L'1', 0};
    EXPECT_EQ(utf8(CSystem::formatMessage(CString(wide), arguments, 2)), "\xE2\x82\xAC one");
}

TEST(System, ShowErrorMessagePrintsThroughTheLog)
{
    CRecordingConsole console;
    // The leading "@zekstr_A_b_c " is a tag that is removed for display, and %1 is filled from the
    // last argument, leaving "Failed on x".
    CErrorList* list = CErrorList::add(nullptr, "src/a.cpp", 12, CString::emptyString(),
                                       "@zekstr_A_b_c Failed on %1", "x");
    // With an empty message this adds just a location line. The name passed after the line number
    // is shown behind "//"; the first call left it empty, so its line ends at the bracket.
    list = CErrorList::add(list, "src/b.cpp", 34, "shared.obj", CString::emptyString());
    CSystem::showErrorMessage(list);
    CSystem::showErrorMessage(nullptr);
    EXPECT_EQ(console.lines(), (std::vector<std::string>{"Failed on x", "src/a.cpp( 12 )",
                                                         "src/b.cpp( 34 ) // shared.obj"}));
}

TEST(System, PrintErrorListAndErrorText)
{
    // printErrorList writes to stdout directly, so the recording console is not used here.
    testing::internal::CaptureStdout();
    CSystem::printErrorList(CErrorList::add(nullptr, "a.cpp", 1, CString::emptyString(), "@zekstr_A_b_c Bad"));
    // A list whose message is empty prints nothing, not even its location: b.cpp is missing from
    // the captured text.
    CSystem::printErrorList(CErrorList::add(nullptr, "b.cpp", 2, CString::emptyString(), CString::emptyString()));
    CSystem::printErrorList(nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\nBad\na.cpp( 1 )\n");

    // The same text as the printed form, but without the blank line in front.
    EXPECT_EQ(utf8(CSystem::getErrorText(CErrorList::add(nullptr, "a.cpp", 1, CString::emptyString(), "Oops"))),
              "Oops\na.cpp( 1 )\n");
    EXPECT_TRUE(CSystem::getErrorText(nullptr).isEmpty());
}
