#include "UI/Views/CViewState.h"

namespace zek {

CObject* CViewState::create()
{
    return new CViewState();
}

} // namespace zek
