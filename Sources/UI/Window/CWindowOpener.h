#pragma once
// CWindowOpener ("ui:window-opener", the child "window-opener" of the window shared
// data): creates windows and popups on request. So far it takes requests and opens
// nothing; the requests, their waits and the window creation come with the popups.
//
// Threads: the UI thread.

#include "Core/CObject.h"

namespace zek {

class CWindowOpener : public CObject
{
public:
    CWindowOpener() noexcept = default;
    ~CWindowOpener() override = default;

    // A window made from the run-time template windowTag as child childName of the view
    // at parentPath, with the creation arguments; waitName names an object that must be
    // gone first.
    [[nodiscard]] virtual CErrorList* openWindow(const CString& parentPath, const CString& windowTag,
                                                 const CString& childName, CVariantMap& arguments,
                                                 const CString& waitName, bool showErrors);

    static CObject* create();
};

} // namespace zek
