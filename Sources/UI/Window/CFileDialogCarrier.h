#pragma once
// CFileDialogCarrier: moves the work of one file-dialog request to the next turn of the
// calling thread's run loop, so a dialog opens and finishes outside the handler that
// asked for it. The dialog code behind it (CFileDialogRequests) runs the request
// ("open") and finishes it ("close"); an error list from running it is printed.
//
// A carrier that is destroyed with work queued leaves the queued tasks with nothing to
// run. Threads: the thread whose run loop is current when a post is made; a post made
// on a thread without a loop is dropped.

#include <cstdint>
#include <memory>

namespace zek {

class CErrorList;

// The dialog code a carrier runs.
class CFileDialogRequests
{
public:
    virtual ~CFileDialogRequests() = default;
    // Runs the request with this id.
    [[nodiscard]] virtual CErrorList* handleEvent(int32_t id) = 0;
    // Finishes the request with this id.
    virtual void finishRequest(int32_t id) = 0;
};

class CFileDialogCarrier
{
public:
    // requests (not owned) must outlive the carrier.
    explicit CFileDialogCarrier(CFileDialogRequests* requests);
    ~CFileDialogCarrier();
    CFileDialogCarrier(const CFileDialogCarrier&) = delete;
    CFileDialogCarrier& operator=(const CFileDialogCarrier&) = delete;

    // Queue postedZekEventOpen / postedZekEventClose for the loop's next turn.
    void postZekEventOpen(int32_t id);
    void postZekEventClose(int32_t id);

    void postedZekEventOpen(int32_t id);
    void postedZekEventClose(int32_t id);

private:
    struct CShared;

    std::shared_ptr<CShared> mShared;
};

} // namespace zek
