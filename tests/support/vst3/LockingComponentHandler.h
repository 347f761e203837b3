#pragma once
// CLockingComponentHandler: a host's component handler (with IUnitHandler) as Ardour 7
// and 8 keep theirs (libs/ardour/vst3_plugin.cc), on the recording handler
// (support/vst3/ComponentHandler.h: the record of every call with its thread, the host's
// lock around its calls, hostCall, the run loop on offer, waitUntil), which also:
//  - takes the host's lock in restartComponent on every thread but the host's audio
//    thread, so a notification from another thread waits for the host's call to end.
//    One that comes on the thread holding the lock would wait for ever: it is recorded
//    with " inside the host's call" appended and does not take the lock;
//  - with keepCopyOf, keeps the host's own copy of every parameter value: it starts
//    from each ParameterInfo's default, follows performEdit and the values the host sets
//    itself (setOwnValue), and reads every value again with getParamNormalized on
//    restartComponent(kParamValuesChanged), on whatever thread that comes.
//  - with keepArdoursCopyOf, keeps the copy as Ardour 7.3's VST3PI keeps its shadow
//    data instead: 32-bit values, the program-change parameter left out; a value the
//    host sets (setAsArdour, its set_parameter) or a restart reads differently from the
//    copy (update_shadow_data) is queued for its next block (takeBlockQueue) and marked
//    for its idle pass, which sets the copy's value on the controller under the host's
//    lock (idlePass, its update_contoller_param).
//
// For tests of a notification in flight: holdRestarts makes restartComponent wait
// (after recording it, before the lock) until releaseRestarts; duringRestart runs a hook
// inside it.
//
// Threads: hostCall and the setters on the main thread; the callbacks on any; the record,
// the copy and the hold under the recording handler's mutex.
//
// Also the two ways what a host call asked for reaches such a host (kServedBy, a handler
// made for each by handlerServed) and the count of the plug-in's notifier threads.

#include "support/ProcessState.h"
#include "support/vst3/ComponentHandler.h"
#include "support/vst3/FakeHost.h"
#include "tools/vst3host/V3Ptr.h"

#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace zek::test {

class CLockingComponentHandler : public CRecordingComponentHandler
{
public:
    explicit CLockingComponentHandler(vst3host::CHostObjectLedger& ledger);

    // The host's audio thread: its notifications take no lock (none is expected there).
    void setAudioThread(std::thread::id thread);

    // The copy of every parameter of the controller, from its ParameterInfo defaults.
    void keepCopyOf(const vst3host::CV3Ptr<v3_edit_controller>& controller);
    // A value the host sets itself (its copy follows).
    void setOwnValue(v3_param_id id, double value);
    std::map<v3_param_id, double> copy() const;

    // Ardour's copy (see above).
    void keepArdoursCopyOf(const vst3host::CV3Ptr<v3_edit_controller>& controller);
    void setAsArdour(v3_param_id id, double value);
    std::map<v3_param_id, double> takeBlockQueue();
    void idlePass();
    // The copy reads every value again, as on restartComponent(kParamValuesChanged): what
    // Ardour also does after a restore the controller took (setComponentState answered
    // kResultOk, its load_state's update_shadow_data).
    void readEveryValue();
    // The parameters whose copy differs from getParamNormalized ("id: copy != value").
    std::vector<std::string> copyDifferences() const;

    void holdRestarts();
    void releaseRestarts();
    // Whether a restart waits in holdRestarts now; whether one is under way at all.
    bool restartHeld() const;
    bool restartUnderWay() const;
    void duringRestart(std::function<void()> hook) { mDuringRestart = std::move(hook); }

private:
    void onPerformEdit(v3_param_id id, double value) override;
    void onRestartComponent(int32_t flags) override;
    // A value that reaches Ardour's copy: queued for the block, kept as a float, marked
    // for the idle pass. Under mMutex.
    void queueAsArdour(v3_param_id id, double value);

    std::atomic<std::thread::id> mAudioThread{};
    vst3host::CV3Ptr<v3_edit_controller> mController;
    std::function<void()> mDuringRestart;
    // Under mMutex.
    std::map<v3_param_id, double> mCopy;
    bool mArdour = false;
    std::map<v3_param_id, double> mBlockQueue;
    std::vector<v3_param_id> mIdleUpdates;
    bool mHoldRestarts = false;
    int mRestartsHeld = 0;
    std::atomic<int> mRestartsUnderWay{0};
};

// The two ways what a host call asked for reaches a host: from the notifier thread (a
// handler that offers no loop) and from its loop's timer (one that does).
struct CServedBy
{
    const char* name;
    bool loop;
};
inline constexpr CServedBy kServedBy[] = {
    {"on the notifier thread",  false},
    {"inside the loop's timer", true},
};
// A handler of the host's as the case has it, offering the loop where the case has one.
vst3host::CHostRef<CLockingComponentHandler> handlerServed(CFakeHost& host, const CServedBy& by,
                                                           vst3host::CHostRunLoop& loop);

// The threads of this process named as the plug-in's notifier names itself.
inline int notifierThreads()
{
    return threadsNamed("host notifier");
}

} // namespace zek::test
