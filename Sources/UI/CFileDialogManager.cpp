#include "UI/CFileDialogManager.h"

#include <new>

namespace zek {

namespace {

// Built and destroyed in its place in the start-up order.
alignas(CFileDialogManager) unsigned char gStateStorage[sizeof(CFileDialogManager)];

} // namespace

CFileDialogManager::CFileDialogManager() : mDefaultFolder(".")
{
}

CFileDialogManager::~CFileDialogManager() = default;

CErrorList* CFileDialogManager::init(CFileDialogManager* state)
{
    state->mCurrentRequest = nullptr;
    return nullptr;
}

CErrorList* CFileDialogManager::initGlobal()
{
    return init(&global());
}

CFileDialogManager& CFileDialogManager::global()
{
    return *std::launder(reinterpret_cast<CFileDialogManager*>(gStateStorage));
}

void CFileDialogManager::constructGlobal()
{
    new (gStateStorage) CFileDialogManager();
}

void CFileDialogManager::releaseGlobal()
{
    global().~CFileDialogManager();
}

} // namespace zek
