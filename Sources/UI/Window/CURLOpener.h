#pragma once
// CURLOpener ("ui:url-opener"): opens the web address in its "url" attribute in the
// user's default browser when its event "open-url" runs. Blanks are written as "%20";
// the platform (Platform/WebAddressOpener.h) hands the address to "xdg-open" as one
// argument, without a shell, so no character of it can change the command, and opens
// only "http://" and "https://" addresses: any other "url" (a missing one included) opens
// nothing. An address not handed on to the browser ("xdg-open" missing or failing, no web
// address) is an error of "open-url" that says why, for the user.
//
// Threads: the UI thread; "open-url" waits until "xdg-open" returns (it hands the
// address to the browser and ends).

#include "Core/CObject.h"

#include <string>

namespace zek {

class CURLOpener : public CObject
{
public:
    CURLOpener() noexcept = default;
    ~CURLOpener() override = default;

    // "open-url": opens addressToOpen of the current "url"; the error says why the page
    // was not handed on.
    [[nodiscard]] virtual CErrorList* onOpenURL();

    // The address handed to the browser, in UTF-8: the "url" text with every blank
    // replaced by "%20". An "&" stays as it is: no shell reads the address.
    static std::string addressToOpen(const CString& url);

    static CObject* create();
    static void registerClass(CClassInfo* classInfo);
};

} // namespace zek
