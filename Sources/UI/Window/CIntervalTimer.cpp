/*
 * Raises "tick" from the window's render passes. initChilds ties "update-timer" to the renderer's
 * "render" event, and onUpdateTimer compares the clock with the last tick, so ticks can only fall
 * on a render pass.
 */
#include "UI/Window/CIntervalTimer.h"

#include "Core/CConsole.h"
#include "Platform/RunLoop.h"
#include "UI/Window/CWindowLayerView.h"

namespace zek {

CIntervalTimer::CIntervalTimer() : mLastTick(platform::CRunLoop::currentNowNanoseconds()) {}

CErrorList* CIntervalTimer::initChilds()
{
    if (CErrorList* error = CObject::initChilds())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    CWindowLayerView* view = nullptr;
    // Stops at the nearest view, even if that one has no renderer and a farther one does.
    for (CObject* owner = this->owner(); owner && !view; owner = owner->owner())
        view = CWindowLayerView::fromObject(owner);
    if (!view)
        return nullptr;
    if (CObject* renderer = view->getWindowRenderer()) {
        listenObject(renderer->getFullName(), "render", "update-timer");
        return nullptr;
    }
    CString line("No parent CView for the interval timer!");
    if (!getFullName().isEmpty())
        line.append(" // ").append(getFullName());
    CConsole::printLine(line.toNarrow().c_str(), true);
    return nullptr;
}

CErrorList* CIntervalTimer::setInterval(CVariant& value)
{
    double seconds = 0.0;
    mInterval = value.readDouble(seconds) ? seconds : 0.0;
    return nullptr;
}

CErrorList* CIntervalTimer::onUpdateTimer()
{
    const uint64_t now = platform::CRunLoop::currentNowNanoseconds();
    const double elapsed = double(now - mLastTick) * 1e-9;
    if (elapsed < mInterval)
        return nullptr;
    // Set before the event runs, so a listener's error does not bring the tick back on the next
    // pass. Lateness is not made up: with an interval of 0.1 and passes every 0.04 seconds, ticks
    // come about 0.12 apart.
    mLastTick = now;
    if (CErrorList* error = runEventBridged("tick", false))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CObject* CIntervalTimer::create()
{
    return new CIntervalTimer();
}

void CIntervalTimer::registerClass(CClassInfo* classInfo)
{
    CObject::registerClass(classInfo);
    classInfo->setAttrHandler("interval", &attrHandler<CIntervalTimer, &CIntervalTimer::setInterval>);
    classInfo->setEventHandler("update-timer", &eventHandler<CIntervalTimer, &CIntervalTimer::onUpdateTimer>);
}

} // namespace zek
