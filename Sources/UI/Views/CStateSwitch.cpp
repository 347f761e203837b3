#include "UI/Views/CStateSwitch.h"

namespace zek {

CObject* CStateSwitch::create()
{
    return new CStateSwitch();
}

} // namespace zek
