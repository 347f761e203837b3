#include "UI/Window/CURLOpener.h"

#include "Core/CErrorList.h"
#include "Platform/WebAddressOpener.h"

namespace zek {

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
    std::string failure;
    if (platform::openWebAddress(addressToOpen(getAttrString("url")), failure))
        return nullptr;
    CString text;
    text.setFromUTF8(failure.c_str());
    return ZEK_ERROR_OBJECT(getFullName(), "@zekstr_CURLOpener_onOpenURL_NotOpened %1", text);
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
