#pragma once
// CAudioStaticInit: joins the audio library to the framework's start-up. The core's
// start-up order (Core/CStaticInit.h) cannot call this library, so the library hands in
// what the order needs before the initialiser runs: its process-wide objects in their
// slots (items 28 and 29, the process mutex and the table of the visualisation export
// slots; item 31, the shared empty parameter store), the FFT engine's processor set-up
// (cpuInit, run first by the application's start-up) and its class tables (the list in
// CAudioStaticInit.cpp; a class table of the audio library joins it).
//
// Threads: the loading thread, before zek::staticInitialise.

namespace zek {

class CAudioStaticInit
{
public:
    CAudioStaticInit() = delete;

    // Fills the slots, sets the processor set-up and adds the class tables. Calling it
    // again changes nothing.
    static void install();
};

} // namespace zek
