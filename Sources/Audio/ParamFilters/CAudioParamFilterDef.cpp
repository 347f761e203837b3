// CAudioParamFilterDef: the names a parameter filter reads and writes.

#include "Audio/ParamFilters/CAudioParamFilterDef.h"

#include "Core/CErrorList.h"

namespace zek {

CErrorList* CAudioParamFilterDef::init()
{
    if (CErrorList* error = CObject::init())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    getAttrString("src").split(mSourceNames, ',', true, true);
    // Because empty parts are dropped, a "src" of "," fails here just as a missing name does, and
    // "dst" is then not split at all.
    if (mSourceNames.isEmpty())
        return ZEK_ERROR_OBJECT(getFullName(), "@zekstr_CAudioParamFilterDef_init_NoSrcParams No source parameters defined.");
    // Blanks stay in the names, so "a, b" yields "a" and " b".
    getAttrString("dst").split(mDestinationNames, ',', true, true);
    if (mDestinationNames.isEmpty())
        return ZEK_ERROR_OBJECT(getFullName(),
                                "@zekstr_CAudioParamFilterDef_init_NoDstParams No destination parameters defined.");
    return nullptr;
}

} // namespace zek
