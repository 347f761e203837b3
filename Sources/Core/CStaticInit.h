#pragma once
// The framework's process-wide objects are constructed by one initialiser, in one fixed
// order, and released by exit handlers that run in the reverse order. The plug-in
// module runs the initialiser when it is loaded and the handlers when it is unloaded;
// test executables call both explicitly. Both run on the loading thread while no other
// code of the module runs.

namespace zek {

// Constructs every process-wide object and starts the application. Runs once; a second
// call before staticFinalise does nothing.
void staticInitialise();

// Runs the registered exit handlers, last registered first, then forgets them.
void staticFinalise();

// Registers a handler to run at unload (after every handler registered later).
// Only the initialiser registers handlers.
void registerExitHandler(void (*handler)());

} // namespace zek
