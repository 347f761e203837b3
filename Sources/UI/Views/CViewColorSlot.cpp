/*
 * Hands one colour name to the parent view's table during init; no palette look-up happens here.
 */
#include "UI/Views/CViewColorSlot.h"

#include "UI/Views/CView.h"
#include "UI/Views/CViewColorTable.h"

namespace zek {

CObject* CViewColorSlot::create()
{
    return new CViewColorSlot();
}

CErrorList* CViewColorSlot::init()
{
    if (CErrorList* error = CObject::init())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    mParentView = dynamic_cast<CView*>(owner());
    if (!mParentView)
        return ZEK_ERROR_OBJECT(getFullName(), "@zekstr_CViewColorSlot_init_InvalidParent Parent object is not a view.");
    const CString& color = getAttrString("color");
    // colorPath takes this "/" off again and leaves out the base path.
    const CString name = getAttrBool("is-color-abs-path") ? CString("/") + color : color;
    const int32_t index = getAttrInt("slot-index");
    // A view without a table or a negative index is passed over, and init still succeeds.
    if (CViewColorTable* table = mParentView->colorTable(); table && index >= 0)
        table->setSlotName(index, name);
    return nullptr;
}

} // namespace zek
