#include "SDK/PluginFactory.h"

#include "SDK/HostCallGuard.h"
#include "SDK/TextFields.h"

#include <algorithm>
#include <cstring>

namespace Steinberg {

CPluginFactory* gPluginFactory = nullptr;

namespace {

// Copies a class's information between the 8-bit and the UTF-16 forms (or within one),
// every text cut and terminated within its field.
template <class To, class From>
void copyClassInfo(To& to, const From& from)
{
    std::memcpy(to.cid, from.cid, sizeof(TUID));
    to.cardinality = from.cardinality;
    copyText(to.category, from.category);
    copyText(to.name, from.name);
    to.classFlags = from.classFlags;
    copyText(to.subCategories, from.subCategories);
    copyText(to.vendor, from.vendor);
    copyText(to.version, from.version);
    copyText(to.sdkVersion, from.sdkVersion);
}

} // namespace

CPluginFactory::CPluginFactory(const PFactoryInfo& info) : mFactoryInfo(info) {}

CPluginFactory::~CPluginFactory()
{
    if (gPluginFactory == this)
        gPluginFactory = nullptr;
}

bool CPluginFactory::registerClass(const PClassInfo* info, CreateFunction create, void* context)
{
    if (!info)
        return false;
    PClassInfo2 info2{};
    std::memcpy(info2.cid, info->cid, sizeof(TUID));
    info2.cardinality = info->cardinality;
    copyText(info2.category, info->category);
    copyText(info2.name, info->name);
    return registerClass(&info2, create, context);
}

bool CPluginFactory::registerClass(const PClassInfo2* info, CreateFunction create, void* context)
{
    return info && addClass(*info, create, context);
}

bool CPluginFactory::registerClass(const PClassInfoW* info, CreateFunction create, void* context)
{
    return info && addClass(*info, create, context);
}

template <class Info>
bool CPluginFactory::addClass(const Info& info, CreateFunction create, void* context)
{
    ClassEntry entry{{}, {}, create, context};
    copyClassInfo(entry.info8, info);
    copyClassInfo(entry.info16, info);
    if (!entry.create || isClassRegistered(entry.info8.cid))
        return false;
    mClasses.push_back(entry);
    return true;
}

bool CPluginFactory::isClassRegistered(const TUID cid) const
{
    return std::any_of(mClasses.begin(), mClasses.end(),
                       [cid](const ClassEntry& entry) { return iidEqual(entry.info8.cid, cid); });
}

const CPluginFactory::ClassEntry* CPluginFactory::entryAt(int32 index) const
{
    if (index < 0 || size_t(index) >= mClasses.size())
        return nullptr;
    return &mClasses[size_t(index)];
}

tresult CPluginFactory::getFactoryInfo(PFactoryInfo* info)
try {
    if (!info)
        return kInvalidArgument;
    *info = mFactoryInfo;
    return kResultOk;
}
ZEK_HOST_CALL_CATCH(kInternalError)

int32 CPluginFactory::countClasses()
try {
    return int32(mClasses.size());
}
ZEK_HOST_CALL_CATCH(0)

tresult CPluginFactory::getClassInfo(int32 index, PClassInfo* info)
try {
    const ClassEntry* entry = entryAt(index);
    if (!entry || !info)
        return kInvalidArgument;
    std::memcpy(info->cid, entry->info8.cid, sizeof(TUID));
    info->cardinality = entry->info8.cardinality;
    copyText(info->category, entry->info8.category);
    copyText(info->name, entry->info8.name);
    return kResultOk;
}
ZEK_HOST_CALL_CATCH(kInternalError)

tresult CPluginFactory::getClassInfo2(int32 index, PClassInfo2* info)
try {
    const ClassEntry* entry = entryAt(index);
    if (!entry || !info)
        return kInvalidArgument;
    *info = entry->info8;
    return kResultOk;
}
ZEK_HOST_CALL_CATCH(kInternalError)

tresult CPluginFactory::getClassInfoUnicode(int32 index, PClassInfoW* info)
try {
    const ClassEntry* entry = entryAt(index);
    if (!entry || !info)
        return kInvalidArgument;
    *info = entry->info16;
    return kResultOk;
}
ZEK_HOST_CALL_CATCH(kInternalError)

tresult CPluginFactory::createInstance(const TUID cid, const TUID iid, void** obj)
try {
    if (!obj)
        return kInvalidArgument;
    *obj = nullptr;
    if (!cid || !iid)
        return kInvalidArgument;
    auto found = std::find_if(mClasses.begin(), mClasses.end(),
                              [cid](const ClassEntry& entry) { return iidEqual(entry.info8.cid, cid); });
    if (found == mClasses.end())
        return kNoInterface;
    FUnknown* instance = found->create(found->context);
    if (!instance)
        return kOutOfMemory;
    // The interface holds its own reference; creation's goes away with the release, which
    // deletes an instance that lacks the interface.
    const tresult result = instance->queryInterface(iid, obj);
    instance->release();
    if (result != kResultOk) {
        *obj = nullptr;
        return kNoInterface;
    }
    return kResultOk;
}
ZEK_HOST_CALL_CATCH(kInternalError)

tresult CPluginFactory::setHostContext(FUnknown*)
try {
    return kNotImplemented;
}
ZEK_HOST_CALL_CATCH(kInternalError)

void* CPluginFactory::findInterface(const TUID iid)
{
    if (void* found = findListedInterface<IPluginFactory, IPluginFactory2, IPluginFactory3>(this, iid))
        return found;
    return FObject::findInterface(iid);
}

} // namespace Steinberg
