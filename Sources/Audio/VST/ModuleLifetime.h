#pragma once
// The framework's process-wide objects while a host uses this module: made when the host
// enters it (ModuleEntry, or a first GetPluginFactory from a host that skips ModuleEntry)
// and released by the ModuleExit that matches the first ModuleEntry, or at unload for a
// host that never calls ModuleExit. Loading and unloading alone make nothing.
// The host's main thread.

namespace zek::module {

// A module may be left while the host still holds objects of it: a host that calls
// ModuleExit first and releases its instances after, or one that exits the process (or
// unloads the module) holding them and releases them from its own static destructors.
// Whatever such an object still uses must stay: while instances live, an exit that would
// release the framework leaves it to the last instance's release, and the unload (the
// module's own end, at dlclose or at process exit) leaves it in place for good.
//
// One entry: the first starts the framework (the libraries above the core join its
// start-up first). Entries nest.
void enter();
// Ends one entry; the last releases the framework. More exits than entries do nothing.
void exit();
// Starts the framework unless it runs, without an entry of its own (released by the
// last exit or at unload).
void ensureStarted();
bool isStarted();

} // namespace zek::module
