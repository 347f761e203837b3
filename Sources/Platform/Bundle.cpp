/*
 * Asks the dynamic loader which module holds an address, resolves that module's file path, and
 * climbs from it by text alone to the enclosing bundle folder. An override, kept under a spin
 * lock, takes precedence in bundlePathOf and so in bundlePath. Results go out through copyOut,
 * which writes the whole string or an empty one.
 */
#include "Platform/Bundle.h"

#include "Platform/FileSystem.h"
#include "Platform/SpinLock.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

namespace zek::platform {

namespace {

CSpinLock gOverrideLock;
char gOverride[kPathCapacity] = {};

size_t copyOut(const char* text, size_t length, char* out, size_t capacity) noexcept
{
    if (capacity == 0)
        return 0;
    // Equality fails too, since the 0 byte needs room: a capacity of 4 holds at most 3 characters.
    if (length >= capacity) {
        out[0] = 0;
        return 0;
    }
    memcpy(out, text, length);
    out[length] = 0;
    return length;
}

// Where the last name of path[0, end) begins: just after the last "/" before end.
size_t lastNameStart(const char* path, size_t end) noexcept
{
    size_t i = end;
    while (i > 0 && path[i - 1] != '/')
        --i;
    return i;
}

} // namespace

size_t modulePathOf(const void* address, char* out, size_t capacity) noexcept
{
    Dl_info info;
    link_map* module = nullptr;
    if (dladdr1(address, &info, reinterpret_cast<void**>(&module), RTLD_DL_LINKMAP) == 0 || !module)
        return copyOut("", 0, out, capacity);

    char resolved[PATH_MAX];
    if (module->l_name[0] == 0) {
        // The program itself: the loader knows it only by the name it was started with,
        // which may be relative or no path at all; the kernel knows the real file.
        ssize_t length = readlink("/proc/self/exe", resolved, sizeof resolved);
        // readlink adds no 0 byte and cuts a long target silently, so a full buffer counts as no
        // answer.
        if (length <= 0 || size_t(length) >= sizeof resolved)
            return copyOut("", 0, out, capacity);
        return copyOut(resolved, size_t(length), out, capacity);
    }
    if (!realpath(module->l_name, resolved))
        return copyOut("", 0, out, capacity);
    return copyOut(resolved, strlen(resolved), out, capacity);
}

size_t bundlePathForModule(const char* modulePath, char* out, size_t capacity) noexcept
{
    static constexpr char kExtension[] = ".vst3";
    static constexpr size_t kExtensionLength = sizeof kExtension - 1;
    const size_t length = strlen(modulePath);

    // Walk up: the file, the architecture folder, "Contents", the bundle.
    const size_t fileStart = lastNameStart(modulePath, length);
    // For "/a/B.vst3/Contents/x/B.so" the file starts at 21, the folder x at 19, "Contents" at 10
    // and the bundle name at 3, ending at 9, so the result is "/a/B.vst3". A start below 2 means
    // that no named folder lies above.
    if (fileStart < 2 || fileStart == length)
        return copyOut(modulePath, length, out, capacity);
    const size_t archEnd = fileStart - 1;
    const size_t archStart = lastNameStart(modulePath, archEnd);
    if (archStart < 2 || archStart == archEnd)
        return copyOut(modulePath, length, out, capacity);
    const size_t contentsEnd = archStart - 1;
    const size_t contentsStart = lastNameStart(modulePath, contentsEnd);
    if (contentsStart < 2 || contentsEnd - contentsStart != 8 || memcmp(modulePath + contentsStart, "Contents", 8) != 0)
        return copyOut(modulePath, length, out, capacity);
    const size_t bundleEnd = contentsStart - 1;
    const size_t bundleStart = lastNameStart(modulePath, bundleEnd);
    // The name must be longer than the extension: a folder called just ".vst3" does not count as a
    // bundle.
    if (bundleEnd - bundleStart <= kExtensionLength ||
        memcmp(modulePath + bundleEnd - kExtensionLength, kExtension, kExtensionLength) != 0)
        return copyOut(modulePath, length, out, capacity);
    return copyOut(modulePath, bundleEnd, out, capacity);
}

size_t bundlePathOf(const void* address, char* out, size_t capacity) noexcept
{
    {
        // The inner block gives the lock back before the loader and the file system are asked.
        CSpinLockGuard guard(gOverrideLock);
        if (gOverride[0] != 0)
            return copyOut(gOverride, strlen(gOverride), out, capacity);
    }
    char module[kPathCapacity];
    if (modulePathOf(address, module, sizeof module) == 0)
        return copyOut("", 0, out, capacity);
    return bundlePathForModule(module, out, capacity);
}

size_t bundlePath(char* out, size_t capacity) noexcept
{
    return bundlePathOf(reinterpret_cast<const void*>(&bundlePath), out, capacity);
}

void setBundlePathOverride(const char* path) noexcept
{
    CSpinLockGuard guard(gOverrideLock);
    size_t length = path ? strlen(path) : 0;
    if (length >= sizeof gOverride)
        length = 0;
    // With a null path the length is 0, so nothing is copied and the next line empties the
    // override.
    memcpy(gOverride, path ? path : "", length);
    gOverride[length] = 0;
}

} // namespace zek::platform
