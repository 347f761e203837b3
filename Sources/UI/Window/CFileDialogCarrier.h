#pragma once
// CFileDialogCarrier: carries the work of one file-dialog request to the next turn of the
// calling thread's run loop, so a dialog opens and finishes outside the handler that
// asked for it, and watches the request's panel from that loop while it shows. The dialog
// code behind it (CFileDialogRequests) runs the request ("open"), hears the panel's answer
// and finishes the request ("close"); an error list from running it is printed.
//
// A panel is another program's window: the carrier polls its session at once; then the
// loop's descriptors tell its end where the loop and the session can (a loop over the
// host's, a panel program: CFileDialogSession::watchEnd) and the carrier runs no timer,
// else it is polled from a timer of the loop every kPanelPollInterval until it has ended.
// It never waits for it, so the loop (the host's) keeps turning while the user chooses.
//
// Whatever running a request or polling its panel throws (a provider that fails) ends the
// request as a panel that could not be shown: panelEnded hears an Unavailable answer
// that says what went wrong, and the panel is closed.
//
// A carrier that is destroyed with work queued leaves the queued tasks with nothing to
// run; destroyed while it watches a panel, it removes its timer or watch and closes the
// panel (its program asked to end; the reaper finishes it), so it goes before the loop it
// watches from. Threads: the thread whose run loop is current when a post is made or a
// panel is given; on a thread without a loop a post is refused and a panel is closed only
// with the carrier.

#include "Platform/RunLoop.h"

#include <cstdint>
#include <memory>

namespace zek {

namespace platform {
class CFileDialogSession;
struct CFileDialogAnswer;
} // namespace platform

class CErrorList;

// The dialog code a carrier runs.
class CFileDialogRequests
{
public:
    virtual ~CFileDialogRequests() = default;
    // Runs the request with this id.
    [[nodiscard]] virtual CErrorList* handleEvent(int32_t id) = 0;
    // The panel of the request with this id has ended with the answer (the carrier has
    // let the panel go). The carrier may be destroyed from here.
    virtual void panelEnded(int32_t id, const platform::CFileDialogAnswer& answer) = 0;
    // Finishes the request with this id.
    virtual void finishRequest(int32_t id) = 0;
};

class CFileDialogCarrier
{
public:
    static constexpr uint64_t kPanelPollIntervalNanoseconds = 20'000'000;

    // requests (not owned) must outlive the carrier.
    explicit CFileDialogCarrier(CFileDialogRequests* requests);
    ~CFileDialogCarrier();
    CFileDialogCarrier(const CFileDialogCarrier&) = delete;
    CFileDialogCarrier& operator=(const CFileDialogCarrier&) = delete;

    // Queue postedZekEventOpen / postedZekEventClose for the loop's next turn. False when
    // the thread has no loop to take it: nothing was queued.
    bool postZekEventOpen(int32_t id);
    bool postZekEventClose(int32_t id);

    void postedZekEventOpen(int32_t id);
    void postedZekEventClose(int32_t id);

    // Watches the request's panel (a panel watched before is closed): polled now, then
    // told by the current loop's descriptors or polled at every tick of a timer of it;
    // once it has ended, the timer goes, the session is let go and panelEnded runs, from
    // here when the answer is there at once.
    void watchPanel(int32_t id, std::unique_ptr<platform::CFileDialogSession> panel);
    bool isWatchingPanel() const { return mPanel != nullptr; }
    // Brings the watched panel to the front; nothing without one.
    void bringPanelToFront();

private:
    struct CShared;

    static void onPollTimer(platform::RunLoopTimerId timer, void* context);
    // Polls the panel; true when it has ended (the carrier may be gone then).
    bool pollPanel();
    // Removes the timer and closes the panel.
    void stopWatching();

    std::shared_ptr<CShared> mShared;
    std::unique_ptr<platform::CFileDialogSession> mPanel;
    int32_t mPanelId = 0;
    platform::CRunLoop* mPollLoop = nullptr;
    platform::RunLoopTimerId mPollTimer = platform::kNoTimer;
};

} // namespace zek
