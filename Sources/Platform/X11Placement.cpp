#include "Platform/X11State.h"

#include <algorithm>

namespace zek::platform {

using namespace x11;

// One screen: the X screen's size, scale 1, all of it visible.
std::vector<CScreenInfo> CX11WindowSystem::screens() const
{
    const CRectF frame{0.0, 0.0, double(DisplayWidth(mState->display, mState->screen)), mState->screenHeight()};
    return {{frame, frame, 1.0}};
}

XRectangle CX11WindowSystem::CState::windowGeometry(const CRectF& frame) const
{
    const unsigned int width = pixelSize(frame.width);
    const unsigned int height = pixelSize(frame.height);
    int x = pixelPosition(frame.x);
    int y = pixelPosition(screenHeight() - (frame.y + frame.height));
    // On the screen, moved in by as much as it stands out; one larger than the screen
    // keeps its top left on it.
    const int screenWidth = DisplayWidth(display, screen);
    const int screenHeightPixels = DisplayHeight(display, screen);
    x = std::max(0, std::min(x, screenWidth - int(width)));
    y = std::max(0, std::min(y, screenHeightPixels - int(height)));
    return {short(x), short(y), static_cast<unsigned short>(width), static_cast<unsigned short>(height)};
}

CRectF CX11WindowSystem::CState::frameOf(int x, int y, unsigned int width, unsigned int height) const
{
    return {double(x), screenHeight() - double(y + int(height)), double(width), double(height)};
}

CRectF CX11View::hostWindowFrame() const
{
    if (!mHosted)
        return CPlatformView::hostWindowFrame();
    // The root's child above the view: a window manager's frame around the host's
    // window (its title bar is the host's too), or the host's top-level window. Looked
    // up again only once it is no longer among the host's windows watched (a window
    // manager's new frame, a host that took the view elsewhere).
    if (mXWindow) {
        const std::vector<Window>& watched = mState.watchedHostWindows;
        if (!mHostTopLevel || std::find(watched.begin(), watched.end(), mHostTopLevel) == watched.end())
            mHostTopLevel = topLevelOf(mState.display, mXWindow);
        CErrorTrap trap(mState.display);
        const Window top = mHostTopLevel;
        Window root = 0;
        int x = 0;
        int y = 0;
        unsigned int width = 0;
        unsigned int height = 0;
        unsigned int border = 0;
        unsigned int depth = 0;
        if (top && XGetGeometry(mState.display, top, &root, &x, &y, &width, &height, &border, &depth) && trap.finish())
            mLastHostWindow = {short(x), short(y), static_cast<unsigned short>(width + 2 * border),
                               static_cast<unsigned short>(height + 2 * border)};
    }
    if (mLastHostWindow.width == 0 || mLastHostWindow.height == 0)
        return screenFrame();
    return mState.frameOf(mLastHostWindow.x, mLastHostWindow.y, mLastHostWindow.width, mLastHostWindow.height);
}

} // namespace zek::platform
