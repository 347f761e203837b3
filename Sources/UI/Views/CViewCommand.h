#pragma once
// CViewCommand ("ui:view-command"): a command bound to an event of its view, declared as a markup child. So far the object markup creates; its
// behaviour arrives with the view states, commands, colour slots and state switches.
//
// Threads: the UI thread.

#include "Core/CObject.h"

namespace zek {

class CViewCommand : public CObject
{
public:
    static CObject* create();

    void* command = nullptr; // the bound command, set when it joins its view
};

} // namespace zek
