// CAudioProcessDef: the definition of a composite process.

#include "Audio/CAudioProcessDef.h"

#include "Audio/CAudioProcess.h"
#include "Audio/CAudioProcessBypassStateDef.h"
#include "Audio/CAudioProcessLinkDef.h"
#include "Audio/CAudioProcessLinkStateDef.h"

namespace zek {

CObject* CAudioProcessDef::create()
{
    return new CAudioProcessDef();
}

// The base call comes first because it creates the children that the loop then sorts by type.
// Children of other types are passed over.
CErrorList* CAudioProcessDef::initChilds()
{
    if (CErrorList* error = CAudioProcessDefBaseInit::initChilds())
        return error;
    mIsAutoLinks = getAttrBool("is-auto-links");
    for (int32_t i = 0; i < childCount(); ++i) {
        CObject* child = childAt(i);
        if (auto* process = dynamic_cast<CAudioProcessDefBase*>(child))
            mChildDefs.add(process);
        else if (auto* link = dynamic_cast<CAudioProcessLinkDef*>(child))
            mLinkDefs.findOrInsert(link->stateId())->value.add(link);
        else if (auto* linkState = dynamic_cast<CAudioProcessLinkStateDef*>(child))
            mLinkStateDefs.add(linkState);
        else if (auto* bypassState = dynamic_cast<CAudioProcessBypassStateDef*>(child))
            mBypassStateDefs.add(bypassState);
    }
    return nullptr;
}

CAudioProcessBase* CAudioProcessDef::createProcess()
{
    return new CAudioProcess();
}

} // namespace zek
