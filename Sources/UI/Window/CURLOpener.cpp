#include "UI/Window/CURLOpener.h"

#include "Core/CErrorList.h"
#include "Platform/ChildProcess.h"
#include "Platform/ChildWatch.h"
#include "Platform/WebAddressOpener.h"
#include "UI/Views/CView.h"

namespace zek {

namespace {

CString fromUtf8(const std::string& text)
{
    CString out;
    out.setFromUTF8(text.c_str());
    return out;
}

} // namespace

CURLOpener::CURLOpener() noexcept = default;

CURLOpener::~CURLOpener() = default;

std::string CURLOpener::addressToOpen(const CString& url)
{
    CString address(url);
    address.replaceAll(" ", "%20");
    // No shell reads the address, so an "&" stays as it is: escaped, its backslash would
    // reach the browser as part of the address.
    const CStringUTF8Buffer utf8 = address.toUTF8();
    return std::string(utf8.c_str());
}

CErrorList* CURLOpener::onOpenURL()
{
    const std::string address = addressToOpen(getAttrString("url"));
    std::string failure;
    std::unique_ptr<platform::CChildProcess> opener = platform::startWebAddressOpener(address, failure);
    if (opener) {
        // An opener still running from before is left to finish.
        mStarting = true;
        mFailureAtStart.clear();
        mOpener = std::make_unique<platform::CChildWatch>(
            std::move(opener),
            [this, address](platform::CChildProcess& child) {
                openerEnded(platform::webAddressOpenerFailure(address, child.exitStatus()));
            },
            false);
        mStarting = false;
        failure = mFailureAtStart;
    }
    if (failure.empty())
        return nullptr;
    return ZEK_ERROR_OBJECT(getFullName(), "@zekstr_CURLOpener_onOpenURL_NotOpened %1", fromUtf8(failure));
}

void CURLOpener::openerEnded(const std::string& failure)
{
    if (mStarting) {
        mFailureAtStart = failure;
        return;
    }
    if (failure.empty())
        return;
    CErrorList* error = ZEK_ERROR_OBJECT(getFullName(), "@zekstr_CURLOpener_onOpenURL_NotOpened %1", fromUtf8(failure));
    CErrorList::print(error);
    // The user hears it in the error window of the editor the opener belongs to.
    for (CObject* object = owner(); object; object = object->owner())
        if (auto* view = dynamic_cast<CView*>(object)) {
            view->errorPopupView().showErrorList(error, CString("Web page"), false); // takes the list
            return;
        }
    CErrorList::release(error);
}

CObject* CURLOpener::create()
{
    return new CURLOpener();
}

void CURLOpener::registerClass(CClassInfo* classInfo)
{
    CObject::registerClass(classInfo);
    classInfo->setEventHandler("open-url", &eventHandler<CURLOpener, &CURLOpener::onOpenURL>);
}

} // namespace zek
