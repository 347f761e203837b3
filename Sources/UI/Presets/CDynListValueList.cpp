/*
 * Wraps a value list as a dynamic list, rebuilding titles and item values from the list's texts on
 * each request. The static bindToValueList is the way in for controls: it creates the wrapper
 * child when an attribute names a value list and binds the control's reference to it. After that,
 * a change of the wrapped reference and a change of its texts both arrive at onValuesChanged,
 * which passes them on as a list update.
 */
#include "UI/Presets/CDynListValueList.h"

#include "Core/CClassInfo.h"
#include "Core/CErrorList.h"
#include "UI/Parameters/CValueList.h"
#include "UI/Parameters/FramedHandlers.h"

namespace zek {

namespace {

constexpr char kDynListValueListSource[] = "UI/CDynListValueList";

} // namespace

CDynListValueList::CDynListValueList() noexcept = default;

CDynListValueList::~CDynListValueList()
{
    mValueList.release();
}

CObject* CDynListValueList::create()
{
    return new CDynListValueList();
}

void CDynListValueList::registerClass(CClassInfo* classInfo)
{
    CObject::registerClass(classInfo);
    classInfo->setEventHandler(
        CValueList::kValuesChanged,
        &framedPlainEventHandler<CDynListValueList, kDynListValueListSource, &CDynListValueList::onValuesChanged>);
}

CErrorList* CDynListValueList::init()
{
    if (CErrorList* error = CObject::init())
        return framedBy<kDynListValueListSource>(error, this, __LINE__);
    mValueList.init(this, CString(), CString(CValueList::kValuesChanged), this, CString("value-list"));
    mValueList.setRequired(true);
    // The reference's own change event, set above, and the list's event share one name, so a newly
    // bound list and changed texts both reach onValuesChanged.
    mValueList.listen(CString(CValueList::kValuesChanged), CString(CValueList::kValuesChanged));
    return nullptr;
}

CErrorList* CDynListValueList::onValuesChanged()
{
    return framedBy<kDynListValueListSource>(notifyListUpdated(), this, __LINE__);
}

CErrorList* CDynListValueList::bindToValueList(CObject* owner, CTarget<CDynListObject*>& reference,
                                               const CString& attrName, const CString& handlerName, bool required)
{
    const CString path = owner->getAttrString(attrName.c_str());
    if (auto* values = dynamic_cast<CValueList*>(owner->findObject(path))) {
        // The child reads "value-list" in its own init, so the path has to be supplied at
        // creation. The full name is used so that it does not depend on the owner's place in the
        // tree.
        CVariantMap early;
        early.get("value-list")->value.setFromString(values->getFullName());
        CDynListObject* child = nullptr;
        if (CErrorList* error = owner->createChild(child, owner->getAttrString("dynlist-value-list-tag"),
                                                   CString("dynlist-value-list"), false, nullptr, &early))
            return framedBy<kDynListValueListSource>(error, owner, __LINE__);
        reference.init(owner, child ? child->getFullName() : CString(), handlerName, owner, CString());
    } else {
        reference.init(owner, CString(), handlerName, owner, attrName);
    }
    if (required)
        reference.setRequired(true);
    // An optional reference is accepted without being resolved. A required one must resolve before
    // it is listened to, or the error below names the attribute and its path.
    if (!required || reference.resolve()) {
        if (!handlerName.isEmpty())
            reference.listen(CString(kDynamicListUpdated), handlerName);
        return nullptr;
    }
    return ZEK_ERROR_OBJECT(owner->getFullName(),
                            "@zekstr_CControlArray_init_NoTag Name attribute '%1' refers to invalid dynamic/value list "
                            "'%2' (in '%3').",
                            attrName, path, owner->getFullName());
}

CValueList* CDynListValueList::valueList()
{
    return mValueList.resolve();
}

void CDynListValueList::getListItems(int32_t listId, CStringArray& titles)
{
    CValueList* list = valueList();
    if (!list)
        return;
    const CStringArray& items = list->fullValues();
    const CString& separator = list->separator();
    for (int32_t i = 0; i < items.count(); ++i) {
        const CString& text = items[i];
        // Only the last separator splits. With ":" the text "A:B:12" gives the title "A:B" and the
        // value 12, while "A:x" gives "A" and its position, because x is no integer. An empty
        // separator leaves the text whole.
        const int32_t at = separator.isEmpty() ? -1 : text.findReverse(separator);
        int32_t value = i;
        if (at >= 0) {
            bool isNumber = false;
            const int32_t number = text.mid(at + separator.length()).toInt(0, &isNumber);
            if (isNumber)
                value = number;
            titles.add(text.mid(0, at));
        } else {
            titles.add(text);
        }
        itemState(listId, i).value = value;
    }
}

} // namespace zek
