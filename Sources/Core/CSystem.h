#pragma once
// CSystem: the framework's contact with the operating system, as static operations on
// CString values: the plug-in bundle's location, path tidying, file and folder tests
// and changes, folder listing with wildcard filters, the preferences folders, file-name
// extensions, notices and alerts, the text form of a UUID, the clipboard, the
// conversions to and from the host's UTF-16 strings, and the reports of error lists.
// Every OS service is reached through the platform layer (Platform/*).
//
// Paths are CStrings with forward slashes; a folder path normally ends in "/". Before
// a path reaches the file system it is encoded by toNativePath (a backslash counts as
// "/").
//
// Threads: the operations keep no state except the bundle path and folder, written at
// start-up before other threads exist and only read afterwards; every operation may be
// called from any thread. None is for the audio thread: they allocate from the pool and
// most of them block on the file system or the log output.

#include "Core/CMap.h"
#include "Core/CStringMapOrder.h"
#include "Core/CString.h"
#include "Core/CStringArray.h"
#include "Core/CStringUTF8Buffer.h"

#include <cstdint>

namespace zek {

class CErrorList;

// One entry of a folder listing: the last path component and whether it is a folder.
struct CFileListEntry
{
    CString name;
    bool isFolder = false;
};

// A folder listing: full path to entry, ordered by path.
using CFileList = CMap<CString, CFileListEntry>;

class CSystem
{
public:
    CSystem() = delete;

    // ---- bundle ------------------------------------------------------------------
    // Start-up (called by the application's start-up): when the build information has
    // a "_bundle-id", the bundle of this module is looked up and its path stored as the
    // bundle path (left as it was when there is none). Then, when the bundle folder is
    // still empty, it becomes the bundle path up to and including its last "/" (it
    // stays empty when the path has no "/"). Loading thread only.
    static void initBundlePaths();
    // The plug-in bundle's path without a trailing slash; empty until found.
    static const CString& bundlePath();
    // The folder holding the bundle, with a trailing slash; empty until found.
    static const CString& bundleFolder();
    // The author credit shown in usage texts.
    static const CString& authorCredit();

    // ---- host strings (UTF-16) -----------------------------------------------------
    // Decodes count units (-1: all), ending early at a 0 unit. A high surrogate followed by a
    // low one gives one character; every other unit, a lone surrogate included, gives
    // itself. The result is narrow while every character is at most 255.
    static CString fromUTF16(const char16_t* text, int32_t count = -1);
    // The number of UTF-16 units toUTF16 writes for the whole text (no terminator).
    static int32_t utf16Length(const CString& text);
    // Writes the text as UTF-16 into out and ends it with a 0 unit; capacity counts that
    // terminator. Characters up to U+FFFF are one unit each (a surrogate value as
    // itself), characters up to U+10FFFF a surrogate pair, anything else U+FFFD. Text
    // that does not fit is cut before the first character that does not (a pair is
    // never split). Returns the units written without the terminator; nothing is
    // written when capacity is 0 or less.
    static int32_t toUTF16(const CString& text, char16_t* out, int32_t capacity);

    // ---- UUIDs -------------------------------------------------------------------
    static constexpr int32_t kUuidSize = 16;
    // Reads the text form "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX": clears out, then takes
    // the 32 hexadecimal digits (either case) at positions 0-7, 9-12, 14-17, 19-22 and
    // 24-35 as bytes 0 to 15, the first digit of each pair the high half. The
    // characters at 8, 13, 18 and 23 and anything after position 35 are not examined.
    // False for a text shorter than 36 characters (out all zero) or at the first
    // character that is no digit (the bytes read so far stay set).
    static bool parseUUID(const CString& text, uint8_t out[kUuidSize]);
    // The text form of 16 bytes, upper-case digits, 36 characters.
    static CString formatUUID(const uint8_t bytes[kUuidSize]);
    // The text form of a new random (version 4) UUID; empty when the system has no
    // random source.
    static CString createUUID();

    // ---- paths -------------------------------------------------------------------
    // The path as zero-terminated UTF-8 for the file system: every backslash as "/",
    // surrogates and values above U+10FFFF left out.
    static CStringUTF8Buffer toNativePath(const CString& path);
    // The working folder ending in "/"; empty when it cannot be read.
    static CString getCurrentFolder();
    // An absolute, tidied path: empty for an empty path; a path not beginning with "/"
    // or a backslash is put behind the working folder; backslashes become "/"; "/./"
    // becomes "/"; "x/../" is removed with its component x ("/a/b/../c" gives "/a/c").
    // A "/../" that climbs above the root stops there ("/../x" gives "/x").
    static CString getFullPath(const CString& path);
    // Tidies a path in place: backslashes become "/", runs of separators collapse to
    // one, leading blanks go. An empty result becomes "/". With a ":" (the last one),
    // a "/" follows it ("D:x" gives "D:/x"); without one, the path gets a leading "/".
    // With trailingSlash the path ends in "/".
    static void fixPath(CString& path, bool trailingSlash);
    // The text after the last "." in lower case ("Preset.CPF" gives "cpf"); empty when
    // there is no "." or the name ends in one. The search does not stop at "/".
    static CString getFileExt(const CString& name);

    // ---- files and folders (true means success) -----------------------------------
    // Something exists at the path; an empty path counts as existing.
    static bool fileExists(const CString& path);
    // A folder that can be opened for listing; an empty path counts as existing.
    static bool folderExists(const CString& path);
    // The modification time in whole seconds since 1970 (seconds untouched on failure).
    static bool getFileTime(const CString& path, int64_t& seconds);
    // True when either file is missing or the first was modified earlier (whole seconds).
    static bool isFileOlder(const CString& first, const CString& second);
    // Creates every missing folder along the path, from the root down (mode 0755);
    // stops with false at the first that cannot be made. An empty path gives false.
    static bool createFolders(const CString& path);
    // Removes a file, or a folder when it is empty; both behave alike.
    static bool removeFile(const CString& path);
    static bool removeFolder(const CString& path);
    static bool renameFile(const CString& oldPath, const CString& newPath);

    // Adds the entries of a folder to result, keyed by full path (the folder path, "/"
    // added when it ends in no separator, "./" for an empty folder, then the name).
    // Names that are empty or begin with "." are skipped. Files (symbolic links
    // included) are added when matchFilters accepts them. Folders are handled only when
    // recursive: added when addFolders (not filtered), then listed the same way.
    // Devices, pipes and sockets are ignored. A folder that cannot be listed gives the
    // error "Folder '<path>' cannot be opened" (what was added stays added).
    [[nodiscard]]
    static CErrorList* collectFiles(const CString& folder, bool recursive, bool addFolders, CFileList& result,
                                    const CStringArray& includes, const CStringArray& excludes);
    // The name in lower case is matched against the patterns ("*" and "?"): rejected
    // when an exclude pattern matches, else accepted when there are no include patterns
    // or one matches.
    static bool matchFilters(const CString& name, const CStringArray& includes, const CStringArray& excludes);

    // The folder under which settings are kept, ending in "/" (the user's configuration
    // folder, or the system-wide one when user is false); empty when there is none.
    // The folders are not created.
    static CString getPreferencesFolder(bool user);
    static CString getUserPreferencesFolder() { return getPreferencesFolder(true); }
    static CString getLocalPreferencesFolder() { return getPreferencesFolder(false); }

    // ---- notices and alerts --------------------------------------------------------
    // This platform shows no windows of its own: a notice or an alert is printed through
    // the log (the title, then each line of the message). Level: 0 note, 1 caution,
    // 2 plain notice.
    static void showNotice(const CString& title, const CString& message, int32_t level);
    // Prints the alert as showNotice does. Nobody can answer it, so it never reports
    // the default button as chosen: returns false.
    static bool showAlert(const CString& title, const CString& message, const CString& defaultButton,
                          const CString& alternateButton);

    // ---- clipboard -----------------------------------------------------------------
    // The clipboard's text decoded from UTF-8 (up to a 0 byte); empty when there is none.
    static void getClipboardText(CString& out);
    static CString getClipboardText();
    // Replaces the clipboard's contents by the text as UTF-8.
    static void setClipboardText(const CString& text);

    // ---- error reports -------------------------------------------------------------
    // Placeholder substitution of message templates (see zek::formatMessage).
    static CString formatMessage(const CString& messageTemplate, const CString* const* arguments,
                                 int32_t argumentCount);
    // The report of a failure no caller can take: prints the list through the log and
    // releases it; shows no alert. Null does nothing.
    static void showErrorMessage(CErrorList* list);
    // When line 0 is not empty, writes the list to the standard output; releases it.
    // Null does nothing.
    static void printErrorList(CErrorList* list);
    // Every line followed by "\n", then releases the list; empty for null.
    static CString getErrorText(CErrorList* list);

    // ---- start-up items 10 to 12 (loading thread only) ------------------------------
    // The bundle path, constructed empty. From its construction until its release the
    // platform's alerts are printed through the log.
    static void constructBundlePath();
    static void releaseBundlePath();
    // The bundle folder, constructed empty.
    static void constructBundleFolder();
    static void releaseBundleFolder();
    // The author credit.
    static void constructAuthorCredit();
    static void releaseAuthorCredit();
};

} // namespace zek
