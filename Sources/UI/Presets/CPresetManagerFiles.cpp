// The preset manager's file operations: the load and save buttons open the file dialogs,
// and their answers and the file requests' writers run CPresetFiles over CFileHost.

#include "UI/Presets/CPresetManager.h"

#include "Audio/CAudioPreset.h"
#include "Core/CErrorList.h"
#include "UI/Parameters/CValueList.h"
#include "UI/Parameters/FramedHandlers.h"
#include "UI/Text/CTextView.h"
#include "UI/Window/CFileDialog.h"

namespace zek {

namespace {

// This is a named array because a string literal cannot itself be passed as a pointer template
// argument, and framedBy takes the source name as one.
constexpr char kPresetManagerFilesSource[] = "UI/CPresetManager";

// The line number is a parameter so that each caller passes its own __LINE__. Expanded inside this
// helper, the macro would give the same line for every error.
CErrorList* framed(CErrorList* error, CObject* object, int32_t line)
{
    return framedBy<kPresetManagerFilesSource>(error, object, line);
}

} // namespace

// ---- CFileHost --------------------------------------------------------------------------------

CString CPresetManager::CFileHost::registryId()
{
    return mOwner.mRegistryId;
}

CString CPresetManager::CFileHost::presetIdCompat()
{
    return mOwner.getAttrString("preset-id-compat");
}

// A false result means there is no bank list, and paragraph then keeps whatever the caller put in
// it. The caller must test the result before using the number.
bool CPresetManager::CFileHost::selectedBankParagraph(int32_t& paragraph)
{
    if (!mOwner.mBankList)
        return false;
    paragraph = mOwner.mBankList->wrapper()->selectedParagraph();
    return true;
}

int32_t CPresetManager::CFileHost::selectedPresetParagraph()
{
    return mOwner.selectedPresetParagraph();
}

// A missing preset list counts as an empty one, so callers need no separate check for it.
int32_t CPresetManager::CFileHost::presetEntryCount()
{
    return mOwner.mPresetList ? paragraphCount(*mOwner.mPresetList) : 0;
}

int32_t CPresetManager::CFileHost::userBankCount()
{
    return mOwner.mUserBanks.count();
}

CAudioPresetBank* CPresetManager::CFileHost::userBank(int32_t index)
{
    return mOwner.mUserBanks.findBank(index);
}

// The bank is created in the manager's list first and then filled from source, so index has to be
// a position that insertBank accepts. Nothing is written to the store here; that takes a separate
// call to saveUserBanks.
void CPresetManager::CFileHost::insertUserBank(int32_t index, const CAudioPresetBank& source)
{
    mOwner.mUserBanks.insertBank(index)->assign(source);
}

CErrorList* CPresetManager::CFileHost::saveUserBanks()
{
    // Store failures are printed by the manager, never shown.
    mOwner.saveUserBanks();
    return nullptr;
}

// The length limit comes from an attribute of the bank list's view, so without that view it is
// reported as 0, while the names are still filled in.
void CPresetManager::CFileHost::shownBankNames(CStringArray& names, int32_t& maxLength)
{
    mOwner.bankTitles(names);
    maxLength = mOwner.mBankList ? mOwner.mBankList->getAttrInt("max-paragraph-length") : 0;
}

void CPresetManager::CFileHost::selectBankParagraph(int32_t paragraph)
{
    if (!mOwner.mBankList)
        return;
    // The selection has to change before the scroll, because scrollToSelection works from the
    // paragraph that is selected at that moment.
    mOwner.mBankList->wrapper()->selectParagraph(paragraph);
    mOwner.scrollToSelection(*mOwner.mBankList);
}

void CPresetManager::CFileHost::selectPresetParagraph(int32_t paragraph)
{
    if (!mOwner.mPresetList)
        return;
    mOwner.mPresetList->wrapper()->selectParagraph(paragraph);
    mOwner.scrollToSelection(*mOwner.mPresetList);
}

// Both halves are needed: the requests below pass the registry key's value and go out through the
// client, so either one alone is not enough to send anything.
bool CPresetManager::CFileHost::isListening()
{
    return mOwner.mRegistryKey.isListening() && mOwner.client();
}

// Shared first half of both file requests: it records where the answer is to go and hands back the
// client to ask. On null nothing has been recorded and id is unchanged, so the caller must not
// send a request.
CAudioInterfaceClient* CPresetManager::CFileHost::addFileRequest(const CString& fullName, bool bank, int32_t& id)
{
    CAudioInterfaceClient* interfaceClient = mOwner.client();
    // The client is checked before addRequest, since a record made without a client would stay
    // pending with no request sent for it.
    if (!interfaceClient)
        return nullptr;
    CPendingRequest* record = nullptr;
    id = mOwner.addRequest(record);
    // The record is completed before the caller sends the request, so an answer that came during
    // the call would already find its kind and its path.
    record->isFile = true;
    record->isBank = bank;
    record->path = fullName;
    return interfaceClient;
}

void CPresetManager::CFileHost::requestBankFile(bool factory, const CString& fullName)
{
    int32_t id = 0;
    // The id given to the client is the one addFileRequest recorded, which is what ties the answer
    // to its path. The 0 above is only a starting value and is not sent.
    if (CAudioInterfaceClient* interfaceClient = addFileRequest(fullName, true, id))
        interfaceClient->requestBank(mOwner.mRegistryKey.value(), id, factory);
}

void CPresetManager::CFileHost::requestPresetFile(bool factory, int32_t index, const CString& fullName)
{
    int32_t id = 0;
    if (CAudioInterfaceClient* interfaceClient = addFileRequest(fullName, false, id))
        interfaceClient->requestPreset(mOwner.mRegistryKey.value(), id, factory, index, -1);
}

// False covers two cases that the caller cannot tell apart: there is no client, or the client
// refused the preset.
bool CPresetManager::CFileHost::activatePreset(const CAudioPreset& preset)
{
    CAudioInterfaceClient* interfaceClient = mOwner.client();
    return interfaceClient && interfaceClient->activatePreset(mOwner.mRegistryKey.value(), preset, -1);
}

CErrorList* CPresetManager::CFileHost::runCommand(const CString& eventName)
{
    return mOwner.runCommand(eventName, nullptr);
}

// ---- the buttons ------------------------------------------------------------------------------

CString CPresetManager::proposedFileName(CTextView* list)
{
    CString name = getAttrString("filename-prefix");
    CValueList* values = list ? listSource(*list) : nullptr;
    const int32_t selected = list ? list->wrapper()->selectedParagraph() : -1;
    // The selected paragraph is used directly as an index into the list's values, so it is checked
    // at both ends: -1 stands for no list, and a selection may lie past the values. With the
    // prefix "My " and the selected value "Bass" the result is "My Bass"; if a check fails, the
    // prefix alone is proposed.
    if (values && selected >= 0 && selected < values->values().count())
        name = name + values->values()[selected];
    return name;
}

CErrorList* CPresetManager::onBankLoad()
{
    return framed(CPresetFiles::runDialog(this, CPresetFiles::Dialog::BankLoad, CString()), this, __LINE__);
}

CErrorList* CPresetManager::onBankSave()
{
    // Saving proposes a name built from the selected bank, whereas the load dialogs pass an empty
    // one.
    return framed(CPresetFiles::runDialog(this, CPresetFiles::Dialog::BankSave, proposedFileName(mBankList)), this,
                  __LINE__);
}

CErrorList* CPresetManager::onPresetLoad()
{
    return framed(CPresetFiles::runDialog(this, CPresetFiles::Dialog::PresetLoad, CString()), this, __LINE__);
}

CErrorList* CPresetManager::onPresetSave()
{
    return framed(CPresetFiles::runDialog(this, CPresetFiles::Dialog::PresetSave, proposedFileName(mPresetList)),
                  this, __LINE__);
}

// ---- the dialogs' answers ---------------------------------------------------------------------

CErrorList* CPresetManager::onPerformBankLoad(CVariantMap& arguments)
{
    // When showUnavailable returns true the answer is finished with, and the arguments must not be
    // used as a file choice. The three handlers below begin with the same test.
    if (CFileDialog::showUnavailable(*this, arguments))
        return nullptr;
    return framed(CPresetFiles::performBankLoad(mFileHost, arguments), this, __LINE__);
}

CErrorList* CPresetManager::onPerformBankSave(CVariantMap& arguments)
{
    if (CFileDialog::showUnavailable(*this, arguments))
        return nullptr;
    return framed(CPresetFiles::performBankSave(mFileHost, arguments), this, __LINE__);
}

CErrorList* CPresetManager::onPerformPresetLoad(CVariantMap& arguments)
{
    if (CFileDialog::showUnavailable(*this, arguments))
        return nullptr;
    return framed(CPresetFiles::performPresetLoad(mFileHost, arguments), this, __LINE__);
}

CErrorList* CPresetManager::onPerformPresetSave(CVariantMap& arguments)
{
    if (CFileDialog::showUnavailable(*this, arguments))
        return nullptr;
    return framed(CPresetFiles::performPresetSave(mFileHost, arguments), this, __LINE__);
}

// ---- the file requests' answers ---------------------------------------------------------------

CErrorList* CPresetManager::writePresetFile(const CString& path, const CDataBuffer& bytes)
{
    // The block id passed here must be that of a preset, as writeBankFile passes the bank's,
    // because both kinds of file go through the same saveBlockFile.
    if (CPresetFiles::saveBlockFile(path, bytes, CAudioPreset::kBlockId))
        return nullptr;
    // A failed write is reported by running the manager's error command. An error returned from
    // here therefore tells of that command failing, not of the write, and null does not prove that
    // the file exists.
    return framed(runCommand(CString(CPresetFiles::kErrorPresetSave), nullptr), this, __LINE__);
}

CErrorList* CPresetManager::writeBankFile(const CString& path, const CDataBuffer& bytes)
{
    if (CPresetFiles::saveBlockFile(path, bytes, CAudioPresetBank::kBlockId))
        return nullptr;
    return framed(runCommand(CString(CPresetFiles::kErrorBankSave), nullptr), this, __LINE__);
}

} // namespace zek
