// CParamInterfaceClient: the UI-side end's binding to its connector.

#include "Other/CParamInterfaceClient.h"

#include "Core/CErrorList.h"
#include "Other/CParamInterfaceConnector.h"

namespace zek {

CParamInterfaceClient::CParamInterfaceClient() noexcept : mMessageEnd(*this) {}

CParamInterfaceClient::~CParamInterfaceClient() = default;

void CParamInterfaceClient::registerClass(CClassInfo* classInfo)
{
    CObject::registerClass(classInfo);
}

CErrorList* CParamInterfaceClient::init()
{
    if (CErrorList* error = CObject::init())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    CParamInterfaceClientConnector* connector = nullptr;
    if (CErrorList* error = findObjectByAttr(connector, "client-connector", true))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    mConnector = connector;
    mClientId = mConnector->attachClient(this);
    return nullptr;
}

void CParamInterfaceClient::uninit()
{
    if (mConnector)
        mConnector->detachClient();
    CObject::uninit();
}

bool CParamInterfaceClient::sendToBase(const CDataBuffer& message)
{
    return mConnector && mConnector->sendToBase(message);
}

} // namespace zek
