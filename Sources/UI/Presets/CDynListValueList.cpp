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
    mValueList.listen(CString(CValueList::kValuesChanged), CString(CValueList::kValuesChanged));
    return nullptr;
}

CErrorList* CDynListValueList::onValuesChanged()
{
    return framedBy<kDynListValueListSource>(notifyListUpdated(), this, __LINE__);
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
