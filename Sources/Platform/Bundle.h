#pragma once
// Where the plug-in lives: the file of the loaded module that holds a given address, and
// the bundle folder around it.
//
// The plug-in's bundle has the Linux VST3 layout
//     <folder>/Brevantis.vst3/Contents/x86_64-linux/Brevantis.so
// and its bundle path is the ".vst3" folder, without a trailing slash. A module that does
// not sit in that layout (a test program, a bare shared object) stands for itself: its
// bundle path is the module file's own path, so the folder "beside the bundle" is the
// folder that holds the module.
//
// Paths are absolute, with symbolic links resolved, as UTF-8 bytes. Each call writes into
// the caller's buffer, ends it with a 0 byte and returns the length; 0 means that there is
// no answer or that it does not fit (the buffer then holds the empty string).

#include "Platform/FileSystem.h"

#include <cstddef>

namespace zek::platform {

// The file of the module (the program or a loaded shared object) containing address.
size_t modulePathOf(const void* address, char* out, size_t capacity) noexcept;

// The bundle path for a module at modulePath (the layout rule alone, no file-system check):
// the "<name>.vst3" folder when the path ends in "<name>.vst3/Contents/<arch>/<file>",
// otherwise modulePath itself.
size_t bundlePathForModule(const char* modulePath, char* out, size_t capacity) noexcept;

// The bundle path of the module containing address; the override instead when one is set.
size_t bundlePathOf(const void* address, char* out, size_t capacity) noexcept;

// The bundle path of the module this code is linked into (the plug-in, or a test program).
size_t bundlePath(char* out, size_t capacity) noexcept;

// Makes bundlePathOf and bundlePath answer path (copied) whatever the address; null or the
// empty string removes the override, and so does a path of kPathCapacity bytes or more.
// Tests point it into a temp folder.
void setBundlePathOverride(const char* path) noexcept;

} // namespace zek::platform
