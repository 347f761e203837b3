/*
 * Checks how an address is turned into the path of the module holding it, and that path into the
 * bundle folder around it. The expected answers come from independent sources: /proc/self/exe, the
 * kernel's memory map, and a real library copied into a bundle layout and loaded from there. The
 * layout rule is also tested on plain strings, which need no files on disk. The override is state
 * of the whole process, so the test that sets it also clears it before it ends.
 */
#include "Platform/Bundle.h"

#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

using namespace zek::platform;

namespace {

// Gives the absolute path with symbolic links followed, or an empty string when realpath fails,
// which is why callers assert that the result is not empty.
std::string resolved(const std::string& path)
{
    char buffer[PATH_MAX];
    return realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

// The file mapped at address, as the kernel lists it in /proc/self/maps.
std::string mappedFileAt(const void* address)
{
    std::ifstream maps("/proc/self/maps");
    std::string line;
    auto where = reinterpret_cast<uintptr_t>(address);
    while (std::getline(maps, line)) {
        std::istringstream fields(line);
        std::string range, permissions, offset, device, inode, path;
        fields >> range >> permissions >> offset >> device >> inode >> path;
        // The range reads "start-end" in hexadecimal without a prefix, hence base 16.
        uintptr_t start = std::stoull(range.substr(0, range.find('-')), nullptr, 16);
        uintptr_t end = std::stoull(range.substr(range.find('-') + 1), nullptr, 16);
        // The end is exclusive: for "1000-3000" the address 0x2fff matches and 0x3000 belongs to
        // the next mapping, if there is one.
        if (where >= start && where < end)
            return path;
    }
    return {};
}

// Builds the string from the returned length rather than the terminator, so a wrong length shows
// up as a wrong path.
std::string modulePath(const void* address)
{
    char buffer[kPathCapacity];
    size_t length = modulePathOf(address, buffer, sizeof buffer);
    return std::string(buffer, length);
}

std::string bundleOf(const void* address)
{
    char buffer[kPathCapacity];
    size_t length = bundlePathOf(address, buffer, sizeof buffer);
    return std::string(buffer, length);
}

// Does nothing when called; only its address matters, as a place known to lie in the test
// executable.
void functionOfThisProgram() {}

} // namespace

TEST(Bundle, ModulePathOfTheProgramIsTheRunningExecutable)
{
    std::string executable = resolved("/proc/self/exe");
    ASSERT_FALSE(executable.empty());
    EXPECT_EQ(modulePath(reinterpret_cast<const void*>(&functionOfThisProgram)), executable);

    // A test program sits in no bundle: it stands for itself.
    char buffer[kPathCapacity];
    size_t length = bundlePath(buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, length), executable);
}

TEST(Bundle, ModulePathOfASharedObjectIsTheMappedFile)
{
    // The standard output stream's record lives in the C library's data.
    const void* insideLibc = stdout;
    std::string mapped = mappedFileAt(insideLibc);
    ASSERT_FALSE(mapped.empty());
    // The map may name the file differently from the path the loader was given, so the mapped name
    // is resolved before comparing.
    EXPECT_EQ(modulePath(insideLibc), resolved(mapped));
}

TEST(Bundle, AddressOutsideAnyModuleGivesNothing)
{
    // The stack is mapped memory but belongs to no loaded module.
    int onTheStack = 0;
    // Filled beforehand, so the empty string checked below must have been written by the call.
    char buffer[8] = "garbage";
    EXPECT_EQ(modulePathOf(&onTheStack, buffer, sizeof buffer), 0u);
    EXPECT_STREQ(buffer, "");
}

// A bundle is recognised only as name.vst3/Contents/architecture/file, with a name before the
// suffix and exact case. "/opt/X.vst3/Contents/aarch64-linux/X.so" loses its last three parts and
// gives "/opt/X.vst3"; a path of another shape comes back unchanged.
TEST(Bundle, LayoutRule)
{
    struct Case
    {
        const char* name;
        const char* module;
        const char* bundle;
    };
    const Case cases[] = {
        {"plug-in layout",         "/home/u/.vst3/Brevantis.vst3/Contents/x86_64-linux/Brevantis.so", "/home/u/.vst3/Brevantis.vst3"},
        {"any architecture",       "/opt/X.vst3/Contents/aarch64-linux/X.so",                         "/opt/X.vst3"},
        {"bundle at the root",     "/B.vst3/Contents/x86_64-linux/B.so",                              "/B.vst3"},
        {"relative path",          "B.vst3/Contents/x86_64-linux/B.so",                               "B.vst3"},
        {"blank in folder",        "/a b/My Plug.vst3/Contents/x86_64-linux/My Plug.so",              "/a b/My Plug.vst3"},
        {"test program",           "/w/build/tests/zek_platform_tests",                               "/w/build/tests/zek_platform_tests"},
        {"no Contents folder",     "/opt/X.vst3/Other/x86_64-linux/X.so",                             "/opt/X.vst3/Other/x86_64-linux/X.so"},
        {"contents in lower case", "/opt/X.vst3/contents/x86_64-linux/X.so",                          "/opt/X.vst3/contents/x86_64-linux/X.so"},
        {"no architecture folder", "/opt/X.vst3/Contents/X.so",                                       "/opt/X.vst3/Contents/X.so"},
        {"not a .vst3 folder",     "/opt/X.vst2/Contents/x86_64-linux/X.so",                          "/opt/X.vst2/Contents/x86_64-linux/X.so"},
        {"bare .vst3 name",        "/opt/.vst3/Contents/x86_64-linux/X.so",                           "/opt/.vst3/Contents/x86_64-linux/X.so"},
        {"one level too deep",     "/opt/X.vst3/Contents/x86_64-linux/lib/X.so",                      "/opt/X.vst3/Contents/x86_64-linux/lib/X.so"},
        {"file name only",         "X.so",                                                            "X.so"},
        {"empty",                  "",                                                                ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        char buffer[kPathCapacity];
        size_t length = bundlePathForModule(c.module, buffer, sizeof buffer);
        EXPECT_EQ(std::string(buffer, length), c.bundle);
        EXPECT_EQ(length, strlen(buffer));
    }
}

TEST(Bundle, AnswerThatDoesNotFitGivesNothing)
{
    const char* module = "/opt/X.vst3/Contents/x86_64-linux/X.so";
    // Ten characters and the terminator: one byte short for the 11 characters of "/opt/X.vst3"
    // plus theirs.
    char small[11] = "xxxxxxxxxx";
    EXPECT_EQ(bundlePathForModule(module, small, sizeof small), 0u) << "\"/opt/X.vst3\" needs 12 bytes";
    EXPECT_STREQ(small, "");
    char exact[12];
    EXPECT_EQ(bundlePathForModule(module, exact, sizeof exact), 11u);
    EXPECT_STREQ(exact, "/opt/X.vst3");
}

// A real shared object loaded from inside a bundle layout is found through its address.
TEST(Bundle, ModuleLoadedFromABundle)
{
    const char* library = "/usr/lib/x86_64-linux-gnu/libz.so.1";
    if (!std::filesystem::exists(library))
        GTEST_SKIP() << "no shared object to copy";
    zek::test::CTempFolder temp;
    // Resolved first, so that a symbolic link in the temp folder's path cannot make the
    // comparisons below fail.
    std::string bundle = resolved(temp.path()) + "/Fake Plug.vst3";
    std::string folder = bundle + "/Contents/x86_64-linux";
    std::filesystem::create_directories(folder);
    std::filesystem::copy_file(library, folder + "/Fake Plug.so");

    void* handle = dlopen((folder + "/Fake Plug.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr) << dlerror();
    // Looked up through the handle, so the address lies in the copy even if the process has
    // another zlib loaded.
    void* symbol = dlsym(handle, "zlibVersion");
    ASSERT_NE(symbol, nullptr);
    EXPECT_EQ(modulePath(symbol), folder + "/Fake Plug.so");
    EXPECT_EQ(bundleOf(symbol), bundle);
    // Unloaded only after the checks, since the symbol's address belongs to no module once the
    // copy is unmapped.
    dlclose(handle);
}

TEST(Bundle, OverrideWinsAndClears)
{
    zek::test::CTempFolder temp;
    const void* address = reinterpret_cast<const void*>(&functionOfThisProgram);
    // Taken before the override is set, as the value that clearing must bring back.
    std::string real = bundleOf(address);

    setBundlePathOverride(temp.path().c_str());
    EXPECT_EQ(bundleOf(address), temp.path());
    char buffer[kPathCapacity];
    size_t length = bundlePath(buffer, sizeof buffer);
    EXPECT_EQ(std::string(buffer, length), temp.path());

    setBundlePathOverride("");
    EXPECT_EQ(bundleOf(address), real);
    // Set again so that the null pointer has an override to clear, as the empty string had.
    setBundlePathOverride(temp.path().c_str());
    setBundlePathOverride(nullptr);
    EXPECT_EQ(bundleOf(address), real);
}
