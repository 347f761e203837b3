#pragma once
// The folders under which settings are kept: the user's configuration folder, and the
// system-wide one that is read only. The framework puts each settings store in a folder
// below one of them. And the user's home folder, where a file panel with no folder of
// its own starts.
//
// Each call writes an absolute folder path ending in "/" into the caller's buffer, ends it
// with a 0 byte and returns the length; 0 means that there is no such folder or that it
// does not fit (the buffer then holds the empty string). The folders are not created.

#include "Platform/FileSystem.h"

#include <cstddef>

namespace zek::platform {

// The user's settings root: $XDG_CONFIG_HOME, else $HOME/.config; 0 when neither gives an
// absolute path (a relative $XDG_CONFIG_HOME is ignored, as the desktop standard asks).
// The override instead when one is set.
size_t userPreferencesRoot(char* out, size_t capacity) noexcept;

// The system-wide settings root: the first absolute folder of $XDG_CONFIG_DIRS (a list
// separated by ":"), else /etc/xdg.
size_t systemPreferencesRoot(char* out, size_t capacity) noexcept;

// The user's home folder: $HOME when it is an absolute path, else the home folder the
// user database gives the process's user; 0 when neither does.
size_t userHomeFolder(char* out, size_t capacity) noexcept;

// Makes userPreferencesRoot answer path (copied, a "/" added when missing); null or the
// empty string removes the override, and so does a path that does not fit kPathCapacity.
// Tests point it into a temp folder so that they never touch the real home.
void setUserPreferencesRootOverride(const char* path) noexcept;

} // namespace zek::platform
