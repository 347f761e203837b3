#pragma once
// CFileDialog: file and folder choices for the editor's objects. A requester calls run,
// which queues the request in the manager (UI/CFileDialogManager.h) and returns at once;
// at the run loop's next turn the panel starts (the platform's file-dialog provider,
// Platform/WindowSystem.h: another program's window), and the request's carrier watches
// it from the run loop without ever waiting for it, so the host's loop keeps turning. Its
// answer comes back to the requester as the event the request names, raised for the
// requester's name in its tree's listener registry. One turn later the request is closed
// and forgotten.
//
// The panel is modal to the requester's editor (its window shared data): from the
// panel's start until its answer is delivered, the editor's windows keep painting but
// take no pointer or keys (a press brings the panel to the front), and a second request
// of the editor is refused ("A file dialog is already open."; the user has no way to make
// one, so only code can). When the editor goes first (closed by the host, the instance
// removed), its request goes with it: the panel is closed (its program asked to end,
// never waited for) and no event is raised.
//
// Every way a request can fail ends it as "no panel could be shown" (below), so the
// editor is never left modal and the user hears why: no loop to carry the request (told
// at once, from run), a provider or panel that throws, a program that cannot start or
// answers too much.
//
// Result event arguments, added to a copy of the request's event arguments:
//   save, or open of one file   "filename" (the default type appended to a name without
//                               extension), "path" (its folder, ending in "/")
//   open with multiple set      "count", "0", "1", ... (the names), "path"
//   folder                      "filename" empty (or "count" 1, "0" empty with multiple),
//                               "path" the folder
//   cancel                      no event
//   no panel could be shown     "error": what is missing and how to get it (no name, no
//                               path); the requester shows it (showUnavailable)
// In save mode every | \ / * " > < ? of the proposed name becomes a blank before the
// panel sees it. The panel's title bar says what it is for: the request's title, else
// "Load" or "Save" and the first file type's description, or "Choose a Folder".
//
// The remembered folder: an app-data item (type "adat", one stream string) named by the
// request, in the global store when the name starts with "/" (used without it), else in
// the local store. run starts from it; every delivered result stores its path there.
// A panel of a kind with no folder remembered yet (the requester's ".") starts in the
// user's home folder.
//
// Threads: the UI thread (requesters, and the run loop that shows the panels).

#include "Core/CString.h"
#include "Core/CStringArray.h"

#include <cstdint>

namespace zek {

namespace platform {
struct CFileDialogAnswer;
} // namespace platform

class CErrorList;
class CFileDialogManager;
class CObject;
class CVariantMap;
class CView;
struct CFileDialogParams;

class CFileDialog
{
public:
    // Queues a request of the requester in the process-wide manager; the panel is shown
    // later. Fails (nothing queued) when the remembered folder cannot be read, and when
    // the requester's editor has a panel open.
    [[nodiscard]] static CErrorList* run(CObject* requester, const CFileDialogParams& params);
    [[nodiscard]] static CErrorList* run(CFileDialogManager& manager, CObject* requester,
                                         const CFileDialogParams& params);
    // Starts the panel of a request and has its carrier watch it. An unknown id does
    // nothing. Fails with "Invalid file dialog mode." (the request stays queued, no
    // panel).
    [[nodiscard]] static CErrorList* handleEvent(CFileDialogManager& manager, int32_t id);
    // The request's panel has ended: its answer is delivered (deliverResult). When the
    // platform had no panel to show, the result event carries "error" with the message
    // "No dialog available: ..." (also printed), so the requester can tell the user.
    static void panelEnded(CFileDialogManager& manager, int32_t id, const platform::CFileDialogAnswer& answer);
    // For a requester's result handler: when the result says no panel could be shown,
    // shows its message in the requester's error window and returns true; otherwise
    // false, and nothing is shown.
    static bool showUnavailable(CView& requester, CVariantMap& arguments);
    // Ends the editor's modal state, raises the result event (not for an empty result)
    // and schedules the close.
    static void deliverResult(CFileDialogManager& manager, int32_t id, const CStringArray& results);
    // As deliverResult, the event with "error" set to the message.
    static void deliverUnavailable(CFileDialogManager& manager, int32_t id, const CString& message);
    // Closes the request's carrier and forgets the request.
    static void finishRequest(CFileDialogManager& manager, int32_t id);

    // The proposed name of a save panel: | \ / * " > < ? become blanks.
    static CString sanitiseFileName(const CString& name);
    // Splits at the last "/": the folder before it, the name after it; a path without
    // "/" gives two empty strings.
    static void splitPath(const CString& path, CString& folder, CString& name);

private:
    // The editor of a modal request takes input again.
    static void endModal(CFileDialogManager& manager, int32_t id);
};

} // namespace zek
