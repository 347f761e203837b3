#include "support/vst3/LockingComponentHandler.h"

#include <sstream>
#include <utility>

namespace zek::test {

CLockingComponentHandler::CLockingComponentHandler(vst3host::CHostObjectLedger& ledger)
    : CRecordingComponentHandler(ledger, "IComponentHandler of a host that locks", true)
{
}

void CLockingComponentHandler::setAudioThread(std::thread::id thread)
{
    mAudioThread = thread;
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

void CLockingComponentHandler::keepArdoursCopyOf(const vst3host::CV3Ptr<v3_edit_controller>& controller)
{
    keepCopyOf(controller);
    std::lock_guard<std::mutex> lock(mMutex);
    mArdour = true;
    const int32_t count = controller->get_parameter_count(controller.get());
    for (int32_t i = 0; i < count; ++i) {
        v3_param_info info{};
        if (controller->get_parameter_info(controller.get(), i, &info) != V3_OK)
            continue;
        if (info.flags & V3_PARAM_PROGRAM_CHANGE)
            mCopy.erase(info.param_id);
        else
            mCopy[info.param_id] = float(mCopy[info.param_id]);
    }
}

void CLockingComponentHandler::setAsArdour(v3_param_id id, double value)
{
    std::lock_guard<std::mutex> lock(mMutex);
    queueAsArdour(id, value);
}

void CLockingComponentHandler::queueAsArdour(v3_param_id id, double value)
{
    mBlockQueue[id] = value;
    mCopy[id] = float(value);
    mIdleUpdates.push_back(id);
}

std::map<v3_param_id, double> CLockingComponentHandler::takeBlockQueue()
{
    std::lock_guard<std::mutex> lock(mMutex);
    return std::exchange(mBlockQueue, {});
}

void CLockingComponentHandler::idlePass()
{
    std::vector<v3_param_id> updates;
    std::map<v3_param_id, double> copied;
    {
        std::lock_guard<std::mutex> lock(mMutex);
        updates = std::exchange(mIdleUpdates, {});
        copied = mCopy;
    }
    for (v3_param_id id : updates) {
        hostCall([&] { mController->set_parameter_normalised(mController.get(), id, copied[id]); });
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
    if (mArdour) {
        // update_shadow_data: a double read against the float kept.
        for (const auto& [id, value] : read) {
            if (mCopy[id] != value)
                queueAsArdour(id, value);
        }
    } else {
        mCopy = std::move(read);
    }
    mChanged.notify_all();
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

void CLockingComponentHandler::onPerformEdit(v3_param_id id, double value)
{
    CRecordingComponentHandler::onPerformEdit(id, value);
    setOwnValue(id, value);
}

void CLockingComponentHandler::onRestartComponent(int32_t flags)
{
    ++mRestartsUnderWay;
    struct CDone
    {
        std::atomic<int>& count;
        ~CDone() { --count; }
    } done{mRestartsUnderWay};
    // On the thread holding the lock the host would wait for ever: recorded, not taken.
    if (record(restartLine(flags)))
        return;
    {
        std::unique_lock<std::mutex> lock(mMutex);
        ++mRestartsHeld;
        mChanged.notify_all();
        mChanged.wait(lock, [&] { return !mHoldRestarts; });
        --mRestartsHeld;
    }
    std::unique_lock<std::mutex> lock(hostLock(), std::defer_lock);
    if (std::this_thread::get_id() != mAudioThread)
        lock.lock();
    if (mDuringRestart)
        mDuringRestart();
    if (flags & V3_RESTART_PARAM_VALUES_CHANGED)
        readEveryValue();
}

vst3host::CHostRef<CLockingComponentHandler> handlerServed(CFakeHost& host, const CServedBy& by,
                                                           vst3host::CHostRunLoop& loop)
{
    auto handler = host.make<CLockingComponentHandler>();
    if (by.loop)
        handler->offerRunLoop(&loop);
    return handler;
}

} // namespace zek::test
