#pragma once
// CControlSurfaceExtern: an external control surface that the parameter controls can be
// coupled to. This system ships none; a surface is a view with an integer attribute
// "update-fps" (the rate at which it wants parameter writes) and an element filter.
//
// Threads: the UI thread.

#include "UI/Views/CView.h"

#include <cstdint>

namespace zek {

class CUIParam;

class CControlSurfaceExtern : public CView
{
public:
    // Whether a scale gesture of the controls may change the element of the UI param.
    virtual bool acceptsElement(CUIParam* uiParam, int32_t element) = 0;
};

} // namespace zek
