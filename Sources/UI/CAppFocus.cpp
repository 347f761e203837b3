#include "UI/CAppFocus.h"

#include "UI/Window/CWindowContentView.h"

#include <new>

namespace zek {

namespace {

// Built and destroyed in its place in the start-up order.
alignas(CAppFocus) unsigned char gFocusStorage[sizeof(CAppFocus)];

// The platform view of a renderer's window, or null.
platform::CPlatformView* focusPlatformView(CObject* renderer)
{
    CWindowContentView* content = renderer ? CWindowContentView::forRenderer(renderer) : nullptr;
    return content ? content->platformView() : nullptr;
}

} // namespace

void CAppFocus::set(CObject* renderer)
{
    platform::CRecursiveMutexGuard lock(mMutex);
    if (mFocusWindow == renderer)
        return;
    if (mFocusWindow)
        release(mFocusWindow);
    mFocusWindow = renderer;
    if (platform::CPlatformView* view = focusPlatformView(renderer)) {
        if (platform::CPlatformWindow* window = view->window())
            window->makeFirstResponder(view);
        // Inside a host the keyboard is the editor's only while a window of it has the focus.
        view->setKeyboardFocus(true);
    }
}

void CAppFocus::release(CObject* renderer)
{
    platform::CRecursiveMutexGuard lock(mMutex);
    if (mFocusWindow != renderer)
        return;
    mFocusWindow = nullptr;
    if (platform::CPlatformView* view = focusPlatformView(renderer))
        view->setKeyboardFocus(false);
}

CAppFocus& CAppFocus::global()
{
    return *std::launder(reinterpret_cast<CAppFocus*>(gFocusStorage));
}

void CAppFocus::constructGlobal()
{
    new (gFocusStorage) CAppFocus();
}

void CAppFocus::releaseGlobal()
{
    global().~CAppFocus();
}

} // namespace zek
