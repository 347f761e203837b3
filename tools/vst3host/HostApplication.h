#pragma once
// CHostApplication: the context a host hands to a plug-in's initialize
// (IHostApplication). It tells its name and creates no objects for the plug-in
// (createInstance gives kNoInterface and null).

#include "tools/vst3host/HostObject.h"

#include <travesty/host.h>

namespace zek::vst3host {

class CHostApplication : public CHostObject
{
public:
    CHostApplication(CHostObjectLedger& ledger, std::string name);

    // The argument for initialize.
    v3_funknown** context() { return unknown(); }

private:
    struct Methods
    {
        v3_funknown unknown;
        v3_host_application application;
    };
    static const Methods kMethods;

    CHostInterface* findInterface(const v3_tuid iid) override;
    static v3_result V3_API getName(void* self, v3_str_128 name);
    static v3_result V3_API createInstance(void* self, v3_tuid cid, v3_tuid iid, void** obj);

    std::string mName;
    CHostInterface mApplication = makeInterface(&kMethods);
};

} // namespace zek::vst3host
