#include "tools/vst3host/EditorHost.h"

#include <poll.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <sstream>

namespace zek::vst3host {

namespace {

uint64_t nowMs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return uint64_t(now.tv_sec) * 1000u + uint64_t(now.tv_nsec) / 1000000u;
}

template <class I>
void retainPlugin(I** object)
{
    static_cast<v3_funknown*>(static_cast<void*>(*object))->ref(object);
}

template <class I>
void releasePlugin(I** object)
{
    static_cast<v3_funknown*>(static_cast<void*>(*object))->unref(object);
}

} // namespace

const CHostRunLoop::FrameMethods CHostRunLoop::kFrameMethods = {kUnknownMethods, {&CHostRunLoop::resizeView}};

const CHostRunLoop::RunLoopMethods CHostRunLoop::kRunLoopMethods = {
    kUnknownMethods,
    {&CHostRunLoop::registerEventHandler, &CHostRunLoop::unregisterEventHandler, &CHostRunLoop::registerTimer,
     &CHostRunLoop::unregisterTimer}};

CHostRunLoop::CHostRunLoop(CHostObjectLedger& ledger, COptions options)
    : CHostObject(ledger, options.offerRunLoop ? "IPlugFrame with IRunLoop" : "IPlugFrame"), mOptions(options)
{
}

CHostRunLoop::~CHostRunLoop()
{
    // What the plug-in never took back: the host lets go of it.
    for (const CTimer& timer : mTimers)
        releasePlugin(timer.handler);
    for (const CHandler& handler : mHandlers)
        releasePlugin(handler.handler);
}

CHostInterface* CHostRunLoop::findInterface(const v3_tuid iid)
{
    if (idIs(iid, v3_funknown_iid) || idIs(iid, v3_plugin_frame_iid))
        return &mFrame;
    if (mOptions.offerRunLoop && idIs(iid, v3_run_loop_iid))
        return &mRunLoop;
    return nullptr;
}

void CHostRunLoop::watch(int fd, std::function<bool()> callback)
{
    mWatches.push_back({fd, std::move(callback)});
}

void CHostRunLoop::runOnce(int timeoutMs)
{
    uint64_t now = nowMs();
    for (const CTimer& timer : mTimers)
        timeoutMs = int(std::min<uint64_t>(uint64_t(std::max(timeoutMs, 0)), timer.nextDue > now ? timer.nextDue - now : 0));

    std::vector<pollfd> fds;
    for (const CWatch& watched : mWatches)
        fds.push_back({watched.fd, POLLIN, 0});
    for (const CHandler& handler : mHandlers)
        fds.push_back({handler.fd, POLLIN, 0});
    if (!mOptions.seeHighestDescriptor && !fds.empty()) {
        const int highest = std::max_element(fds.begin(), fds.end(), [](const pollfd& a, const pollfd& b) {
                                return a.fd < b.fd;
                            })->fd;
        for (pollfd& entry : fds)
            if (entry.fd == highest)
                entry.fd = -1; // poll skips it
    }
    const int ready = poll(fds.data(), fds.size(), timeoutMs);

    if (ready > 0) {
        // Handlers as they were when the wait began, each only while still registered.
        const std::vector<CWatch> watches = mWatches;
        const std::vector<CHandler> handlers = mHandlers;
        for (size_t i = 0; i < fds.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            if (i < watches.size()) {
                if (!watches[i].callback())
                    std::erase_if(mWatches, [fd = watches[i].fd](const CWatch& w) { return w.fd == fd; });
                continue;
            }
            v3_event_handler** handler = handlers[i - watches.size()].handler;
            const bool live = std::any_of(mHandlers.begin(), mHandlers.end(),
                                          [handler](const CHandler& h) { return h.handler == handler; });
            if (live) {
                mCallingHandler = true;
                v3_cpp_obj(handler)->on_fd_is_set(handler, fds[i].fd);
                mCallingHandler = false;
            }
        }
    }

    now = nowMs();
    std::vector<v3_timer_handler**> due;
    for (CTimer& timer : mTimers) {
        if (timer.nextDue > now)
            continue;
        due.push_back(timer.handler);
        // Late ticks are dropped, not caught up.
        while (timer.nextDue <= now)
            timer.nextDue += std::max<uint64_t>(timer.intervalMs, 1);
    }
    fire(due);
}

int CHostRunLoop::fireTimers()
{
    std::vector<v3_timer_handler**> all;
    for (const CTimer& timer : mTimers)
        all.push_back(timer.handler);
    return fire(all);
}

int CHostRunLoop::fire(const std::vector<v3_timer_handler**>& timers)
{
    int fired = 0;
    for (v3_timer_handler** handler : timers) {
        const bool live = std::any_of(mTimers.begin(), mTimers.end(),
                                      [handler](const CTimer& timer) { return timer.handler == handler; });
        if (!live)
            continue;
        v3_cpp_obj(handler)->on_timer(handler);
        ++fired;
    }
    return fired;
}

v3_result V3_API CHostRunLoop::resizeView(void* interface, v3_plugin_view** view, v3_view_rect* rect)
{
    if (!rect)
        return V3_INVALID_ARG;
    auto& loop = self<CHostRunLoop>(interface);
    if (loop.mRefuseResize)
        return V3_FALSE;
    if (!loop.mResizeHandler)
        return V3_OK;
    loop.mResizeHandler(rect->right - rect->left, rect->bottom - rect->top);
    if (view)
        v3_cpp_obj(view)->on_size(view, rect);
    return V3_OK;
}

v3_result V3_API CHostRunLoop::registerEventHandler(void* interface, v3_event_handler** handler, int fd)
{
    auto& loop = self<CHostRunLoop>(interface);
    if (!loop.mOptions.takeEventHandlers)
        return V3_FALSE;
    if (!handler || fd < 0)
        return V3_INVALID_ARG;
    struct stat file{};
    if (fstat(fd, &file) != 0)
        return V3_INVALID_ARG;
    retainPlugin(handler);
    loop.mHandlers.push_back({handler, fd, uint64_t(file.st_dev), uint64_t(file.st_ino)});
    return V3_OK;
}

v3_result V3_API CHostRunLoop::unregisterEventHandler(void* interface, v3_event_handler** handler)
{
    auto& loop = self<CHostRunLoop>(interface);
    auto at = std::find_if(loop.mHandlers.begin(), loop.mHandlers.end(),
                           [handler](const CHandler& h) { return h.handler == handler; });
    if (at == loop.mHandlers.end())
        return V3_FALSE;
    struct stat file{};
    if (fstat(at->fd, &file) != 0 || uint64_t(file.st_dev) != at->device || uint64_t(file.st_ino) != at->inode)
        ++loop.mLateUnregisters;
    if (loop.mCallingHandler)
        ++loop.mUnregistersInHandlerCall;
    loop.mHandlers.erase(at);
    releasePlugin(handler);
    return V3_OK;
}

v3_result V3_API CHostRunLoop::registerTimer(void* interface, v3_timer_handler** handler, uint64_t ms)
{
    if (!handler)
        return V3_INVALID_ARG;
    retainPlugin(handler);
    self<CHostRunLoop>(interface).mTimers.push_back({handler, ms, nowMs() + ms});
    return V3_OK;
}

v3_result V3_API CHostRunLoop::unregisterTimer(void* interface, v3_timer_handler** handler)
{
    auto& loop = self<CHostRunLoop>(interface);
    auto at = std::find_if(loop.mTimers.begin(), loop.mTimers.end(),
                           [handler](const CTimer& timer) { return timer.handler == handler; });
    if (at == loop.mTimers.end())
        return V3_FALSE;
    loop.mTimers.erase(at);
    releasePlugin(handler);
    return V3_OK;
}

// ---- the edit log -------------------------------------------------------------------------

const CEditLog::HandlerMethods CEditLog::kHandlerMethods = {
    kUnknownMethods,
    {&CEditLog::beginEdit, &CEditLog::performEdit, &CEditLog::endEdit, &CEditLog::restartComponent}};

CEditLog::CEditLog(CHostObjectLedger& ledger, std::ostream& out) : CHostObject(ledger, "IComponentHandler"), mOut(out)
{
}

CHostInterface* CEditLog::findInterface(const v3_tuid iid)
{
    if (idIs(iid, v3_funknown_iid) || idIs(iid, v3_component_handler_iid))
        return &mHandler;
    return nullptr;
}

void CEditLog::line(const std::string& text)
{
    std::lock_guard<std::mutex> lock(mMutex);
    mOut << text << std::endl;
}

v3_result V3_API CEditLog::beginEdit(void* interface, v3_param_id id)
{
    self<CEditLog>(interface).line("beginEdit " + std::to_string(id));
    return V3_OK;
}

v3_result V3_API CEditLog::performEdit(void* interface, v3_param_id id, double value)
{
    std::ostringstream text;
    text << "performEdit " << id << " " << value;
    self<CEditLog>(interface).line(text.str());
    return V3_OK;
}

v3_result V3_API CEditLog::endEdit(void* interface, v3_param_id id)
{
    self<CEditLog>(interface).line("endEdit " + std::to_string(id));
    return V3_OK;
}

v3_result V3_API CEditLog::restartComponent(void* interface, int32_t flags)
{
    self<CEditLog>(interface).line("restartComponent " + std::to_string(flags));
    return V3_OK;
}

} // namespace zek::vst3host
