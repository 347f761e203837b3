/*
 * Collects the answers of root views that are asked whether their windows may close, and tells the
 * owner to close once all have agreed. A queue is created, filled with windows and then run; the
 * answers come back as events, possibly while runQueue is still asking. Any of these calls can
 * remove the queue, so the methods pass its identifier around and look it up afresh instead of
 * keeping a reference across an event.
 */
#include "UI/Window/CWindowCloser.h"

#include "UI/Views/CView.h"

namespace zek {

int32_t CWindowCloser::createQueue(const CString& owner)
{
    const int32_t id = int32_t(mNextQueueId++);
    // getQueue inserts the missing entry, so the queue exists from here on, even before it has a
    // window.
    getQueue(id).owner = owner;
    return id;
}

void CWindowCloser::addWindow(int32_t queueId, const CString& rootView)
{
    CCloseQueue& queue = getQueue(queueId);
    // The three arrays grow together: one index stands for the same window in each.
    queue.windows.add(rootView);
    queue.answered.add(false);
    queue.confirmed.add(false);
}

CErrorList* CWindowCloser::runQueue(int32_t queueId)
{
    // The queue is looked up again after every question: an answer given within the
    // event may have ended the cycle.
    for (int i = 0;; ++i) {
        auto* node = mQueues.find(queueId);
        if (!node)
            return nullptr;
        if (i >= node->value.windows.count())
            break;
        // A copy, because the event below may remove the queue that holds the string.
        const CString name = node->value.windows[i];
        CView* view = nullptr;
        if (CErrorList* error = findObjectChecked(view, name))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
        CVariantMap arguments;
        arguments.get("queue-id")->value.setInt(queueId);
        arguments.get("window-closer")->value.setFromString(getFullName());
        // A failed question counts as a refusal: the error is dropped, the queue goes and the
        // caller sees success.
        if (CErrorList* error = view->runEvent(CString("pre-close-window"), arguments)) {
            CErrorList::release(error);
            removeQueue(queueId);
            return nullptr;
        }
    }
    // A queue without windows leaves the loop at i = 0 and closes its owner here at once. With
    // answers still outstanding this does nothing, and the last confirmation closes later.
    if (CErrorList* error = performIfReady(queueId))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CWindowCloser::onConfirmCloseWindow(CVariantMap& arguments)
{
    const int32_t queueId = arguments.getInt("queue-id");
    setAnswer(queueId, arguments.getString("window"), true);
    if (CErrorList* error = performIfReady(queueId))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CWindowCloser::onDenyCloseWindow(CVariantMap& arguments)
{
    const int32_t queueId = arguments.getInt("queue-id");
    setAnswer(queueId, arguments.getString("window"), false);
    // A denial from a window that is not in the queue was ignored by setAnswer, so it does not end
    // the cycle.
    if (isDenied(queueId)) {
        removeQueue(queueId);
        return nullptr;
    }
    if (CErrorList* error = performIfReady(queueId))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

void CWindowCloser::setAnswer(int32_t queueId, const CString& window, bool confirmed)
{
    auto* node = mQueues.find(queueId);
    if (!node)
        return;
    CCloseQueue& queue = node->value;
    for (int i = 0; i < queue.windows.count(); ++i)
        if (queue.windows[i] == window) {
            // A later answer from the same window replaces the earlier one while the queue exists.
            queue.answered[i] = true;
            queue.confirmed[i] = confirmed;
            return;
        }
}

bool CWindowCloser::isDenied(int32_t queueId) const
{
    // Every answer counts, also one given while an earlier window is still unanswered:
    // a denied queue could never close and would stay for good.
    const auto* node = mQueues.find(queueId);
    if (!node)
        return false;
    const CCloseQueue& queue = node->value;
    for (int i = 0; i < queue.windows.count(); ++i)
        if (queue.answered[i] && !queue.confirmed[i])
            return true;
    return false;
}

CErrorList* CWindowCloser::performIfReady(int32_t queueId)
{
    auto* node = mQueues.find(queueId);
    if (!node)
        return nullptr;
    const CCloseQueue& queue = node->value;
    // One unanswered or denied window is enough to hold the close back; an empty queue passes.
    for (int i = 0; i < queue.windows.count(); ++i)
        if (!queue.answered[i] || !queue.confirmed[i])
            return nullptr;
    CObject* owner = nullptr;
    if (CErrorList* error = findObjectChecked(owner, queue.owner))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    // Removed before the event, so that an answer arriving during or after the close finds no
    // queue and cannot raise it twice. The owner is already resolved, and the reference to the
    // queue is not used past this line.
    removeQueue(queueId);
    if (CErrorList* error = owner->runEvent(CString("perform-close-window")))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CWindowCloser::CCloseQueue& CWindowCloser::getQueue(int32_t queueId)
{
    // Inserts on a miss, which is why the answer and readiness checks use mQueues.find instead:
    // they must not bring an ended queue back.
    return mQueues.findOrInsert(queueId)->value;
}

CObject* CWindowCloser::create()
{
    return new CWindowCloser();
}

void CWindowCloser::registerClass(CClassInfo* classInfo)
{
    CObject::registerClass(classInfo);
    classInfo->setEventHandlerWithArgs("confirm-close-window",
                                       &eventHandlerWithArgs<CWindowCloser, &CWindowCloser::onConfirmCloseWindow>);
    classInfo->setEventHandlerWithArgs("deny-close-window",
                                       &eventHandlerWithArgs<CWindowCloser, &CWindowCloser::onDenyCloseWindow>);
}

} // namespace zek
