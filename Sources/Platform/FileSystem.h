#pragma once
// Paths in the file system: tests, folders, removal, renaming, folder listing and the
// safe replacement of a file. Paths are UTF-8 byte strings with "/" as the separator,
// ready for the system (the framework turns its own strings into that form first).
//
// Results follow one rule: an int result is 0 on success, otherwise the system's error
// number (errno). Every call is safe from any thread; none keeps state of its own.

#include <cstddef>
#include <cstdint>

namespace zek::platform {

// Capacity, terminating 0 included, of a buffer that holds any path the platform hands out.
inline constexpr size_t kPathCapacity = 4096;

// True when something exists at the path (access with the existence test).
bool pathExists(const char* path) noexcept;

// True when the path names a folder that can be opened for listing (it is closed again).
bool folderExists(const char* path) noexcept;

struct CPathInfo
{
    bool isFolder = false;
    uint64_t size = 0;            // bytes; 0 for folders
    int64_t modifiedSeconds = 0;  // modification time, whole seconds since 1970
};

// Facts about what the path names, following symbolic links. ENOENT when nothing is there.
int pathInfo(const char* path, CPathInfo* info) noexcept;

// Creates one folder with permissions 0755 (less the process's umask). EEXIST when
// something is already there.
int makeFolder(const char* path) noexcept;

// Creates every missing folder along the path, from the root down, in that order; stops
// at the first failure and returns its error. Existing folders are fine; a part of the
// path that exists but is no folder gives ENOTDIR. An empty path gives ENOENT.
int makeFolders(const char* path) noexcept;

// Removes a file, or a folder when it is empty (POSIX remove).
int removePath(const char* path) noexcept;

// Renames within one file system; an existing file at the target is replaced atomically:
// every reader sees either the old or the new file (POSIX rename).
int renamePath(const char* from, const char* to) noexcept;

// What a folder entry is, as the folder reports it (a symbolic link is not followed).
enum class CEntryKind
{
    file,   // regular file
    folder,
    link,   // symbolic link
    other,  // device, pipe, socket
};

// Receives one folder entry; returns false to stop the listing.
using CFolderVisitor = bool (*)(void* context, const char* name, CEntryKind kind);

// Calls the visitor for every entry of the folder except "." and "..", in the order the
// system returns them; the folder stays open during the calls, so a visitor may list a
// subfolder. When the system cannot tell an entry's kind from the listing it is asked
// for it. Returns the error of opening or reading the folder, else 0 (also when the
// visitor stops the listing).
int listFolder(const char* path, CFolderVisitor visitor, void* context) noexcept;

// Fills a fresh file with the new contents; returns 0 on success or an error number
// (writeFile's, or any non-zero value of the caller's choosing) to abandon the file.
using CFileFiller = int (*)(void* context, int descriptor);

// Replaces the file at path without ever leaving it half written: a new file is created
// beside it (same folder, unique name), filled by the filler, flushed to disk, closed
// and renamed over the path. It gets the permissions of the file it replaces, or 0644
// (less the umask) for a new one. On any failure the temporary file is removed, the file
// at path is untouched, and the first error is returned (the filler's own, when it fails).
int replaceFile(const char* path, CFileFiller filler, void* context) noexcept;

// replaceFile with the given bytes as the whole new contents.
int replaceFileWithBytes(const char* path, const void* bytes, size_t size) noexcept;

} // namespace zek::platform
