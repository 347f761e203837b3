#include "UI/CAppFocus.h"

#include "Platform/RunLoop.h"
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
    // An edit took the keyboard: the keys held for it go to it once the caller, which is
    // still opening it, is done.
    if (mHolding && renderer) {
        mHolding = false;
        if (platform::CRunLoop* loop = platform::CRunLoop::current())
            loop->post([this] { releaseHeldKeys(); });
        else
            releaseHeldKeys();
    }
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

namespace {

double loopSeconds()
{
    return double(platform::CRunLoop::currentNowNanoseconds()) * 1e-9;
}

} // namespace

void CAppFocus::holdKeysForEdit()
{
    mHolding = true;
    mHoldStart = loopSeconds();
}

bool CAppFocus::holdKey(std::function<void()> replay)
{
    if (!mHolding)
        return false;
    if (loopSeconds() - mHoldStart > kHoldSeconds) {
        releaseHeldKeys();
        return false;
    }
    if (mHeldKeys.size() >= kMaxHeldKeys)
        return false;
    mHeldKeys.push_back(std::move(replay));
    return true;
}

void CAppFocus::releaseHeldKeys()
{
    mHolding = false;
    // A replayed key may hold again (a Return that starts another edit): only these go.
    std::vector<std::function<void()>> keys;
    keys.swap(mHeldKeys);
    for (std::function<void()>& key : keys)
        key();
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
