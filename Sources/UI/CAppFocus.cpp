#include "UI/CAppFocus.h"

#include <new>

namespace zek {

namespace {

// Built and destroyed in its place in the start-up order.
alignas(CAppFocus) unsigned char gFocusStorage[sizeof(CAppFocus)];

} // namespace

CAppFocus& CAppFocus::global()
{
    return *std::launder(reinterpret_cast<CAppFocus*>(gFocusStorage));
}

void CAppFocus::constructGlobal()
{
    new (gFocusStorage) CAppFocus();
}

void CAppFocus::releaseGlobal()
{
    global().~CAppFocus();
}

} // namespace zek
