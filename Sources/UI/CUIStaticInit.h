#pragma once
// CUIStaticInit: joins the user interface to the framework's start-up. The core's
// start-up order (Core/CStaticInit.h) cannot call this library, so the library hands in
// what the order needs before the initialiser runs: its process-wide objects in their
// slots (focus holder, window registry, the value-list texts, the file-dialog state),
// the file-dialog state's reset for the application's start-up, and its class tables
// (the list in CUIStaticInit.cpp; a class table of the user interface joins it).
//
// Threads: the loading thread, before zek::staticInitialise.

namespace zek {

class CUIStaticInit
{
public:
    CUIStaticInit() = delete;

    // Fills the slots, sets the file-dialog reset and adds the class tables. Calling it
    // again changes nothing.
    static void install();
};

} // namespace zek
