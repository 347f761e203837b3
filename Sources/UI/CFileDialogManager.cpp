/*
 * Keeps file-dialog requests in a map from id to state, next to one blank state that stands in for
 * an unknown id. Table methods lock the recursive mutex for their lookup or change and give back
 * copies, ids or pointers, not nodes of the map. A request is added, marked modal by makeModal,
 * unmarked by takeModalEditor and then removed. The dialog steps themselves are forwarded to
 * CFileDialog, which gets this manager as its first argument.
 */
#include "UI/CFileDialogManager.h"

#include "Core/CArray.h"
#include "Platform/RecursiveMutex.h"
#include "UI/Window/CFileDialog.h"

#include <new>

namespace zek {

namespace {

// Built and destroyed in its place in the start-up order.
alignas(CFileDialogManager) unsigned char gStateStorage[sizeof(CFileDialogManager)];

} // namespace

// The copy constructor runs through here as well, so a new field must be added to this list or
// every copied request loses it.
CFileDialogParams& CFileDialogParams::operator=(const CFileDialogParams& other)
{
    if (this == &other)
        return *this;
    mode = other.mode;
    folder = other.folder;
    fileName = other.fileName;
    defaultType = other.defaultType;
    filters.assign(other.filters);
    multiple = other.multiple;
    eventName = other.eventName;
    eventArguments = other.eventArguments;
    folderItem = other.folderItem;
    title = other.title;
    return *this;
}

CFileDialogManager::CFileDialogManager() = default;

CFileDialogManager::~CFileDialogManager()
{
    // Only the carriers need deleting by hand; the map frees its own nodes after this body has
    // run.
    for (auto* node = mRequests.first(); node; node = mRequests.next(node))
        delete node->value.carrier;
}

CErrorList* CFileDialogManager::init(CFileDialogManager* state)
{
    // Queued requests and the next id stay as they are; only the blank state is touched.
    state->mBlank.carrier = nullptr;
    return nullptr;
}

CErrorList* CFileDialogManager::initGlobal()
{
    return init(&global());
}

CFileDialogState CFileDialogManager::getRequest(int32_t id)
{
    platform::CRecursiveMutexGuard lock(mMutex);
    const auto* node = mRequests.find(id);
    return node ? node->value : mBlank;
}

int32_t CFileDialogManager::addRequest(const CFileDialogState& request)
{
    platform::CRecursiveMutexGuard lock(mMutex);
    // Taking the number and filing the request under one lock keeps two threads from getting the
    // same id: the first call returns 1 and leaves 2.
    const int32_t id = mNextId++;
    mRequests.findOrInsert(id)->value = request;
    return id;
}

void CFileDialogManager::removeRequest(int32_t id)
{
    platform::CRecursiveMutexGuard lock(mMutex);
    mRequests.remove(id);
}

CWindowSharedData* CFileDialogManager::makeModal(int32_t id)
{
    platform::CRecursiveMutexGuard lock(mMutex);
    auto* node = mRequests.find(id);
    // A second call for the same id finds modal set and returns null, so the caller receives the
    // editor once per start.
    if (!node || node->value.modal || !node->value.editor)
        return nullptr;
    node->value.modal = true;
    return node->value.editor;
}

void CFileDialogManager::bringPanelToFront(const CWindowSharedData* editor)
{
    CFileDialogCarrier* carrier = nullptr;
    {
        platform::CRecursiveMutexGuard lock(mMutex);
        // Stops at the first modal match that has a carrier.
        for (auto* node = mRequests.first(); node && !carrier; node = mRequests.next(node))
            if (node->value.editor == editor && node->value.modal)
                carrier = node->value.carrier;
    }
    if (carrier)
        carrier->bringPanelToFront();
}

CWindowSharedData* CFileDialogManager::takeModalEditor(int32_t id)
{
    platform::CRecursiveMutexGuard lock(mMutex);
    auto* node = mRequests.find(id);
    if (!node || !node->value.modal)
        return nullptr;
    node->value.modal = false;
    return node->value.editor;
}

void CFileDialogManager::cancelRequestsOf(const CWindowSharedData* editor)
{
    // Null marks a request made without an editor, so going on would cancel all of those.
    if (!editor)
        return;
    CArray<CFileDialogCarrier*> carriers;
    {
        platform::CRecursiveMutexGuard lock(mMutex);
        // Ids are gathered first because removing a node during the walk would break the step to
        // the next. With requests 3 and 5 in this editor and 4 in another, 3 and 5 go and 4 stays.
        CArray<int32_t> ids;
        for (auto* node = mRequests.first(); node; node = mRequests.next(node))
            if (node->value.editor == editor) {
                ids.add(node->key);
                carriers.add(node->value.carrier);
            }
        for (int32_t id : ids)
            mRequests.remove(id);
    }
    // Outside the lock: a carrier's end closes its panel.
    for (CFileDialogCarrier* carrier : carriers)
        delete carrier;
}

int32_t CFileDialogManager::requestCount()
{
    platform::CRecursiveMutexGuard lock(mMutex);
    return mRequests.count();
}

int32_t CFileDialogManager::nextRequestNumber()
{
    platform::CRecursiveMutexGuard lock(mMutex);
    return mNextId;
}

CErrorList* CFileDialogManager::handleEvent(int32_t id)
{
    return CFileDialog::handleEvent(*this, id);
}

void CFileDialogManager::panelEnded(int32_t id, const platform::CFileDialogAnswer& answer)
{
    CFileDialog::panelEnded(*this, id, answer);
}

void CFileDialogManager::finishRequest(int32_t id)
{
    CFileDialog::finishRequest(*this, id);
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
