/*
 * Checks alerts, the clipboard, the preferences folders and random identifiers by calling the
 * platform functions and comparing what they hand back, mostly with tables of cases run in a loop.
 * Much of the state involved belongs to the whole process: environment variables, the root
 * override, the alert printer and the clipboard text. The fixture therefore restores the variables
 * and clears the override, and the alert tests take their printer out before the object it writes
 * to goes away. Two tests add threads to show that alerts and clipboard texts stay whole.
 */
#include "Platform/Alert.h"
#include "Platform/Clipboard.h"
#include "Platform/Preferences.h"
#include "Platform/Uuid.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace zek::platform;

namespace {

// Saves the variables the preferences roots read and puts them back afterwards.
class Preferences : public testing::Test
{
protected:
    // The destructor pairs mSaved[i] with kNames[i], so the order matters. A test that changes
    // another variable needs it listed here, or the change reaches later tests.
    static constexpr const char* kNames[] = {"XDG_CONFIG_HOME", "HOME", "XDG_CONFIG_DIRS"};

    Preferences()
    {
        for (const char* name : kNames) {
            const char* value = getenv(name);
            // The text is copied because a later setenv may invalidate the pointer from getenv.
            // nullopt marks an unset variable, which is not the same as an empty one.
            mSaved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    ~Preferences() override
    {
        // The override beats the environment, so one left behind by a test would hide the
        // variables from the next.
        setUserPreferencesRootOverride(nullptr);
        for (size_t i = 0; i < mSaved.size(); ++i)
            set(kNames[i], mSaved[i] ? mSaved[i]->c_str() : nullptr);
    }

    // A null value removes the variable; the last argument of setenv lets it replace an existing
    // value.
    static void set(const char* name, const char* value)
    {
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }

    static std::string userRoot()
    {
        char buffer[kPathCapacity];
        size_t length = userPreferencesRoot(buffer, sizeof buffer);
        // The length leaves out the terminating 0, and an empty text with length 0 means there is
        // no root.
        EXPECT_EQ(length, strlen(buffer));
        return std::string(buffer, length);
    }

    static std::string systemRoot()
    {
        char buffer[kPathCapacity];
        size_t length = systemPreferencesRoot(buffer, sizeof buffer);
        return std::string(buffer, length);
    }

private:
    std::vector<std::optional<std::string>> mSaved;
};

} // namespace

TEST_F(Preferences, UserRootFromEnvironment)
{
    struct Case
    {
        const char* name;
        const char* configHome; // null: unset
        const char* home;       // null: unset
        const char* root;
    };
    // An absolute XDG_CONFIG_HOME is taken; when it is unset, empty or relative, an absolute HOME
    // plus ".config/" serves instead, and without that either the root is empty. A root ends in a
    // single slash: "/x/conf" and "/x/conf/" both give "/x/conf/", and a HOME of "/" gives
    // "/.config/" without doubling the slash.
    const Case cases[] = {
        {"config home wins",          "/x/conf",  "/home/u",  "/x/conf/"},
        {"config home with slash",    "/x/conf/", "/home/u",  "/x/conf/"},
        {"no config home",            nullptr,    "/home/u",  "/home/u/.config/"},
        {"empty config home",         "",         "/home/u",  "/home/u/.config/"},
        {"relative config home",      "conf",     "/home/u",  "/home/u/.config/"},
        {"home with slash",           nullptr,    "/home/u/", "/home/u/.config/"},
        {"home is the root",          nullptr,    "/",        "/.config/"},
        {"nothing set",               nullptr,    nullptr,    ""},
        {"relative home",             nullptr,    "home/u",   ""},
        {"config home without home",  "/x/conf",  nullptr,    "/x/conf/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set("XDG_CONFIG_HOME", c.configHome);
        set("HOME", c.home);
        EXPECT_EQ(userRoot(), c.root);
    }
}

TEST_F(Preferences, UserRootOverrideWinsAndClears)
{
    set("XDG_CONFIG_HOME", "/x/conf");
    setUserPreferencesRootOverride("/tmp/prefs");
    EXPECT_EQ(userRoot(), "/tmp/prefs/");
    setUserPreferencesRootOverride("/tmp/other/");
    EXPECT_EQ(userRoot(), "/tmp/other/");
    // An empty override counts as none, so XDG_CONFIG_HOME decides again.
    setUserPreferencesRootOverride("");
    EXPECT_EQ(userRoot(), "/x/conf/");
}

TEST_F(Preferences, SystemRootFromEnvironment)
{
    struct Case
    {
        const char* name;
        const char* configDirs;
        const char* root;
    };
    // The first absolute entry of the colon-separated list wins. "rel::/c/:/d" splits into "rel",
    // an empty entry, "/c/" and "/d"; the first two are passed over and "/c/" is taken. With no
    // absolute entry the root is "/etc/xdg/".
    const Case cases[] = {
        {"unset",                 nullptr,          "/etc/xdg/"},
        {"empty",                 "",               "/etc/xdg/"},
        {"first of a list",       "/a/b:/c",        "/a/b/"},
        {"relative ones skipped", "rel::/c/:/d",    "/c/"},
        {"only relative ones",    "rel:other",      "/etc/xdg/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set("XDG_CONFIG_DIRS", c.configDirs);
        EXPECT_EQ(systemRoot(), c.root);
    }
}

// The home folder: $HOME when absolute, else the user database's entry of the process's
// user (read here with getpwuid, the database's own interface).
TEST_F(Preferences, HomeFolderFromEnvironmentElseTheUserDatabase)
{
    const passwd* user = getpwuid(getuid());
    ASSERT_NE(user, nullptr);
    // Copied at once, since a later lookup may overwrite the record getpwuid points to. A slash is
    // added only if the entry has none at its end.
    const std::string database = std::string(user->pw_dir) + (std::string(user->pw_dir).back() == '/' ? "" : "/");
    struct Case
    {
        const char* name;
        const char* home; // null: unset
        std::string folder;
    };
    const Case cases[] = {
        {"absolute home", "/home/u", "/home/u/"},
        {"home with slash", "/home/u/", "/home/u/"},
        {"relative home", "home/u", database},
        {"empty home", "", database},
        {"no home", nullptr, database},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set("HOME", c.home);
        char buffer[kPathCapacity];
        const size_t length = userHomeFolder(buffer, sizeof buffer);
        EXPECT_EQ(std::string(buffer, length), c.folder);
    }
}

TEST_F(Preferences, RootThatDoesNotFitGivesNothing)
{
    set("XDG_CONFIG_HOME", "/abcdefgh");
    // Filled beforehand, so that the empty text checked below must come from the failing call.
    // "/abcdefgh" with its terminating 0 would just fit in 10 bytes; the added slash is what makes
    // it too long.
    char buffer[10] = "xxxxxxxxx";
    EXPECT_EQ(userPreferencesRoot(buffer, sizeof buffer), 0u) << "\"/abcdefgh/\" needs 11 bytes";
    EXPECT_STREQ(buffer, "");
    char exact[11];
    EXPECT_EQ(userPreferencesRoot(exact, sizeof exact), 10u);
    EXPECT_STREQ(exact, "/abcdefgh/");
}

namespace {

// Collects printed lines, joined by "|".
struct CPrinted
{
    std::string lines;
    // Tells no line at all from one empty line, as both leave the joined text empty.
    int count = 0;

    static void print(void* context, const char* line)
    {
        auto* self = static_cast<CPrinted*>(context);
        // Decided by the count and not by the text, so a separator also follows an empty first
        // line.
        if (self->count++ > 0)
            self->lines += "|";
        self->lines += line;
    }
};

} // namespace

TEST(Alert, PrintsTitleThenMessageLines)
{
    struct Case
    {
        const char* name;
        const char* title;
        const char* message;
        const char* lines;
        int count;
    };
    // A line end closes a line and does not open another: "one\ntwo\n" gives two message lines,
    // three with the title. An empty line between two others is kept. An empty or null title or
    // message adds no line.
    const Case cases[] = {
        {"one line",            "Title", "Message",          "Title|Message",     2},
        {"several lines",       "Title", "one\ntwo\nthree",  "Title|one|two|three", 4},
        {"final line end",      "Title", "one\ntwo\n",       "Title|one|two",     3},
        {"empty line kept",     "Title", "one\n\ntwo",       "Title|one||two",    4},
        {"empty title",         "",      "Message",          "Message",           1},
        {"empty message",       "Title", "",                 "Title",             1},
        {"null texts",          nullptr, nullptr,            "",                  0},
        {"utf-8 passes",        "T\xC3\xA9", "\xE2\x82\xAC", "T\xC3\xA9|\xE2\x82\xAC", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPrinted printed;
        setAlertPrinter(&CPrinted::print, &printed);
        showAlert(c.title, c.message);
        // Taken out in each pass, because the printer holds the address of an object that ends
        // with the loop body.
        setAlertPrinter(nullptr, nullptr);
        EXPECT_EQ(printed.lines, c.lines);
        EXPECT_EQ(printed.count, c.count);
    }
}

TEST(Alert, NothingWithoutPrinter)
{
    CPrinted printed;
    setAlertPrinter(&CPrinted::print, &printed);
    // A null function switches printing off even when a context comes with it.
    setAlertPrinter(nullptr, &printed);
    showAlert("Title", "Message");
    EXPECT_EQ(printed.count, 0);
}

TEST(Alert, MessagesFromThreadsAreNotInterleaved)
{
    struct CCheck
    {
        // The only line allowed next, or empty between messages, when a title from any thread may
        // come. After "T2" it is "a2", then "b2", then empty again; a "T1" arriving while "a2" is
        // due counts as broken. The fields have no lock of their own, so the check leans on the
        // printer being called by one thread at a time.
        std::string expectedNext;
        int broken = 0;
        static void print(void* context, const char* line)
        {
            auto* self = static_cast<CCheck*>(context);
            // Each message is "T<n>" then "a<n>" then "b<n>".
            std::string text = line;
            std::string id = text.substr(1);
            if (!self->expectedNext.empty() && text != self->expectedNext)
                ++self->broken;
            self->expectedNext = text[0] == 'T' ? "a" + id : text[0] == 'a' ? "b" + id : "";
        }
    } check;
    setAlertPrinter(&CCheck::print, &check);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            std::string title = "T" + std::to_string(t);
            std::string message = "a" + std::to_string(t) + "\nb" + std::to_string(t);
            for (int i = 0; i < 500; ++i)
                showAlert(title.c_str(), message.c_str());
        });
    // Joining first means that no thread can still print when the printer is removed and the count
    // is read.
    for (auto& t : threads)
        t.join();
    setAlertPrinter(nullptr, nullptr);
    EXPECT_EQ(check.broken, 0);
}

namespace {

std::string clipboard()
{
    std::string text;
    // The callback gets a length, and assign uses it, so 0 bytes inside the text survive. The
    // lambda captures nothing and thus converts to a plain function pointer; the target string
    // travels as the context.
    getClipboardText(
        [](void* context, const char* utf8, size_t length) { static_cast<std::string*>(context)->assign(utf8, length); },
        &text);
    return text;
}

} // namespace

TEST(Clipboard, RoundTrip)
{
    struct Case
    {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"ascii",          "Koren 12AX7"},
        {"utf-8",          "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB8"},
        {"inner 0 byte",   std::string("a\0b", 3)},
        {"long",           std::string(100000, 'x')},
        {"empty",          ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setClipboardText(c.text.data(), c.text.size());
        EXPECT_EQ(clipboard(), c.text);
    }
    // The last case left the clipboard empty, so a text goes in first to show that the empty one
    // replaces it.
    setClipboardText("first", 5);
    setClipboardText("", 0);
    EXPECT_EQ(clipboard(), "") << "a length of 0 empties it";
}

TEST(Clipboard, ReadersSeeWholeTexts)
{
    // The two texts differ in letter and in length, so a mixture or a cut copy equals neither.
    const std::string a(4096, 'a'), b(8192, 'b');
    std::atomic<bool> stop{false};
    std::thread writer([&] {
        for (int i = 0; i < 2000; ++i) {
            const std::string& text = (i % 2) ? a : b;
            setClipboardText(text.data(), text.size());
        }
        stop = true;
    });
    int torn = 0;
    while (!stop) {
        std::string seen = clipboard();
        // Empty is accepted because the reader may look before the first text is written.
        if (!seen.empty() && seen != a && seen != b)
            ++torn;
    }
    writer.join();
    EXPECT_EQ(torn, 0);
}

TEST(Uuid, VersionFourVariantOne)
{
    // Over many identifiers, every bit outside the six fixed ones takes both values.
    uint8_t ones[kUuidSize] = {}, zeros[kUuidSize] = {};
    std::set<std::string> seen;
    const int count = 256;
    for (int i = 0; i < count; ++i) {
        uint8_t id[kUuidSize];
        ASSERT_TRUE(createRandomUuid(id));
        // The version fills the upper four bits of byte 6 and the variant the top two of byte 8,
        // which makes the six fixed bits.
        EXPECT_EQ(id[6] >> 4, 4) << "version";
        EXPECT_EQ(id[8] >> 6, 2) << "variant";
        for (int b = 0; b < kUuidSize; ++b) {
            ones[b] |= id[b];
            // Gathers the bits that were 0 at least once, as the line above does for those that
            // were 1.
            zeros[b] |= uint8_t(~id[b]);
        }
        seen.insert(std::string(reinterpret_cast<const char*>(id), kUuidSize));
    }
    EXPECT_EQ(int(seen.size()), count) << "no identifier twice";
    for (int b = 0; b < kUuidSize; ++b) {
        SCOPED_TRACE(b);
        // Masks the fixed bits. For byte 6, ~0xF0 & 0xFF leaves 0x0F, so only its lower four bits
        // must have been seen both as 1 and as 0.
        uint8_t fixed = b == 6 ? 0xF0 : b == 8 ? 0xC0 : 0x00;
        EXPECT_EQ(ones[b] & zeros[b] & ~fixed & 0xFF, ~fixed & 0xFF) << "random bits vary";
    }
}
