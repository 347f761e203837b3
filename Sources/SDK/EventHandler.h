#pragma once
// EventHandler: an FObject that a host's run loop (Linux::IRunLoop) can take as the
// handler of a file descriptor: it answers IEventHandler; a subclass gives onFDIsSet.
//
// Threads: onFDIsSet on the host's UI thread.

#include "SDK/FObject.h"
#include "SDK/PlugView.h"

namespace Steinberg::Linux {

class EventHandler : public FObject, public IEventHandler
{
public:
    OBJ_METHODS(EventHandler, FObject)
    REFCOUNT_METHODS(FObject)

protected:
    // Answers IEventHandler, then FObject's.
    void* findInterface(const TUID iid) override
    {
        if (void* found = findListedInterface<IEventHandler>(this, iid))
            return found;
        return FObject::findInterface(iid);
    }
};

} // namespace Steinberg::Linux
