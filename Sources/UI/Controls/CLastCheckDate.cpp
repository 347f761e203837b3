/*
 * Shows when the user last checked for updates and renews that date after a check whose page could
 * be opened. Initialising keeps the title as a template and loads the stored date; a check opens
 * the page, shortens the current time text to a date, stores it and rebuilds the title. Both paths
 * end in the same title update, which works only from the two kept strings, so these must be
 * filled first.
 */
#include "UI/Controls/CLastCheckDate.h"

#include "Core/CAppData.h"
#include "Core/CErrorList.h"
#include "Core/CStringArray.h"
#include "UI/Window/CURLOpener.h"

#include <ctime>

namespace zek {

namespace {

const CString kItemName("last-check-date");
const CString kDateTag("%date%");

} // namespace

CLastCheckDate::~CLastCheckDate() = default;

CErrorList* CLastCheckDate::initChilds()
{
    if (CErrorList* error = CTextView::initChilds())
        return ZEK_PASS_ON(error);
    mUrlOpener.init(this, CString(".url-opener"), CString(), this, CString());
    mUrlOpener.setRequired(true);
    // Has to be read before updateTitle, which overwrites this same attribute and with it the
    // placeholders.
    mTitleTemplate = getAttrString("title");
    mLastCheckDate = CAppData::readString(CAppDataLocal::global(), kItemName, CString());
    if (CErrorList* error = updateTitle())
        return ZEK_PASS_ON(error);
    return nullptr;
}

CErrorList* CLastCheckDate::updateTitle()
{
    CString title;
    if (!mLastCheckDate.isEmpty()) {
        title = mTitleTemplate;
        // Searching on after the inserted date: a date can never be expanded again.
        for (int32_t at = title.find(kDateTag); at >= 0; at = title.find(kDateTag, at + mLastCheckDate.length()))
            title.replaceAt(at, kDateTag.length(), mLastCheckDate);
    }
    if (CErrorList* error = setAttribute(CString("title"), title, true))
        return ZEK_PASS_ON(error);
    return nullptr;
}

// "Thu Dec  3 10:00:00 2026\n" must give five parts, so the double blank before a one-digit day
// may not add an empty one. Parts 1, 2 and 4 then make "Dec 3, 2026"; trim removes the newline
// that ctime leaves on the year.
CString CLastCheckDate::dateFromTimeText(const CString& timeText)
{
    CStringArray parts;
    timeText.split(parts, ' ', true, true);
    if (parts.count() != 5)
        return CString();
    CString date(parts[1]);
    date.append(" ").append(CString::fromInt(parts[2].toInt())).append(", ").append(parts[4].trim());
    return date;
}

CErrorList* CLastCheckDate::onCheck()
{
    // A check counts only when the page was handed on to the browser: otherwise the user
    // is told why in the editor's error window, and the last date stays.
    CURLOpener* opener = mUrlOpener.getChecked();
    if (!opener)
        return nullptr;
    if (CErrorList* error = opener->runEvent(CString("open-url"))) {
        // Printing comes first because the popup owns the list afterwards.
        CErrorList::print(error);
        errorPopupView().showErrorList(error, CString("Update check"), false); // takes the list
        return nullptr;
    }
    const CString date = dateFromTimeText(currentTimeText());
    if (!date.isEmpty()) {
        mLastCheckDate = date;
        CAppData::writeString(CAppDataLocal::global(), kItemName, mLastCheckDate, this);
    }
    if (CErrorList* error = updateTitle())
        return ZEK_PASS_ON(error);
    return nullptr;
}

CString CLastCheckDate::currentTimeText()
{
    const time_t now = time(nullptr);
    char text[32] = {};  // ctime_r writes 26 bytes
    // A failed conversion gives an empty text, which dateFromTimeText turns into an empty date, so
    // onCheck keeps the old one.
    return CString(ctime_r(&now, text) ? text : "");
}

CObject* CLastCheckDate::create()
{
    return new CLastCheckDate();
}

void CLastCheckDate::registerClass(CClassInfo* classInfo)
{
    CTextView::registerClass(classInfo);
    classInfo->setEventHandler("check", &forwardEvent<&CLastCheckDate::onCheck>);
}

} // namespace zek
