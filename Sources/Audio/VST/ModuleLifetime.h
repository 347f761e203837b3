#pragma once
// The framework's process-wide objects while a host uses this module: made when the host
// enters it (ModuleEntry, or a first GetPluginFactory from a host that skips ModuleEntry)
// and released by the ModuleExit that matches the first ModuleEntry, or at unload for a
// host that never calls ModuleExit. Loading and unloading alone make nothing.
// The host's main thread.

namespace zek::module {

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
