#include "Platform/HeadlessWindowSystem.h"

#include "Platform/HeadlessWindowView.h"
#include "Platform/RectF.h"
#include "Platform/RunLoop.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zek::platform {

namespace {

constexpr double kMenuBarHeight = 25.0;

int32_t pixels(double points, double scale)
{
    const double p = std::round(points * scale);
    return p > 0.0 && p < 1e9 ? int32_t(p) : 0;
}

} // namespace

// ---- the view's surface -----------------------------------------------------------------

// A surface of bounds x scale pixels that takes rectangles in points.
class CHeadlessView::CScaledSurface final : public CWindowView
{
public:
    CScaledSurface(const CRectF& size, double scale)
        : mWidth(pixels(size.width, 1.0)), mHeight(pixels(size.height, 1.0)), mScale(scale),
          mPixels(pixels(size.width, scale), pixels(size.height, scale))
    {
    }

    CViewRect bounds() const override { return {0, 0, mWidth, mHeight}; }
    void drawImage(const CViewImage& image, const CViewRect& source, const CViewRect& destination) override
    {
        const CViewRect scaled{pixels(destination.x, mScale), pixels(destination.y, mScale),
                               pixels(destination.width, mScale), pixels(destination.height, mScale)};
        mPixels.drawImage(image, source, scaled);
    }
    const CHeadlessWindowView& pixelsView() const { return mPixels; }

private:
    int32_t mWidth;
    int32_t mHeight;
    double mScale;
    CHeadlessWindowView mPixels;
};

// ---- the system -------------------------------------------------------------------------

CHeadlessWindowSystem::CHeadlessWindowSystem() : mScreens{defaultScreen()} {}

CHeadlessWindowSystem::~CHeadlessWindowSystem()
{
    // Windows and views that outlive the system keep working, unrecorded.
    for (CHeadlessWindow* window : mWindows)
        window->mSystem = nullptr;
    for (CHeadlessView* view : mHostedViews)
        view->mSystem = nullptr;
}

CScreenInfo CHeadlessWindowSystem::defaultScreen()
{
    return {{0.0, 0.0, 1920.0, 1080.0}, {0.0, 0.0, 1920.0, 1080.0 - kMenuBarHeight}, 1.0};
}

void CHeadlessWindowSystem::setScreens(std::vector<CScreenInfo> screens)
{
    mScreens = screens.empty() ? std::vector<CScreenInfo>{defaultScreen()} : std::move(screens);
}

std::unique_ptr<CPlatformWindow> CHeadlessWindowSystem::createWindow(const CRectF& contentRect, uint32_t styleMask)
{
    auto window = std::make_unique<CHeadlessWindow>(this, contentRect, styleMask);
    mWindows.push_back(window.get());
    return window;
}

std::unique_ptr<CPlatformView> CHeadlessWindowSystem::createView(const CRectF& rect)
{
    return std::make_unique<CHeadlessView>(rect, mScreens.front().backingScale);
}

bool CHeadlessWindowSystem::acceptsHostViewType(const char* type) const
{
    return type && std::strcmp(type, kHeadlessHostViewType) == 0;
}

bool CHeadlessWindowSystem::canHostView(void* handle) const
{
    const auto* record = static_cast<const ZekHeadlessParent*>(handle);
    return record &&
           (record->structSize == sizeof(ZekHeadlessParent) || record->structSize == kZekHeadlessParentSizeWithoutWindow) &&
           !record->view;
}

std::unique_ptr<CPlatformView> CHeadlessWindowSystem::createHostedView(void* handle, const CRectF& rect)
{
    if (!canHostView(handle))
        return nullptr;
    auto* record = static_cast<ZekHeadlessParent*>(handle);
    const double scale = record->backingScale > 0.0 ? record->backingScale : 1.0;
    auto view = std::make_unique<CHeadlessView>(rect, scale);
    view->enterHost(this, record);
    return view;
}

void CHeadlessWindowSystem::warpCursor(const CPointF& position)
{
    mWarps.push_back(position);
    mInput.pointer = position;
}

bool CHeadlessWindowSystem::dispatchNextEvent(bool)
{
    if (mEvents.empty())
        return false;
    // Taken out before it runs: an event may queue others.
    std::function<void()> event = std::move(mEvents.front());
    mEvents.pop_front();
    event();
    return true;
}

std::vector<CPlatformWindow*> CHeadlessWindowSystem::windows() const
{
    return {mWindows.begin(), mWindows.end()};
}

CHeadlessWindow& CHeadlessWindowSystem::headless(CPlatformWindow& window)
{
    return dynamic_cast<CHeadlessWindow&>(window);
}

CHeadlessView& CHeadlessWindowSystem::headless(CPlatformView& view)
{
    return dynamic_cast<CHeadlessView&>(view);
}

CPointF CHeadlessWindowSystem::toGlobal(CPlatformWindow& window, double x, double y) const
{
    const CRectF frame = window.frame();
    return {frame.x + x, mainDisplayHeight() - (frame.y + frame.height) + y};
}

double CHeadlessWindowSystem::inputTime()
{
    return double(CRunLoop::currentNowNanoseconds()) * 1e-9;
}

CMouseEvent CHeadlessWindowSystem::mouseEvent(int32_t button, int32_t clicks, uint32_t modifiers)
{
    mInput.modifierFlags = modifiers;
    return {button, clicks, modifiers, 0.0, inputTime()};
}

void CHeadlessWindowSystem::mouseDown(CPlatformWindow& window, double x, double y, int32_t button, int32_t clicks,
                                      uint32_t modifiers)
{
    mouseButton(window.contentView(), toGlobal(window, x, y), button, clicks, modifiers, true);
}

void CHeadlessWindowSystem::mouseUp(CPlatformWindow& window, double x, double y, int32_t button, int32_t clicks,
                                    uint32_t modifiers)
{
    mouseButton(window.contentView(), toGlobal(window, x, y), button, clicks, modifiers, false);
}

void CHeadlessWindowSystem::mouseDown(CPlatformView& hosted, double x, double y, int32_t button, int32_t clicks,
                                      uint32_t modifiers)
{
    mouseButton(&hosted, toGlobal(hosted, x, y), button, clicks, modifiers, true);
}

void CHeadlessWindowSystem::mouseUp(CPlatformView& hosted, double x, double y, int32_t button, int32_t clicks,
                                    uint32_t modifiers)
{
    mouseButton(&hosted, toGlobal(hosted, x, y), button, clicks, modifiers, false);
}

CPointF CHeadlessWindowSystem::toGlobal(CPlatformView& hosted, double x, double y) const
{
    const CRectF frame = hosted.screenFrame();
    return {frame.x + x, mainDisplayHeight() - (frame.y + frame.height) + y};
}

void CHeadlessWindowSystem::mouseButton(CPlatformView* view, const CPointF& global, int32_t button, int32_t clicks,
                                        uint32_t modifiers, bool down)
{
    mInput.pointer = global;
    if (button >= 0 && button < 32) {
        if (down)
            mInput.pressedButtons |= 1u << button;
        else
            mInput.pressedButtons &= ~(1u << button);
    }
    const CMouseEvent event = mouseEvent(button, clicks, modifiers);
    CContentViewClient* client = view ? view->client() : nullptr;
    if (!client)
        return;
    using Callback = void (CContentViewClient::*)(const CMouseEvent&);
    static constexpr Callback kDown[] = {&CContentViewClient::mouseDown, &CContentViewClient::rightMouseDown,
                                         &CContentViewClient::otherMouseDown};
    static constexpr Callback kUp[] = {&CContentViewClient::mouseUp, &CContentViewClient::rightMouseUp,
                                       &CContentViewClient::otherMouseUp};
    const int kind = button == 0 ? 0 : button == 1 ? 1 : 2;
    (client->*(down ? kDown : kUp)[kind])(event);
}

void CHeadlessWindowSystem::mouseMove(CPlatformWindow& window, double x, double y, uint32_t modifiers)
{
    mouseMoveIn(window.contentView(), toGlobal(window, x, y), modifiers, window.acceptsMouseMovedEvents());
}

void CHeadlessWindowSystem::mouseMove(CPlatformView& hosted, double x, double y, uint32_t modifiers)
{
    mouseMoveIn(&hosted, toGlobal(hosted, x, y), modifiers, true);
}

void CHeadlessWindowSystem::mouseMoveIn(CPlatformView* view, const CPointF& global, uint32_t modifiers,
                                        bool acceptsMoves)
{
    mInput.pointer = global;
    CContentViewClient* client = view ? view->client() : nullptr;
    if (!client)
        return;
    if (mInput.pressedButtons & 1u)
        client->mouseDragged(mouseEvent(0, 0, modifiers));
    else if (mInput.pressedButtons & 2u)
        client->rightMouseDragged(mouseEvent(1, 0, modifiers));
    else if (acceptsMoves)
        client->mouseMoved(mouseEvent(0, 0, modifiers));
}

void CHeadlessWindowSystem::wheel(CPlatformWindow& window, double dy, uint32_t modifiers)
{
    CContentViewClient* client = window.contentView() ? window.contentView()->client() : nullptr;
    if (!client)
        return;
    CMouseEvent event = mouseEvent(0, 0, modifiers);
    event.deltaY = dy;
    client->scrollWheel(event);
}

void CHeadlessWindowSystem::keyDown(CPlatformWindow& window, CVirtualKey key, const std::u16string& text,
                                    uint32_t modifiers)
{
    mInput.modifierFlags = modifiers;
    CPlatformView* responder = window.firstResponder() ? window.firstResponder() : window.contentView();
    if (responder && responder->client())
        responder->client()->keyDown({key, text, modifiers, inputTime()});
}

void CHeadlessWindowSystem::closeFromDesktop(CPlatformWindow& window)
{
    if (CPlatformView* view = window.contentView(); view && view->client())
        view->client()->windowShouldClose();
}

void CHeadlessWindowSystem::keyUp(CPlatformWindow& window, CVirtualKey key, const std::u16string& text,
                                  uint32_t modifiers)
{
    mInput.modifierFlags = modifiers;
    CPlatformView* responder = window.firstResponder() ? window.firstResponder() : window.contentView();
    if (responder && responder->client())
        responder->client()->keyUp({key, text, modifiers, inputTime()});
}

void CHeadlessWindowSystem::enter(CPlatformWindow& window)
{
    CPlatformView* view = window.contentView();
    if (view && view->client() && !headless(*view).trackingAreas().empty())
        view->client()->mouseEntered(mouseEvent(0, 0, mInput.modifierFlags));
}

void CHeadlessWindowSystem::exit(CPlatformWindow& window)
{
    CPlatformView* view = window.contentView();
    if (view && view->client() && !headless(*view).trackingAreas().empty())
        view->client()->mouseExited(mouseEvent(0, 0, mInput.modifierFlags));
}

void CHeadlessWindowSystem::setActive(bool active)
{
    // The views as they are now; a client may close windows meanwhile.
    std::vector<CPlatformView*> views;
    for (CHeadlessWindow* window : mWindows)
        if (CPlatformView* view = window->contentView())
            views.push_back(view);
    views.insert(views.end(), mHostedViews.begin(), mHostedViews.end());
    for (CPlatformView* view : views) {
        const bool live =
            std::find(mHostedViews.begin(), mHostedViews.end(), view) != mHostedViews.end() ||
            std::any_of(mWindows.begin(), mWindows.end(), [view](CHeadlessWindow* w) { return w->contentView() == view; });
        if (!live || !view->client())
            continue;
        active ? view->client()->windowDidBecomeKey() : view->client()->windowDidResignKey();
    }
}

bool CHeadlessWindowSystem::dropFiles(CPlatformWindow& window, double x, double y,
                                      const std::vector<std::u16string>& files, bool sourceAllowsCopy)
{
    mInput.pointer = toGlobal(window, x, y);
    CPlatformView* view = window.contentView();
    if (!view || !view->client() || !headless(*view).takesFileDrops())
        return false;
    const CDraggingInfo info{sourceAllowsCopy, true, files};
    if (view->client()->draggingEntered(info) == kDragOperationNone)
        return false;
    return view->client()->performDragOperation(info);
}

void CHeadlessWindowSystem::setBackingScale(CPlatformWindow& window, double scale)
{
    CPlatformView* view = window.contentView();
    if (!view)
        return;
    headless(*view).setBackingScale(scale);
    if (view->client())
        view->client()->viewDidChangeBackingProperties();
}

void CHeadlessWindowSystem::display()
{
    // A drawRect may open or close windows: walk a copy, skipping the ones gone since.
    const std::vector<CHeadlessWindow*> windows = mWindows;
    for (CHeadlessWindow* window : windows) {
        if (std::find(mWindows.begin(), mWindows.end(), window) == mWindows.end())
            continue;
        if (window->isVisible() && window->contentView())
            headless(*window->contentView()).displayIfNeeded();
    }
    const std::vector<CHeadlessView*> hosted = mHostedViews;
    for (CHeadlessView* view : hosted)
        if (std::find(mHostedViews.begin(), mHostedViews.end(), view) != mHostedViews.end())
            CHeadlessView::displayHosted(view->host());
}

// ---- windows ----------------------------------------------------------------------------

CHeadlessWindow::CHeadlessWindow(CHeadlessWindowSystem* system, const CRectF& frame, uint32_t styleMask)
    : mSystem(system), mFrame(frame), mStyleMask(styleMask)
{
    setContentView(std::make_unique<CHeadlessView>(CRectF{0.0, 0.0, frame.width, frame.height},
                                                   system ? system->screens().front().backingScale : 1.0));
}

CHeadlessWindow::~CHeadlessWindow()
{
    // The view's client may still ask the window things while it goes.
    mFirstResponder = nullptr;
    mContentView.reset();
    if (mParent)
        mParent->removeChildWindow(this);
    for (CPlatformWindow* child : mChildren)
        static_cast<CHeadlessWindow*>(child)->mParent = nullptr;
    if (mSystem)
        std::erase(mSystem->mWindows, this);
}

void CHeadlessWindow::setFrame(const CRectF& frame, bool)
{
    mFrameRequests.push_back(frame);
    const bool refused = std::find(mRefusedWidths.begin(), mRefusedWidths.end(), frame.width) != mRefusedWidths.end();
    const double width = refused ? mFrame.width : frame.width;
    mFrame = {frame.x, frame.y, width, frame.height};
    if (mContentView)
        static_cast<CHeadlessView&>(*mContentView).attachToWindow(this);
}

void CHeadlessWindow::addChildWindow(CPlatformWindow* child)
{
    auto* headlessChild = dynamic_cast<CHeadlessWindow*>(child);
    if (!headlessChild || headlessChild == this || headlessChild->mParent == this)
        return;
    if (headlessChild->mParent)
        headlessChild->mParent->removeChildWindow(child);
    headlessChild->mParent = this;
    mChildren.push_back(child);
}

void CHeadlessWindow::removeChildWindow(CPlatformWindow* child)
{
    auto at = std::find(mChildren.begin(), mChildren.end(), child);
    if (at == mChildren.end())
        return;
    mChildren.erase(at);
    static_cast<CHeadlessWindow*>(child)->mParent = nullptr;
}

void CHeadlessWindow::orderFront()
{
    mActions.push_back(Action::OrderFront);
    const bool wasVisible = mVisible;
    mVisible = !mClosed;
    // A window coming on screen is drawn whole, as a window system exposes a window it maps.
    if (mVisible && !wasVisible && mContentView)
        mContentView->setNeedsDisplayInRect(mContentView->bounds());
}

void CHeadlessWindow::orderOut()
{
    mActions.push_back(Action::OrderOut);
    mVisible = false;
}

void CHeadlessWindow::makeKeyWindow()
{
    mActions.push_back(Action::MakeKey);
    if (mDelegate && !mDelegate->canBecomeKeyWindow())
        return;
    if (mSystem)
        for (CHeadlessWindow* other : mSystem->mWindows)
            other->mKey = false;
    mKey = true;
}

void CHeadlessWindow::miniaturize()
{
    mActions.push_back(Action::Miniaturize);
    mMiniaturized = true;
}

void CHeadlessWindow::deminiaturize()
{
    mActions.push_back(Action::Deminiaturize);
    mMiniaturized = false;
}

void CHeadlessWindow::close()
{
    mActions.push_back(Action::Close);
    mClosed = true;
    mVisible = false;
    mKey = false;
    if (mParent)
        mParent->removeChildWindow(this);
}

CPlatformView* CHeadlessWindow::contentView() const
{
    return mContentView.get();
}

void CHeadlessWindow::setContentView(std::unique_ptr<CPlatformView> view)
{
    if (mFirstResponder == mContentView.get())
        mFirstResponder = nullptr;
    // The old view (and its client) goes first, as a view released by its window does.
    mContentView.reset();
    mContentView = std::move(view);
    if (!mContentView)
        return;
    auto& headlessView = static_cast<CHeadlessView&>(*mContentView);
    headlessView.attachToWindow(this);
    if (headlessView.client())
        headlessView.client()->viewDidMoveToWindow();
}

bool CHeadlessWindow::makeFirstResponder(CPlatformView* view)
{
    ++mMakeFirstResponderCount;
    mFirstResponder = view;
    return true;
}

// ---- views ------------------------------------------------------------------------------

CHeadlessView::CHeadlessView(const CRectF& rect, double backingScale)
    : mSize{0.0, 0.0, std::max(rect.width, 0.0), std::max(rect.height, 0.0)}, mBackingScale(backingScale)
{
}

CHeadlessView::~CHeadlessView()
{
    // The client goes while the view still answers.
    mClient.reset();
    removeFromHostView();
}

void CHeadlessView::removeFromHostView()
{
    if (mHost) {
        mHost->view = nullptr;
        mHost->display = nullptr;
        mHost->pixels = nullptr;
        mHost->pixelWidth = 0;
        mHost->pixelHeight = 0;
        mHost->stride = 0;
        mHost = nullptr;
    }
    if (mSystem)
        std::erase(mSystem->mHostedViews, this);
    mSystem = nullptr;
}

void CHeadlessView::enterHost(CHeadlessWindowSystem* system, ZekHeadlessParent* host)
{
    mSystem = system;
    mHost = host;
    if (system)
        system->mHostedViews.push_back(this);
    host->view = this;
    host->display = &CHeadlessView::displayHosted;
    mInvalid = bounds();
    publishPixels();
}

void CHeadlessView::displayHosted(ZekHeadlessParent* record)
{
    auto* view = record ? static_cast<CHeadlessView*>(record->view) : nullptr;
    if (!view)
        return;
    view->displayIfNeeded();
    // Drawing may have taken the view out of its host.
    if (record->view == view)
        view->publishPixels();
}

void CHeadlessView::publishPixels()
{
    const CHeadlessWindowView& pixels = surface();
    mHost->pixels = pixels.surface();
    mHost->pixelWidth = pixels.bounds().width;
    mHost->pixelHeight = pixels.bounds().height;
    mHost->stride = pixels.surfaceStride();
}

CRectF CHeadlessView::screenFrame() const
{
    if (!mHost)
        return CPlatformView::screenFrame();
    const double displayHeight = mSystem ? mSystem->mainDisplayHeight() : CHeadlessWindowSystem::defaultScreen().frame.height;
    return {mHost->x, displayHeight - (mHost->y + mSize.height), mSize.width, mSize.height};
}

CRectF CHeadlessView::hostWindowFrame() const
{
    if (!mHost || mHost->structSize != sizeof(ZekHeadlessParent) || !(mHost->windowWidth > 0.0) ||
        !(mHost->windowHeight > 0.0))
        return screenFrame();
    const double displayHeight = mSystem ? mSystem->mainDisplayHeight() : CHeadlessWindowSystem::defaultScreen().frame.height;
    return {mHost->windowX, displayHeight - (mHost->windowY + mHost->windowHeight), mHost->windowWidth,
            mHost->windowHeight};
}

void CHeadlessView::setFrameSize(double width, double height)
{
    if (!mHost)
        return;
    width = std::max(width, 0.0);
    height = std::max(height, 0.0);
    if (width == mSize.width && height == mSize.height)
        return;
    mSize = {0.0, 0.0, width, height};
    mSurface.reset();
    mInvalid = bounds(); // the new surface holds nothing yet
    publishPixels();
}

void CHeadlessView::setClient(std::unique_ptr<CContentViewClient> client)
{
    mClient = std::move(client);
}

void CHeadlessView::setNeedsDisplayInRect(const CRectF& rect)
{
    mInvalid = uniteRects(mInvalid, intersectRects(rect, bounds()));
}

CHeadlessView::CScaledSurface& CHeadlessView::scaledSurface() const
{
    if (!mSurface)
        mSurface = std::make_unique<CScaledSurface>(mSize, mBackingScale);
    return *mSurface;
}

CWindowView& CHeadlessView::drawingSurface()
{
    return scaledSurface();
}

const CHeadlessWindowView& CHeadlessView::surface() const
{
    return scaledSurface().pixelsView();
}

int32_t CHeadlessView::addTrackingArea(const CRectF& rect, uint32_t options)
{
    const int32_t id = mNextTrackingId++;
    mTrackingAreas.push_back({id, rect, options});
    return id;
}

void CHeadlessView::removeTrackingArea(int32_t id)
{
    std::erase_if(mTrackingAreas, [id](const CTrackingArea& area) { return area.id == id; });
}

void CHeadlessView::passKeyDownToNextResponder(const CKeyEvent& event)
{
    mPassedKeys.push_back(event);
}

void CHeadlessView::passKeyUpToNextResponder(const CKeyEvent& event)
{
    mPassedKeys.push_back(event);
}

void CHeadlessView::attachToWindow(CPlatformWindow* window)
{
    mWindow = window;
    if (!window)
        return;
    // A content view fills its window.
    const CRectF frame = window->frame();
    if (frame.width != mSize.width || frame.height != mSize.height) {
        mSize = {0.0, 0.0, std::max(frame.width, 0.0), std::max(frame.height, 0.0)};
        mSurface.reset();
        mInvalid = bounds(); // the new surface holds nothing yet
    }
}

void CHeadlessView::setBackingScale(double scale)
{
    if (scale == mBackingScale)
        return;
    mBackingScale = scale;
    mSurface.reset();
    mInvalid = bounds(); // the new surface holds nothing yet
}

void CHeadlessView::displayIfNeeded()
{
    if (isEmptyRect(mInvalid))
        return;
    const CRectF rect = mInvalid;
    mInvalid = {};
    if (mClient)
        mClient->drawRect(rect);
}

} // namespace zek::platform
