#pragma once
// CPresetFiles: the preset manager's bank and preset files, the halves that follow the
// file dialog. A bank file (".cbf") holds one compressed block "abnk" around a bank as
// CAudioPresetBank::save writes it (the form of the factory bank resource); a preset
// file (".cpf") one block "aprs" around a preset (the form of the host's state chunk).
// Preset names keep their registry id ("222l:Warm"), so a file tells which registry
// made it.
//
// The four result handlers take the dialog's "filename" and "path" (path + filename is
// the full name; an empty "filename" does nothing) and work on the manager through
// CPresetFileHost. Selections: B is the bank list's selected paragraph (0 session bank,
// 1 factory bank, 2 + k user bank k), k = B - 2, or 0 without a bank list; i is the
// preset list's selected paragraph.
//   bank load    every preset's id must be this registry's ("registry-id") or the
//                compatible one ("preset-id-compat", rewritten to this registry's), else
//                the whole file is refused; the bank goes in right below the selected
//                user bank (first when the session or factory bank is selected), under
//                a name no bank of the list shows already (distinctBankName).
//   bank save    session (k = -2) or factory (k = -1): asked of the audio side (the host
//                takes a request id and writes the file when the bank arrives); user
//                bank k: written now.
//   preset load  ids as for banks; session bank: applied to the current program (a
//                refusal runs "error-preset-type"); user bank k: inserted at i + 1.
//   preset save  session or factory preset i: asked of the audio side; user bank preset
//                i: written now.
// Failures are never errors of the handler: they run the manager's commands
// "error-bank-load", "error-bank-save", "error-preset-load", "error-preset-save" and
// "error-preset-type", whose markup shows them; only a failing command is returned.
// After a failed load nothing has changed.
//
// Writing replaces the file through a new file beside it renamed over the old one, so a
// failed save leaves the user's old file whole (and no temporary file behind).
//
// Threads: the UI thread.

#include "Core/CString.h"

#include <cstdint>

namespace zek {

class CAudioPreset;
class CAudioPresetBank;
class CDataBuffer;
class CErrorList;
class CObject;
class CStringArray;
class CVariantMap;
struct CFileDialogParams;

// What the files need of the preset manager.
class CPresetFileHost
{
public:
    virtual ~CPresetFileHost() = default;

    // "registry-id" (the id of this plug-in's presets, "222l") and "preset-id-compat"
    // (an id accepted in its place; empty: none).
    virtual CString registryId() = 0;
    virtual CString presetIdCompat() = 0;

    // The bank list's selected paragraph B; false without a bank list.
    virtual bool selectedBankParagraph(int32_t& paragraph) = 0;
    // The preset list's selected paragraph and its entry count.
    virtual int32_t selectedPresetParagraph() = 0;
    virtual int32_t presetEntryCount() = 0;

    // The names the bank list shows, in its order (the built-in banks' titles, then the
    // user banks'), and the longest name it shows whole (0: any length).
    virtual void shownBankNames(CStringArray& names, int32_t& maxLength) = 0;

    // The user banks.
    virtual int32_t userBankCount() = 0;
    // The user bank at an index, or null.
    virtual CAudioPresetBank* userBank(int32_t index) = 0;
    // Inserts a new user bank at the index (0 .. count) that takes the source's name and
    // copies of its presets.
    virtual void insertUserBank(int32_t index, const CAudioPresetBank& source) = 0;
    // Stores the user banks; an error is returned.
    [[nodiscard]] virtual CErrorList* saveUserBanks() = 0;
    // Select the paragraph in the bank or preset list and bring it into view.
    virtual void selectBankParagraph(int32_t paragraph) = 0;
    virtual void selectPresetParagraph(int32_t paragraph) = 0;

    // The audio side, while the manager listens to its registry.
    virtual bool isListening() = 0;
    // Takes a request id, records the file to write and sends requestBank / requestPreset
    // (group -1); the answer handler writes the file with writeBankFile / writePresetFile.
    virtual void requestBankFile(bool factory, const CString& fullName) = 0;
    virtual void requestPresetFile(bool factory, int32_t index, const CString& fullName) = 0;
    // activatePreset for all groups: false when the audio side refused the preset.
    virtual bool activatePreset(const CAudioPreset& preset) = 0;

    // Runs the markup commands bound to an event name on the manager.
    [[nodiscard]] virtual CErrorList* runCommand(const CString& eventName) = 0;
};

class CPresetFiles
{
public:
    static constexpr const char* kBankExtension = "cbf";
    static constexpr const char* kBankDescription = "Compressed bank files";
    static constexpr const char* kPresetExtension = "cpf";
    static constexpr const char* kPresetDescription = "Compressed preset files";

    static constexpr const char* kErrorBankLoad = "error-bank-load";
    static constexpr const char* kErrorBankSave = "error-bank-save";
    static constexpr const char* kErrorPresetLoad = "error-preset-load";
    static constexpr const char* kErrorPresetSave = "error-preset-save";
    static constexpr const char* kErrorPresetType = "error-preset-type";

    enum class Dialog
    {
        BankLoad,
        BankSave,
        PresetLoad,
        PresetSave,
    };

    // The request of one file type: mode (CFileDialogParams::kModeOpen or kModeSave), the
    // type (extension and description; none when the extension is empty), the result
    // event, the remembered folder's app-data item and, in save mode, the proposed name.
    static CFileDialogParams fileDialogParams(int32_t mode, const CString& extension, const CString& description,
                                              const CString& resultEvent, const CString& folderItem,
                                              const CString& proposedName);
    // The request of a dialog event ("bank-load", "bank-save", "preset-load",
    // "preset-save"): mode, filter, proposed name (save: prefix + selected text),
    // result event ("on-bank-load" ...), remembered folder ("defpath-bank",
    // "defpath-preset") and the panel's title ("Load Bank", "Save Bank", "Load Preset",
    // "Save Preset").
    static CFileDialogParams dialogParams(Dialog dialog, const CString& proposedName);
    // Opens that dialog for the requester; CFileDialog::run's error with a frame.
    [[nodiscard]] static CErrorList* runDialog(CObject* requester, Dialog dialog, const CString& proposedName);

    // The result handlers ("perform-bank-load" ...), with the result event's arguments.
    [[nodiscard]] static CErrorList* performBankLoad(CPresetFileHost& host, CVariantMap& arguments);
    [[nodiscard]] static CErrorList* performBankSave(CPresetFileHost& host, CVariantMap& arguments);
    [[nodiscard]] static CErrorList* performPresetLoad(CPresetFileHost& host, CVariantMap& arguments);
    [[nodiscard]] static CErrorList* performPresetSave(CPresetFileHost& host, CVariantMap& arguments);

    // Writes the record bytes as one compressed block with the id through a replacement
    // file: false when it cannot be written (an old file stays whole).
    static bool saveBlockFile(const CString& fullName, const CDataBuffer& record, uint32_t blockId);
    // Write one block "abnk" / "aprs" to the file through a replacement file: false
    // when it cannot be written (an old file stays whole).
    static bool saveBankFile(const CString& fullName, const CAudioPresetBank& bank);
    static bool savePresetFile(const CString& fullName, const CAudioPreset& preset);
    // The same; on failure run "error-bank-save" /
    // "error-preset-save" (only the command's failure is returned).
    [[nodiscard]] static CErrorList* writeBankFile(CPresetFileHost& host, const CString& fullName,
                                                   const CAudioPresetBank& bank);
    [[nodiscard]] static CErrorList* writePresetFile(CPresetFileHost& host, const CString& fullName,
                                                     const CAudioPreset& preset);

    // A name for a bank that joins the shown ones: the name itself when no shown name
    // reads the same (as the list shows it, cut to maxLength when that is above 0); else
    // the first of the name followed by " 2", " 3" ... that none reads, the name cut
    // (and trailing blanks dropped) so that the whole shows within maxLength. A bank
    // saved from "Session Bank" comes back as "Session Bank 2".
    static CString distinctBankName(const CString& name, const CStringArray& shown, int32_t maxLength);

    // Checks every preset's id against the host's ids, rewriting the compatible id; false
    // at the first foreign id (the presets before it may be renamed already).
    static bool acceptIds(CPresetFileHost& host, CAudioPreset* const* presets, int32_t count);
    // Where a loaded bank goes among the user banks: k (B - 2, or 0 without a bank list)
    // held to -1 .. count - 1, plus 1.
    static int32_t bankInsertIndex(bool hasBankList, int32_t bankParagraph, int32_t userBankCount);
    // Inserts a copy of the preset into the bank at the index (0 .. count).
    static void insertPresetCopy(CAudioPresetBank& bank, int32_t index, const CAudioPreset& preset);
};

} // namespace zek
