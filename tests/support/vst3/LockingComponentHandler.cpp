#include "support/vst3/LockingComponentHandler.h"

#include <sstream>

namespace zek::test {

const CLockingComponentHandler::HandlerMethods CLockingComponentHandler::kHandlerMethods = {
    kUnknownMethods,
    {&CLockingComponentHandler::beginEdit, &CLockingComponentHandler::performEdit,
     &CLockingComponentHandler::endEdit, &CLockingComponentHandler::restartComponent}};

const CLockingComponentHandler::UnitHandlerMethods CLockingComponentHandler::kUnitHandlerMethods = {
    kUnknownMethods,
    {&CLockingComponentHandler::notifyUnitSelection, &CLockingComponentHandler::notifyProgramListChange}};

CLockingComponentHandler::CLockingComponentHandler(vst3host::CHostObjectLedger& ledger)
    : CHostObject(ledger, "IComponentHandler of a host that locks")
{
}

void CLockingComponentHandler::offerRunLoop(vst3host::CHostRunLoop* runLoop)
{
    if (runLoop)
        runLoop->retain();
    mRunLoop = vst3host::CHostRef<vst3host::CHostRunLoop>::adopt(runLoop);
}

void CLockingComponentHandler::setAudioThread(std::thread::id thread)
{
    mAudioThread = thread;
}

vst3host::CHostInterface* CLockingComponentHandler::findInterface(const v3_tuid iid)
{
    if (idIs(iid, v3_funknown_iid) || idIs(iid, v3_component_handler_iid))
        return &mHandler;
    if (idIs(iid, v3_unit_handler_iid))
        return &mUnitHandler;
    if (mRunLoop && idIs(iid, v3_run_loop_iid))
        return mRunLoop->runLoopInterface();
    return nullptr;
}

void CLockingComponentHandler::hostCall(const std::function<void()>& call)
{
    std::lock_guard<std::mutex> lock(mHostLock);
    mHostLockOwner = std::this_thread::get_id();
    call();
    mHostLockOwner = std::thread::id();
}

void CLockingComponentHandler::keepCopyOf(const vst3host::CV3Ptr<v3_edit_controller>& controller)
{
    mController = controller;
    std::lock_guard<std::mutex> lock(mMutex);
    mCopy.clear();
    const int32_t count = controller->get_parameter_count(controller.get());
    for (int32_t i = 0; i < count; ++i) {
        v3_param_info info{};
        if (controller->get_parameter_info(controller.get(), i, &info) == V3_OK)
            mCopy[info.param_id] = info.default_normalised_value;
    }
}

void CLockingComponentHandler::setOwnValue(v3_param_id id, double value)
{
    std::lock_guard<std::mutex> lock(mMutex);
    if (mCopy.count(id))
        mCopy[id] = value;
}

std::map<v3_param_id, double> CLockingComponentHandler::copy() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mCopy;
}

std::vector<std::string> CLockingComponentHandler::copyDifferences() const
{
    std::vector<std::string> differences;
    for (const auto& [id, kept] : copy()) {
        const double value = mController->get_parameter_normalised(mController.get(), id);
        if (kept != value) {
            std::ostringstream line;
            line << id << ": " << kept << " != " << value;
            differences.push_back(line.str());
        }
    }
    return differences;
}

void CLockingComponentHandler::readEveryValue()
{
    if (!mController)
        return;
    std::map<v3_param_id, double> read = copy();
    for (auto& [id, value] : read)
        value = mController->get_parameter_normalised(mController.get(), id);
    std::lock_guard<std::mutex> lock(mMutex);
    mCopy = std::move(read);
    mChanged.notify_all();
}

std::vector<CLockingComponentHandler::CCall> CLockingComponentHandler::calls() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mCalls;
}

std::vector<std::string> CLockingComponentHandler::lines() const
{
    std::vector<std::string> out;
    for (const CCall& call : calls())
        out.push_back(call.line);
    return out;
}

void CLockingComponentHandler::clear()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mCalls.clear();
}

bool CLockingComponentHandler::waitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout,
                                         vst3host::CHostRunLoop* serve)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        if (serve) {
            serve->runOnce(5);
            continue;
        }
        std::unique_lock<std::mutex> lock(mMutex);
        mChanged.wait_for(lock, std::chrono::milliseconds(5));
    }
    return true;
}

void CLockingComponentHandler::holdRestarts()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mHoldRestarts = true;
}

void CLockingComponentHandler::releaseRestarts()
{
    std::lock_guard<std::mutex> lock(mMutex);
    mHoldRestarts = false;
    mChanged.notify_all();
}

bool CLockingComponentHandler::restartHeld() const
{
    std::lock_guard<std::mutex> lock(mMutex);
    return mRestartsHeld > 0;
}

bool CLockingComponentHandler::restartUnderWay() const
{
    return mRestartsUnderWay.load() > 0;
}

bool CLockingComponentHandler::record(std::string line)
{
    const bool inside = mHostLockOwner.load() == std::this_thread::get_id();
    if (inside)
        line += " inside the host's call";
    std::lock_guard<std::mutex> lock(mMutex);
    mCalls.push_back({std::move(line), std::this_thread::get_id() == mMainThread});
    mChanged.notify_all();
    return inside;
}

v3_result V3_API CLockingComponentHandler::beginEdit(void* interface, v3_param_id id)
{
    self<CLockingComponentHandler>(interface).record("beginEdit(" + std::to_string(id) + ")");
    return V3_OK;
}

v3_result V3_API CLockingComponentHandler::performEdit(void* interface, v3_param_id id, double value)
{
    CLockingComponentHandler& host = self<CLockingComponentHandler>(interface);
    std::ostringstream line;
    line << "performEdit(" << id << ", " << value << ")";
    host.record(line.str());
    host.setOwnValue(id, value);
    return V3_OK;
}

v3_result V3_API CLockingComponentHandler::endEdit(void* interface, v3_param_id id)
{
    self<CLockingComponentHandler>(interface).record("endEdit(" + std::to_string(id) + ")");
    return V3_OK;
}

v3_result V3_API CLockingComponentHandler::restartComponent(void* interface, int32_t flags)
{
    CLockingComponentHandler& host = self<CLockingComponentHandler>(interface);
    ++host.mRestartsUnderWay;
    struct CDone
    {
        std::atomic<int>& count;
        ~CDone() { --count; }
    } done{host.mRestartsUnderWay};
    // On the thread holding the lock the host would wait for ever: recorded, not taken.
    if (host.record("restartComponent(" + std::to_string(flags) + ")"))
        return V3_OK;
    {
        std::unique_lock<std::mutex> lock(host.mMutex);
        ++host.mRestartsHeld;
        host.mChanged.notify_all();
        host.mChanged.wait(lock, [&] { return !host.mHoldRestarts; });
        --host.mRestartsHeld;
    }
    std::unique_lock<std::mutex> hostLock(host.mHostLock, std::defer_lock);
    if (std::this_thread::get_id() != host.mAudioThread)
        hostLock.lock();
    if (host.mDuringRestart)
        host.mDuringRestart();
    if (flags & V3_RESTART_PARAM_VALUES_CHANGED)
        host.readEveryValue();
    return V3_OK;
}

v3_result V3_API CLockingComponentHandler::notifyUnitSelection(void* interface, int32_t unitId)
{
    self<CLockingComponentHandler>(interface).record("notifyUnitSelection(" + std::to_string(unitId) + ")");
    return V3_OK;
}

v3_result V3_API CLockingComponentHandler::notifyProgramListChange(void* interface, int32_t listId,
                                                                    int32_t programIndex)
{
    self<CLockingComponentHandler>(interface).record("notifyProgramListChange(" + std::to_string(listId) + ", " +
                                                     std::to_string(programIndex) + ")");
    return V3_OK;
}

} // namespace zek::test
