// CParamInterfaceBase: the audio-side end's binding to its connector.

#include "Other/CParamInterfaceBase.h"

#include "Core/CDataBuffer.h"
#include "Core/CErrorList.h"
#include "Other/CParamInterfaceConnector.h"

namespace zek {

CParamInterfaceBase::CParamInterfaceBase() noexcept : mMessageEnd(*this) {}

CParamInterfaceBase::~CParamInterfaceBase() = default;

void CParamInterfaceBase::registerClass(CClassInfo* classInfo)
{
    CObject::registerClass(classInfo);
}

CErrorList* CParamInterfaceBase::init()
{
    if (CErrorList* error = CObject::init())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    CParamInterfaceBaseConnector* connector = nullptr;
    if (CErrorList* error = findObjectByAttr(connector, "base-connector", true))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    mConnector = connector;
    mConnector->setBase(this);
    return nullptr;
}

void CParamInterfaceBase::uninit()
{
    if (mConnector)
        mConnector->setBase(nullptr);
    CObject::uninit();
}

void CParamInterfaceBase::sendToClient(int32_t clientId, CDataBuffer& message)
{
    if (mConnector)
        mConnector->sendToClient(clientId, message);
    else
        message.setSize(0);
}

} // namespace zek
