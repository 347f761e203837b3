#pragma once
// CPostingAppDataListener<T>: an app-data listener (Core/CAppDataListener.h) that only
// posts an event without arguments to its owner through the owner's event bridge
// (CObject::postBridgedEvent), so that the owner reloads the item on its own thread.
//
// Threads: update runs on the writing thread; the event runs on the owner's.

#include "Core/CAppDataListener.h"
#include "Core/CVariantMap.h"

namespace zek {

template <class T>
class CPostingAppDataListener : public CAppDataListener<T>
{
public:
    CPostingAppDataListener(T* owner, const char* eventName) noexcept
        : CAppDataListener<T>(owner), mEventName(eventName)
    {
    }
    // Detaches before the owner's parts go.
    ~CPostingAppDataListener() override { this->setNotifier(nullptr); }

    void update(const CUpdateRecord*) override
    {
        T* target = this->owner();
        CVariantMap arguments;
        target->postBridgedEvent(target->getFullName(), CString(mEventName), arguments);
    }

private:
    const char* mEventName;
};

} // namespace zek
