/*
 * Gives the window-system interfaces their do-nothing or refusing defaults, so a back-end
 * overrides just what it supports, and keeps track of which back-end is in use. That choice is one
 * plain pointer, gInstalled: windowSystem() reads it on each call and falls back to a headless
 * system when it is null, while CWindowSystemScope sets it and later restores the earlier value.
 * The host-view functions ask the system in use about a type first and then consider X11.
 */
#include "Platform/WindowSystem.h"

#include "Platform/HeadlessWindowSystem.h"
#include "Platform/X11WindowSystem.h"

#include <cstring>

namespace zek::platform {

CContentViewClient::~CContentViewClient() = default;
void CContentViewClient::drawRect(const CRectF&) {}
void CContentViewClient::mouseDown(const CMouseEvent&) {}
void CContentViewClient::mouseDragged(const CMouseEvent&) {}
void CContentViewClient::mouseUp(const CMouseEvent&) {}
void CContentViewClient::rightMouseDown(const CMouseEvent&) {}
void CContentViewClient::rightMouseDragged(const CMouseEvent&) {}
void CContentViewClient::rightMouseUp(const CMouseEvent&) {}
void CContentViewClient::otherMouseDown(const CMouseEvent&) {}
void CContentViewClient::otherMouseUp(const CMouseEvent&) {}
void CContentViewClient::mouseMoved(const CMouseEvent&) {}
void CContentViewClient::scrollWheel(const CMouseEvent&) {}
void CContentViewClient::mouseEntered(const CMouseEvent&) {}
void CContentViewClient::mouseExited(const CMouseEvent&) {}
void CContentViewClient::keyDown(const CKeyEvent&) {}
void CContentViewClient::keyUp(const CKeyEvent&) {}
void CContentViewClient::windowDidBecomeKey() {}
void CContentViewClient::windowDidResignKey() {}
void CContentViewClient::windowShouldClose() {}
void CContentViewClient::hostViewDidHide() {}
void CContentViewClient::hostViewDidShow() {}
void CContentViewClient::viewDidMoveToWindow() {}
void CContentViewClient::viewDidChangeBackingProperties() {}
int32_t CContentViewClient::draggingEntered(const CDraggingInfo&) { return kDragOperationNone; }
bool CContentViewClient::performDragOperation(const CDraggingInfo&) { return false; }

CPlatformView::~CPlatformView() = default;

CRectF CPlatformView::screenFrame() const
{
    const CPlatformWindow* holder = window();
    if (!holder)
        return {};
    // Position comes from the window and size from the view: a frame at (100, 200) and bounds of
    // 300 by 150 give {100, 200, 300, 150}.
    const CRectF frame = holder->frame();
    const CRectF size = bounds();
    return {frame.x, frame.y, size.width, size.height};
}

CRectF CPlatformView::hostWindowFrame() const
{
    return screenFrame();
}

void CPlatformView::setFrameSize(double, double) {}

void CPlatformView::removeFromHostView() {}

void CPlatformView::setKeyboardFocus(bool) {}

bool CPlatformWindow::moveByWindowManager()
{
    return false;
}

uint64_t CPlatformView::topLevelWindowId() const
{
    return 0;
}

CPlatformWindowDelegate::~CPlatformWindowDelegate() = default;
CPlatformWindow::~CPlatformWindow() = default;
CWindowSystem::~CWindowSystem() = default;

double CWindowSystem::mainDisplayHeight() const
{
    // front() on an empty vector is undefined, so this relies on screens() giving at least one
    // entry.
    return screens().front().frame.height;
}

bool CWindowSystem::dispatchNextEvent(bool)
{
    return false;
}

void CWindowSystem::terminateApplication() {}

bool CWindowSystem::activateWindowOfProcess(int)
{
    return false;
}

bool CWindowSystem::setWindowOfProcessTransientFor(int, uint64_t)
{
    return false;
}

CTopLevelWindowWatch::~CTopLevelWindowWatch() = default;

std::unique_ptr<CTopLevelWindowWatch> CWindowSystem::watchTopLevelWindows()
{
    return nullptr;
}

int CWindowSystem::eventDescriptor() const
{
    return -1;
}

void CWindowSystem::processEvents() {}

bool CWindowSystem::acceptsHostViewType(const char*) const
{
    return false;
}

bool CWindowSystem::canHostView(void*) const
{
    return false;
}

std::unique_ptr<CPlatformView> CWindowSystem::createHostedView(void*, const CRectF&)
{
    return nullptr;
}

namespace {

// Not owned: an installed system must outlive its scope. Null means none is installed.
CWindowSystem* gInstalled = nullptr;

CWindowSystem& defaultSystem()
{
    // Built on the first call that finds nothing installed; later calls get the same object.
    static CHeadlessWindowSystem system;
    return system;
}

} // namespace

bool isHostViewTypeSupported(const char* type)
{
    if (windowSystem().acceptsHostViewType(type))
        return true;
    // Reached when the system in use declines the type; the null test must come before strcmp.
    return type && std::strcmp(type, kX11HostViewType) == 0;
}

std::unique_ptr<CWindowSystem> openHostViewWindowSystem(const char* type)
{
    // Null is no failure when the system in use already takes the type: the caller then goes on
    // with windowSystem().
    if (!type || windowSystem().acceptsHostViewType(type) || std::strcmp(type, kX11HostViewType) != 0)
        return nullptr;
    return CX11WindowSystem::open(nullptr);
}

CWindowSystem& windowSystem()
{
    return gInstalled ? *gInstalled : defaultSystem();
}

CWindowSystemScope::CWindowSystemScope(CWindowSystem& system) noexcept : mPrevious(gInstalled)
{
    gInstalled = &system;
}

CWindowSystemScope::~CWindowSystemScope()
{
    // Scopes must end in reverse order: with A installed first and B inside it, ending B restores
    // A, then ending A restores null.
    gInstalled = mPrevious;
}

} // namespace zek::platform
