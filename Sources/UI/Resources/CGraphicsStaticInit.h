#pragma once
// CGraphicsStaticInit: joins the graphics library to the framework's start-up. The
// core's start-up order (Core/CStaticInit.h) cannot call this library, so the library
// hands in what the order needs before the initialiser runs: its process-wide object in
// its slot (the resampling record list, Other/CResamplingRecordList.h) and its class
// tables (the list in CGraphicsStaticInit.cpp; a class table of the graphics library
// joins it).
//
// Threads: the loading thread, before zek::staticInitialise.

#include "Core/CClassRegistry.h"

namespace zek {

class CGraphicsStaticInit
{
public:
    CGraphicsStaticInit() = delete;

    // The resource objects: "imageset" (CImageSetObject) and "font" (CFontObject).
    static const CClassTableEntry* classTable();
    // Fills the slot and adds the class tables. Calling it again changes nothing.
    static void install();
};

} // namespace zek
