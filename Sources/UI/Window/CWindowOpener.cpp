#include "UI/Window/CWindowOpener.h"

namespace zek {

CErrorList* CWindowOpener::openWindow(const CString&, const CString&, const CString&, CVariantMap&, const CString&,
                                      bool)
{
    return nullptr;
}

CObject* CWindowOpener::create()
{
    return new CWindowOpener();
}

} // namespace zek
