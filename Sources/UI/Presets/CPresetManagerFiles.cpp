// The preset manager's file operations: the load and save buttons, the file dialogs'
// answers and the writers of file requests. Until preset and bank files are read and
// written here, each does nothing and reports success.

#include "UI/Presets/CPresetManager.h"

namespace zek {

CErrorList* CPresetManager::onBankLoad()
{
    return nullptr;
}

CErrorList* CPresetManager::onBankSave()
{
    return nullptr;
}

CErrorList* CPresetManager::onPresetLoad()
{
    return nullptr;
}

CErrorList* CPresetManager::onPresetSave()
{
    return nullptr;
}

CErrorList* CPresetManager::onPerformBankLoad(CVariantMap&)
{
    return nullptr;
}

CErrorList* CPresetManager::onPerformBankSave(CVariantMap&)
{
    return nullptr;
}

CErrorList* CPresetManager::onPerformPresetLoad(CVariantMap&)
{
    return nullptr;
}

CErrorList* CPresetManager::onPerformPresetSave(CVariantMap&)
{
    return nullptr;
}

CErrorList* CPresetManager::writePresetFile(const CString&, const CDataBuffer&)
{
    return nullptr;
}

CErrorList* CPresetManager::writeBankFile(const CString&, const CDataBuffer&)
{
    return nullptr;
}

} // namespace zek
