/*
 * Records the calls a plug-in makes on its host's component handler and unit handler as lines of
 * text that tests can read back. The static entries recover the object and pass through record,
 * which appends to mCalls under mMutex and wakes waitUntil. hostCall marks the thread on which the
 * host is calling the plug-in, so that record can tag the calls that come back from inside it. The
 * readers work on copies, so a test may look while other threads still record.
 */
#include "support/vst3/ComponentHandler.h"

#include <sstream>
#include <utility>

namespace zek::test {

// Matched to the interface's slots by position, so the order of the entries matters.
const CRecordingComponentHandler::HandlerMethods CRecordingComponentHandler::kHandlerMethods = {
    kUnknownMethods,
    {&CRecordingComponentHandler::beginEdit, &CRecordingComponentHandler::performEdit,
     &CRecordingComponentHandler::endEdit, &CRecordingComponentHandler::restartComponent}};

const CRecordingComponentHandler::UnitHandlerMethods CRecordingComponentHandler::kUnitHandlerMethods = {
    kUnknownMethods,
    {&CRecordingComponentHandler::notifyUnitSelection, &CRecordingComponentHandler::notifyProgramListChange}};

// The description names what is offered, for example "IComponentHandler with IUnitHandler and
// IRunLoop". The run loop is handed over in the body, after the delegated constructor has built
// the object, and may be null.
CRecordingComponentHandler::CRecordingComponentHandler(vst3host::CHostObjectLedger& ledger, bool offerUnitHandler,
                                                       vst3host::CHostRunLoop* runLoop)
    : CRecordingComponentHandler(ledger,
                                 std::string(offerUnitHandler ? "IComponentHandler with IUnitHandler"
                                                              : "IComponentHandler") +
                                     (runLoop ? " and IRunLoop" : ""),
                                 offerUnitHandler)
{
    offerRunLoop(runLoop);
}

CRecordingComponentHandler::CRecordingComponentHandler(vst3host::CHostObjectLedger& ledger, std::string description,
                                                       bool offerUnitHandler)
    : CHostObject(ledger, std::move(description)), mOfferUnitHandler(offerUnitHandler)
{
}

// The caller keeps its own reference: retain adds the one that mRunLoop then adopts. Null
// withdraws a run loop offered earlier. The description given at construction does not change.
void CRecordingComponentHandler::offerRunLoop(vst3host::CHostRunLoop* runLoop)
{
    if (runLoop)
        runLoop->retain();
    mRunLoop = vst3host::CHostRef<vst3host::CHostRunLoop>::adopt(runLoop);
}

vst3host::CHostInterface* CRecordingComponentHandler::findInterface(const v3_tuid iid)
{
    if (idIs(iid, v3_funknown_iid) || idIs(iid, v3_component_handler_iid))
        return &mHandler;
    // The optional interfaces are found only when offered, so a test can also play a host that
    // lacks them.
    if (mOfferUnitHandler && idIs(iid, v3_unit_handler_iid))
        return &mUnitHandler;
    // This interface belongs to the run loop object, not to the handler.
    if (mRunLoop && idIs(iid, v3_run_loop_iid))
        return mRunLoop->runLoopInterface();
    return nullptr;
}

// mHostLock is held for the whole call, so host calls from several threads run one after another;
// call must not enter hostCall again, as a std::mutex cannot be locked twice by one thread.
void CRecordingComponentHandler::hostCall(const std::function<void()>& call)
{
    std::lock_guard<std::mutex> lock(mHostLock);
    mHostLockOwner = std::this_thread::get_id();
    call();
    // A default id equals that of no running thread, so record tags nothing after this.
    mHostLockOwner = std::thread::id();
}

std::vector<std::string> CRecordingComponentHandler::calls() const
{
    std::vector<std::string> lines;
    for (const CCall& call : callsWithThreads())
        lines.push_back(call.line);
    return lines;
}

std::vector<CRecordingComponentHandler::CCall> CRecordingComponentHandler::callsWithThreads() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mCalls;
}

void CRecordingComponentHandler::clear()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mCalls.clear();
}

// Counts the open gestures of each tag and returns, in order, the performEdit and endEdit lines
// that found none open. After beginEdit(7), performEdit(7, 0.5), endEdit(7) and performEdit(7,
// 0.6), only the last is returned.
std::vector<std::string> CRecordingComponentHandler::editsOutsideGestures() const
{
    std::map<std::string, int> open;  // by tag
    std::vector<std::string> outside;
    // Takes the text between the bracket and the first comma or closing bracket, 12 from
    // "performEdit(12, 0.5)" as from "beginEdit(12)". It relies on the line format of the entries
    // below; the tag record adds comes after the bracket and does no harm.
    auto tagOf = [](const std::string& call) {
        const size_t start = call.find('(') + 1;
        return call.substr(start, call.find_first_of(",)", start) - start);
    };
    for (const std::string& call : calls()) {
        if (call.rfind("beginEdit(", 0) == 0) {
            ++open[tagOf(call)];
        } else if (call.rfind("endEdit(", 0) == 0) {
            if (open[tagOf(call)]-- <= 0)
                outside.push_back(call);
        } else if (call.rfind("performEdit(", 0) == 0 && open[tagOf(call)] <= 0) {
            outside.push_back(call);
        }
    }
    return outside;
}

// done runs without mMutex held, so it may call calls() itself. It is tried before the deadline is
// looked at, so a condition that already holds succeeds even with a timeout of zero.
bool CRecordingComponentHandler::waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout,
                                           vst3host::CHostRunLoop* serve)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        // With a run loop to serve, this thread runs it instead of sleeping, since what is awaited
        // may depend on its handlers.
        if (serve) {
            serve->runOnce(5);
            continue;
        }
        std::unique_lock<std::mutex> lock(mMutex);
        // The short limit covers a line recorded between done() and this wait, whose wake-up is
        // missed, and conditions that change without any recorded call.
        mChanged.wait_for(lock, std::chrono::milliseconds(5));
    }
    return true;
}

// Returns whether the call came from inside hostCall on this same thread; a call from another
// thread during a host call is not tagged.
bool CRecordingComponentHandler::record(std::string line)
{
    const bool inside = mHostLockOwner.load() == std::this_thread::get_id();
    if (inside)
        line += " inside the host's call";
    std::lock_guard<std::mutex> lock(mMutex);
    mCalls.push_back({std::move(line), std::this_thread::get_id() == mMainThread});
    mChanged.notify_all();
    return inside;
}

// The stream prints six significant digits by default, so 0.123456789 is recorded as 0.123457;
// tests that compare lines have to expect the rounded text.
void CRecordingComponentHandler::onPerformEdit(v3_param_id id, double value)
{
    std::ostringstream line;
    line << "performEdit(" << id << ", " << value << ")";
    record(line.str());
}

void CRecordingComponentHandler::onRestartComponent(int32_t flags)
{
    record(restartLine(flags));
}

v3_result V3_API CRecordingComponentHandler::beginEdit(void* interface, v3_param_id id)
{
    self<CRecordingComponentHandler>(interface).record("beginEdit(" + std::to_string(id) + ")");
    return V3_OK;
}

// Like the other entries, answers V3_OK whatever the arguments, so the plug-in never sees a
// refusal.
v3_result V3_API CRecordingComponentHandler::performEdit(void* interface, v3_param_id id, double value)
{
    self<CRecordingComponentHandler>(interface).onPerformEdit(id, value);
    return V3_OK;
}

v3_result V3_API CRecordingComponentHandler::endEdit(void* interface, v3_param_id id)
{
    self<CRecordingComponentHandler>(interface).record("endEdit(" + std::to_string(id) + ")");
    return V3_OK;
}

v3_result V3_API CRecordingComponentHandler::restartComponent(void* interface, int32_t flags)
{
    self<CRecordingComponentHandler>(interface).onRestartComponent(flags);
    return V3_OK;
}

v3_result V3_API CRecordingComponentHandler::notifyUnitSelection(void* interface, int32_t unitId)
{
    self<CRecordingComponentHandler>(interface).record("notifyUnitSelection(" + std::to_string(unitId) + ")");
    return V3_OK;
}

v3_result V3_API CRecordingComponentHandler::notifyProgramListChange(void* interface, int32_t listId,
                                                                      int32_t programIndex)
{
    self<CRecordingComponentHandler>(interface).onProgramListChange(listId, programIndex);
    return V3_OK;
}

// Both numbers go into the line, list first: list 1 and program 4 give "notifyProgramListChange(1,
// 4)".
void CRecordingComponentHandler::onProgramListChange(int32_t listId, int32_t programIndex)
{
    record("notifyProgramListChange(" + std::to_string(listId) + ", " + std::to_string(programIndex) + ")");
}

} // namespace zek::test
