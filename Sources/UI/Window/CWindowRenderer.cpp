/*
 * Opens the window of a view tree, keeps its scale and place in step with the tree, and paints it
 * sector by sector. init() binds the root view and its sector map; "content-ready" opens the
 * window once the root view has a size. The render timer lays out changed views and asks for a
 * redraw, and the paint that follows renders dirty sectors into bitmaps and copies them to the
 * window. Workers share the sector jobs under a spin lock, after the views were prepared on the
 * painting thread.
 */
#include "UI/Window/CWindowRenderer.h"

#include "Core/CAppData.h"
#include "Core/CConsole.h"
#include "Core/CObjectEventBridge.h"
#include "Core/CPersistentThread.h"
#include "Core/CStaticInit.h"
#include "Core/CStringArray.h"
#include "Core/CWorkerThreadPool.h"
#include "Core/Rounding.h"
#include "Core/StoredUIScale.h"
#include "Other/CParamInterfaceClient.h"
#include "Other/CParamInterfaceConnector.h"
#include "Platform/Clock.h"
#include "Platform/CpuCount.h"
#include "Platform/SpinLock.h"
#include "Platform/Thread.h"
#include "Platform/WindowSystem.h"
#include "UI/CAppFocus.h"
#include "UI/Layout/CValueGraph.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Views/CView.h"
#include "UI/Views/CViewColorTable.h"
#include "UI/Views/ViewConsole.h"
#include "UI/Window/CGlobalSettings.h"
#include "UI/Window/CIntervalTimer.h"
#include "UI/Window/CNativeWindow.h"
#include "UI/Window/CUpdateTimer.h"
#include "UI/Window/CWindowContentView.h"
#include "UI/Window/CWindowSharedData.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace zek {

namespace {

// The draw layer painting clips and occludes with: the view's total rectangle inside its
// clip rectangle, with the opaque rectangle of an opaque area.
constexpr int kPaintedDrawLayer = 1;
// Relative tolerance of the frame and position comparisons (this decimal value, not the
// exact double epsilon).
constexpr double kFrameEpsilon = 2.2204461e-16;

// An all-zero rectangle marks a draw entry that hides nothing below it; renderSector() passes over
// such entries.
bool paintRectIsZero(const CWindowRenderer::IntRect& r)
{
    return r.x == 0 && r.y == 0 && r.width == 0 && r.height == 0;
}

bool paintRectsEqual(const CWindowRenderer::IntRect& a, const CWindowRenderer::IntRect& b)
{
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

CRectD paintRectD(const CViewAreaRect& r)
{
    return CRectD{r.x, r.y, r.width, r.height};
}

// Seconds of the raw clock since the process started.
double secondsSinceStart(uint64_t now)
{
    // The subtraction is done on the integers, so the difference keeps its nanoseconds before it
    // becomes a double.
    return double(now - processStartTime()) * 1e-9;
}

} // namespace

// A render worker: takes jobs until none is left.
class CWindowRenderer::CRenderTask final : public CWorkerThread
{
public:
    explicit CRenderTask(CWindowRenderer* renderer) : mRenderer(renderer) {}

    [[nodiscard]] CErrorList* run() override
    {
        // The loop body is empty because renderNextJob() renders the sector itself; false means
        // that no job was left, or that it has just finished the last one.
        while (mRenderer->renderNextJob()) {
        }
        return nullptr;
    }

private:
    CWindowRenderer* mRenderer;
};

CWindowRenderer::CWindowRenderer() = default;

CWindowRenderer::~CWindowRenderer()
{
    // Whatever way the window went, the focus holder keeps no pointer to it.
    CAppFocus::global().release(this);
    releaseNativeWindow();
    mSharedData.release();
    mGlobalSettings.release();
}

void CWindowRenderer::releaseNativeWindow()
{
    // This has to come before the close: a content view that ends while still bound would raise
    // "close-window" on this renderer during its own teardown.
    if (mContentView)
        mContentView->setDontNeedDestroyZekWindow();
    if (mNativeWindow)
        mNativeWindow->window().close();
    mNativeWindow.reset();
    mHostedView.reset(); // out of the host's view
    // The platform view owned the content view, so this pointer must not be used once the window
    // or the hosted view has gone.
    mContentView = nullptr;
    isWindowOpen = false;
}

// ---- initialisation -------------------------------------------------------------------------

CErrorList* CWindowRenderer::init()
{
    if (CErrorList* error = CObject::init())
        return ZEK_PASS_ON_OBJECT(error, getFullName());

    char line[1024];
    std::snprintf(line, sizeof line, "Open window on: %.4f s", secondsSinceStart(platform::rawMonotonicNanoseconds()));
    printViewLine(CString(line), getFullName());

    mGlobalSettings.init(this, CString("ui.global-settings"), CString(), nullptr, CString());
    mSharedData.init(this, CString("ui.window-shared-data"), CString(), nullptr, CString());
    mIsMainWindow = getAttrBool("is-main-window");

    mRootView = dynamic_cast<CView*>(owner());
    if (!mRootView)
        return ZEK_ERROR_OBJECT(getFullName(), "@zekstr_CWindow_init_NoRootView Unable to find root view.");
    // Other objects reach this renderer through the root view's "window" attribute, as
    // CWindowOpener does when it raises "popup-changed".
    if (CErrorList* error = mRootView->setAttribute(CString("window"), getFullName(), true))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    // Layout needs a scale from the start. In its initial form the call just fills the scale
    // record: it does not ask the display, lay out or place anything.
    if (CErrorList* error = updateVisualScale(true))
        return ZEK_PASS_ON_OBJECT(error, getFullName());

    // rootView() may be null for the topmost view, which then serves as its own top.
    CView* top = mRootView->rootView() ? mRootView->rootView() : mRootView;
    mSectorMap = top->sectorMap();
    if (!mSectorMap)
        return ZEK_ERROR_OBJECT(getFullName(), "@zekstr_CWindow_init_NoSectorMap Unable to find sector map.");
    mUniqueName = mRootView->getAttrString("unique-name");
    CWindowSharedData* shared = mSharedData.resolve();
    if (shared)
        if (CErrorList* error = shared->registerWindow(this))
            return ZEK_PASS_ON_OBJECT(error, getFullName());

    platform::CThreadId bridgeThread;
    CObjectEventBridge* bridge = nullptr;
    findEventBridge(bridgeThread, bridge);
    // The bridge must belong to the thread that runs init(); one of another thread is refused just
    // like a missing one.
    if (!bridge || !(bridgeThread == platform::CThreadId::current()))
        return ZEK_ERROR_OBJECT(getFullName(),
                                "@zekstr_CWindow_init_NoEventBridge Unable to locate a suitable event bridge.");

    mInitialPosition = {double(mRootView->getAttrInt("window-x")), double(mRootView->getAttrInt("window-y"))};
    if (CErrorList* error = setAttrChecked(CString("x"), mInitialPosition.x, false))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    if (CErrorList* error = setAttrChecked(CString("y"), mInitialPosition.y, false))
        return ZEK_PASS_ON_OBJECT(error, getFullName());

    mIsHelperWindow = mRootView->getAttrBool("is-helper-window");
    mIsPopupWindow = mRootView->getAttrBool("is-popup-window");
    if (mIsPopupWindow && shared)
        shared->setPopupWindow(findObject(mRootView->getAttrString("opener")), this);
    mIsWindowPositionStored = mRootView->getAttrBool("is-window-position-stored");
    mIsWindowPositionStoredGlobally = mRootView->getAttrBool("is-window-position-stored-globally");

    // The main window starts from what the audio side has already sent.
    if (mIsMainWindow)
        if (auto* client = dynamic_cast<CParamInterfaceClient*>(findObject(CString("ui.interface-client"))))
            if (CParamInterfaceClientConnector* connector = client->connector())
                if (CErrorList* error = connector->onProcessBaseData())
                    return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CWindowRenderer::initRuntime()
{
    if (CErrorList* error = CObject::initRuntime())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    // Until the shared data knows a main window, updateVisualScale() falls back to the main-window
    // flag and this window's own "is-retina-mode".
    if (mIsMainWindow)
        if (CWindowSharedData* shared = mSharedData.resolve())
            shared->setMainWindow(this);
    return nullptr;
}

CErrorList* CWindowRenderer::initChilds()
{
    if (CErrorList* error = CObject::initChilds())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    // The auto-click and deactivate timers are required only of windows that use them.
    // completeOpen() listens to the timers that were found, while a missing render or position
    // timer is an error.
    if (mRootView && mRootView->getAttrDouble("auto-click-timeout") > 0.0)
        if (CErrorList* error = findObjectChecked(mAutoClickTimer, CString(".auto-click-timer")))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    if (mIsPopupWindow)
        if (CErrorList* error = findObjectChecked(mDeactivateTimer, CString(".deactivate-timer")))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    if (CErrorList* error = findObjectChecked(mRenderTimer, CString(".render-timer")))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    if (CErrorList* error = findObjectChecked(mActualPosTimer, CString(".update-actual-pos-timer")))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

// ---- attribute handlers ---------------------------------------------------------------------

CErrorList* CWindowRenderer::onIsRetinaMode(CVariant& value)
{
    // Only the main window's value counts (updateVisualScale): the main window passes it
    // on to every other window, which rescales with it.
    bool retina = false;
    value.readBool(retina);
    // The value travels one way. A window that receives it is not the main window, so its own
    // handler skips this loop and just rescales, and the setting cannot bounce back.
    CWindowSharedData* shared = mSharedData.resolve();
    if (shared && shared->getMainWindow() == this) {
        const CStringArray& names = shared->registeredWindows();
        for (int i = 0; i < names.count(); ++i) {
            // A registered name that no longer leads to a renderer is skipped.
            auto* other = dynamic_cast<CWindowRenderer*>(findObject(names[i]));
            if (!other || other == this)
                continue;
            if (CErrorList* error = other->setAttrChecked(CString("is-retina-mode"), int32_t(retina ? 1 : 0), true))
                return ZEK_PASS_ON_OBJECT(error, getFullName());
        }
    }
    if (CErrorList* error = updateVisualScale(false))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

// Serves both "x" and "y" and reads the two together, as whole points, so code that changes both
// should store the first before the second sets off a placement.
CErrorList* CWindowRenderer::onPositionAttr(CVariant&)
{
    mWantedPosition = {double(getAttrInt("x")), double(getAttrInt("y"))};
    if (CErrorList* error = updateWindowPlacement())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

// ---- events -----------------------------------------------------------------------------------

CErrorList* CWindowRenderer::onContentReady()
{
    if (CErrorList* error = completeOpen())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    if (!mEmbedded && mNativeWindow)
        mNativeWindow->window().orderFront();
    if (CErrorList* error = constrainToScreen())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    // A window that opens under a resting pointer would get no move event, so the last known
    // pointer position is sent through the mouse-move handler by hand. Without shared data it is
    // (0, 0).
    CVariantMap arguments;
    CWindowSharedData* shared = mSharedData.resolve();
    arguments.get("x")->value.setDouble(shared ? shared->hidInfo.pointerX : 0.0);
    arguments.get("y")->value.setDouble(shared ? shared->hidInfo.pointerY : 0.0);
    if (CErrorList* error = onMouseMove(arguments))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

void CWindowRenderer::bringToFront()
{
    // Nothing is raised before completeOpen() has finished, or when there is no native window of
    // its own.
    if (!mNativeWindow || !isWindowOpen)
        return;
    mNativeWindow->window().orderFront();
    mNativeWindow->window().makeKeyWindow();
}

CErrorList* CWindowRenderer::onUpdateWindowBounds(CVariantMap& arguments)
{
    if (CErrorList* error = updateWindowPlacement())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    // The placement comes first, so that the screen limits are tested against the frame just asked
    // for; without "is-winsize" the window may stay partly off the screen.
    if (arguments.getBool("is-winsize"))
        if (CErrorList* error = constrainToScreen())
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CWindowRenderer::onUpdateWindowOrigin()
{
    // Passing false adopts the measured position as the wanted one and publishes both, whereas the
    // timer's pass below just refreshes mActualPosition.
    if (CErrorList* error = updateActualPos(false))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CWindowRenderer::onUpdateActualPosTimer()
{
    if (CErrorList* error = updateActualPos(true))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CWindowRenderer::onUpdatePixelSize()
{
    mLayerBackingUpdatePending = true;
    // The backing scale is read again here; when neither scale has changed the call returns before
    // any layout.
    if (CErrorList* error = updateVisualScale(false))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

// ---- opening, scale and placement -------------------------------------------------------------

double CWindowRenderer::rootWidth() const
{
    // The size is in device pixels, so callers that need points multiply it by invSystemScale. It
    // is 0 while there is no area, which the callers' tests for at least 1 treat as not ready.
    return mRootView && mRootView->area() ? mRootView->area()->clipRect().width : 0.0;
}

double CWindowRenderer::rootHeight() const
{
    return mRootView && mRootView->area() ? mRootView->area()->clipRect().height : 0.0;
}

CErrorList* CWindowRenderer::completeOpen()
{
    // May be called repeatedly: it returns without an error until the renderer is complete and its
    // root view is laid out, opens the window once, and after that just updates the placement.
    if (!isInitComplete() || !mRootView || !mRootView->area())
        return nullptr;
    const double width = rootWidth();
    const double height = rootHeight();
    // Written as negated comparisons so that a size that is not a number is refused as well.
    if (!(width >= 1.0) || !(height >= 1.0))
        return nullptr;
    if (isWindowOpen) {
        if (CErrorList* error = updateWindowPlacement())
            return ZEK_PASS_ON_OBJECT(error, getFullName());
        return nullptr;
    }
    // A popup opens without a key focus.
    if (CWindowSharedData* shared = mIsPopupWindow ? sharedData() : nullptr)
        if (CErrorList* error = shared->setKeyFocus(nullptr, false))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    if (CErrorList* error = createWindow())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    if (CErrorList* error = restoreWindowPosition())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    mSectorMap->resize(mRootView, width, height, mRootView->area()->scaleRecord().systemScale);
    // Recorded before the window opens, because later placement updates compare their wanted frame
    // with this one to find out whether anything changed.
    mAppliedFrame = getWantedFrame();
    if (CErrorList* error = openNativeWindow())
        return ZEK_PASS_ON_OBJECT(error, getFullName());

    // Listening starts after openNativeWindow() has succeeded, so no tick reaches these handlers
    // while there is no window. A null timer is one this window does not use.
    const std::pair<CObject*, const char*> timers[] = {
        {mAutoClickTimer, "auto-click-timer"},
        {mDeactivateTimer, "deactivate-timer"},
        {mRenderTimer, "render-timer"},
        {mActualPosTimer, "update-actual-pos-timer"},
    };
    for (const auto& [timer, event] : timers)
        if (timer)
            listenObject(timer->getFullName(), CString("tick"), CString(event));
    isWindowOpen = true;
    return nullptr;
}

// Multiplies the user's scale by the display's, stores both with their inverses in the root area's
// record and, unless initial, repeats position, layout and drawing. A visual scale of 1.5 on a
// display with two pixels per point gives a layout scale of 3.
CErrorList* CWindowRenderer::updateVisualScale(bool initial)
{
    if (!mRootView || !mRootView->area())
        return nullptr;
    double visualScale = root() ? root()->getAttrDouble("VisualScale") : 0.0;
    // 0 asks for the stored setting; so does any other value that is no scale at all.
    if (!(visualScale > 0.0 && std::isfinite(visualScale)))
        visualScale = getStoredUIScale(CAppDataLocal::global());

    double systemScale = 1.0;
    if (!initial && mContentView) {
        systemScale = mContentView->platformView()->backingScale();
        // Zero, a tiny value and a value that is not a number all become 1, which keeps the
        // inverse computed below finite.
        if (!(systemScale > 0.01))
            systemScale = 1.0;
    }
    // The main window's retina mode decides for every window.
    CWindowSharedData* shared = mSharedData.resolve();
    CWindowRenderer* mainWindow = shared ? shared->getMainWindow() : nullptr;
    // With no main window known yet, the main window consults its own attribute and any other
    // window counts as not retina.
    const bool retina = mainWindow ? mainWindow->getAttrBool("is-retina-mode")
                                   : mIsMainWindow && getAttrBool("is-retina-mode");
    if (retina)
        systemScale = 2.0;
    const double layoutScale = visualScale * systemScale;

    CViewArea* area = mRootView->area();
    CViewArea::CScaleRecord& record = area->scaleRecord();
    // Both scales are compared, since a changed display scale can leave the product as it was: 2
    // times 1 and 1 times 2 both give 2.
    if (!initial && record.systemScale == systemScale && record.layoutScale == layoutScale)
        return nullptr;
    record.systemScale = systemScale;
    // The inverses must change together with the scales, because the conversions from pixels to
    // points multiply by them.
    record.invSystemScale = 1.0 / systemScale;
    record.layoutScale = layoutScale;
    record.invLayoutScale = 1.0 / layoutScale;
    area->setScale(layoutScale, systemScale);
    if (initial)
        return nullptr;

    // The order matters: the layout yields the new pixel size, the placement then uses that size
    // for the sector map and the frame, and the redraw comes last so that it covers the new area.
    if (CErrorList* error = restoreWindowPosition())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    if (CErrorList* error = mRootView->updateArea())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    if (CErrorList* error = updateWindowPlacement())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    mRootView->invalidateArea();
    return nullptr;
}

// Fits the sector map to the root view, works out where the window belongs, and applies the frame
// now or leaves it to the render timer. It does nothing while the root view is smaller than one
// pixel either way.
CErrorList* CWindowRenderer::updateWindowPlacement()
{
    const double width = rootWidth();
    const double height = rootHeight();
    if (!isInitComplete() || !mRootView || !(width >= 1.0) || !(height >= 1.0))
        return nullptr;
    const CViewArea::CScaleRecord& record = mRootView->area()->scaleRecord();
    mSectorMap->resize(mRootView, width, height, record.systemScale);

    // An embedded view has its place from the host, so none of the positioning rules apply to it.
    if (!mEmbedded) {
        CView* ownerView = dynamic_cast<CView*>(mRootView->owner());
        CWindowRenderer* parent = ownerView ? ownerView->getWindowRenderer() : nullptr;
        if (parent && mRootView->getAttrBool("is-window-centered-at-parent")) {
            const CPointD parentPosition = parent->getActualPos();
            const double parentInverse = parent->mRootView && parent->mRootView->area()
                                             ? parent->mRootView->area()->scaleRecord().invSystemScale
                                             : 1.0;
            // Both sizes are turned into points, each with the scale of its own window, before
            // they are compared. A parent at x 100 that is 800 points wide centres a window 300
            // points wide at 100 + (800 - 300) * 0.5 = 350.
            mWantedPosition = {parentPosition.x + (parent->rootWidth() * parentInverse - width * record.invSystemScale) * 0.5,
                               parentPosition.y + (parent->rootHeight() * parentInverse - height * record.invSystemScale) * 0.5};
            if (CErrorList* error = setAttrChecked(CString("x"), mWantedPosition.x, false))
                return ZEK_PASS_ON_OBJECT(error, getFullName());
            if (CErrorList* error = setAttrChecked(CString("y"), mWantedPosition.y, false))
                return ZEK_PASS_ON_OBJECT(error, getFullName());
        } else if (mRootView->getAttrBool("is-window-alignment-auto")) {
            if (CErrorList* error = createWindow())
                return ZEK_PASS_ON_OBJECT(error, getFullName());
        } else if (CErrorList* error = flipPopupAboveOpener()) {
            return ZEK_PASS_ON_OBJECT(error, getFullName());
        }
    }

    if (!isWindowOpen)
        return nullptr;
    // Before the first paint a new frame is applied at once. Afterwards a pure move is still
    // applied at once, but a new size just sets the flag, and the render timer resizes the window
    // after its next layout.
    if (mPaintCount > 0) {
        const IntRect wanted = getWantedFrame();
        if (paintRectsEqual(wanted, mAppliedFrame))
            return nullptr;
        if (wanted.width != mAppliedFrame.width || wanted.height != mAppliedFrame.height) {
            mResizePending = true;
            return nullptr;
        }
    }
    applyPendingResize();
    return nullptr;
}

CErrorList* CWindowRenderer::updateActualPos(bool quiet)
{
    platform::CPlatformView* view = mContentView ? mContentView->platformView() : nullptr;
    // Without a window or a host there is nothing to measure, and the last known position stands.
    if (view && (view->window() || view->isHosted())) {
        const platform::CRectF frame = view->screenFrame();
        const double displayHeight = platform::windowSystem().mainDisplayHeight();
        // The window system measures y upwards from the bottom of the main display, this class
        // downwards from its top. On a display 900 points high, a frame at y 200 with height 300
        // has its top at 900 - (200 + 300) = 400.
        mActualPosition = {frame.x, displayHeight - (frame.y + frame.height)};
        if (!quiet)
            mWantedPosition = mActualPosition;
    }
    if (quiet)
        return nullptr;
    const std::pair<const char*, double> published[] = {
        {"actual-x", mActualPosition.x},
        {"actual-y", mActualPosition.y},
        {"x", mWantedPosition.x},
        {"y", mWantedPosition.y},
    };
    for (const auto& [name, value] : published)
        if (CErrorList* error = setAttrChecked(CString(name), value, false))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CPointD CWindowRenderer::getActualPos()
{
    // The quiet form is used so that asking for the position neither replaces the wanted one nor
    // publishes attributes.
    CErrorList::printAndRelease(updateActualPos(true));
    return mActualPosition;
}

void CWindowRenderer::getWindowRect(CRectD& rect)
{
    const CPointD position = getActualPos();
    const double inverse = mRootView && mRootView->area() ? mRootView->area()->scaleRecord().invSystemScale : 1.0;
    // The position is in points already; the root view's size is in pixels and needs the
    // conversion.
    rect = {position.x, position.y, rootWidth() * inverse, rootHeight() * inverse};
}

CErrorList* CWindowRenderer::constrainToScreen()
{
    CRectD screen;
    CRectD content;
    if (mEmbedded || !getScreenRects(screen, content))
        return nullptr;
    const double sx = screen.x, sy = screen.y, sw = screen.width, sh = screen.height;
    const double x = content.x, y = content.y, w = content.width, h = content.height;
    // Windows that take more than 80 percent of the screen in either direction are left where they
    // are, and so are sizes below one point or not a number.
    if (!(w <= 0.8 * sw && h <= 0.8 * sh && w >= 1.0 && h >= 1.0))
        return nullptr;
    const double twoThirds = 2.0 / 3.0;
    // Up to two thirds of the window may hang over the left, right or bottom edge, but nothing
    // over the top. On a screen from 0 to 1000, a window 300 wide may stay at x 850, with 150
    // outside; at x 950, with 250 outside, it is moved to 700.
    if (y >= sy && (x + w) - (sx + sw) <= twoThirds * w && (y + h) - (sy + sh) <= twoThirds * h &&
        x - sx >= -twoThirds * w)
        return nullptr;
    // The size test above guarantees that the window fits between both edges, so the two limits
    // cannot contradict each other.
    const double newX = std::max(sx, std::min(x, sx + sw - w));
    const double newY = std::max(sy, std::min(y, sy + sh - h));
    if (std::fabs(newX - x) <= (std::fabs(newX) + std::fabs(x)) * kFrameEpsilon &&
        std::fabs(newY - y) <= (std::fabs(newY) + std::fabs(y)) * kFrameEpsilon)
        return nullptr;
    // x is stored before y because onPositionAttr() reads both attributes, whichever of them it is
    // called for.
    if (CErrorList* error = setAttrChecked(CString("x"), newX, false))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    if (CErrorList* error = setAttrChecked(CString("y"), newY, true))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CWindowRenderer* CWindowRenderer::getRootWindowRenderer(CObject* object)
{
    // Climbs from a window to its root view, on to the view under which that root was made, and to
    // that view's renderer. The first step that finds nothing ends the climb, and the last window
    // reached is the outermost. A null object gives null.
    CObject* window = object;
    while (window) {
        CView* ownerView = dynamic_cast<CView*>(window->owner());
        if (!ownerView)
            break;
        CView* rootView = ownerView->rootView() ? ownerView->rootView() : ownerView;
        CView* outerView = dynamic_cast<CView*>(rootView->owner());
        if (!outerView)
            break;
        CWindowRenderer* next = outerView->getWindowRenderer();
        if (!next)
            break;
        window = next;
    }
    return dynamic_cast<CWindowRenderer*>(window);
}

// ---- painting ---------------------------------------------------------------------------------

int32_t CWindowRenderer::renderThreadLimit(int32_t processorCount)
{
    // One thread is taken off for the painting thread, which renders too. Eight processors give
    // ceil(2.96) = 3 and so 2 workers; one or two processors give none, and the result does not
    // exceed 8.
    const int32_t threads = int32_t(std::ceil(double(processorCount) * 0.37));
    return std::max(std::min(threads, 9) - 1, 0);
}

int32_t CWindowRenderer::renderWorkerCount(int32_t limit, uint64_t work)
{
    // One worker for about 600000 units of work: 1600000 units give 2.67, rounded to 3, unless the
    // limit is lower. A small repaint gives 0, and the caller then renders alone.
    return std::min(limit, roundToInt32(double(work) / 600000.0));
}

CErrorList* CWindowRenderer::onRenderTimer()
{
    if (CWindowSharedData* shared = mSharedData.resolve())
        shared->updateTime();
    // The first paint does its own scaling, "render" event and layout, so until then a tick does
    // no more than update the time.
    if (mPaintCount == 0)
        return nullptr;
    if (CErrorList* error = runEventBridged(CString("render"), false))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    if (CErrorList* error = updateLayout())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    // The size is applied after the layout that goes with it. Dirty sectors keep their record and
    // are asked for by a later tick if no paint comes first.
    if (mResizePending) {
        applyPendingResize();
        return nullptr;
    }
    // Nothing is rendered here: the window system is asked for the area, and its paint event does
    // the work.
    if (mSectorMap && !mSectorMap->dirtySectors().isEmpty())
        invalidateRect(mSectorMap->getDirtyPixelRect());
    return nullptr;
}

// Runs the pending layout and turns the areas it reports into dirty rectangles of the sector map.
// Both the render timer and onPaint() come through here, so a paint shows changes made since the
// last tick.
CErrorList* CWindowRenderer::updateLayout()
{
    if (!mRootView || !mRootView->area() || !mSectorMap)
        return nullptr;
    if (CErrorList* error = mRootView->updateArea())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    // The list is taken out of the graph and freed when this method ends; null means that nothing
    // has to be redrawn.
    std::unique_ptr<CViewAreaList> redraw = mRootView->area()->graph().takeRedrawList();
    if (!redraw)
        return nullptr;
    for (CViewArea* area : *redraw) {
        auto* view = dynamic_cast<CView*>(area->owner());
        if (!view)
            continue;
        // A view that is on the list but recorded no rectangles of its own is redrawn as a whole,
        // so its change is not lost.
        if (view->isWholeViewDirty() || view->dirtyRects().isEmpty()) {
            // A whole redraw of the root view is the window's (a colour scheme changed,
            // the scale did): the views it holds look different too, and the cached
            // pictures of their sectors must not come back.
            if (view == mRootView)
                mSectorMap->dropCaches();
            mSectorMap->invalidateRect(paintRectD(area->clipRect()), view);
        } else {
            for (const CViewAreaRect& rect : view->dirtyRects())
                mSectorMap->invalidateRect(paintRectD(rect), view);
        }
        // The sector map holds the rectangles from here on; left in the view, they would be
        // repainted after the next layout that lists it.
        view->setWholeViewDirty(false);
        view->dirtyRects().clear();
    }
    return nullptr;
}

void CWindowRenderer::invalidateRect(const IntRect& rect)
{
    const double inverse = mRootView && mRootView->area() ? mRootView->area()->scaleRecord().invSystemScale : 1.0;
    // The rectangle comes in device pixels of the window and is turned into whole view points.
    const int32_t x = roundToInt32(rect.x * inverse);
    const int32_t y = roundToInt32(rect.y * inverse);
    const int32_t width = roundToInt32(rect.width * inverse);
    const int32_t height = roundToInt32(rect.height * inverse);
    if (width < 1 || height < 1 || !mContentView)
        return;
    platform::CPlatformView* view = mContentView->platformView();
    const double boundsHeight = view->bounds().height;
    // The view's y runs upwards, so the rectangle is flipped: in a view 600 points high, y 100
    // with height 50 becomes 600 - (100 + 50) = 450.
    view->setNeedsDisplayInRect({double(x), boundsHeight - double(y + height), double(width), double(height)});
}

void CWindowRenderer::applyPendingResize()
{
    // Cleared before the comparison, so a size that has gone back to the applied one also ends the
    // wait.
    mResizePending = false;
    const IntRect frame = getWantedFrame();
    if (paintRectsEqual(frame, mAppliedFrame))
        return;
    const bool sizeChanged = frame.width != mAppliedFrame.width || frame.height != mAppliedFrame.height;
    // Stored before the window system is called: a placement update caused by the calls below then
    // finds its frame applied already and stops.
    mAppliedFrame = frame;
    // The host decides where a hosted view sits, so just its size is passed on here.
    if (mContentView && mEmbedded) {
        platform::CPlatformView* view = mContentView->platformView();
        view->setFrameSize(double(frame.width), double(frame.height));
        if (sizeChanged)
            view->setNeedsDisplayInRect(view->bounds());
        mContentView->updateTrackingAreaSize();
        return;
    }
    if (!mContentView || !mNativeWindow)
        return;
    platform::CPlatformWindow& window = mNativeWindow->window();
    const double displayHeight = platform::windowSystem().mainDisplayHeight();
    // The reverse of the conversion in updateActualPos(): the top edge counted from above becomes
    // a bottom edge counted from below.
    platform::CRectF requested{double(frame.x), displayHeight - double(frame.y + frame.height), double(frame.width),
                               double(frame.height)};
    window.setFrame(requested, sizeChanged);
    // A window system that keeps its own idea of the width gets one point less once.
    const double readWidth = window.frame().width;
    if (std::fabs(double(frame.width) - readWidth) > kFrameEpsilon * (std::fabs(double(frame.width)) + std::fabs(readWidth))) {
        requested.width = double(frame.width - 1);
        window.setFrame(requested, sizeChanged);
    }
    // The old tracking area still covers the previous bounds, so it is replaced after the last
    // change of the frame.
    mContentView->updateTrackingAreaSize();
}

CErrorList* CWindowRenderer::onPaint(CVariantMap& arguments)
{
    const uint64_t t0 = platform::rawMonotonicNanoseconds();
    if (CWindowSharedData* shared = mSharedData.resolve()) {
        shared->updateTime();
        shared->hidInfo.dragX = shared->hidInfo.pointerX;
        shared->hidInfo.dragY = shared->hidInfo.pointerY;
    }
    if (mPaintCount++ == 0) {
        // init() could not read the display's scale and started from 1, or 2 in retina mode. The
        // real one is taken over here, before the first layout of a paint.
        if (CErrorList* error = updateVisualScale(false))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
        if (CErrorList* error = runEventBridged(CString("render"), false))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    }
    if (CErrorList* error = updateLayout())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    // The paint count is 1 by now, so a size change during this first layout was just marked as
    // pending. It is applied here rather than at the next tick.
    if (mPaintCount == 1)
        applyPendingResize();
    if (!mSectorMap || !mRootView || !mRootView->area())
        return nullptr;
    if (CErrorList* error = renderDirtySectors())
        return ZEK_PASS_ON_OBJECT(error, getFullName());

    // Show: the sectors under the requested rectangle, each limited to it and the dirty area.
    const double scale = mRootView->area()->scaleRecord().systemScale;
    // The request arrives in view points with a top-left origin, while sectors and dirty areas are
    // in device pixels.
    const CRectD requested{arguments.getDouble("x", 0.0) * scale, arguments.getDouble("y", 0.0) * scale,
                           arguments.getDouble("width", 0.0) * scale, arguments.getDouble("height", 0.0) * scale};
    const IntRect asked{roundToInt32(requested.x), roundToInt32(requested.y), roundToInt32(requested.width),
                        roundToInt32(requested.height)};
    IntRect shown = asked;
    // Read after rendering but before clearTotalDirty(), which wipes the record; the copy serves
    // both the area shown and the check at the end.
    const IntRect dirty = mSectorMap->getDirtyPixelRect();
    if (dirty.width != 0 || dirty.height != 0) {
        if (shown.width != 0 || shown.height != 0) {
            // The smallest rectangle around both: asked for x 0 to 100 and dirty from 80 to 200,
            // the copies may reach from 0 to 200.
            const int32_t left = std::min(shown.x, dirty.x);
            const int32_t top = std::min(shown.y, dirty.y);
            const int32_t right = std::max(shown.x + shown.width, dirty.x + dirty.width);
            const int32_t bottom = std::max(shown.y + shown.height, dirty.y + dirty.height);
            shown = {left, top, right - left, bottom - top};
        } else {
            shown = dirty;
        }
    }
    mSectorMap->clearTotalDirty();
    platform::CWindowView* surface = mContentView ? &mContentView->platformView()->drawingSurface() : nullptr;
    // The range comes from the requested rectangle alone, so a dirty sector outside it has been
    // rendered but is not copied to the window in this paint.
    const CSectorMap::CSectorRange range = mSectorMap->getSectorRange(requested);
    for (int32_t row = range.firstRow; row <= range.lastRow; ++row)
        for (int32_t column = range.firstColumn; column <= range.lastColumn; ++column)
            if (CSectorMap::CSector* sector = mSectorMap->sector(column, row))
                sector->bitmap->drawToWindow(surface, shown);
    // The dirty area this paint rendered but did not show (outside the requested
    // rectangle: a view changed while the window system asked for another part, such as
    // the part a closed popup uncovered) is asked for again; its record is cleared above,
    // so the render timer would not.
    const bool dirtyAsked = dirty.x >= asked.x && dirty.y >= asked.y &&
                            dirty.x + dirty.width <= asked.x + asked.width &&
                            dirty.y + dirty.height <= asked.y + asked.height;
    if ((dirty.width != 0 || dirty.height != 0) && !dirtyAsked)
        invalidateRect(dirty);

    if (mPaintCount == 1) {
        const uint64_t now = platform::rawMonotonicNanoseconds();
        char line[1024];
        std::snprintf(line, sizeof line, "First render time: %.4f s @ %.4f s", double(now - t0) * 1e-9,
                      secondsSinceStart(now));
        printViewLine(CString(line), getFullName());
    }
    // Layer-backed drawing is the window system's own business here: nothing to turn on.
    mLayerBackingUpdatePending = false;
    return nullptr;
}

// Turns the dirty sectors into jobs, estimates the work, and renders them on this thread alone or
// together with workers. Nothing is copied to the window here; onPaint() does that afterwards from
// the bitmaps.
CErrorList* CWindowRenderer::renderDirtySectors()
{
    CSectorMap& map = *mSectorMap;
    map.jobs.clear();
    map.pixelWork = 0;
    map.viewWork = 0;
    for (const auto* node = map.dirtySectors().first(); node; node = CMap<int32_t, uint8_t>::next(node)) {
        // The key packs the column into the low 16 bits and the row above them: 0x00030002 is
        // column 2, row 3.
        CSectorMap::CSector* sector = map.sector(node->key & 0xFFFF, node->key >> 16);
        // A sector without pixels (its bitmap too large to allocate) is not drawn into.
        if (!sector || !sector->hasPixels())
            continue;
        // Done for all sectors before any rendering starts, since it changes the views' own state,
        // which one view may share between several sectors.
        prepareSectorJob(sector);
        if (!sector->drawList.isEmpty()) {
            map.jobs.add(sector);
            map.viewWork += uint32_t(sector->drawList.count());
        }
    }
    // Each dirty sector has been looked at by now. The total dirty rectangle is a separate record,
    // which onPaint() still reads and then clears.
    map.clearDirtySectors();
    if (map.jobs.isEmpty())
        return nullptr;

    const int32_t threadLimit = renderThreadLimit(platform::onlineCpuCount());
    if (CWindowSharedData* shared = mSharedData.resolve())
        shared->prepareLayers(threadLimit);

    // A drawn view counts as 400 pixels on top of its clip area, so that many small views also
    // earn workers: 500 entries add 200000 units, a third of one worker's share.
    map.pixelWork += uint64_t(map.viewWork) * 400;
    const int32_t workers = renderWorkerCount(threadLimit, map.pixelWork);
    if (workers < 1) {
        // Last queued first, without the lock: no other thread takes jobs.
        while (!map.jobs.isEmpty()) {
            CSectorMap::CSector* sector = map.jobs[map.jobs.count() - 1];
            map.jobs.setCount(map.jobs.count() - 1);
            renderSector(sector);
        }
        return nullptr;
    }

    CWorkerThreadPool pool; // its end returns the workers to the idle list
    for (int32_t i = 0; i < workers; ++i) {
        auto* task = new CRenderTask(this);
        if (CErrorList* error = pool.addTask(task)) {
            // A task that the pool did not accept still belongs to this method.
            delete task;
            return ZEK_PASS_ON_OBJECT(error, getFullName());
        }
    }
    for (int i = 0; i < pool.threadCount(); ++i)
        pool.thread(i)->start();
    // This thread takes jobs from the same list as the workers. An empty list does not mean that
    // the last sectors are finished, and onPaint() copies the bitmaps next, so the pool's work has
    // to be over before this method returns.
    while (renderNextJob()) {
    }
    if (CErrorList* error = pool.runAll(true))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    pool.runAndRelease();
    return nullptr;
}

void CWindowRenderer::prepareSectorJob(CSectorMap::CSector* sector)
{
    // 1. Repaint rectangle: the whole sector without a cache, else the dirty part.
    const int32_t width = sector->localRect.width;
    const int32_t height = sector->localRect.height;
    // An empty prefix means that there is no snapshot to restore, so the old content of the bitmap
    // cannot be relied on and the whole sector is painted.
    if (sector->cachedPrefix.isEmpty()) {
        sector->repaintRect = {0, 0, width, height};
    } else {
        const CRectD& d = sector->dirtyRect;
        // The dirty rectangle is in window pixels and is rounded outwards, then moved into the
        // sector and cut to its edges. In a sector at x 256, a dirty span from 300.4 to 310.6
        // becomes 44 to 55, which covers each pixel it touches.
        const int32_t left = std::max(roundToInt32(std::floor(d.x)) - sector->windowRect.x, 0);
        const int32_t top = std::max(roundToInt32(std::floor(d.y)) - sector->windowRect.y, 0);
        const int32_t right = std::min(roundToInt32(std::ceil(d.x + d.width)) - sector->windowRect.x, width);
        const int32_t bottom = std::min(roundToInt32(std::ceil(d.y + d.height)) - sector->windowRect.y, height);
        sector->repaintRect = right <= left || bottom <= top ? IntRect{} : IntRect{left, top, right - left, bottom - top};
    }

    // 2, 3. The draw list in z order.
    sector->drawList.clear();
    for (auto* node = sector->zIndexLists.first(); node; node = CSectorMap::ZIndexLists::next(node)) {
        for (CWindowLayerView* layerView : node->value) {
            auto* view = dynamic_cast<CView*>(layerView->viewObject());
            if (!view || !view->area())
                continue;
            const CViewAreaRect& area = view->area()->clipRect();
            // Left out are hidden views, those under half a percent opacity, and those at most a
            // tenth of a pixel wide or high.
            if (!view->area()->isEffectivelyVisible() || view->effectiveOpacity() < 0.005 || !(area.width > 0.1) ||
                !(area.height > 0.1))
                continue;
            const CViewDrawLayer* layer = view->drawLayer(kPaintedDrawLayer);
            IntRect clip;
            // On success clip holds the part of the view's drawing inside this sector's repaint
            // rectangle; a view that has none there gets no entry.
            if (!layer || !CView::clipDrawLayer(*layer, sector->x, sector->y, sector->repaintRect, clip))
                continue;
            // A view may lie in several sectors. The stamp with the paint's number makes its
            // preparation run once in a paint.
            if (view->redrawStamp() < int32_t(mPaintCount))
                prepareViewForPaint(view);
            if (!view->isDrawPrepared())
                continue;
            IntRect opaque;
            // The opaque rectangle lets renderSector() skip what lies below it, so it is kept only
            // when the opacities and the cover are all at least 0.99. Otherwise it is reset to
            // zero, as a wrongly opaque view would leave a hole in the picture.
            if (!(view->effectiveOpacity() >= 0.99 && view->effectiveDrawOpacity() >= 0.99 &&
                  CView::getDrawLayerRect(*layer, *sector, opaque) && view->getCoverOpacity() >= 0.99))
                opaque = {};
            mSectorMap->pixelWork += uint64_t(clip.width) * uint64_t(clip.height);
            sector->drawList.add({layerView, clip, opaque});
        }
    }
}

void CWindowRenderer::prepareViewForPaint(CView* view)
{
    // A value below any paint's number: the view counts as unprepared until the last line stamps
    // it.
    view->setRedrawStamp(-1);
    view->setEffectivelyDisabled(view->isDisabledInChain());
    // The colours, resolved here on the UI thread: the render workers only look them up.
    view->prepareColorsForDraw();
    // A view whose preparation returns false is kept off the draw lists of this paint.
    view->setDrawPrepared(view->prepareDraw());
    view->setRedrawStamp(int32_t(mPaintCount));
}

bool CWindowRenderer::renderNextJob()
{
    CSectorMap& map = *mSectorMap;
    // The lock is held just long enough to take one sector off the end of the list, which is why
    // waiting threads spin instead of sleeping. Rendering happens outside it.
    while (!map.jobLock.tryLock())
        platform::cpuPause();
    const int count = map.jobs.count();
    if (count == 0) {
        map.jobLock.unlock();
        return false;
    }
    CSectorMap::CSector* sector = map.jobs[count - 1];
    map.jobs.setCount(count - 1);
    map.jobLock.unlock();
    renderSector(sector);
    // count is the length before this job was taken, so 1 means that it was the last one, and the
    // caller is spared another turn at the lock.
    return count >= 2;
}

// Adds the parts of a outside b as up to four pieces that do not overlap: full-height strips left
// and right, and strips above and below between them. For a of 100 by 100 at (0, 0) and b of 40 by
// 50 at (20, 30) they are 20 by 100, 40 by 100, 40 by 30 and 40 by 20. If b covers a, nothing is
// added.
void CWindowRenderer::subtractRect(const IntRect& a, const IntRect& b, CArray<IntRect>& pieces)
{
    const int32_t aRight = a.x + a.width;
    const int32_t aBottom = a.y + a.height;
    const int32_t bRight = b.x + b.width;
    const int32_t bBottom = b.y + b.height;
    // Rectangles that merely touch at an edge do not overlap, and a is passed on whole.
    if (!(aRight > b.x && aBottom > b.y && bRight > a.x && bBottom > a.y)) {
        pieces.add(a);
        return;
    }
    const int32_t ix0 = std::max(a.x, b.x);
    const int32_t ix1 = std::min(aRight, bRight);
    if (a.x < b.x)
        pieces.add({a.x, a.y, b.x - a.x, a.height});
    if (aRight > bRight)
        pieces.add({bRight, a.y, aRight - bRight, a.height});
    if (a.y < b.y)
        pieces.add({ix0, a.y, ix1 - ix0, b.y - a.y});
    if (aBottom > bBottom)
        pieces.add({ix0, bBottom, ix1 - ix0, aBottom - bBottom});
}

void CWindowRenderer::drawView(CView* view, CSectorMap::CSector* sector, const IntRect& clip)
{
    // Target and clip are set for each call, so a view does not depend on what the drawing before
    // it left there.
    sector->target = sector->bitmap;
    sector->clip = clip;
    // An error is printed and dropped here, so one view that cannot draw does not keep the others
    // in the sector from being drawn.
    CErrorList::printAndRelease(view->beginDraw(sector));
}

// Draws the list from bottom to top and keeps a snapshot of the static views below the first
// dynamic one. While that cache is valid, a repaint restores it and skips the views it contains,
// so a moving view does not cost a redraw of all that lies beneath.
void CWindowRenderer::renderSector(CSectorMap::CSector* sector)
{
    const IntRect& repaint = sector->repaintRect;
    sector->target = sector->bitmap;
    const bool hasCache = !sector->cachedPrefix.isEmpty();
    if (hasCache)
        sector->bitmap->copyRectFrom(sector->snapshot, repaint);
    // The two flags start alike but differ later: snapshotTaken stops the cache from being taken
    // or extended again, while skipCached holds until the first dynamic view has been drawn.
    bool snapshotTaken = hasCache;
    bool skipCached = hasCache;

    const CArray<CSectorMap::CDrawEntry>& list = sector->drawList;
    for (int i = 0; i < list.count(); ++i) {
        const CSectorMap::CDrawEntry& entry = list[i];
        // Only views are put on draw lists (prepareSectorJob).
        CView* view = static_cast<CView*>(entry.view);
        if (entry.view->isDynamic()) {
            // This is the last moment at which the bitmap holds static views alone; a snapshot
            // taken after the draw would freeze the dynamic view into the cache.
            if (!snapshotTaken) {
                sector->snapshot.copyFrom(*sector->bitmap);
                snapshotTaken = true;
            }
            drawView(view, sector, entry.clip);
            // The dynamic view has just painted over restored pixels, so a static view above it
            // must be drawn again even if the cache lists it.
            skipCached = false;
            continue;
        }
        if (skipCached && sector->cachedPrefix.find(entry.view) >= 0)
            continue;
        // Views are listed while the snapshot is still to come, so the list matches what the
        // snapshot will hold.
        if (!snapshotTaken)
            sector->cachedPrefix.add(entry.view);
        // Two lists kept by the sector take turns as input and output of the subtraction, with no
        // new lists made for each view.
        CArray<IntRect>* pieces = &sector->pieces[0];
        CArray<IntRect>* remaining = &sector->pieces[1];
        pieces->clear();
        pieces->add(entry.clip);
        // Takes away what opaque views higher up will cover. The next dynamic view ends the
        // search: it may uncover those pixels later, and the snapshot must then contain them.
        for (int j = i + 1; j < list.count() && !list[j].view->isDynamic(); ++j) {
            if (paintRectIsZero(list[j].opaque))
                continue;
            remaining->clear();
            for (const IntRect& piece : *pieces)
                subtractRect(piece, list[j].opaque, *remaining);
            std::swap(pieces, remaining);
        }
        // A view that is covered completely has no pieces left and is not drawn at all.
        for (const IntRect& piece : *pieces)
            drawView(view, sector, piece);
    }
    // Without a dynamic view in the list the finished picture itself becomes the cache.
    if (!snapshotTaken && !sector->cachedPrefix.isEmpty())
        sector->snapshot.copyFrom(*sector->bitmap);
    // The sector is up to date, so the next repaint rectangle must grow from later changes alone.
    sector->dirtyRect = {};
}

// ---- class ---------------------------------------------------------------------------------------

CObject* CWindowRenderer::create()
{
    return new CWindowRenderer();
}

void CWindowRenderer::registerClass(CClassInfo* info)
{
    CObject::registerClass(info);
    info->setAttrHandler("is-retina-mode", &attrHandler<CWindowRenderer, &CWindowRenderer::onIsRetinaMode>);
    info->setAttrHandler("x", &attrHandler<CWindowRenderer, &CWindowRenderer::onPositionAttr>);
    info->setAttrHandler("y", &attrHandler<CWindowRenderer, &CWindowRenderer::onPositionAttr>);
    info->setEventHandler("content-ready", &eventHandler<CWindowRenderer, &CWindowRenderer::onContentReady>);
    info->setEventHandlerWithArgs("paint", &eventHandlerWithArgs<CWindowRenderer, &CWindowRenderer::onPaint>);
    // The event names must match those completeOpen() passes to listenObject(): a tick of the
    // render timer arrives as "render-timer".
    info->setEventHandler("render-timer", &eventHandler<CWindowRenderer, &CWindowRenderer::onRenderTimer>);
    info->setEventHandler("update-actual-pos-timer",
                          &eventHandler<CWindowRenderer, &CWindowRenderer::onUpdateActualPosTimer>);
    info->setEventHandler("update-pixel-size", &eventHandler<CWindowRenderer, &CWindowRenderer::onUpdatePixelSize>);
    info->setEventHandlerWithArgs("update-window-bounds",
                                  &eventHandlerWithArgs<CWindowRenderer, &CWindowRenderer::onUpdateWindowBounds>);
    info->setEventHandler("update-window-origin", &eventHandler<CWindowRenderer, &CWindowRenderer::onUpdateWindowOrigin>);
    registerInputHandlers(info);
    registerGeometryEvents(info);
}

} // namespace zek
