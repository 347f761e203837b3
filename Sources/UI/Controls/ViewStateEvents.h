#pragma once
// Switching view states of any view from a control: through the view's own "set-state"
// and "unset-state" events with the argument "state" (blank-separated names), the entry
// the view-state layer offers every caller. Nothing for a null view.
//
// Threads: the UI thread.

#include "Core/CErrorList.h"
#include "Core/CObject.h"
#include "Core/CVariantMap.h"

namespace zek {

[[nodiscard]] inline CErrorList* switchViewStates(CObject* view, const char* names, bool on)
{
    if (!view)
        return nullptr;
    CVariantMap arguments;
    arguments.get("state")->value.setFromCString(names);
    return view->runEvent(CString(on ? "set-state" : "unset-state"), arguments);
}

} // namespace zek
