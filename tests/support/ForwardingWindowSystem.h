/*
 * Passes each window-system call straight through to a back-end held by reference, adding no state
 * of its own. Windows, views and watches come back exactly as the inner back-end made them, so a
 * derived class sees the calls that create them but not later calls on those objects.
 */
#pragma once
// A window-system back-end that hands every call to another one; a test derives from it
// and overrides only the calls it counts or answers itself.

#include "Platform/WindowSystem.h"

#include <memory>
#include <vector>

namespace zek::test {

class CForwardingWindowSystem : public platform::CWindowSystem
{
public:
    // Keeps a reference and owns nothing: inner must outlive this object.
    explicit CForwardingWindowSystem(platform::CWindowSystem& inner) : mInner(inner) {}

    std::vector<platform::CScreenInfo> screens() const override { return mInner.screens(); }
    std::unique_ptr<platform::CPlatformWindow> createWindow(const platform::CRectF& rect, uint32_t style) override
    {
        return mInner.createWindow(rect, style);
    }
    std::unique_ptr<platform::CPlatformView> createView(const platform::CRectF& rect) override
    {
        return mInner.createView(rect);
    }
    platform::CInputSnapshot inputState() const override { return mInner.inputState(); }
    // Hides and shows go through one for one; no balance is kept here.
    void hideCursor() override { mInner.hideCursor(); }
    void showCursor() override { mInner.showCursor(); }
    void warpCursor(const platform::CPointF& position) override { mInner.warpCursor(position); }
    bool activateWindowOfProcess(int processId) override { return mInner.activateWindowOfProcess(processId); }
    bool setWindowOfProcessTransientFor(int processId, uint64_t windowId) override
    {
        return mInner.setWindowOfProcessTransientFor(processId, windowId);
    }
    std::unique_ptr<platform::CTopLevelWindowWatch> watchTopLevelWindows() override
    {
        return mInner.watchTopLevelWindows();
    }

protected:
    // Protected so that an override can count a call and still pass it on.
    platform::CWindowSystem& mInner;
};

} // namespace zek::test
