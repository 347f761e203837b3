#pragma once
// CWindowCloser ("ui:window-closer", the child "window-closer" of the window shared
// data): the confirmation cycle before windows close. A close queue names the root views
// to ask and the window renderer to close (its owner) when all have confirmed.
//
// The cycle: runQueue raises "pre-close-window" {"queue-id", "window-closer": this
// closer's full name} on each root view in turn; each answers, within that event or later
// (posted through its event bridge), with "confirm-close-window" or "deny-close-window"
// {"queue-id", "window": its full name} on this closer. When every window has confirmed
// the queue goes and its owner gets "perform-close-window". A denial from a window of the
// queue ends the cycle at once, whatever the others have answered: nothing closes. A
// "pre-close-window" that fails ends the cycle silently.
//
// Errors are returned with this source's frame and the closer's full name.
//
// Threads: the UI thread.

#include "Core/CArray.h"
#include "Core/CMap.h"
#include "Core/CObject.h"
#include "Core/CStringArray.h"

#include <cstdint>

namespace zek {

class CWindowCloser : public CObject
{
public:
    struct CCloseQueue
    {
        CStringArray windows;    // full names of the root views to ask, in order
        CArray<bool> answered;   // per window
        CArray<bool> confirmed;  // per window
        CString owner;           // the window renderer to close
    };

    CWindowCloser() noexcept = default;
    ~CWindowCloser() override = default;

    // A new queue for the owner, without windows; identifiers count up from 1.
    int32_t createQueue(const CString& owner);
    // Appends a window, unanswered (creating the queue for an unknown identifier).
    void addWindow(int32_t queueId, const CString& rootView);
    // Asks every window of the queue in order ("pre-close-window"), stopping when an
    // answer ended the cycle meanwhile, then closes when all have confirmed. A root view
    // that is not found (or is not a view) is an error and the queue stays.
    [[nodiscard]] CErrorList* runQueue(int32_t queueId);
    // "confirm-close-window" and "deny-close-window" ({"queue-id", "window"}).
    [[nodiscard]] virtual CErrorList* onConfirmCloseWindow(CVariantMap& arguments);
    [[nodiscard]] virtual CErrorList* onDenyCloseWindow(CVariantMap& arguments);

    // Records the answer of the first window of that name in the queue; nothing for an
    // unknown queue or window.
    void setAnswer(int32_t queueId, const CString& window, bool confirmed);
    // True when some window of the queue has answered with a denial.
    bool isDenied(int32_t queueId) const;
    // When every window of the queue has confirmed: the queue goes and the owner (an
    // error when it is not found; the queue then stays) gets "perform-close-window".
    [[nodiscard]] CErrorList* performIfReady(int32_t queueId);
    void removeQueue(int32_t queueId) { mQueues.remove(queueId); }
    // The queue of an identifier, inserted empty when unknown.
    CCloseQueue& getQueue(int32_t queueId);
    bool hasQueue(int32_t queueId) const { return mQueues.find(queueId) != nullptr; }
    int queueCount() const { return mQueues.count(); }

    static CObject* create();
    static void registerClass(CClassInfo* classInfo);

private:
    uint32_t mNextQueueId = 1;
    CMap<int32_t, CCloseQueue> mQueues;
};

} // namespace zek
