#include "UI/Views/CViewColorSlot.h"

namespace zek {

CObject* CViewColorSlot::create()
{
    return new CViewColorSlot();
}

} // namespace zek
