#pragma once
// CWindowCloser ("ui:window-closer", the child "window-closer" of the window shared
// data): the confirmation cycle before windows close. A close queue names the root views
// to ask and the window renderer to close when all have confirmed. So far the queues
// are built and kept; asking the views and closing come with the window's closing.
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
    // Starts the cycle of the queue.
    [[nodiscard]] CErrorList* runQueue(int32_t queueId);
    // The queue of an identifier, inserted empty when unknown.
    CCloseQueue& getQueue(int32_t queueId);
    bool hasQueue(int32_t queueId) const { return mQueues.find(queueId) != nullptr; }

    static CObject* create();

private:
    uint32_t mNextQueueId = 1;
    CMap<int32_t, CCloseQueue> mQueues;
};

} // namespace zek
