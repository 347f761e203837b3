/*
 * Turns CString values into the bytes, UTF-16 units and callbacks the host works with, and back.
 * File operations encode their paths through toNativePath just before calling the platform layer.
 * A folder listing alternates between collectFiles and collectEntry, one round per folder level,
 * filling a single result map and carrying an error back through the context. The bundle path,
 * bundle folder and author credit are built in static raw storage, so each must be constructed
 * before its accessor or initBundlePaths is called, and released after its last use.
 */
#include "Core/CSystem.h"

#include "Core/CBuildInfo.h"
#include "Core/CConsole.h"
#include "Core/CErrorList.h"
#include "Platform/Alert.h"
#include "Platform/Bundle.h"
#include "Platform/Clipboard.h"
#include "Platform/FileSystem.h"
#include "Platform/Preferences.h"
#include "Platform/Uuid.h"

#include <filesystem>
#include <new>
#include <string>
#include <system_error>

namespace zek {

namespace {

// Items 10 to 12 of the start-up order, built and destroyed in their places there.
alignas(CString) unsigned char gBundlePathStorage[sizeof(CString)];
alignas(CString) unsigned char gBundleFolderStorage[sizeof(CString)];
alignas(CString) unsigned char gAuthorCreditStorage[sizeof(CString)];

// Placement new puts the object into plain bytes, and launder gives a valid pointer to it. The
// result may be used only between the matching construct and release calls.
CString& stored(unsigned char* storage) noexcept
{
    return *std::launder(reinterpret_cast<CString*>(storage));
}

constexpr const char* kAuthorCredit = "Quenlar";

void printAlertLine(void*, const char* line)
{
    CConsole::printLine(line, true);
}

// Takes the whole 32-bit character, so a wide character ends at -1 instead of being cut down to
// some digit's code.
int32_t hexDigitValue(int32_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

bool isHighSurrogate(int32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(int32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// UTF-16 units of one character as toUTF16 writes it.
int32_t utf16Units(int32_t c)
{
    // Values outside the pair range, negative ones included, count as one unit because toUTF16
    // writes one unit for them. The two must agree, or utf16Length gives the wrong size.
    return c >= 0x10000 && c <= 0x10FFFF ? 2 : 1;
}

// ---- folder listing ----------------------------------------------------------------

struct CCollectContext
{
    // The references point at collectFiles' locals and parameters, so a context is good for one
    // listing call only. A nested folder gets a context of its own, while result stays the same
    // map at every level.
    const CString& folder;
    bool recursive;
    bool addFolders;
    CFileList& result;
    const CStringArray& includes;
    const CStringArray& excludes;
    CErrorList* error;
};

// Receives one entry from platform::listFolder. It returns false only after a nested listing
// failed and its error was stored in the context, where collectFiles picks it up.
bool collectEntry(void* context, const char* name, platform::CEntryKind kind)
{
    CCollectContext& c = *static_cast<CCollectContext*>(context);
    CString entryName;
    entryName.setFromUTF8(name);
    // This test also drops "." and "..", which would otherwise lead a recursive listing back into
    // the same folders.
    if (entryName.isEmpty() || entryName.charAt(0) == '.')
        return true;

    if (kind == platform::CEntryKind::file || kind == platform::CEntryKind::link) {
        if (CSystem::matchFilters(entryName, c.includes, c.excludes)) {
            CFileList::Node* node = c.result.findOrInsert(c.folder + entryName);
            node->value.name = entryName;
            node->value.isFolder = false;
        }
    } else if (kind == platform::CEntryKind::folder && c.recursive) {
        const CString path = c.folder + entryName;
        if (c.addFolders) {
            CFileList::Node* node = c.result.findOrInsert(path);
            node->value.name = entryName;
            node->value.isFolder = true;
        }
        // The descent does not ask the filters: a folder whose name matches an exclude pattern is
        // still searched, and its files are judged by their own names.
        if (CErrorList* error = CSystem::collectFiles(path + "/", true, c.addFolders, c.result, c.includes,
                                                      c.excludes)) {
            c.error = ZEK_PASS_ON(error);
            return false;
        }
    }
    return true;
}

} // namespace

// ---- bundle ------------------------------------------------------------------------

void CSystem::initBundlePaths()
{
    CString& path = stored(gBundlePathStorage);
    if (CBuildInfo::global().find(CString("_bundle-id"))) {
        char buffer[platform::kPathCapacity];
        const size_t length = platform::bundlePath(buffer, sizeof buffer);
        if (length > 0)
            path.setFromUTF8(buffer, int32_t(length));
    }
    CString& folder = stored(gBundleFolderStorage);
    if (folder.isEmpty()) {
        // For "/opt/Name" the last slash is at 4, so the first five characters, "/opt/", are
        // taken. An empty path has no slash and leaves the folder empty.
        const int32_t slash = path.findReverse("/");
        if (slash >= 0)
            folder = path.mid(0, slash + 1);
    }
}

const CString& CSystem::bundlePath()
{
    return stored(gBundlePathStorage);
}

const CString& CSystem::bundleFolder()
{
    return stored(gBundleFolderStorage);
}

const CString& CSystem::authorCredit()
{
    return stored(gAuthorCreditStorage);
}

// ---- host strings ------------------------------------------------------------------

CString CSystem::fromUTF16(const char16_t* text, int32_t count)
{
    CString result;
    if (!text)
        return result;
    // The text ends at its first 0 unit, or after count units.
    int32_t end = 0;
    // A negative count leaves the 0 unit as the only end. The count is tested first, so
    // text[count] is never read.
    while ((count < 0 || end < count) && text[end] != 0)
        ++end;
    count = end;
    // First pass: the number of characters and whether any needs 32 bits.
    int32_t length = 0;
    bool wide = false;
    // This pass must recognise pairs exactly as the second one does, since the length found here
    // fixes how many characters the second may write.
    for (int32_t i = 0; i < count; ++i, ++length) {
        if (isHighSurrogate(text[i]) && i + 1 < count && isLowSurrogate(text[i + 1]))
            ++i;
        // After a pair, i stands on the low surrogate, which is above 0xFF, so a pair makes the
        // result wide too.
        if (text[i] > 0xFF)
            wide = true;
    }
    // The width is settled before the length is set and before the second pass picks the matching
    // character pointer.
    if (wide)
        result.makeWide(0);
    result.setLength(length, false);
    int32_t at = 0;
    for (int32_t i = 0; i < count; ++i) {
        int32_t c = text[i];
        if (isHighSurrogate(c) && i + 1 < count && isLowSurrogate(text[i + 1])) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        }
        if (wide)
            result.wideChars()[at++] = c;
        else
            result.narrowChars()[at++] = CString::NarrowChar(c);
    }
    return result;
}

int32_t CSystem::utf16Length(const CString& text)
{
    // Narrow characters are at most 255 and take one unit each, so the length is already the
    // answer.
    if (!text.isWide())
        return text.length();
    int32_t units = 0;
    for (int32_t i = 0; i < text.length(); ++i)
        units += utf16Units(text.charAt(i));
    return units;
}

int32_t CSystem::toUTF16(const CString& text, char16_t* out, int32_t capacity)
{
    if (!out || capacity <= 0)
        return 0;
    int32_t written = 0;
    for (int32_t i = 0; i < text.length(); ++i) {
        const int32_t c = text.charAt(i);
        const int32_t units = utf16Units(c);
        // One place is kept for the final 0. With capacity 3 and one unit written, a pair would
        // need 1 + 2 > 2, so the text ends before it.
        if (written + units > capacity - 1)
            break;
        if (units == 2) {
            // 0x1F600 less 0x10000 is 0xF600; its upper bits 0x3D give D83D and its low ten bits
            // 0x200 give DE00.
            out[written++] = char16_t(0xD800 + ((c - 0x10000) >> 10));
            out[written++] = char16_t(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else if (c >= 0 && c <= 0xFFFF) {
            out[written++] = char16_t(c);
        } else {
            out[written++] = char16_t(0xFFFD);
        }
    }
    out[written] = 0;
    return written;
}

// ---- UUIDs -------------------------------------------------------------------------

bool CSystem::parseUUID(const CString& text, uint8_t out[kUuidSize])
{
    // The digits are merged in with OR below, so old contents of out would mix with the result.
    for (int32_t i = 0; i < kUuidSize; ++i)
        out[i] = 0;
    if (text.length() < 36)
        return false;
    int32_t digit = 0;
    for (int32_t position = 0; position < 36; ++position) {
        if (position == 8 || position == 13 || position == 18 || position == 23)
            continue;
        const int32_t value = hexDigitValue(text.charAt(position));
        if (value < 0)
            return false;
        // Counting digits apart from positions keeps the pairs aligned across the hyphens:
        // position 9 holds digit 8, the high half of byte 4. "1A" first sets 0x10, then adds 0x0A.
        out[digit / 2] |= uint8_t(digit % 2 == 0 ? value << 4 : value);
        ++digit;
    }
    return true;
}

CString CSystem::formatUUID(const uint8_t bytes[kUuidSize])
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    // 32 digits, 4 hyphens and the terminating 0.
    char text[37];
    int32_t at = 0;
    for (int32_t i = 0; i < kUuidSize; ++i) {
        // Hyphens before these bytes land at positions 8, 13, 18 and 23, the ones parseUUID skips.
        if (i == 4 || i == 6 || i == 8 || i == 10)
            text[at++] = '-';
        text[at++] = kDigits[bytes[i] >> 4];
        text[at++] = kDigits[bytes[i] & 0xF];
    }
    text[at] = 0;
    return CString(text);
}

CString CSystem::createUUID()
{
    uint8_t bytes[kUuidSize];
    if (!platform::createRandomUuid(bytes))
        return CString();
    return formatUUID(bytes);
}

// ---- paths -------------------------------------------------------------------------

CStringUTF8Buffer CSystem::toNativePath(const CString& path)
{
    // The returned buffer owns the bytes. A pointer from c_str() on the temporary lasts only to
    // the end of the full expression, so a caller needing it longer must keep the buffer.
    CString slashed(path);
    slashed.replaceAll("\\", "/");
    return slashed.toUTF8();
}

CString CSystem::getCurrentFolder()
{
    // With an error code, current_path reports a failure here instead of throwing.
    std::error_code error;
    const std::string folder = std::filesystem::current_path(error).string();
    CString result;
    if (error || folder.empty())
        return result;
    result.setFromUTF8(folder.data(), int32_t(folder.size()));
    // The root folder is already "/" and must not become "//".
    if (result.charAt(result.length() - 1) != '/')
        result.appendChar('/');
    return result;
}

CString CSystem::getFullPath(const CString& path)
{
    if (path.isEmpty())
        return CString();
    CString full;
    if (path.charAt(0) == '/' || path.charAt(0) == '\\')
        full = path;
    else
        full = getCurrentFolder() + path;
    full.replaceAll("\\", "/");

    // This pass has to come before the "/../" pass. Otherwise "/a/./../b" would lose "." as the
    // component and give "/a/b" instead of "/b". Searching from the start again after each
    // replacement also catches overlaps such as "/././".
    for (int32_t p; (p = full.find("/./")) >= 0;)
        full.replaceAt(p, 3, "/");

    for (int32_t p; (p = full.find("/../")) >= 0;) {
        if (p == 0) {
            // Nothing to climb above the root: "/../x" is "/x".
            full.replaceAt(0, 3, "");
            continue;
        }
        // Keep the "/" before the component, drop the component and the "/../".
        const int32_t slash = full.findReverse("/", p - 1);
        // In "/a/b/../c" p is 4 and the slash before it is at 2, so from is 3 and the five
        // characters "b/../" go, leaving "/a/c". Without an earlier slash, possible when the
        // working folder could not be read, removal starts at 0: "a/../b" gives "b".
        const int32_t from = slash >= 0 ? slash + 1 : 0;
        full.replaceAt(from, p + 4 - from, "");
    }
    return full;
}

// Builds the result in a separate string, because the loop reads path until its end; path is
// replaced last. "  a//b" becomes "a/b" in the loop and "/a/b" after it.
void CSystem::fixPath(CString& path, bool trailingSlash)
{
    CString tidy;
    bool leading = true;
    bool afterSeparator = false;
    for (int32_t i = 0; i < path.length(); ++i) {
        const int32_t c = path.charAt(i);
        if (leading && c == ' ')
            continue;
        leading = false;
        if (c == '/' || c == '\\') {
            if (!afterSeparator)
                tidy.appendChar('/');
            afterSeparator = true;
            continue;
        }
        afterSeparator = false;
        tidy.append(path.mid(i, 1));
    }

    if (tidy.isEmpty()) {
        tidy.appendChar('/');
    } else {
        // A path with a colon gets no leading "/", only one behind the last colon: "D:" gives
        // "D:/", and in "D:x" the slash is inserted at index 2.
        const int32_t colon = tidy.findReverse(":");
        if (colon >= 0) {
            if (colon == tidy.length() - 1)
                tidy.appendChar('/');
            else if (tidy.charAt(colon + 1) != '/')
                tidy.replaceAt(colon + 1, 0, "/");
        } else if (tidy.charAt(0) != '/') {
            tidy.replaceAt(0, 0, "/");
        }
    }
    // An empty text has become "/" by now, so there is a last character to look at.
    if (trailingSlash && tidy.charAt(tidy.length() - 1) != '/')
        tidy.appendChar('/');
    path = tidy;
}

CString CSystem::getFileExt(const CString& name)
{
    const int32_t dot = name.findReverse(".");
    // A dot at index 0 counts as well, so ".cfg" gives "cfg".
    if (dot < 0 || dot == name.length() - 1)
        return CString();
    return name.mid(dot + 1).toLower();
}

// ---- files and folders -------------------------------------------------------------

bool CSystem::fileExists(const CString& path)
{
    return path.isEmpty() || platform::pathExists(toNativePath(path).c_str());
}

bool CSystem::folderExists(const CString& path)
{
    return path.isEmpty() || platform::folderExists(toNativePath(path).c_str());
}

bool CSystem::getFileTime(const CString& path, int64_t& seconds)
{
    platform::CPathInfo info;
    if (platform::pathInfo(toNativePath(path).c_str(), &info) != 0)
        return false;
    seconds = info.modifiedSeconds;
    return true;
}

bool CSystem::isFileOlder(const CString& first, const CString& second)
{
    int64_t firstTime = 0;
    int64_t secondTime = 0;
    if (!getFileTime(first, firstTime) || !getFileTime(second, secondTime))
        return true;
    // Equal times give false, so a difference within the same second does not show.
    return firstTime < secondTime;
}

bool CSystem::createFolders(const CString& path)
{
    if (path.isEmpty())
        return false;
    CString slashed(path);
    slashed.replaceAll("\\", "/");
    CStringArray parts;
    slashed.split(parts, '/', false, true);

    CString prefix;
    for (int i = 0; i < parts.count(); ++i) {
        // An empty part, such as the one before a leading "/", adds only its slash. "/a/b" is thus
        // tried as "/a" and then as "/a/b".
        if (parts[i].isEmpty()) {
            prefix.appendChar('/');
            continue;
        }
        prefix.append(parts[i]);
        // "D:" is tested as "D:/"; the flag then stops a second slash from being added below.
        const bool afterColon = prefix.charAt(prefix.length() - 1) == ':';
        if (afterColon)
            prefix.appendChar('/');
        // makeFolder is called only where folderExists finds nothing. Folders made before a
        // failure are not removed again.
        if (!folderExists(prefix) && platform::makeFolder(toNativePath(prefix).c_str()) != 0)
            return false;
        if (!afterColon)
            prefix.appendChar('/');
    }
    return true;
}

bool CSystem::removeFile(const CString& path)
{
    return platform::removePath(toNativePath(path).c_str()) == 0;
}

bool CSystem::removeFolder(const CString& path)
{
    return platform::removePath(toNativePath(path).c_str()) == 0;
}

bool CSystem::renameFile(const CString& oldPath, const CString& newPath)
{
    return platform::renamePath(toNativePath(oldPath).c_str(), toNativePath(newPath).c_str()) == 0;
}

CErrorList* CSystem::collectFiles(const CString& folder, bool recursive, bool addFolders, CFileList& result,
                                  const CStringArray& includes, const CStringArray& excludes)
{
    CString folderPath;
    if (folder.isEmpty()) {
        folderPath = "./";
    } else {
        folderPath = folder;
        const int32_t last = folder.charAt(folder.length() - 1);
        if (last != '/' && last != '\\')
            folderPath.appendChar('/');
    }

    CCollectContext context{folderPath, recursive, addFolders, result, includes, excludes, nullptr};
    // After a nested failure context.error already names the deeper folder. The second test keeps
    // that error from being replaced, and lost, by one for this folder.
    if (platform::listFolder(toNativePath(folderPath).c_str(), collectEntry, &context) != 0 && !context.error)
        return ZEK_ERROR("@zekstr_CSystem_collectFiles_FolderError Folder '%1' cannot be opened", folderPath);
    return context.error;
}

bool CSystem::matchFilters(const CString& name, const CStringArray& includes, const CStringArray& excludes)
{
    // Only the name is lowered; the patterns are passed on as the caller wrote them.
    const CString lower = name.toLower();
    // Excludes are tried first, so they win: with include "*" and exclude "*.tmp", "a.tmp" is
    // rejected.
    for (int i = 0; i < excludes.count(); ++i)
        if (lower.matchWildcard(excludes[i]))
            return false;
    if (includes.isEmpty())
        return true;
    for (int i = 0; i < includes.count(); ++i)
        if (lower.matchWildcard(includes[i]))
            return true;
    return false;
}

CString CSystem::getPreferencesFolder(bool user)
{
    char buffer[platform::kPathCapacity];
    const size_t length = user ? platform::userPreferencesRoot(buffer, sizeof buffer)
                               : platform::systemPreferencesRoot(buffer, sizeof buffer);
    CString folder;
    if (length > 0)
        folder.setFromUTF8(buffer, int32_t(length));
    return folder;
}

// ---- notices and alerts ------------------------------------------------------------

void CSystem::showNotice(const CString& title, const CString& message, int32_t /*level*/)
{
    platform::showAlert(title.toUTF8().c_str(), message.toUTF8().c_str());
}

bool CSystem::showAlert(const CString& title, const CString& message, const CString& /*defaultButton*/,
                        const CString& /*alternateButton*/)
{
    platform::showAlert(title.toUTF8().c_str(), message.toUTF8().c_str());
    return false;
}

// ---- clipboard ---------------------------------------------------------------------

void CSystem::getClipboardText(CString& out)
{
    // Emptied first, so that out holds no old text should the callback not run.
    out = CString();
    platform::getClipboardText(
        [](void* context, const char* utf8, size_t length) {
            // The lambda captures nothing, so out reaches it as the context pointer.
            static_cast<CString*>(context)->setFromUTF8(utf8, int32_t(length));
        },
        &out);
}

CString CSystem::getClipboardText()
{
    CString text;
    getClipboardText(text);
    return text;
}

void CSystem::setClipboardText(const CString& text)
{
    const CStringUTF8Buffer utf8 = text.toUTF8();
    // The buffer's size counts the terminating 0, which stays off the clipboard.
    platform::setClipboardText(utf8.c_str(), utf8.size() > 0 ? size_t(utf8.size() - 1) : 0);
}

// ---- error reports -----------------------------------------------------------------

CString CSystem::formatMessage(const CString& messageTemplate, const CString* const* arguments,
                               int32_t argumentCount)
{
    // The zek:: prefix is needed: the bare name would find this member and call itself without
    // end.
    return zek::formatMessage(messageTemplate, arguments, argumentCount);
}

void CSystem::showErrorMessage(CErrorList* list)
{
    // The list is released by this call, so the caller must not use it afterwards; printErrorList
    // and getErrorText consume theirs too.
    CErrorList::printAndRelease(list);
}

void CSystem::printErrorList(CErrorList* list)
{
    CErrorList::printToStdoutAndRelease(list);
}

CString CSystem::getErrorText(CErrorList* list)
{
    return CErrorList::takeText(list);
}

// ---- start-up items ----------------------------------------------------------------

void CSystem::constructBundlePath()
{
    new (gBundlePathStorage) CString();
    platform::setAlertPrinter(printAlertLine, nullptr);
}

void CSystem::releaseBundlePath()
{
    // Undoes constructBundlePath in reverse order: the printer is taken out before the string
    // goes.
    platform::setAlertPrinter(nullptr, nullptr);
    // An object made by placement new needs its destructor called by hand; the static storage
    // itself is not freed.
    stored(gBundlePathStorage).~CString();
}

void CSystem::constructBundleFolder()
{
    // Has to run before initBundlePaths, which tests this string for emptiness and may assign to
    // it.
    new (gBundleFolderStorage) CString();
}

void CSystem::releaseBundleFolder()
{
    stored(gBundleFolderStorage).~CString();
}

void CSystem::constructAuthorCredit()
{
    new (gAuthorCreditStorage) CString(kAuthorCredit);
}

void CSystem::releaseAuthorCredit()
{
    stored(gAuthorCreditStorage).~CString();
}

} // namespace zek
