#include "UI/CAppFocus.h"

#include "UI/Window/CWindowContentView.h"

#include <new>

namespace zek {

namespace {

// Built and destroyed in its place in the start-up order.
alignas(CAppFocus) unsigned char gFocusStorage[sizeof(CAppFocus)];

} // namespace

void CAppFocus::set(CObject* renderer)
{
    platform::CRecursiveMutexGuard lock(mMutex);
    if (mFocusWindow == renderer)
        return;
    if (mFocusWindow)
        release(mFocusWindow);
    mFocusWindow = renderer;
    if (CWindowContentView* content = renderer ? CWindowContentView::forRenderer(renderer) : nullptr) {
        platform::CPlatformView* view = content->platformView();
        if (platform::CPlatformWindow* window = view->window())
            window->makeFirstResponder(view);
    }
}

void CAppFocus::release(CObject* renderer)
{
    platform::CRecursiveMutexGuard lock(mMutex);
    if (mFocusWindow == renderer)
        mFocusWindow = nullptr;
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
