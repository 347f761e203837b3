#pragma once
// CFakePlugFrame: the host's frame around a plug-in's editor view (IPlugFrame), with the
// Linux host's run loop (IRunLoop) unless told not to offer it: the host tool's own
// (tools/vst3host/EditorHost.h), played by hand. runTimers plays the host's loop: every
// registered timer fires once, in the order registered (timers added meanwhile wait,
// removed ones are skipped). Event handlers are refused (V3_FALSE): the headless editor
// registers no descriptor.
//
// Main thread.

#include "tools/vst3host/EditorHost.h"

namespace zek::test {

class CFakePlugFrame : public vst3host::CHostRunLoop
{
public:
    CFakePlugFrame(vst3host::CHostObjectLedger& ledger, bool offerRunLoop)
        : CHostRunLoop(ledger, COptions{offerRunLoop, false})
    {
    }

    // Every registered timer once; how many fired.
    int runTimers() { return fireTimers(); }
};

} // namespace zek::test
