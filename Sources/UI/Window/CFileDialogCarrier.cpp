#include "UI/Window/CFileDialogCarrier.h"

#include "Core/CErrorList.h"
#include "Platform/RunLoop.h"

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

} // namespace zek
