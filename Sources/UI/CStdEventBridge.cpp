/*
 * Ties a CUIEventBridge to the lifetime of a markup object: the constructor creates and installs
 * it for the current thread, uninit empties it and the destructor deletes it.
 */
#include "UI/CStdEventBridge.h"

#include "UI/CUIEventBridge.h"

namespace zek {

CStdEventBridge::CStdEventBridge() : mBridge(new CUIEventBridge(this))
{
    setEventBridge(mBridge, platform::CThreadId::current());
}

CStdEventBridge::~CStdEventBridge()
{
    delete mBridge;
    mBridge = nullptr;
}

void CStdEventBridge::uninit()
{
    // Posts go first, before the base class takes the object down.
    mBridge->dropPostedEvents();
    CObjectEventBridgeHandler::uninit();
}

CObject* CStdEventBridge::create()
{
    return new CStdEventBridge();
}

void CStdEventBridge::registerClass(CClassInfo* classInfo)
{
    CObjectEventBridgeHandler::registerClass(classInfo);
}

const CClassTableEntry* CStdEventBridge::classTable()
{
    // The null row ends the table; new classes go above it.
    static const CClassTableEntry table[] = {
        {"ui:ui-event-bridge", &CStdEventBridge::create, &CStdEventBridge::registerClass},
        {nullptr, nullptr, nullptr},
    };
    return table;
}

} // namespace zek
