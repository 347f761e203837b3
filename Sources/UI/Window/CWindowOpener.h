#pragma once
// CWindowOpener ("ui:window-opener", the child "window-opener" of the window shared
// data): creates windows and popups on request. A window is a view tree made from a
// run-time template (its root view owns a window renderer), created as a child of a
// parent view.
//
// Each request is recorded and, when nothing blocks it, carried out at once. A request
// may name an object that must be gone first (the popup it has just asked to close); it
// is then kept and retried at every tick of the retry timer until that object is gone
// (the window opens) or the wait timeout has passed since it was recorded (it is dropped).
// A second request for the same template under the same parent replaces the first one,
// with a fresh wait.
//
// After creating a window the opener raises "popup-changed" on the parent's window
// renderer (popup windows only) and "popup-created" on the parent view.
//
// Markup attributes read: "wait-timeout" (seconds, 0 when absent), "update-interval" (the
// "interval" of the retry timer), "interval-timer-tag" (the run-time template of the
// retry timer, which must raise "tick" periodically). Event: "update-timer" (a pass).
//
// Time is the UI thread's run-loop clock (Platform/RunLoop.h: the injected clock of a
// headless loop).
//
// Errors are returned with this source's frame and the opener's full name.
//
// Threads: the UI thread.

#include "Core/CArray.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "Core/CVariantMap.h"

namespace zek {

class CWindowOpener : public CObject
{
public:
    struct CWindowOpenRequest
    {
        CString parentPath;   // the view under which the root view is made
        CString windowTag;    // the run-time template of the window
        CString childName;    // the name of the new root view
        CVariantMap arguments; // creation arguments (a copy)
        bool showErrors = false; // the parent shows creation errors, none are returned
        CString waitName;     // an object that must be gone first; empty for none
        double queueTime = 0.0;   // seconds, when last recorded
        double waitTimeout = 0.0; // seconds the request may wait for waitName to go
    };

    CWindowOpener() noexcept = default;
    // Frees the pending requests; the retry timer goes with the children.
    ~CWindowOpener() override;
    CWindowOpener(const CWindowOpener&) = delete;
    CWindowOpener& operator=(const CWindowOpener&) = delete;

    // Records the request (replacing a pending one with the same parent path and window
    // tag) and processes all pending requests at once.
    [[nodiscard]] virtual CErrorList* openWindow(const CString& parentPath, const CString& windowTag,
                                                 const CString& childName, CVariantMap& arguments,
                                                 const CString& waitName, bool showErrors);
    // A pass over the pending requests, in order: each whose wait-name object is gone is
    // carried out and dropped; one whose object still exists is kept until its wait
    // timeout has passed, then dropped unopened. A failure ends the pass with the error;
    // the requests carried out before it are dropped all the same (none opens twice),
    // the others stay. Then the retry timer follows the pending list.
    [[nodiscard]] virtual CErrorList* onUpdateTimer();
    // Creates one window: nothing when the parent view is gone; a creation error is
    // returned, or shown by the parent with showErrors.
    [[nodiscard]] CErrorList* performOpen(const CWindowOpenRequest& request);
    // The retry timer exists exactly while requests are pending (a failed creation is
    // returned and tried again at the next openWindow).
    [[nodiscard]] CErrorList* updateIntervalTimer();

    int pendingCount() const { return mRequests.count(); }
    const CWindowOpenRequest& pending(int index) const { return *mRequests[index]; }
    CObject* intervalTimer() const { return mIntervalTimer; }

    static CObject* create();
    static void registerClass(CClassInfo* classInfo);

private:
    // Seconds of the run-loop clock since the process started.
    static double now();

    CArray<CWindowOpenRequest*> mRequests; // owned, in order of first recording
    CObject* mIntervalTimer = nullptr;     // a child; null when none
};

} // namespace zek
