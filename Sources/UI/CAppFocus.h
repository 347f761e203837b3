#pragma once
// CAppFocus: the process-wide holder of the window that has the keyboard focus: its
// window renderer (none at first) under a recursive mutex. Built and released in its
// place in the start-up order (Core/CStaticInit.h, item 32, installed by
// UI/CUIStaticInit.h). The window shared data moves the focus with set and release; the
// content views read it to route keys (UI/Window/CWindowContentView.h).
//
// The focus window's platform view holds the keyboard (CPlatformView::setKeyboardFocus)
// from set until release or until another window takes the focus: inside a host the
// editor has the keyboard only while a view of it that takes keys is focused (a text
// field, a list), and the content views hand every key that view does not use on to the
// host.
//
// Threads: any thread, under the mutex; set and release also tell the platform view
// whether it holds the keyboard, so they run on the UI thread.

#include "Platform/RecursiveMutex.h"

namespace zek {

class CObject;

class CAppFocus
{
public:
    CAppFocus() noexcept = default;
    CAppFocus(const CAppFocus&) = delete;
    CAppFocus& operator=(const CAppFocus&) = delete;
    ~CAppFocus() = default;

    platform::CRecursiveMutex& mutex() { return mMutex; }
    // The renderer of the focus window, or null. Hold the mutex.
    CObject* focusWindow() const { return mFocusWindow; }

    // Gives the focus to a window (its renderer): nothing when it has it already;
    // otherwise the previous holder is released, this one stored, and its content view
    // becomes the first responder of its platform window and takes the keyboard.
    void set(CObject* renderer);
    // The window gives up the focus if it has it (and its view the keyboard).
    void release(CObject* renderer);

    // The process-wide focus holder; valid between start-up and unload.
    static CAppFocus& global();
    // Start-up item 32: no focus window; release destroys the mutex.
    static void constructGlobal();
    static void releaseGlobal();

private:
    platform::CRecursiveMutex mMutex;
    CObject* mFocusWindow = nullptr;
};

} // namespace zek
