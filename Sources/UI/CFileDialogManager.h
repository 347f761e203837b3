#pragma once
// CFileDialogManager: the process-wide state of the file dialogs: the folder a dialog
// opens in (at first "."), the chosen path, the open requests and their results by
// request number, the next request number (from 1), the request being shown and a
// recursive mutex. Built by its constructor and destroyed by its destructor in its place
// in the start-up order (Core/CStaticInit.h, item 36, installed by UI/CUIStaticInit.h);
// the application's start-up resets it with init. The window layer runs the dialogs.
//
// Threads: any thread, under the mutex; init runs on the loading thread.

#include "Core/CMap.h"
#include "Core/CString.h"
#include "Platform/RecursiveMutex.h"

#include <cstdint>

namespace zek {

class CErrorList;

class CFileDialogManager
{
public:
    using RequestMap = CMap<int32_t, void*>;

    // Empty strings, the default folder ".", empty request maps, request counter 1.
    CFileDialogManager();
    CFileDialogManager(const CFileDialogManager&) = delete;
    CFileDialogManager& operator=(const CFileDialogManager&) = delete;
    // Destroys the mutex, the request maps and the strings.
    ~CFileDialogManager();

    // Start-up's reset: no request is being shown. Null always.
    [[nodiscard]] static CErrorList* init(CFileDialogManager* state);
    // init of the process-wide state (the application's start-up runs it).
    [[nodiscard]] static CErrorList* initGlobal();

    platform::CRecursiveMutex& mutex() { return mMutex; }
    const CString& defaultFolder() const { return mDefaultFolder; }
    const CString& chosenPath() const { return mChosenPath; }
    int32_t nextRequestNumber() const { return mNextRequest; }
    void* currentRequest() const { return mCurrentRequest; }
    void setCurrentRequest(void* request) { mCurrentRequest = request; }

    // The process-wide state; valid between start-up and unload.
    static CFileDialogManager& global();
    // Start-up item 36: its constructor; release its destructor.
    static void constructGlobal();
    static void releaseGlobal();

private:
    CString mChosenPath;
    CString mDefaultFolder;
    RequestMap mRequests;
    RequestMap mResults;
    int32_t mNextRequest = 1;
    void* mCurrentRequest = nullptr;
    platform::CRecursiveMutex mMutex; // destroyed first
};

} // namespace zek
