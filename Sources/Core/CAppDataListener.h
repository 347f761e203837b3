#pragma once
// CAppDataListener: the base of listeners of app-data items (Core/CAppData.h), held by
// an object of class T. A concrete listener implements update, which receives a
// CAppData::CUpdateInfo {sender, item id}, and forwards the news to its owner.
//
// Attach with setNotifier(store, CAppData::nameKey(&name)): the store files the listener
// under the item's id, also before the item was ever read or written; setNotifier(null)
// detaches. A listener that writes the item it listens to passes its owner as the sender
// and ignores records whose sender is its owner.
//
// Threads: update runs on the writing thread, inside the store's notifier mutex and
// after the store's own mutex has been released (see Core/CUpdateListener.h).

#include "Core/CAppData.h"
#include "Core/CUpdateListener.h"

namespace zek {

template <class T>
class CAppDataListener : public COwnedUpdateListener<T>
{
public:
    explicit CAppDataListener(T* owner) noexcept : COwnedUpdateListener<T>(owner) {}

    // The record as the stores send it.
    static const CAppData::CUpdateInfo* info(const CUpdateRecord* record) noexcept
    {
        return static_cast<const CAppData::CUpdateInfo*>(record);
    }
};

} // namespace zek
