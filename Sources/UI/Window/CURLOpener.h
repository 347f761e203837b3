#pragma once
// CURLOpener ("ui:url-opener"): opens the web address in its "url" attribute in the
// user's default handler when its event "open-url" runs. The address goes to "xdg-open"
// as one argument, started by the platform's process runner without a shell, so no
// character of the address can change the command; blanks are written as "%20".
// A missing "url" opens the empty address; the handler's exit status is not looked at.
//
// Threads: the UI thread; "open-url" waits until "xdg-open" returns (it hands the
// address to the browser and ends).

#include "Core/CObject.h"

#include <string>
#include <vector>

namespace zek {

class CURLOpener : public CObject
{
public:
    CURLOpener() noexcept = default;
    ~CURLOpener() override = default;

    // "open-url": runs the command of openCommand for the current "url". Never fails.
    [[nodiscard]] virtual CErrorList* onOpenURL();

    // The argument vector that opens the address: "xdg-open" and the address with every
    // blank replaced by "%20".
    static std::vector<std::string> openCommand(const CString& url);

    static CObject* create();
    static void registerClass(CClassInfo* classInfo);
};

} // namespace zek
