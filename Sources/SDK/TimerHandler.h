#pragma once
// TimerHandler: an FObject that a host's run loop (Linux::IRunLoop) can take as a timer:
// it answers ITimerHandler; a subclass gives onTimer.
//
// Threads: onTimer on the host's UI thread.

#include "SDK/FObject.h"
#include "SDK/PlugView.h"

namespace Steinberg::Linux {

class TimerHandler : public FObject, public ITimerHandler
{
public:
    OBJ_METHODS(TimerHandler, FObject)
    REFCOUNT_METHODS(FObject)

protected:
    // Answers ITimerHandler, then FObject's.
    void* findInterface(const TUID iid) override
    {
        if (void* found = findListedInterface<ITimerHandler>(this, iid))
            return found;
        return FObject::findInterface(iid);
    }
};

} // namespace Steinberg::Linux
