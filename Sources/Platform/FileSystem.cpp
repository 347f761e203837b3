/*
 * Carries out path operations through POSIX calls and builds three longer jobs on them: creating a
 * chain of folders, walking a folder through a callback, and swapping in new file contents. The
 * swap runs in a fixed order: a uniquely named neighbour is created, the caller's filler writes
 * it, then it is flushed, closed and renamed over the target. Replacing with plain bytes is the
 * same path with a ready-made filler. The one piece of shared state is an atomic counter that
 * keeps temporary names apart between threads.
 */
#include "Platform/FileSystem.h"
#include "Platform/FileHandle.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zek::platform {

namespace {

CEntryKind kindOfMode(mode_t mode) noexcept
{
    if (S_ISREG(mode))
        return CEntryKind::file;
    if (S_ISDIR(mode))
        return CEntryKind::folder;
    // Can match only because kindOfEntry asks with AT_SYMLINK_NOFOLLOW; a plain stat would
    // describe the link's target.
    if (S_ISLNK(mode))
        return CEntryKind::link;
    return CEntryKind::other;
}

// The kind the listing reports; DT_UNKNOWN (some file systems never fill it in) is asked
// for separately, without following a link.
CEntryKind kindOfEntry(DIR* folder, const dirent* entry) noexcept
{
    switch (entry->d_type) {
    case DT_REG:
        return CEntryKind::file;
    case DT_DIR:
        return CEntryKind::folder;
    case DT_LNK:
        return CEntryKind::link;
    case DT_UNKNOWN: {
        struct stat facts;
        // The name is resolved against the open folder, so neither the folder's path nor the
        // working directory matters. If the entry has vanished since, it is listed as other and
        // the listing goes on.
        if (fstatat(dirfd(folder), entry->d_name, &facts, AT_SYMLINK_NOFOLLOW) == 0)
            return kindOfMode(facts.st_mode);
        return CEntryKind::other;
    }
    default:
        return CEntryKind::other;
    }
}

// 0 when a folder is at path (created now or before), else the error.
int ensureFolder(const char* path) noexcept
{
    struct stat facts;
    // stat follows links, so a link to a folder counts as a folder.
    if (stat(path, &facts) == 0)
        return S_ISDIR(facts.st_mode) ? 0 : ENOTDIR;
    if (errno != ENOENT)
        return errno;
    if (mkdir(path, 0755) == 0)
        return 0;
    // Saved first, since the stat below may overwrite errno.
    int error = errno;
    // Someone else may have made it meanwhile.
    if (error == EEXIST && stat(path, &facts) == 0 && S_ISDIR(facts.st_mode))
        return 0;
    return error;
}

// Relaxed order is enough: the numbers only have to differ, and no other data is published through
// them.
std::atomic<unsigned> gTemporaryCounter{0};

// Creates a new hidden file beside path ("." + name + "." + a unique suffix), writable,
// permissions 0644 less the umask. Fails with ENAMETOOLONG when the name does not fit.
int createTemporaryBeside(const char* path, char* temporary, size_t capacity, int* descriptor) noexcept
{
    // The folder part keeps its slash: "/a/b.txt" has folderLength 3 and, with process id 41 and
    // serial 0, gives "/a/.b.txt.41-0~". Without a slash the file lands in the working directory.
    const char* slash = strrchr(path, '/');
    int folderLength = slash ? int(slash - path + 1) : 0;
    const char* name = path + folderLength;
    for (int attempt = 0; attempt < 100; ++attempt) {
        unsigned serial = gTemporaryCounter.fetch_add(1, std::memory_order_relaxed);
        int length = snprintf(temporary, capacity, "%.*s.%s.%ld-%u~", folderLength, path, name,
                              long(getpid()), serial);
        // snprintf returns the length it needed, so a value at or above capacity means the name
        // was cut.
        if (length < 0 || size_t(length) >= capacity)
            return ENAMETOOLONG;
        // O_EXCL refuses a name that already exists, such as a leftover from an earlier process
        // with the same id; the next round then tries a new serial.
        int opened = open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (opened >= 0) {
            *descriptor = opened;
            return 0;
        }
        if (errno != EEXIST && errno != EINTR)
            return errno;
    }
    return EEXIST;
}

} // namespace

bool pathExists(const char* path) noexcept
{
    // access follows links, so a link whose target is gone counts as absent.
    return access(path, F_OK) == 0;
}

bool folderExists(const char* path) noexcept
{
    DIR* folder = opendir(path);
    if (!folder)
        return false;
    closedir(folder);
    return true;
}

int pathInfo(const char* path, CPathInfo* info) noexcept
{
    struct stat facts;
    if (stat(path, &facts) != 0)
        return errno;
    info->isFolder = S_ISDIR(facts.st_mode);
    info->size = info->isFolder ? 0 : uint64_t(facts.st_size);
    info->modifiedSeconds = int64_t(facts.st_mtim.tv_sec);
    return 0;
}

int makeFolder(const char* path) noexcept
{
    return mkdir(path, 0755) == 0 ? 0 : errno;
}

int makeFolders(const char* path) noexcept
{
    size_t length = strlen(path);
    if (length == 0)
        return ENOENT;
    if (length >= kPathCapacity)
        return ENAMETOOLONG;
    char prefix[kPathCapacity];
    memcpy(prefix, path, length + 1);
    // Each separator after a name ends one prefix; the whole path is the last.
    for (size_t i = 1; i <= length; ++i) {
        // "/a//b/" yields "/a" and "/a//b": a separator after another separator ends no name.
        // Starting at 1 keeps prefix[i - 1] in range and skips the empty prefix before a leading
        // slash.
        bool endOfName = (i == length || prefix[i] == '/') && prefix[i - 1] != '/';
        if (!endOfName)
            continue;
        char kept = prefix[i];
        prefix[i] = 0;
        int error = ensureFolder(prefix);
        // Restored before the error check so the next round sees the full path again; at the end
        // of the path this puts back the terminator.
        prefix[i] = kept;
        if (error)
            return error;
    }
    return 0;
}

int removePath(const char* path) noexcept
{
    return remove(path) == 0 ? 0 : errno;
}

int renamePath(const char* from, const char* to) noexcept
{
    return rename(from, to) == 0 ? 0 : errno;
}

int listFolder(const char* path, CFolderVisitor visitor, void* context) noexcept
{
    DIR* folder = opendir(path);
    if (!folder)
        return errno;
    int error = 0;
    for (;;) {
        // readdir returns null both at the end and on failure, and only errno tells them apart. It
        // is cleared every round because the visitor may have changed it.
        errno = 0;
        const dirent* entry = readdir(folder);
        if (!entry) {
            error = errno;
            break;
        }
        const char* name = entry->d_name;
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)
            continue;
        // The name lies in readdir's buffer and may be overwritten by the next round, so a visitor
        // that keeps it must copy it.
        if (!visitor(context, name, kindOfEntry(folder, entry)))
            break;
    }
    closedir(folder);
    return error;
}

int replaceFile(const char* path, CFileFiller filler, void* context) noexcept
{
    char temporary[kPathCapacity];
    int descriptor = -1;
    if (int error = createTemporaryBeside(path, temporary, sizeof temporary, &descriptor))
        return error;

    int error = 0;
    struct stat replaced;
    // fchmod is not subject to the umask, so the old mode is carried over exactly, and it is set
    // before any contents are written.
    if (stat(path, &replaced) == 0 && S_ISREG(replaced.st_mode) && fchmod(descriptor, replaced.st_mode & 07777) != 0)
        error = errno;
    if (!error)
        error = filler(context, descriptor);
    // Flushed before the rename; otherwise a crash could leave the path naming a file whose data
    // never reached the disk.
    if (!error && fsync(descriptor) != 0)
        error = errno;
    // Closed on failure too, so the descriptor does not leak; its error counts only when nothing
    // failed earlier.
    if (close(descriptor) != 0 && !error)
        error = errno;
    if (!error && rename(temporary, path) != 0)
        error = errno;
    if (error)
        unlink(temporary);
    return error;
}

namespace {

// The filler context for replaceFileWithBytes. It borrows the caller's bytes and lives on the
// stack, which works because replaceFile calls the filler before it returns.
struct CWholeBytes
{
    const uint8_t* bytes;
    size_t size;

    static int fill(void* context, int descriptor)
    {
        const CWholeBytes& contents = *static_cast<CWholeBytes*>(context);
        size_t written = 0;
        // A write may take only part: of 10000 bytes, 4096 taken leaves 5904 for the next round.
        // Size 0 skips the loop and leaves an empty file.
        while (written < contents.size) {
            size_t done = 0;
            if (int error = writeFile(descriptor, contents.bytes + written, contents.size - written, &done))
                return error;
            if (done == 0)
                return -1; // the system took nothing and said nothing: give up
            written += done;
        }
        return 0;
    }
};

} // namespace

int replaceFileWithBytes(const char* path, const void* bytes, size_t size) noexcept
{
    CWholeBytes contents{static_cast<const uint8_t*>(bytes), size};
    return replaceFile(path, &CWholeBytes::fill, &contents);
}

} // namespace zek::platform
