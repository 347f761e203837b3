#include "UI/Views/CViewCommand.h"

namespace zek {

CObject* CViewCommand::create()
{
    return new CViewCommand();
}

} // namespace zek
