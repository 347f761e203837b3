/*
 * Serves IHostApplication through a method table that starts with the shared FUnknown entries;
 * getName finds its object through the interface pointer it is called on.
 */
#include "tools/vst3host/HostApplication.h"

#include "tools/vst3host/HostText.h"

namespace zek::vst3host {

const CHostApplication::Methods CHostApplication::kMethods = {
    kUnknownMethods, {&CHostApplication::getName, &CHostApplication::createInstance}};

CHostApplication::CHostApplication(CHostObjectLedger& ledger, std::string name)
    : CHostObject(ledger, "IHostApplication '" + name + "'"), mName(std::move(name))
{
}

CHostInterface* CHostApplication::findInterface(const v3_tuid iid)
{
    // One interface answers both ids, because its table begins with FUnknown's methods.
    if (idIs(iid, v3_funknown_iid) || idIs(iid, v3_host_application_iid))
        return &mApplication;
    return nullptr;
}

v3_result V3_API CHostApplication::getName(void* interface, v3_str_128 name)
{
    if (!name)
        return V3_INVALID_ARG;
    utf8ToUtf16Field(self<CHostApplication>(interface).mName, name, 128);
    return V3_OK;
}

v3_result V3_API CHostApplication::createInstance(void*, v3_tuid, v3_tuid, void** obj)
{
    // Cleared so that a caller ignoring the result finds null, not a stale pointer.
    if (obj)
        *obj = nullptr;
    return V3_NO_INTERFACE;
}

} // namespace zek::vst3host
