// CParamInterfaceEnd: running one message on an end of the parameter interface.

#include "Other/CParamInterfaceEnd.h"

#include "Core/CErrorList.h"
#include "Core/CObject.h"
#include "Core/CString.h"

#include <cstdint>

namespace zek {

CErrorList* CParamInterfaceEnd::runMessage(const uint8_t* data, uint32_t size)
{
    // Blocks beyond the reader's 32-bit range are never built (writers stay below 2 GiB);
    // one that claims more is read as far as the reader reaches and fails there.
    const int32_t readable = size > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(size);
    mReader.point(data, readable, 0);
    CString eventName;
    if (CErrorList* error = mReader.readString(eventName))
        return ZEK_PASS_ON_OBJECT(error, mObject.getFullName());
    if (CErrorList* error = mObject.runEvent(eventName))
        return ZEK_PASS_ON_OBJECT(error, mObject.getFullName());
    return nullptr;
}

} // namespace zek
