#pragma once
// CDynamicPalette: the colour scheme in effect ("ui.palette"); it raises
// "dynamic-palette-updated" when the scheme changes. So far only the object views find
// and listen to; its colours arrive with the colour schemes.
//
// Threads: the UI thread.

#include "Core/CObject.h"

namespace zek {

class CDynamicPalette : public CObject
{
public:
    static CObject* create();
};

} // namespace zek
