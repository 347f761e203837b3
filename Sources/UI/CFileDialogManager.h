#pragma once
// CFileDialogManager: the process-wide table of file-dialog requests. A request is queued
// by CFileDialog::run (UI/Window/CFileDialog.h) under the next id, carried to the UI
// thread's run loop by its own carrier (UI/Window/CFileDialogCarrier.h), shown there and
// watched until answered, and forgotten one turn later. Ids start at 1 and are never
// reused while the plug-in is loaded. The manager is the dialog code its carriers run: it
// forwards "open", the panel's answer and "close" to CFileDialog.
//
// A request made in an editor belongs to it (its window shared data): the editor takes no
// input while the request is modal, and when the editor goes its requests go with it
// (cancelRequestsOf): their panels close and no result event is raised.
//
// Built and destroyed in its place in the start-up order (Core/CStaticInit.h, item 36,
// installed by UI/CUIStaticInit.h); the application's start-up resets it with init.
// Requests still queued when it is destroyed (an invalid mode stays queued) are dropped
// with their carriers.
//
// Threads: any thread, under the recursive mutex; every read hands out a copy taken
// under it. init runs on the loading thread.

#include "Core/CMap.h"
#include "Core/CString.h"
#include "Core/CStringArray.h"
#include "Core/CStringMapOrder.h"
#include "Core/CVariantMap.h"
#include "Platform/RecursiveMutex.h"
#include "UI/Window/CFileDialogCarrier.h"

#include <cstdint>

namespace zek {

class CErrorList;
class CWindowSharedData;

// What a requester asks for; copied into every request.
struct CFileDialogParams
{
    enum : int32_t
    {
        kModeOpen = 0,   // one or more files
        kModeSave = 1,   // a file to write
        kModeFolder = 2, // a folder
    };

    CFileDialogParams() = default;
    CFileDialogParams(const CFileDialogParams& other) { *this = other; }
    CFileDialogParams& operator=(const CFileDialogParams& other);

    int32_t mode = kModeOpen; // any other value is an error when the dialog is due
    CString folder{"."};      // replaced by the remembered folder; not shown by the panels
    CString fileName;         // proposed name; may be empty
    CString defaultType;      // appended to a chosen name without extension
    CMap<CString, CString> filters; // extension ("cbf") to description, in key order
    bool multiple = false;          // open mode: several files
    CString eventName;              // the result event ("on-bank-load")
    CVariantMap eventArguments;     // copied into the result event
    CString folderItem;             // app-data item of the last folder; "/" first: global store
    CString title; // the panel's title bar ("Save Bank"); empty: made from the mode and the first file type
};

// One request.
struct CFileDialogState
{
    CFileDialogCarrier* carrier = nullptr; // owned by the manager; null in the blank state
    CFileDialogParams params;
    CString requesterName;  // full dotted name of the requester
    int32_t registryId = 0; // listener registry of the requester's tree
    uint64_t parentWindow = 0; // the window system's id of the requester's window; 0: none
    CWindowSharedData* editor = nullptr; // the editor the request was made in; null: none
    bool modal = false; // the panel has started: the editor takes no input until it has ended
};

class CFileDialogManager final : public CFileDialogRequests
{
public:
    // The blank state: no carrier, mode 0, folder "."; no request; next id 1.
    CFileDialogManager();
    CFileDialogManager(const CFileDialogManager&) = delete;
    CFileDialogManager& operator=(const CFileDialogManager&) = delete;
    // Drops every queued request and its carrier.
    ~CFileDialogManager() override;

    // Start-up's reset: the blank state has no carrier. Null always.
    [[nodiscard]] static CErrorList* init(CFileDialogManager* state);
    // init of the process-wide state (the application's start-up runs it).
    [[nodiscard]] static CErrorList* initGlobal();

    // A copy of the request, or of the blank state for an unknown id.
    CFileDialogState getRequest(int32_t id);
    const CFileDialogState& blankState() const { return mBlank; }
    // Files the request under the next id and returns the id.
    int32_t addRequest(const CFileDialogState& request);
    // Forgets the request (its carrier is the caller's to close); an unknown id does
    // nothing.
    void removeRequest(int32_t id);
    // The editor of a request whose panel has started, which from now on is modal; null
    // for an unknown id, a request without an editor or one that is modal already.
    CWindowSharedData* makeModal(int32_t id);
    // The editor of a modal request, which from now on is not modal; null for an unknown
    // id or a request that is not modal.
    CWindowSharedData* takeModalEditor(int32_t id);
    // Brings the panel of the editor's modal request to the front (the user clicked the
    // editor); nothing when it has none.
    void bringPanelToFront(const CWindowSharedData* editor);
    // Forgets every request made in the editor and destroys their carriers (panels closed,
    // timers removed, queued work left with nothing to run). The editor hears nothing.
    void cancelRequestsOf(const CWindowSharedData* editor);
    int32_t requestCount();
    int32_t nextRequestNumber();
    // The result list of a cancelled or failed panel: empty.
    const CStringArray& emptyResult() const { return mEmptyResult; }

    // CFileDialogRequests: CFileDialog::handleEvent, CFileDialog::panelEnded and
    // CFileDialog::finishRequest.
    [[nodiscard]] CErrorList* handleEvent(int32_t id) override;
    void panelEnded(int32_t id, const platform::CFileDialogAnswer& answer) override;
    void finishRequest(int32_t id) override;

    // The process-wide state; valid between start-up and unload.
    static CFileDialogManager& global();
    // Start-up item 36: its constructor; release its destructor.
    static void constructGlobal();
    static void releaseGlobal();

private:
    CFileDialogState mBlank;
    CMap<int32_t, CFileDialogState> mRequests;
    int32_t mNextId = 1;
    CStringArray mEmptyResult;
    platform::CRecursiveMutex mMutex; // destroyed first
};

} // namespace zek
