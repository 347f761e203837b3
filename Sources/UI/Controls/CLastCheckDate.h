#pragma once
// CLastCheckDate ("ui:last-check-date"): the small text beside the settings' update-check
// line that tells when the user last checked, for example "(last checked on Dec 3, 2026)".
// Its "title" is read once, at initChilds, as a template in which every "%date%" stands
// for the date; it shows nothing while no date is stored. The event "check" asks the URL
// opener (the child "url-opener" by default, CURLOpener) to open the update-check page
// and, once the page was handed on to the browser, records today's local date ("Dec 3,
// 2026") in the local app-data item "last-check-date" ("dstr"), shared by every instance
// of the product and read again only when a link is built. A page not handed on is shown
// in the editor's error window with the opener's reason, and the date stays; a missing
// URL opener is reported on the console at each check and records nothing either.
//
// A text view (UI/Text/CTextView.h): drawing and input are the text view's; "title" is
// the text it shows.
//
// Errors: the text view's and those of setting "title", framed with this header.
//
// Threads: the UI thread.

#include "Core/CTarget.h"
#include "UI/Text/CTextView.h"
#include "UI/Window/CURLOpener.h"

namespace zek {

class CLastCheckDate : public CTextView
{
public:
    CLastCheckDate() = default;
    ~CLastCheckDate() override;

    // CTextView::initChilds; binds the URL opener, takes the template and the stored date.
    [[nodiscard]] CErrorList* initChilds() override;
    // "check": opens the page, records today's date and shows it.
    [[nodiscard]] virtual CErrorList* onCheck();

    // Sets "title" to the template with the date, or empty while there is no date.
    [[nodiscard]] CErrorList* updateTitle();

    // The date as shown from a time text in the form of ctime ("Thu Dec  3 10:00:00
    // 2026\n"): month, day without padding, ", " and year; empty when the text is not
    // five parts between blanks.
    static CString dateFromTimeText(const CString& timeText);

    const CString& lastCheckDate() const { return mLastCheckDate; }
    const CString& titleTemplate() const { return mTitleTemplate; }

    static CObject* create();
    static void registerClass(CClassInfo* classInfo);

protected:
    // The current local time in the form of ctime.
    virtual CString currentTimeText();

    ZEK_VIEW_TABLE_FORWARDERS(CLastCheckDate)

private:
    CString mLastCheckDate;
    CString mTitleTemplate;
    CTarget<CURLOpener*> mUrlOpener;
};

} // namespace zek
