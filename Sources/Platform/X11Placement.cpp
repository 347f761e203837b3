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

} // namespace zek::platform
