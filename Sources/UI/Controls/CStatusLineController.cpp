/*
 * Swaps the edge the line sits on whenever the pointer enters it; the base handler runs first, and
 * an error from it leaves the placement unchanged.
 */
#include "UI/Controls/CStatusLineController.h"

namespace zek {

CObject* CStatusLineController::create()
{
    return new CStatusLineController();
}

CErrorList* CStatusLineController::onMouseEnter()
{
    if (CErrorList* error = CFrame::onMouseEnter())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    const bool atBottom = getAttrString("placement") == "bottom";
    if (CErrorList* error = setAttribute("placement", CString(atBottom ? "top" : "bottom"), true))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

} // namespace zek
