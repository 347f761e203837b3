#pragma once
// CStateSwitch ("ui:state-switch"): applies attribute sets and template replacements to other objects by 'if' conditions over UI parameter values. So far the object markup creates; its
// behaviour arrives with the view states, commands, colour slots and state switches.
//
// Threads: the UI thread.

#include "Core/CObject.h"

namespace zek {

class CStateSwitch : public CObject
{
public:
    static CObject* create();
};

} // namespace zek
