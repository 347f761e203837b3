// CAudioProcessLinkStateDef: a parameter that selects the link definitions of a
// composite process.

#include "Audio/CAudioProcessLinkStateDef.h"

#include "Audio/CAudioParamStorage.h"
#include "Core/CErrorList.h"
#include "Core/Rounding.h"

namespace zek {

CObject* CAudioProcessLinkStateDef::create()
{
    return new CAudioProcessLinkStateDef();
}

CErrorList* CAudioProcessLinkStateDef::init()
{
    if (CErrorList* error = CObject::init())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    mParamName = getAttrString("param");
    if (mParamName.isEmpty())
        return ZEK_ERROR_OBJECT(getFullName(), "@zekstr_CAudioProcessLinkStateDef_init Invalid parameter name specified.");
    return nullptr;
}

int32_t CAudioProcessLinkStateDef::stateOf(const CAudioParamStorage* values, uint32_t group) noexcept
{
    if (!values || !values->isLayoutValid())
        return kNoState;
    // A single-group parameter keeps its values in group 0, whichever group the asking process
    // belongs to. A group number too large for int32_t turns negative in the cast; the test on g
    // below then keeps it from being used as an index, and the default value applies.
    const int32_t g = values->layout().singleGroup ? 0 : int32_t(group);
    double v = 0.0;
    if (g >= 0 && values->elementCount(g) > 0)
        v = values->groupValues(g)[0];
    else if (values->defaultValues().count() > 0)
        v = values->defaultValues().data()[0];
    // Rounding instead of truncating makes a stored 1.6 select state 2, not 1.
    return roundToInt32(v);
}

} // namespace zek
