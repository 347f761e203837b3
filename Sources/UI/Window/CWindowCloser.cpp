#include "UI/Window/CWindowCloser.h"

namespace zek {

int32_t CWindowCloser::createQueue(const CString& owner)
{
    const int32_t id = int32_t(mNextQueueId++);
    getQueue(id).owner = owner;
    return id;
}

void CWindowCloser::addWindow(int32_t queueId, const CString& rootView)
{
    CCloseQueue& queue = getQueue(queueId);
    queue.windows.add(rootView);
    queue.answered.add(false);
    queue.confirmed.add(false);
}

CErrorList* CWindowCloser::runQueue(int32_t)
{
    return nullptr;
}

CWindowCloser::CCloseQueue& CWindowCloser::getQueue(int32_t queueId)
{
    return mQueues.findOrInsert(queueId)->value;
}

CObject* CWindowCloser::create()
{
    return new CWindowCloser();
}

} // namespace zek
