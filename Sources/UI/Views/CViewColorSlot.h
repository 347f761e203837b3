#pragma once
// CViewColorSlot ("ui:view-color-slot"): a colour slot declared as a markup child of a view. So far the object markup creates; its
// behaviour arrives with the view states, commands, colour slots and state switches.
//
// Threads: the UI thread.

#include "Core/CObject.h"

namespace zek {

class CViewColorSlot : public CObject
{
public:
    static CObject* create();

    void* slot = nullptr; // the resolved slot, set when the slot joins its view
};

} // namespace zek
