#pragma once
// CViewState ("ui:view-state"): a named state of its view, declared as a markup child. So far the object markup creates; its
// behaviour arrives with the view states, commands, colour slots and state switches.
//
// Threads: the UI thread.

#include "Core/CObject.h"

namespace zek {

class CViewState : public CObject
{
public:
    static CObject* create();

    CString stateName;
    void* state = nullptr; // the state record, set when it joins its view
};

} // namespace zek
