#include "UI/Window/CFileDialogCarrier.h"

#include "Core/CErrorList.h"
#include "Platform/WindowSystem.h"

namespace zek {

// Shared with the queued tasks, so a task that runs after the carrier is gone finds the
// carrier cleared.
struct CFileDialogCarrier::CShared
{
    CFileDialogCarrier* carrier;
    CFileDialogRequests* requests;
};

CFileDialogCarrier::CFileDialogCarrier(CFileDialogRequests* requests)
    : mShared(std::make_shared<CShared>(CShared{this, requests}))
{
}

CFileDialogCarrier::~CFileDialogCarrier()
{
    mShared->carrier = nullptr;
    stopWatching();
}

void CFileDialogCarrier::postZekEventOpen(int32_t id)
{
    if (platform::CRunLoop* loop = platform::CRunLoop::current())
        loop->post([shared = mShared, id] {
            if (shared->carrier)
                shared->carrier->postedZekEventOpen(id);
        });
}

void CFileDialogCarrier::postZekEventClose(int32_t id)
{
    if (platform::CRunLoop* loop = platform::CRunLoop::current())
        loop->post([shared = mShared, id] {
            if (shared->carrier)
                shared->carrier->postedZekEventClose(id);
        });
}

void CFileDialogCarrier::postedZekEventOpen(int32_t id)
{
    CErrorList::printAndRelease(mShared->requests->handleEvent(id));
}

void CFileDialogCarrier::postedZekEventClose(int32_t id)
{
    mShared->requests->finishRequest(id);
}

void CFileDialogCarrier::watchPanel(int32_t id, std::unique_ptr<platform::CFileDialogSession> panel)
{
    stopWatching();
    if (!panel)
        return;
    mPanel = std::move(panel);
    mPanelId = id;
    if (pollPanel())
        return;
    mPollLoop = platform::CRunLoop::current();
    if (mPollLoop)
        mPollTimer = mPollLoop->addTimer(kPanelPollIntervalNanoseconds, onPollTimer, this);
}

void CFileDialogCarrier::onPollTimer(platform::RunLoopTimerId, void* context)
{
    static_cast<CFileDialogCarrier*>(context)->pollPanel();
}

bool CFileDialogCarrier::pollPanel()
{
    platform::CFileDialogAnswer answer;
    if (!mPanel || !mPanel->poll(answer))
        return false;
    const int32_t id = mPanelId;
    stopWatching();
    // The answer's handlers may end the request, and this carrier with it: nothing of
    // the carrier is touched after the call.
    CFileDialogRequests* requests = mShared->requests;
    requests->panelEnded(id, answer);
    return true;
}

void CFileDialogCarrier::stopWatching()
{
    if (mPollLoop && mPollTimer != platform::kNoTimer)
        mPollLoop->removeTimer(mPollTimer);
    mPollLoop = nullptr;
    mPollTimer = platform::kNoTimer;
    mPanel.reset();
}

} // namespace zek
