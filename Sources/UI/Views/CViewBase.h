#pragma once
// CViewBase: the last layer below CView. It adds nothing: no field, no operation, no
// table entry.

#include "UI/Views/CViewBaseCtlEvents.h"

namespace zek {

class CViewBase : public CViewBaseCtlEvents
{
protected:
    CViewBase() = default;
};

} // namespace zek
