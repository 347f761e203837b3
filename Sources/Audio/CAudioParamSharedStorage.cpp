/*
 * Checks a definition's attributes and turns its storage type into a pointer to one of three
 * app-data stores. init does all the work, and the accessors only hand out what it stored.
 */
#include "Audio/CAudioParamSharedStorage.h"

#include "Core/CAppData.h"
#include "Core/CErrorList.h"

namespace zek {

CObject* CAudioParamSharedStorage::create()
{
    return new CAudioParamSharedStorage();
}

CErrorList* CAudioParamSharedStorage::init()
{
    if (CErrorList* error = CObject::init())
        return ZEK_PASS_ON_OBJECT(error, getFullName());

    mParamName = getAttrString("param");
    if (mParamName.isEmpty())
        return ZEK_ERROR_OBJECT(getFullName(),
                                "@zekstr_CAudioParamSharedStorage_init_InvalidParamName Invalid parameter name specified.");
    mDataName = getAttrString("data-name");
    if (mDataName.isEmpty())
        return ZEK_ERROR_OBJECT(getFullName(),
                                "@zekstr_CAudioParamSharedStorage_init_InvalidDataName Invalid shared data name specified.");
    const CString& type = getAttrString("storage-type");
    // The store comes from a global() accessor and is only referred to, so this object never
    // deletes it. An unknown or empty type leaves mStore null and fails.
    if (type == "local")
        mStore = &CAppDataLocal::global();
    else if (type == "group")
        mStore = &CAppDataGroup::global();
    else if (type == "global")
        mStore = &CAppDataGlobal::global();
    else
        return ZEK_ERROR_OBJECT(
            getFullName(),
            "@zekstr_CAudioParamSharedStorage_init_InvalidStorageType Invalid storage type \"%1\" specified.", type);
    return nullptr;
}

} // namespace zek
