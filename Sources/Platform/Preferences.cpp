/*
 * Finds the settings and home folders from the environment and writes each into the caller's
 * buffer. Each lookup tries its sources in order and ends in folderOut, which adds the closing
 * slash and checks the fit, or in none, which reports failure. The override is shared state,
 * guarded by a spin lock.
 */
#include "Platform/Preferences.h"

#include "Platform/SpinLock.h"

#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <unistd.h>

namespace zek::platform {

namespace {

CSpinLock gOverrideLock;
char gOverride[kPathCapacity] = {};

// Writes the parts one after another, then a "/" unless the text already ends in one.
size_t folderOut(const char* first, size_t firstLength, const char* second, char* out, size_t capacity) noexcept
{
    if (capacity == 0)
        return 0;
    size_t secondLength = strlen(second);
    size_t length = firstLength + secondLength;
    // The zero length is tested first, so an empty text never reads the byte before first.
    bool addSlash = length == 0 || (secondLength ? second[secondLength - 1] : first[firstLength - 1]) != '/';
    // Leaves a byte for the final 0: "/etc/xdg" has 8 characters, 9 with its slash, and so needs a
    // capacity of 10.
    if (length + (addSlash ? 1 : 0) >= capacity) {
        out[0] = 0;
        return 0;
    }
    memcpy(out, first, firstLength);
    memcpy(out + firstLength, second, secondLength);
    if (addSlash)
        out[length++] = '/';
    out[length] = 0;
    return length;
}

size_t none(char* out, size_t capacity) noexcept
{
    if (capacity > 0)
        out[0] = 0;
    return 0;
}

} // namespace

size_t userPreferencesRoot(char* out, size_t capacity) noexcept
{
    {
        // Held until folderOut has copied the text, so a concurrent change of the override cannot
        // mix two paths.
        CSpinLockGuard guard(gOverrideLock);
        if (gOverride[0] != 0)
            return folderOut(gOverride, strlen(gOverride), "", out, capacity);
    }
    const char* configHome = getenv("XDG_CONFIG_HOME");
    if (configHome && configHome[0] == '/')
        return folderOut(configHome, strlen(configHome), "", out, capacity);
    const char* home = getenv("HOME");
    if (home && home[0] == '/') {
        size_t length = strlen(home);
        // Drops trailing slashes before the join: "/home/u//" gives "/home/u/.config/". A lone "/"
        // is kept and takes ".config" without another slash.
        while (length > 1 && home[length - 1] == '/')
            --length;
        return folderOut(home, length, length == 1 ? ".config" : "/.config", out, capacity);
    }
    return none(out, capacity);
}

size_t userHomeFolder(char* out, size_t capacity) noexcept
{
    const char* home = getenv("HOME");
    if (home && home[0] == '/')
        return folderOut(home, strlen(home), "", out, capacity);
    passwd entry{};
    passwd* found = nullptr;
    char buffer[4096];
    if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return folderOut(found->pw_dir, strlen(found->pw_dir), "", out, capacity);
    return none(out, capacity);
}

size_t systemPreferencesRoot(char* out, size_t capacity) noexcept
{
    const char* list = getenv("XDG_CONFIG_DIRS");
    for (const char* entry = list; entry && *entry;) {
        const char* end = strchr(entry, ':');
        size_t length = end ? size_t(end - entry) : strlen(entry);
        if (length > 0 && entry[0] == '/')
            return folderOut(entry, length, "", out, capacity);
        // Empty and relative entries are passed over: "rel::/opt/x" gives "/opt/x/". After the
        // last entry this lands on the final 0, which ends the loop.
        entry = end ? end + 1 : entry + length;
    }
    static constexpr char kDefault[] = "/etc/xdg";
    return folderOut(kDefault, sizeof kDefault - 1, "", out, capacity);
}

void setUserPreferencesRootOverride(const char* path) noexcept
{
    CSpinLockGuard guard(gOverrideLock);
    size_t length = path ? strlen(path) : 0;
    // Keeps room for the final 0 and for the slash that folderOut may add.
    if (length >= sizeof gOverride - 1)
        length = 0;
    memcpy(gOverride, path ? path : "", length);
    gOverride[length] = 0;
}

} // namespace zek::platform
