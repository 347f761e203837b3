#pragma once
// CURLOpener ("ui:url-opener"): opens the web address in its "url" attribute in the
// user's default browser when its event "open-url" runs. Blanks are written as "%20";
// the platform (Platform/WebAddressOpener.h) hands the address to "xdg-open" as one
// argument, without a shell, so no character of it can change the command, and opens
// only "http://" and "https://" addresses: any other "url" (a missing one included) opens
// nothing. An address that could not be handed on ("xdg-open" missing, no web address)
// is an error of "open-url" that says why, for the user.
//
// "open-url" never waits for "xdg-open": the program is watched from the run loop
// (Platform/ChildWatch.h) and reaped when it ends. One that ends with a failure is
// printed and shown in the error window of the editor the opener belongs to. An opener
// that goes while "xdg-open" runs leaves it to finish (the reaper reaps it).
//
// Threads: the UI thread.

#include "Core/CObject.h"

#include <memory>
#include <string>

namespace zek {

namespace platform {
class CChildWatch;
} // namespace platform

class CURLOpener : public CObject
{
public:
    CURLOpener() noexcept;
    ~CURLOpener() override;

    // "open-url": starts opening addressToOpen of the current "url"; the error says why
    // the page was not handed on.
    [[nodiscard]] virtual CErrorList* onOpenURL();

    // The address handed to the browser, in UTF-8: the "url" text with every blank
    // replaced by "%20". An "&" stays as it is: no shell reads the address.
    static std::string addressToOpen(const CString& url);

    static CObject* create();
    static void registerClass(CClassInfo* classInfo);

private:
    // The opener has ended; its failure (empty: none) is told.
    void openerEnded(const std::string& failure);

    std::unique_ptr<platform::CChildWatch> mOpener; // the opener that runs, watched
    bool mStarting = false;                         // within onOpenURL
    std::string mFailureAtStart;                    // an opener that ended within onOpenURL
};

} // namespace zek
