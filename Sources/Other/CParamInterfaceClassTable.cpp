// The class table of the parameter interface.

#include "Other/CParamInterfaceClassTable.h"

#include "Core/CClassRegistry.h"
#include "Other/CParamInterfaceUni.h"

namespace zek {

// Pairs two class names with the functions that create and register them, for a caller that walks
// the entries up to the null one. The array is static, so the returned pointer stays valid after
// the call.
const CClassTableEntry* otherParamInterfaceClassTable()
{
    static const CClassTableEntry table[] = {
        {"other:param-interface-base-connector-uni", CParamInterfaceBaseConnectorUni::create,
         CObject::registerClass},
        {"other:param-interface-client-connector-uni", CParamInterfaceClientConnectorUni::create,
         CParamInterfaceClientConnectorUni::registerClass},
        {nullptr, nullptr, nullptr},
    };
    return table;
}

} // namespace zek
