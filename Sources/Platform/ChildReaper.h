#pragma once
// The reaper: finishes child processes whose owners have let them go, away from the
// owner's thread (the host's UI thread never waits for a child). A child handed over to
// be ended has been sent SIGTERM; unless it has ended after kEndGraceMs it is sent
// SIGKILL (through its pidfd: one that someone else reaped gets nothing). A child handed
// over to finish (a web page handed to the browser) is left to end in its own time. Each
// is reaped as it ends, so none stays as a zombie.
//
// Its thread ("child reaper") starts with the first child; it waits on their pidfds, and
// idle for the next child once none is left.
//
// At unload, or at the process's exit, the reaper stops (an unload hook of its own, in
// place from the module's load, so it runs after the static destructors of everything
// made later): the children it still has to end are killed and reaped, those left to
// finish are let go, and the thread is joined: nothing of ours runs after. The reaper
// itself is never destroyed: a host that releases an instance from its own static
// destructors, after ours, may still hand it a child. From then on adopt works without
// the thread: a child to end is killed and reaped at once, one that has ended is reaped,
// one still running is let go.
//
// Threads: any.

#include "Platform/ProcessSpawn.h"

#include <cstddef>

namespace zek::platform {

class CChildReaper
{
public:
    static constexpr int kEndGraceMs = 250;

    // Takes the child: end true for one that was asked to end (it is killed after the
    // grace), false for one left to finish. Never blocks for the child.
    static void adopt(CProcessHandle child, bool end);
    // The children not yet reaped.
    static size_t pending();
};

} // namespace zek::platform
