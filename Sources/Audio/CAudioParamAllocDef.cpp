// CAudioParamAllocDef: a process definition's declaration of one parameter it reads.

#include "Audio/CAudioParamAllocDef.h"

#include "Core/CErrorList.h"

namespace zek {

// Reads one parameter declaration's attributes in a fixed order, base init first, then name, index
// and flags, so that the index error can quote a name already read, and a failing check returns
// before the flags are touched.
CObject* CAudioParamAllocDef::create()
{
    return new CAudioParamAllocDef();
}

CErrorList* CAudioParamAllocDef::init()
{
    if (CErrorList* error = CObject::init())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    mParamName = getAttrString("param-name");
    if (mParamName.isEmpty())
        return ZEK_ERROR_OBJECT(getFullName(),
                                "@zekstr_CAudioParamAllocDef_init_InvalidParamName Invalid parameter name specified.");
    mIndex = getAttrInt("index");
    // Index 0 passes; -1 is refused, and the message carries both the parameter name and the
    // number.
    if (mIndex < 0)
        return ZEK_ERROR_OBJECT(getFullName(),
                                "@zekstr_CAudioParamAllocDef_init_InvalidIndex Invalid parameter's '%1' index '%2' specified.",
                                mParamName, CString::fromInt(mIndex));
    mUseAllGroups = getAttrBool("use-all-groups");
    mUseAllElements = getAttrBool("use-all-elements");
    mIsSmoothUpdate = getAttrBool("is-smooth-update");
    return nullptr;
}

} // namespace zek
