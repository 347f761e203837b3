#pragma once
// The framework's process-wide objects while a host uses this module: made when the host
// enters it (ModuleEntry, or a first GetPluginFactory from a host that skips ModuleEntry)
// and released by the ModuleExit that matches the first ModuleEntry, or at unload for a
// host that never calls ModuleExit. Loading and unloading alone make nothing.
//
// A module may be left while the host still holds objects of it: a host that calls
// ModuleExit first and releases its instances after, or one that exits the process (or
// unloads the module) holding them and releases them from its own static destructors.
// Whatever such an object still uses must stay: while instances live, an exit that would
// release the framework leaves the release pending, and the unload (the module's own
// end, at dlclose or at process exit) leaves it in place for good.
//
// A pending release is finished by the last instance's release when that comes on the
// thread whose exit left it pending (the host's main thread); a release on any other
// thread leaves it to the next exit on the main thread, or to the unload, so the editor's
// process-wide objects (window system, run loop) are never released on a thread that is
// not the host's main thread. An entry or a factory asked for in the meantime takes the
// framework on as it is.
//
// The process's host-notifier thread (SDK/HostNotifications.h) ends at the last exit and
// at the unload, joined before the lock below is taken, and starts again only after the
// next entry (one that came on another thread during that exit included; at once when a
// live instance's host offers no run loop): nothing of the module runs once the host may
// unload it. An exit is a call of the host's: the instances kept past their terminate for
// a notifier's send have their last release there, before the framework's release: those
// kept for the exit's thread, and at the last exit every one, whatever thread it was kept
// for.
//
// Order: one lock orders entries, exits, start, stop and the instances' count
// (CAudioWrapperVST3::setInstanceHooks): an instance is counted under it before its
// memory is taken, so the framework is never released while another thread makes an
// instance, and an instance made after a release starts the framework again first.
// Start-up and release run under that lock; an instance's construction and destruction
// do not.
//
// Threads: the entry points on the host's main thread; the instance count from any.

namespace zek::module {

// One entry: the first starts the framework (the libraries above the core join its
// start-up first). Entries nest.
void enter();
// Ends one entry; the last releases the framework (pending while instances live). An exit
// beyond the entries finishes a release left pending by a last instance's release on
// another thread, and does nothing else.
void exit();
// Starts the framework unless it runs, without an entry of its own (released by the
// last exit or at unload); takes back a pending release.
void ensureStarted();
bool isStarted();

} // namespace zek::module
