#pragma once
// CDynListValueList ("ui:dynlist-value-list"): a value list (UI/Parameters/CValueList.h)
// presented as a dynamic list (UI/Presets/CDynList.h), so that a control reading a
// dynamic list can be given a plain value list.
//
// Every list id gives the same titles: per full text of the value list, the text before
// the last occurrence of the list's "separator-char", and as the item's value the
// integer after it (decimal or "0x" hexadecimal, CString::toInt), or the item's position
// when there is no separator or no integer after it. Values are recorded under the list
// id asked for. An unresolved value list gives no items.
//
// Markup: "value-list", the path of the CValueList (a required reference, read in
// init); event "values-changed" (handled: the value list was bound anew or changed its
// texts), on which it raises "dynamic-list-updated" with its item states emptied.
//
// bindToValueList: how a control (a button's "item-list", a control array) binds its
// dynamic-list reference from a markup attribute. When the attribute names a value list,
// a child "dynlist-value-list" is made around it from the tag in the control's
// "dynlist-value-list-tag" and the reference is bound to that child; otherwise the
// attribute is expected to name a dynamic list itself.
//
// Threads: the UI thread only.

#include "Core/CTarget.h"
#include "UI/Parameters/CValueList.h"
#include "UI/Presets/CDynList.h"

#include <cstdint>

namespace zek {

class CClassInfo;
class CErrorList;

class CDynListValueList : public CDynListObject
{
public:
    CDynListValueList() noexcept;
    // Releases the reference, then the dynamic list.
    ~CDynListValueList() override;

    static CObject* create();
    // "release-child-bridged" and "values-changed".
    static void registerClass(CClassInfo* classInfo);

    // CObject::init, then binds "value-list" (required; its change runs
    // "values-changed") and follows the list's "values-changed".
    [[nodiscard]] CErrorList* init() override;

    [[nodiscard]] virtual CErrorList* onValuesChanged();

    void getListItems(int32_t listId, CStringArray& titles) override;

    // Binds owner's reference from its attribute attrName (see above). The handler (when
    // not empty) is the reference's change event and hears "dynamic-list-updated". A
    // required reference that resolves to nothing fails with "Name attribute '%1' refers
    // to invalid dynamic/value list '%2' (in '%3')."; a failed child creation comes back
    // with a frame.
    [[nodiscard]] static CErrorList* bindToValueList(CObject* owner, CTarget<CDynListObject*>& reference,
                                                     const CString& attrName, const CString& handlerName,
                                                     bool required);

    // The value list, resolved (null when there is none).
    CValueList* valueList();

private:
    CTarget<CValueList*> mValueList;
};

} // namespace zek
