#pragma once
// Fault lines: the report of a fault that nobody would see otherwise, an exception
// stopped where it must not go on (at a host's call, in a destructor or an unload, at the
// top of a framework thread). The product's log output is silent (Core/CConsole.h);
// these lines are written to the process's standard error as well, which hosts show in
// their log windows.
//
// Nothing here allocates of its own or throws: a line is made in a fixed buffer and cut
// at kFaultLineBytes - 1 bytes; what an installed console throws is dropped. Any thread.

namespace zek {

inline constexpr int kFaultLineBytes = 512;

// Writes the line to standard error, then prints it as CConsole::printLine does (the
// installed console, the log file). On a deferring thread (CConsole::CDeferLines) it
// waits in the deferred queue like any line, and CConsole::printDeferredLines writes it
// to standard error too.
void printFaultLine(const char* text) noexcept;

// From inside a catch handler: the fault line "ERROR: exception <context>: <what>" for
// the exception being handled (its what(), or "an exception of unknown type").
void printCaughtException(const char* context) noexcept;

// Runs one step that must not pass an exception on: one of a destructor (an exception
// leaving it ends the process, and a host's with it), of an unload, or of a function
// that may not throw. What the step throws is printed as a fault line naming the step,
// and the caller goes on with its next step; what the step left undone stays undone.
//
//     runLoggedStep("in the release of an instance", [&] { releaseInstance(); });
template <class Step>
void runLoggedStep(const char* context, Step&& step) noexcept
{
    try {
        step();
    } catch (...) {
        printCaughtException(context);
    }
}

} // namespace zek
