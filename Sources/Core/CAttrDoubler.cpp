// CAttrDoubler: passes its "value" on to one attribute of every target.

#include "Core/CAttrDoubler.h"

#include "Core/CClassInfo.h"
#include "Core/CErrorList.h"
#include "Core/CString.h"
#include "Core/CStringArray.h"
#include "Core/CVariant.h"
#include "Core/CVariantMap.h"

namespace zek {

CObject* CAttrDoubler::create()
{
    return new CAttrDoubler();
}

void CAttrDoubler::registerClass(CClassInfo* classInfo)
{
    CObject::registerClass(classInfo);
    classInfo->setAttrHandler("value", &CAttrDoubler::valueHandler);
}

CErrorList* CAttrDoubler::valueHandler(CObject* object, CVariant&)
{
    // The variant argument is ignored because onValue reads "value" again from the object's
    // attributes. The call is virtual, so an override in a derived class runs here.
    if (CErrorList* error = static_cast<CAttrDoubler*>(object)->onValue())
        return ZEK_PASS_ON_OBJECT(error, object->getFullName());
    return nullptr;
}

CErrorList* CAttrDoubler::init()
{
    if (CErrorList* error = CObject::init())
        return ZEK_PASS_ON_OBJECT(error, getFullName());

    CStringArray paths;
    getAttrString("target").split(paths, ' ', true, true);
    if (paths.isEmpty())
        return ZEK_ERROR_OBJECT(getFullName(), "@zekstr_CAttrDoubler_init_NoTargets No target objects specified.");
    for (int i = 0; i < paths.count(); ++i) {
        CObject* target = findObject(paths[i]);
        if (!target)
            return ZEK_ERROR_OBJECT(getFullName(), "@zekstr_CAttrDoubler_init_TargetNotFound Target object '%1' not found.",
                                    paths[i]);
        mTargets.add(target);
    }

    // The record keeps its address while the doubler lives (attributes are never
    // removed), so later texts of "attr" are seen through it.
    CVariantMap::Node* attr = attributes().find(CString("attr"));
    // Points into the attribute record instead of copying its text; null leaves the name empty in
    // onValue.
    mAttrName = attr ? &attr->value : nullptr;
    return nullptr;
}

CErrorList* CAttrDoubler::onValue()
{
    // A target's handler can set this doubler's "value" again and come back here through
    // valueHandler. Returning success ends that nested call; without the flag, a doubler targeting
    // its own "value" would recurse without end.
    if (mPassing)
        return nullptr;
    mPassing = true;
    CErrorList* result = nullptr;
    for (int i = 0; i < mTargets.count(); ++i) {
        CString name;
        const CString* text = nullptr;
        if (mAttrName && mAttrName->readString(text))
            name = *text;
        // Name and value are read anew for each target, so a change made by one target's handler
        // reaches the targets after it, though not those already set.
        const CString value = getAttrString("value");
        if (CErrorList* error = mTargets[i]->setAttribute(name, value, true)) {
            result = ZEK_PASS_ON_OBJECT(error, getFullName());
            // Leaves the loop instead of returning, so that mPassing is reset below; if it stayed
            // true, later values would be ignored without an error.
            break;
        }
    }
    mPassing = false;
    return result;
}

} // namespace zek
