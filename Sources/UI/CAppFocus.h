#pragma once
// CAppFocus: the process-wide keyboard focus of the window layer: the focused view (none
// at first) under a recursive mutex. Built and released in its place in the start-up
// order (Core/CStaticInit.h, item 32, installed by UI/CUIStaticInit.h); the window layer
// moves the focus.
//
// Threads: any thread, under the mutex.

#include "Platform/RecursiveMutex.h"

namespace zek {

class CView;

class CAppFocus
{
public:
    CAppFocus() noexcept = default;
    CAppFocus(const CAppFocus&) = delete;
    CAppFocus& operator=(const CAppFocus&) = delete;
    ~CAppFocus() = default;

    platform::CRecursiveMutex& mutex() { return mMutex; }
    // The focused view, or null. Hold the mutex.
    CView* focusedView() const { return mFocusedView; }
    void setFocusedView(CView* view) { mFocusedView = view; }

    // The process-wide focus holder; valid between start-up and unload.
    static CAppFocus& global();
    // Start-up item 32: no focused view; release destroys the mutex.
    static void constructGlobal();
    static void releaseGlobal();

private:
    platform::CRecursiveMutex mMutex;
    CView* mFocusedView = nullptr;
};

} // namespace zek
