#include "UI/Window/CFileDialogCarrier.h"

#include "Core/CErrorList.h"
#include "Platform/CaughtException.h"
#include "Platform/WindowSystem.h"

#include <string>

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

namespace {

// The answer of a request whose panel failed with that text.
platform::CFileDialogAnswer failedPanel(std::string what)
{
    return platform::CFileDialogAnswer{platform::CFileDialogAnswer::Status::Unavailable, {},
                                       "the panel failed (" + std::move(what) + ")"};
}

} // namespace

namespace {

// Queues the carrier's handler of a posted open or close on the current loop, for as long
// as the carrier lives; false without a loop.
template <class Shared>
bool postToCarrier(const Shared& shared, int32_t id, void (CFileDialogCarrier::*posted)(int32_t))
{
    platform::CRunLoop* loop = platform::CRunLoop::current();
    if (!loop)
        return false;
    loop->post([shared, id, posted] {
        if (shared->carrier)
            (shared->carrier->*posted)(id);
    });
    return true;
}

} // namespace

bool CFileDialogCarrier::postZekEventOpen(int32_t id)
{
    return postToCarrier(mShared, id, &CFileDialogCarrier::postedZekEventOpen);
}

bool CFileDialogCarrier::postZekEventClose(int32_t id)
{
    return postToCarrier(mShared, id, &CFileDialogCarrier::postedZekEventClose);
}

void CFileDialogCarrier::postedZekEventOpen(int32_t id)
{
    CFileDialogRequests* requests = mShared->requests;
    std::string failure;
    try {
        CErrorList::printAndRelease(requests->handleEvent(id));
        return;
    } catch (...) {
        failure = platform::caughtExceptionText();
    }
    // A panel it started is closed; the request ends as one that showed none.
    stopWatching();
    requests->panelEnded(id, failedPanel(failure));
}

void CFileDialogCarrier::postedZekEventClose(int32_t id)
{
    mShared->requests->finishRequest(id);
}

void CFileDialogCarrier::bringPanelToFront()
{
    if (mPanel)
        mPanel->bringToFront();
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
    platform::CRunLoop* loop = platform::CRunLoop::current();
    if (!loop || mPanel->watchEnd(*loop, [this] { pollPanel(); }))
        return;
    mPollLoop = loop;
    mPollTimer = mPollLoop->addTimer(kPanelPollIntervalNanoseconds, onPollTimer, this);
}

void CFileDialogCarrier::onPollTimer(platform::RunLoopTimerId, void* context)
{
    static_cast<CFileDialogCarrier*>(context)->pollPanel();
}

bool CFileDialogCarrier::pollPanel()
{
    platform::CFileDialogAnswer answer;
    try {
        if (!mPanel || !mPanel->poll(answer))
            return false;
    } catch (...) {
        answer = failedPanel(platform::caughtExceptionText());
    }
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
