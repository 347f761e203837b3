/*
 * Binds in two attempts. First the target resolves the attribute itself as a dynamic list; failing
 * that, the named object is looked up as a value list and a wrapper child made for it becomes the
 * target. Both attempts use the same update event and handler.
 */
#include "UI/Presets/DynListBinding.h"

#include "Core/CErrorList.h"
#include "Core/CObject.h"
#include "Core/CVariantMap.h"
#include "UI/Parameters/CValueList.h"
#include "UI/Presets/CDynList.h"

namespace zek {

CErrorList* bindDynamicList(CObject* owner, CTarget<CDynListObject*>& target, const char* attrName,
                            const char* changeEvent, bool required)
{
    const CString text = owner->getAttrString(attrName);
    target.init(owner, CString(), CString(changeEvent), owner, CString(attrName));
    target.listen(CString(CDynListObject::kDynamicListUpdated), CString(changeEvent));
    if (target.resolve())
        return nullptr;
    CObject* named = text.isEmpty() ? nullptr : owner->findObject(text);
    if (auto* valueList = dynamic_cast<CValueList*>(named)) {
        const CString& templateTag = owner->getAttrString("dynlist-value-list-tag");
        const bool fromTemplate = !templateTag.isEmpty();
        CVariantMap late;
        // The full name is passed because the attribute's text was resolved from the owner, and a
        // child might resolve it differently.
        late.get("value-list")->value.setFromString(valueList->getFullName());
        CDynListObject* wrapper = nullptr;
        if (CErrorList* error = owner->createChild(wrapper, fromTemplate ? templateTag : CString("ui:dynlist-value-list"),
                                                   CString("dynlist-value-list"), fromTemplate, &late, nullptr))
            return ZEK_PASS_ON_OBJECT(error, owner->getFullName());
        // The attribute name is now empty: the attribute still names the value list, so the target
        // must follow the wrapper's path instead.
        target.init(owner, wrapper->getFullName(), CString(changeEvent), owner, CString());
        target.listen(CString(CDynListObject::kDynamicListUpdated), CString(changeEvent));
        return nullptr;
    }
    if (required)
        return ZEK_ERROR_OBJECT(owner->getFullName(),
                                "@zekstr_CControlArray_init_NoTag Name attribute '%1' refers to invalid dynamic/value "
                                "list '%2' (in '%3').",
                                CString(attrName), text, owner->getFullName());
    // An optional binding that finds nothing still succeeds, with the target unresolved.
    return nullptr;
}

} // namespace zek
