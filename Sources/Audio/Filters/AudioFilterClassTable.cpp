// The class table of the filter generators.

#include "Audio/Filters/AudioFilterClassTable.h"

#include "Audio/Filters/CAudioFilterFIRHilbGen.h"
#include "Audio/Filters/CAudioFilterFIRLPGen.h"
#include "Audio/Filters/CAudioFilterGen.h"
#include "Audio/Filters/CAudioFilterGenArray.h"
#include "Audio/Filters/CAudioFilterLPHP1Gen.h"
#include "Audio/Filters/CAudioFilterMagnusGen.h"
#include "Audio/Filters/CAudioFilterRBJGen.h"
#include "Audio/Filters/CAudioFilterSerialGen.h"
#include "Core/CClassRegistry.h"

namespace zek {

// Hands out one table that lives for the rest of the run, so the caller must not free it and each
// call returns the same address. It carries no count: a reader has to stop at the null row.
const CClassTableEntry* audioFilterClassTable()
{
    // Each row ties a tag to the factory for its class and to the register function. A new row
    // must go before the null one, or a reader stopping there would miss it. Containers and their
    // items are separate classes, so each has its own tag.
    static const CClassTableEntry table[] = {
        {"audio:fltgen-firlp", CAudioFilterFIRLPGen::create, CObject::registerClass},
        {"audio:fltgen-firhilb", CAudioFilterFIRHilbGen::create, CObject::registerClass},
        {"audio:fltgen-lphp1", CAudioFilterLPHP1Gen::create, CObject::registerClass},
        {"audio:fltgen-magnus", CAudioFilterMagnusGen::create, CObject::registerClass},
        {"audio:fltgen-rbj", CAudioFilterRBJGen::create, CObject::registerClass},
        {"audio:fltgen-bypass", CAudioFilterBypassGen::create, CObject::registerClass},
        {"audio:fltgen-serial", CAudioFilterSerialGen::create, CObject::registerClass},
        {"audio:fltgen-serial-item", CAudioFilterSerialGenItem::create, CObject::registerClass},
        {"audio:fltgen-array", CAudioFilterGenArray::create, CObject::registerClass},
        {"audio:fltgen-array-item", CAudioFilterGenArrayItem::create, CObject::registerClass},
        {nullptr, nullptr, nullptr},
    };
    return table;
}

} // namespace zek
