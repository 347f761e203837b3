/*
 * Carries out what follows the preset manager's file dialogs. Each handler joins the full name
 * from the dialog's arguments, reads the selection from the host, and then loads a file into the
 * host, writes one at once or has the host request the data first. Loads parse into a local object
 * and check its ids before they change the host. Saves serialize in memory, compress in memory and
 * only then replace the file. Nothing is kept here between calls: selections and banks stay with
 * the host.
 */
#include "UI/Presets/CPresetFiles.h"

#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioPreset.h"
#include "Core/CDataBuffer.h"
#include "Core/CErrorList.h"
#include "Core/CStringArray.h"
#include "Core/CSystem.h"
#include "Core/CVariantMap.h"
#include "Core/CWriteSeqBuffer.h"
#include "Platform/FileSystem.h"
#include "UI/CFileDialogManager.h"
#include "UI/Window/CFileDialog.h"

#include <algorithm>

namespace zek {

namespace {

constexpr char kPresetFilesSource[] = "UI/Presets/CPresetFiles";

// Null passes straight through, so a handler can wrap a call and return the result in one
// statement. The line is a parameter because __LINE__ has to be taken where the call stands; in
// here it would be the same for each caller.
CErrorList* framedFile(CErrorList* error, int32_t line)
{
    return error ? CErrorList::add(error, CString(kPresetFilesSource), line, CString(), CString()) : nullptr;
}

// The selected user bank k: B - 2, or 0 without a bank list.
int32_t selectedUserBank(CPresetFileHost& host)
{
    int32_t paragraph = 0;
    // Paragraph 0 gives -2, 1 gives -1 and 2 gives user bank 0. The fallback of 0 sends the
    // handlers to the first user bank, so without a bank list they never take the session or
    // factory branch.
    return host.selectedBankParagraph(paragraph) ? paragraph - 2 : 0;
}

// path + filename, or empty when no file was chosen.
CString chosenFileName(CVariantMap& arguments)
{
    const CString fileName = arguments.getString("filename");
    if (fileName.isEmpty())
        return CString();
    // Nothing is put between the two parts, so path has to end with its separator.
    return arguments.getString("path") + fileName;
}

// The record in one compressed block, written through a replacement file.
template <class Record>
bool writeBlockFile(const CString& fullName, const Record& record, uint32_t blockId)
{
    CWriteSeqBuffer recordBytes;
    // A record's write errors are dropped: the buffer holds what was written.
    CErrorList::printAndRelease(record.save(recordBytes));
    CDataBuffer data;
    recordBytes.getData(data);
    return CPresetFiles::saveBlockFile(fullName, data, blockId);
}

} // namespace

// ---- names ----------------------------------------------------------------------------------

CString CPresetFiles::distinctBankName(const CString& name, const CStringArray& shown, int32_t maxLength)
{
    // Both sides of the comparison are cut, since two different names can look the same in the
    // list: at maxLength 8, "Session Bank" and "Session Two" both read "Session ".
    const auto shownAs = [&](const CString& text) {
        return maxLength > 0 && text.length() > maxLength ? text.mid(0, maxLength) : text;
    };
    const auto isShown = [&](const CString& candidate) {
        const CString read = shownAs(candidate);
        for (int32_t i = 0; i < shown.count(); ++i)
            if (shownAs(shown[i]) == read)
                return true;
        return false;
    };
    if (!isShown(name))
        return name;
    // Each candidate is new to the list unless a shown name has it: shown.count() + 2
    // numbers are enough.
    for (int32_t number = 2; number <= shown.count() + 2; ++number) {
        const CString suffix = CString(" ") + CString::fromInt(number);
        CString base = name;
        // The number has to stay visible, so the name gives way to it. At maxLength 12, "Session
        // Bank" is cut to 10 characters and becomes "Session Ba 2". std::max keeps the length from
        // going negative when the suffix alone is longer than maxLength.
        if (maxLength > 0 && base.length() + suffix.length() > maxLength)
            base = base.mid(0, std::max(0, maxLength - suffix.length()));
        // A cut can end on a blank, which would double the one in the suffix: at maxLength 10 the
        // base is "Session ", and the result "Session 2".
        while (base.length() > 0 && base.charAt(base.length() - 1) == ' ')
            base = base.mid(0, base.length() - 1);
        const CString candidate = base + suffix;
        if (!isShown(candidate))
            return candidate;
    }
    // Reached when maxLength is too small to show the number. At 1 every candidate reads as a
    // single blank, so one shown name that begins with a blank takes them all.
    return name;
}

// ---- dialogs ------------------------------------------------------------------------------

CFileDialogParams CPresetFiles::dialogParams(Dialog dialog, const CString& proposedName)
{
    struct Row
    {
        Dialog dialog;
        int32_t mode;
        const char* extension;
        const char* description;
        const char* resultEvent;
        const char* folderItem;
        const char* title;
    };
    // Rows are found by their dialog value, so their order is free. A Dialog value without a row
    // falls through to a default-built request, so a new value needs a row here.
    static const Row rows[] = {
        {Dialog::BankLoad, CFileDialogParams::kModeOpen, kBankExtension, kBankDescription, "on-bank-load", "defpath-bank",
         "Load Bank"},
        {Dialog::BankSave, CFileDialogParams::kModeSave, kBankExtension, kBankDescription, "on-bank-save", "defpath-bank",
         "Save Bank"},
        {Dialog::PresetLoad, CFileDialogParams::kModeOpen, kPresetExtension, kPresetDescription, "on-preset-load",
         "defpath-preset", "Load Preset"},
        {Dialog::PresetSave, CFileDialogParams::kModeSave, kPresetExtension, kPresetDescription, "on-preset-save",
         "defpath-preset", "Save Preset"},
    };
    for (const Row& row : rows) {
        if (row.dialog != dialog)
            continue;
        CFileDialogParams params = fileDialogParams(row.mode, CString(row.extension), CString(row.description),
                                                    CString(row.resultEvent), CString(row.folderItem), proposedName);
        // fileDialogParams has no title parameter, so the title is added to its result.
        params.title = CString(row.title);
        return params;
    }
    return CFileDialogParams();
}

CFileDialogParams CPresetFiles::fileDialogParams(int32_t mode, const CString& extension, const CString& description,
                                                 const CString& resultEvent, const CString& folderItem,
                                                 const CString& proposedName)
{
    CFileDialogParams params;
    params.mode = mode;
    if (!extension.isEmpty())
        params.filters.findOrInsert(extension)->value = description;
    if (mode == CFileDialogParams::kModeSave)
        params.fileName = proposedName;
    params.eventName = resultEvent;
    params.folderItem = folderItem;
    return params;
}

CErrorList* CPresetFiles::runDialog(CObject* requester, Dialog dialog, const CString& proposedName)
{
    return framedFile(CFileDialog::run(requester, dialogParams(dialog, proposedName)), __LINE__);
}

// ---- shared steps -------------------------------------------------------------------------

bool CPresetFiles::acceptIds(CPresetFileHost& host, CAudioPreset* const* presets, int32_t count)
{
    const CString registryId = host.registryId();
    const CString compatId = host.presetIdCompat();
    for (int32_t i = 0; i < count; ++i) {
        CString id;
        CString rest;
        splitNameAtColon(presets[i]->name(), id, rest);
        // An empty compatible id means that there is none; without the first test, a preset with
        // an empty id would match it and be renamed. With "222l" as registry id and "old1" as
        // compatible id, "old1:Warm" becomes "222l:Warm", "222l:Warm" stays and "xyz:Warm" ends
        // the check. Renaming happens during the check, so the callers here pass presets of a
        // local object that they drop on false.
        if (!compatId.isEmpty() && id == compatId)
            presets[i]->setName(registryId + ":" + rest);
        else if (id != registryId)
            return false;
    }
    return true;
}

int32_t CPresetFiles::bankInsertIndex(bool hasBankList, int32_t bankParagraph, int32_t userBankCount)
{
    // With three user banks, paragraphs 0 and 1 give index 0, paragraph 2 gives 1 and paragraph 4
    // gives 3. Without a bank list the result is 1, behind the first user bank, or 0 when there
    // are no user banks.
    int32_t p = hasBankList ? bankParagraph - 2 : 0;
    if (p < -1)
        p = -1;
    if (p > userBankCount - 1)
        p = userBankCount - 1;
    return p + 1;
}

void CPresetFiles::insertPresetCopy(CAudioPresetBank& bank, int32_t index, const CAudioPreset& preset)
{
    // The bank only appends: the presets from the index on move behind the new one.
    const int32_t count = bank.presetCount();
    bank.addPresetCopy(preset);
    // count was taken before the append, so it is the new preset's slot. Inserting X at 1 into A B
    // C goes from A B C X over A B X C to A X B C; an index equal to count needs no swap.
    for (int32_t at = count; at > index; --at)
        bank.preset(at)->swap(*bank.preset(at - 1));
}

bool CPresetFiles::saveBlockFile(const CString& fullName, const CDataBuffer& record, uint32_t blockId)
{
    CWriteSeqBuffer block;
    // Compression finishes in memory before the file is touched, so an error here leaves the old
    // file as it was.
    if (CErrorList* error = block.writeCompressedData(record, blockId)) {
        CErrorList::release(error);
        return false;
    }
    CDataBuffer bytes;
    block.getData(bytes);
    return platform::replaceFileWithBytes(CSystem::toNativePath(fullName).c_str(), bytes.data(), bytes.size()) == 0;
}

bool CPresetFiles::saveBankFile(const CString& fullName, const CAudioPresetBank& bank)
{
    return writeBlockFile(fullName, bank, CAudioPresetBank::kBlockId);
}

bool CPresetFiles::savePresetFile(const CString& fullName, const CAudioPreset& preset)
{
    return writeBlockFile(fullName, preset, CAudioPreset::kBlockId);
}

CErrorList* CPresetFiles::writeBankFile(CPresetFileHost& host, const CString& fullName, const CAudioPresetBank& bank)
{
    // A null result does not prove that the file was written: it also comes back when the write
    // failed and the error command ran without an error of its own.
    if (saveBankFile(fullName, bank))
        return nullptr;
    return framedFile(host.runCommand(CString(kErrorBankSave)), __LINE__);
}

CErrorList* CPresetFiles::writePresetFile(CPresetFileHost& host, const CString& fullName, const CAudioPreset& preset)
{
    if (savePresetFile(fullName, preset))
        return nullptr;
    return framedFile(host.runCommand(CString(kErrorPresetSave)), __LINE__);
}

// ---- result handlers -----------------------------------------------------------------------

CErrorList* CPresetFiles::performBankLoad(CPresetFileHost& host, CVariantMap& arguments)
{
    const CString fullName = chosenFileName(arguments);
    if (fullName.isEmpty())
        return nullptr;
    CAudioPresetBank bank;
    if (CErrorList* error = bank.loadResource(fullName)) {
        CErrorList::release(error);
        return framedFile(host.runCommand(CString(kErrorBankLoad)), __LINE__);
    }
    // These point into the local bank, so the ids that acceptIds rewrites are the ones
    // insertUserBank copies below.
    CArray<CAudioPreset*> presets;
    for (int32_t i = 0; i < bank.presetCount(); ++i)
        presets.add(bank.preset(i));
    if (!acceptIds(host, presets.data(), presets.count()))
        return framedFile(host.runCommand(CString(kErrorBankLoad)), __LINE__);

    CStringArray shown;
    int32_t maxLength = 0;
    host.shownBankNames(shown, maxLength);
    // The name has to be settled before insertUserBank, which takes it over from this bank.
    bank.setName(distinctBankName(bank.name(), shown, maxLength));

    int32_t paragraph = 0;
    const bool hasBankList = host.selectedBankParagraph(paragraph);
    // hasBankList goes along because paragraph stays 0 without a list, and 0 alone would read as
    // the session bank.
    const int32_t index = bankInsertIndex(hasBankList, paragraph, host.userBankCount());
    host.insertUserBank(index, bank);
    if (CErrorList* error = host.saveUserBanks())
        return framedFile(error, __LINE__);
    // The two built-in banks come first in the list, so user bank index stands at paragraph index
    // + 2.
    if (hasBankList)
        host.selectBankParagraph(index + 2);
    return nullptr;
}

CErrorList* CPresetFiles::performBankSave(CPresetFileHost& host, CVariantMap& arguments)
{
    const CString fullName = chosenFileName(arguments);
    if (fullName.isEmpty())
        return nullptr;
    const int32_t k = selectedUserBank(host);
    if (k == -2 || k == -1) {
        // The audio side can only be asked while the manager listens; otherwise the save ends here
        // without a file or an error command.
        if (host.isListening())
            host.requestBankFile(k == -1, fullName);
        return nullptr;
    }
    if (CAudioPresetBank* bank = host.userBank(k))
        return framedFile(writeBankFile(host, fullName, *bank), __LINE__);
    return nullptr;
}

CErrorList* CPresetFiles::performPresetLoad(CPresetFileHost& host, CVariantMap& arguments)
{
    const CString fullName = chosenFileName(arguments);
    if (fullName.isEmpty())
        return nullptr;
    CAudioPreset preset;
    if (CErrorList* error = preset.loadResource(fullName)) {
        CErrorList::release(error);
        return framedFile(host.runCommand(CString(kErrorPresetLoad)), __LINE__);
    }
    CAudioPreset* presets[] = {&preset};
    if (!acceptIds(host, presets, 1))
        return framedFile(host.runCommand(CString(kErrorPresetLoad)), __LINE__);

    // -1 stands for "before the first preset", as the insertion goes to i + 1. An empty list
    // forces it, whatever paragraph is still reported as selected.
    int32_t i = host.selectedPresetParagraph();
    if (i < -1 || host.presetEntryCount() == 0)
        i = -1;
    const int32_t k = selectedUserBank(host);
    if (k == -2 && host.isListening()) {
        if (!host.activatePreset(preset))
            return framedFile(host.runCommand(CString(kErrorPresetType)), __LINE__);
        return nullptr;
    }
    // A negative k that gets here, the factory bank or the session bank while not listening,
    // yields no bank, and the load ends without a change.
    CAudioPresetBank* bank = k >= 0 ? host.userBank(k) : nullptr;
    // The null test has to come first. The largest i let through is presetCount() - 1, which makes
    // i + 1 an append: in a bank of four, i = 3 inserts at 4.
    if (!bank || i >= bank->presetCount())
        return nullptr;
    insertPresetCopy(*bank, i + 1, preset);
    if (CErrorList* error = host.saveUserBanks())
        return framedFile(error, __LINE__);
    host.selectPresetParagraph(i + 1);
    return nullptr;
}

CErrorList* CPresetFiles::performPresetSave(CPresetFileHost& host, CVariantMap& arguments)
{
    const CString fullName = chosenFileName(arguments);
    if (fullName.isEmpty())
        return nullptr;
    const int32_t i = host.selectedPresetParagraph();
    if (i < 0)
        return nullptr;
    const int32_t k = selectedUserBank(host);
    // Every negative k goes to the audio side here, -1 as factory and anything lower as session,
    // while performBankSave takes only -2 and -1.
    if (k < 0) {
        if (host.isListening())
            host.requestPresetFile(k == -1, i, fullName);
        return nullptr;
    }
    CAudioPresetBank* bank = host.userBank(k);
    // The paragraph comes from the list and the preset from the bank, so the index is checked
    // against the bank before it is used.
    if (bank && i < bank->presetCount())
        return framedFile(writePresetFile(host, fullName, *bank->preset(i)), __LINE__);
    return nullptr;
}

} // namespace zek
