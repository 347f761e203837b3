// The window renderer's place on the screen and its life as a native window: placement by
// alignment, popups opened above their opener, keyboards clear of the editor's windows,
// stored positions, screen rectangles, popups that follow and close with their opener's
// window (or the host's window that holds it), closing, the small scale
// and auto-click events and the cursor's wrap-around.
//
// Coordinates: positions are points from the top left of the main display, y down; the
// window system's frames have their origin at the bottom left, so every exchange flips y
// against D, the main display's height. View rectangles are device pixels of their
// window; s is the window's system scale.

#include "UI/Window/CWindowRenderer.h"

#include "Core/CAppData.h"
#include "Core/CStringArray.h"
#include "Core/Rounding.h"
#include "Platform/WindowSystem.h"
#include "UI/CAppFocus.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Views/CView.h"
#include "UI/Views/ViewConsole.h"
#include "UI/Window/CHostViewSizer.h"
#include "UI/Window/CIntervalTimer.h"
#include "UI/Window/CNativeWindow.h"
#include "UI/Window/CUpdateTimer.h"
#include "UI/Window/CWindowContentView.h"
#include "UI/Window/CWindowSharedData.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace zek {

namespace {

// Offsets of a window from its opener view O, by alignment: x = dx * r + ox, y = dy * r +
// oy in device pixels, r converting O's pixels into the window's.
struct CAlignment
{
    const char* name;
    double (*dx)(const CViewAreaRect& o, double rw);
    double wx; // ox = wx * w
    double (*dy)(const CViewAreaRect& o, double rh);
    double hy; // oy = hy * h
};

const CAlignment kAlignments[] = {
    {"bottom", nullptr, 0.0, nullptr, 0.0},
    {"bottom-local-center", [](const CViewAreaRect& o, double) { return o.width / 2; }, -0.5,
     [](const CViewAreaRect&, double) { return 0.0; }, 0.0},
    {"bottom-center", [](const CViewAreaRect& o, double rw) { return rw / 2 - o.x; }, -0.5,
     [](const CViewAreaRect&, double) { return 0.0; }, 0.0},
    {"center", [](const CViewAreaRect& o, double rw) { return rw / 2 - o.x; }, -0.5,
     [](const CViewAreaRect& o, double rh) { return rh / 2 - (o.y + o.height); }, -0.5},
    {"center-overlay", [](const CViewAreaRect& o, double) { return o.width / 2; }, -0.5,
     [](const CViewAreaRect& o, double) { return o.height / 2; }, -0.5},
    {"left", [](const CViewAreaRect& o, double) { return -o.x; }, -1.0,
     [](const CViewAreaRect& o, double) { return -(o.y + o.height); }, 0.0},
    {"right", [](const CViewAreaRect& o, double rw) { return rw - o.x; }, 0.0,
     [](const CViewAreaRect& o, double) { return -(o.y + o.height); }, 0.0},
    {"cursor", nullptr, 0.0, nullptr, 0.0},
    // Below O's whole window, centred on it: nothing of that window lies under it.
    {"bottom-window-center", [](const CViewAreaRect& o, double rw) { return rw / 2 - o.x; }, -0.5,
     [](const CViewAreaRect& o, double rh) { return rh - (o.y + o.height); }, 0.0},
};

const CAlignment* findAlignment(const CString& name)
{
    for (const CAlignment& alignment : kAlignments)
        if (name == alignment.name)
            return &alignment;
    return nullptr;
}

// The window's frame in global points (top-left origin): x, y of its top-left corner.
CPointD topLeftOf(const platform::CRectF& frame)
{
    return {frame.x, platform::windowSystem().mainDisplayHeight() - (frame.y + frame.height)};
}

// A rectangle of the window system (bottom-left origin) with its y flipped.
CRectD flipped(const platform::CRectF& r)
{
    return {r.x, platform::windowSystem().mainDisplayHeight() - (r.y + r.height), r.width, r.height};
}

// A popup that would come nearer than this to the bottom of the screen's visible frame
// opens above its opener instead, when it keeps as much above.
constexpr double kFlipMargin = 50.0;

// The cursor comes within this many points of an edge before it wraps around.
constexpr double kWrapMargin = 70.0;

// The two rectangles share more than an edge.
bool overlaps(const CRectD& a, const CRectD& b)
{
    return std::min(a.x + a.width, b.x + b.width) > std::max(a.x, b.x) &&
           std::min(a.y + a.height, b.y + b.height) > std::max(a.y, b.y);
}

// Where a keyboard may go from the window it edits, in the order it is tried.
enum class CSide
{
    Below,
    Above,
    Right,
    Left,
};

// From a to a + length - size, or a when it does not fit.
double clampInto(double position, double size, double start, double length)
{
    return std::max(start, std::min(position, start + length - size));
}

// The keyboard of width x height on that side of the window: next to it, centred on it
// (moved onto the screen along the edge); with slide, moved further out past every
// rectangle it meets until it meets none. False when it does not fit on the screen
// there (below and above keep kFlipMargin to the screen's bottom and top) or meets one.
bool placeOnSide(CSide side, bool slide, const CRectD& window, const std::vector<CRectD>& others,
                 const CRectD& screen, double width, double height, CRectD& place)
{
    const bool vertical = side == CSide::Below || side == CSide::Above;
    place.width = width;
    place.height = height;
    if (vertical) {
        place.x = clampInto(window.x + (window.width - width) * 0.5, width, screen.x, screen.width);
        place.y = side == CSide::Below ? window.y + window.height : window.y - height;
    } else {
        place.y = clampInto(window.y + (window.height - height) * 0.5, height, screen.y, screen.height);
        place.x = side == CSide::Right ? window.x + window.width : window.x - width;
    }
    const auto fits = [&] {
        const double top = screen.y + (side == CSide::Above ? kFlipMargin : 0.0);
        const double bottom = screen.y + screen.height - (side == CSide::Below ? kFlipMargin : 0.0);
        return place.x >= screen.x && place.x + width <= screen.x + screen.width && place.y >= top &&
               place.y + height <= bottom;
    };
    // Each step moves past a rectangle met, away from the window: it ends.
    while (fits()) {
        const CRectD* met = nullptr;
        for (const CRectD& other : others)
            if (overlaps(place, other)) {
                met = &other;
                break;
            }
        if (!met)
            return true;
        if (!slide)
            return false;
        switch (side) {
        case CSide::Below: place.y = met->y + met->height; break;
        case CSide::Above: place.y = met->y - height; break;
        case CSide::Right: place.x = met->x + met->width; break;
        case CSide::Left: place.x = met->x - width; break;
        }
    }
    return false;
}

// One coordinate of the wrap-around: near the far edge back by the size less two
// margins, near the near edge forward by as much.
double wrapCoordinate(double p, double start, double size)
{
    double value = p;
    if (p > start + size - kWrapMargin)
        value = p + 2 * kWrapMargin - size;
    if (value < start + kWrapMargin)
        value = value + size - 2 * kWrapMargin;
    return value;
}

} // namespace

double CWindowRenderer::topLayoutScale(CView* view)
{
    while (view && view->parentView())
        view = view->parentView();
    return view && view->area() ? view->area()->scaleRecord().layoutScale : 1.0;
}

// ---- placement ------------------------------------------------------------------------------

CErrorList* CWindowRenderer::setWantedPosition(const CPointD& position)
{
    mWantedPosition = position;
    if (CErrorList* error = setAttrChecked(CString("x"), position.x, false))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    if (CErrorList* error = setAttrChecked(CString("y"), position.y, false))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CWindowRenderer::createWindow()
{
    if (!mRootView || !(rootWidth() >= 1.0) || !(rootHeight() >= 1.0))
        return nullptr;
    const CString alignmentName = mRootView->getAttrString("window-alignment");
    const CAlignment* alignment = findAlignment(alignmentName);
    if (!alignment)
        return ZEK_ERROR_OBJECT(getFullName(), "@zekstr_CWindow_createWindow_InvalidWinAlign Invalid window alignment '%1'",
                                alignmentName);
    const double inverse = mRootView->area()->scaleRecord().invSystemScale;
    mWantedPosition = mInitialPosition;

    if (alignmentName == "cursor") {
        CWindowSharedData* shared = mSharedData.resolve();
        const CPointD pointer = shared ? CPointD{shared->hidInfo.pointerX, shared->hidInfo.pointerY} : CPointD{};
        if (CErrorList* error = setWantedPosition({pointer.x + 5.0, pointer.y + 3.0}))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
        return nullptr;
    }

    auto* opener = alignment->dx ? dynamic_cast<CView*>(findObject(mRootView->getAttrString("opener"))) : nullptr;
    if (opener && opener->area()) {
        const CViewAreaRect& o = opener->area()->totalRect();
        CView* openerRoot = opener->rootView() ? opener->rootView() : opener;
        const CViewAreaRect& openerWindow = openerRoot->area() ? openerRoot->area()->totalRect() : o;
        const CViewAreaRect& own = mRootView->area()->totalRect();
        const double r = topLayoutScale(mRootView) / topLayoutScale(opener);
        const double x = alignment->dx(o, openerWindow.width) * r + alignment->wx * own.width;
        const double y = alignment->dy(o, openerWindow.height) * r + alignment->hy * own.height;
        // A zero offset keeps the initial coordinate and sets nothing.
        if (x != 0.0) {
            mWantedPosition.x = mInitialPosition.x + x * inverse;
            if (CErrorList* error = setAttrChecked(CString("x"), mWantedPosition.x, false))
                return ZEK_PASS_ON_OBJECT(error, getFullName());
        }
        if (y != 0.0) {
            mWantedPosition.y = mInitialPosition.y + y * inverse;
            if (CErrorList* error = setAttrChecked(CString("y"), mWantedPosition.y, false))
                return ZEK_PASS_ON_OBJECT(error, getFullName());
        }
    }
    if (CErrorList* error = flipPopupAboveOpener())
        return ZEK_PASS_ON_OBJECT(error, getFullName());

    // At its first placement the main window is not embedded yet: it always starts at
    // the centre of the main screen.
    if (mIsMainWindow && !mEmbedded) {
        CRectD screen;
        getMainScreenRect(screen);
        if (CErrorList* error = setWantedPosition({screen.x + (screen.width - rootWidth() * inverse) * 0.5,
                                                   screen.y + (screen.height - rootHeight() * inverse) * 0.5}))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    }
    return nullptr;
}

CErrorList* CWindowRenderer::flipPopupAboveOpener()
{
    if ((!mIsPopupWindow && !mIsHelperWindow) || !mRootView || !mRootView->area())
        return nullptr;
    const CString alignment = mRootView->getAttrString("window-alignment");
    const bool clearOfWindow = alignment == "bottom-window-center";
    if (!clearOfWindow && (!mIsPopupWindow || (!(alignment == "bottom") && !(alignment == "bottom-local-center"))))
        return nullptr;
    const double inverse = mRootView->area()->scaleRecord().invSystemScale;
    const double width = rootWidth() * inverse;
    const double height = rootHeight() * inverse;
    if (!(width >= 1.0) || !(height >= 1.0))
        return nullptr;
    auto* opener = dynamic_cast<CView*>(findObject(mRootView->getAttrString("opener")));
    CWindowRenderer* openerWindow = opener && opener->area() ? opener->getWindowRenderer() : nullptr;
    CRectD screen;
    CRectD content;
    if (!openerWindow || !openerWindow->getScreenRects(screen, content))
        return nullptr;
    if (clearOfWindow)
        return placeClearOfEditor(*openerWindow, content, screen, width, height);
    const double limit = screen.y + screen.height - kFlipMargin;

    double newY = 0.0;
    if (mRootView->getAttrBool("is-manual-coords")) {
        if (!(mInitialPosition.y + height > limit))
            return nullptr;
        newY = mInitialPosition.y - height;
    } else {
        // O's place and size, and its window's height, in this window's points.
        const double convert = inverse * topLayoutScale(mRootView) / topLayoutScale(opener);
        const CViewAreaRect& o = opener->area()->totalRect();
        CView* openerRoot = opener->rootView() ? opener->rootView() : opener;
        const double rootH = (openerRoot->area() ? openerRoot->area()->totalRect().height : 0.0) * convert;
        const double oy = o.y * convert;
        const double oh = o.height * convert;
        if (!(mWantedPosition.y + height > limit) && !(oy + oh / 2 > rootH / 2))
            return nullptr;
        newY = content.y + oy - height; // the popup's bottom edge on O's top edge
    }
    if (newY < screen.y + kFlipMargin)
        return nullptr; // no room above either: it stays below
    mWantedPosition.y = newY;
    if (CErrorList* error = setAttrChecked(CString("y"), newY, false))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

bool CWindowRenderer::findPlaceClearOf(const CRectD& window, const std::vector<CRectD>& others, const CRectD& screen,
                                       double width, double height, CPointD& place)
{
    if (!(screen.width > 0.0) || !(screen.height > 0.0))
        return false;
    std::vector<CRectD> all = others;
    all.push_back(window);
    // Next to the window first, on each side in turn; only then further out.
    for (const bool slide : {false, true})
        for (const CSide side : {CSide::Below, CSide::Above, CSide::Right, CSide::Left}) {
            CRectD found;
            if (placeOnSide(side, slide, window, all, screen, width, height, found)) {
                place = {found.x, found.y};
                return true;
            }
        }
    return false;
}

void CWindowRenderer::getEditorWindowRects(std::vector<CRectD>& rects, std::vector<CRectD>& hostWindows)
{
    rects.clear();
    hostWindows.clear();
    CWindowSharedData* shared = mSharedData.resolve();
    if (!shared)
        return;
    for (int32_t i = 0; i < shared->registeredWindows().count(); ++i) {
        auto* window = dynamic_cast<CWindowRenderer*>(findObject(shared->registeredWindows()[i]));
        if (!window || window == this || window->mIsPopupWindow || window->mIsHelperWindow || !window->isWindowOpen)
            continue;
        if (window->mNativeWindow && !window->mNativeWindow->window().isVisible())
            continue;
        CRectD screen;
        CRectD content;
        if (window->getScreenRects(screen, content) && content.width > 0.0 && content.height > 0.0)
            rects.push_back(content);
        // The main window as the user sees it: the host's window around it, title bar and
        // toolbars included.
        CRectD host;
        if (window->getHostWindowRect(host))
            hostWindows.push_back(host);
    }
}

bool CWindowRenderer::getHostWindowRect(CRectD& rect)
{
    if (!mEmbedded || !mContentView)
        return false;
    rect = flipped(mContentView->platformView()->hostWindowFrame());
    return rect.width > 0.0 && rect.height > 0.0;
}

CErrorList* CWindowRenderer::placeClearOfEditor(CWindowRenderer& opener, const CRectD& content, const CRectD& screen,
                                                double width, double height)
{
    // From where the windows are now, not from the opener's last input: a window moved
    // since (by the host, by the desktop) is still kept clear.
    std::vector<CRectD> editor;
    std::vector<CRectD> withHost;
    getEditorWindowRects(editor, withHost);
    withHost.insert(withHost.end(), editor.begin(), editor.end());
    CPointD place;
    // Clear of the host's window that holds the main window (its title bar and toolbars)
    // too: for a read-out's keypad that window is the one it edits. Where that leaves no
    // room (a maximised host), clear of the editor's windows alone.
    CRectD host;
    const bool hosted = opener.getHostWindowRect(host);
    bool found = findPlaceClearOf(hosted ? host : content, withHost, screen, width, height, place);
    if (!found)
        found = findPlaceClearOf(content, editor, screen, width, height, place);
    if (!found)
        return placeClearOfWindow(content, screen, width, height);
    if (CErrorList* error = setWantedPosition(place))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CWindowRenderer::placeClearOfWindow(const CRectD& window, const CRectD& screen, double width,
                                                double height)
{
    // From where the window is now, not from the opener's last input: a window moved
    // since (by the host, by the desktop) is still kept clear.
    if (!(screen.width > 0.0) || !(screen.height > 0.0))
        return nullptr; // on no screen: the table's place stands
    const double below = window.y + window.height;
    const double above = window.y - height;
    const double roomBelow = screen.y + screen.height - kFlipMargin - below;
    const double roomAbove = window.y - (screen.y + kFlipMargin);
    // Below while it fits there; else above while it fits there; else the side with
    // more room (keepOnScreen then moves it onto the screen, over the window's edge).
    const bool fitsBelow = !(height > roomBelow);
    const bool fitsAbove = !(height > roomAbove);
    const double y = fitsBelow || (!fitsAbove && !(roomAbove > roomBelow)) ? below : above;
    if (CErrorList* error = setWantedPosition({window.x + (window.width - width) * 0.5, y}))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CWindowRenderer::IntRect CWindowRenderer::getWantedFrame()
{
    const double inverse = mRootView && mRootView->area() ? mRootView->area()->scaleRecord().invSystemScale : 1.0;
    IntRect frame{mEmbedded ? 0 : roundToInt32(mWantedPosition.x), mEmbedded ? 0 : roundToInt32(mWantedPosition.y),
                  roundToInt32(rootWidth() * inverse), roundToInt32(rootHeight() * inverse)};
    if (!mEmbedded)
        keepOnScreen(frame);
    return frame;
}

void CWindowRenderer::keepOnScreen(IntRect& frame)
{
    // The screen of the editor's outermost window (inside a host: the host's window);
    // for that window itself, or when it lies off every screen, the main screen.
    CRectD screen;
    CRectD content;
    CWindowRenderer* outermost = getRootWindowRenderer(this);
    if (!outermost || outermost == this || !outermost->getScreenRects(screen, content) || !(screen.width > 0.0))
        getMainScreenRect(screen);
    if (!(screen.width >= 1.0) || !(screen.height >= 1.0))
        return;
    // Where it fits, it stays; else it moves in by as much as it stands out, and a
    // window larger than the screen keeps its top left on it.
    const auto clamp = [](int32_t position, int32_t size, double start, double length) {
        const int32_t low = roundToInt32(start);
        const int32_t high = roundToInt32(start + length) - size;
        return std::max(low, std::min(position, high));
    };
    frame.x = clamp(frame.x, frame.width, screen.x, screen.width);
    frame.y = clamp(frame.y, frame.height, screen.y, screen.height);
}

// ---- the native window ------------------------------------------------------------------------

CErrorList* CWindowRenderer::openNativeWindow()
{
    // The main window of an editor that its host embeds opens inside the host's view.
    void* hostView = nullptr;
    if (mIsMainWindow && root())
        if (const CVariant* parent = root()->attributes().findValue("ParentWindow"))
            hostView = parent->pointer();
    if (hostView) {
        const platform::CRectF rect{0.0, 0.0, double(mAppliedFrame.width), double(mAppliedFrame.height)};
        std::unique_ptr<platform::CPlatformView> view = platform::windowSystem().createHostedView(hostView, rect);
        if (!view)
            return ZEK_ERROR_OBJECT(getFullName(),
                                    "@zekstr_CWindowRenderer_openNativeWindow_NoHostView Unable to open the window in "
                                    "the host's view.");
        mEmbedded = true;
        mContentView = CNativeWindow::bindContentView(*view, this);
        mHostedView = std::move(view);
        mContentView->updateTrackingAreaSize();
    } else {
        createNativeWindow();
    }

    if (mIsPopupWindow || mIsHelperWindow) {
        CVariantMap arguments;
        arguments.get("fps")->value.setFromString(CString("{*/^ fps}"));
        CObject* timer = nullptr;
        if (CErrorList* error = createChild(timer, getAttrString("timer-tag"), CString("popup-position-timer"), true,
                                            &arguments, nullptr))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
        listenObject(timer->getFullName(), CString("tick"), CString("popup-position-timer"));
        if (CErrorList* error = onPopupPositionTimer())
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    }
    return nullptr;
}

void CWindowRenderer::createNativeWindow()
{
    mEmbedded = false;
    platform::CWindowSystem& system = platform::windowSystem();
    const double displayHeight = system.mainDisplayHeight();
    const platform::CRectF frame{double(mAppliedFrame.x), displayHeight - double(mAppliedFrame.y + mAppliedFrame.height),
                                 double(mAppliedFrame.width), double(mAppliedFrame.height)};
    std::unique_ptr<platform::CPlatformWindow> window =
        system.createWindow(frame, mIsMainWindow ? platform::kWindowStyleMiniaturizable : platform::kWindowStyleBorderless);
    if (!mIsMainWindow) {
        const bool modal = mRootView->getAttrBool("is-modal-window");
        window->setLevel(modal ? 8 : mIsPopupWindow || mIsHelperWindow ? 101 : 3);
        // Popup lists close on a press outside them; helper windows (keypads) float
        // above as well but never take the pointer.
        window->setClosesOnOutsidePress(mIsPopupWindow);
        // A window that draws its own title bar and drags by it is one of the editor's
        // own windows, for the desktop to manage; a sub-list opened from a list is not.
        window->setDesktopWindow(!mIsPopupWindow && !mIsHelperWindow && mRootView->getAttrBool("is-window-draggable"));
        // What its title bar shows names it in the desktop's window lists.
        if (CObject* title = mRootView->findObject(CString(".title-bar.title")))
            window->setTitle(std::string(title->getAttrString("title").toUTF8().c_str()));
    }
    mNativeWindow = std::make_unique<CNativeWindow>(std::move(window));
    mNativeWindow->initZekWindow(this, mIsPopupWindow || mIsHelperWindow, mIsMainWindow);
    mContentView = mNativeWindow->content();
    if (mIsMainWindow)
        return;

    // Inside a host, popups float on their own; otherwise a window rides on its parent.
    // A modal window always belongs to the window that asked: it stays above that one.
    CWindowRenderer* outermost = getRootWindowRenderer(this);
    if (outermost && outermost->mEmbedded && !mRootView->getAttrBool("is-modal-window"))
        return;
    auto* ownerView = dynamic_cast<CView*>(mRootView->owner());
    CWindowRenderer* parent = ownerView ? ownerView->getWindowRenderer() : nullptr;
    if (parent && parent != this && parent->mNativeWindow)
        parent->mNativeWindow->window().addChildWindow(&mNativeWindow->window());
}

void CWindowRenderer::closeNativeWindow(bool stopTimers)
{
    if (!isWindowOpen)
        return;
    if (CWindowSharedData* shared = mSharedData.resolve())
        shared->showCursorForced();
    if (mContentView)
        mContentView->setDontNeedDestroyZekWindow();
    if (stopTimers) {
        for (CObject* timer : {static_cast<CObject*>(mAutoClickTimer), static_cast<CObject*>(mDeactivateTimer),
                               static_cast<CObject*>(mActualPosTimer)})
            if (timer)
                unlistenObject(timer->getFullName(), CString("tick"));
        mAutoClickTimer = nullptr;
        mDeactivateTimer = nullptr;
        mActualPosTimer = nullptr;
    }
    // Helper windows too: a view of one may have taken the key focus, and a closed window
    // must not stay the focus holder's (it routes the keys to it).
    CAppFocus::global().release(this);
    if (mNativeWindow) {
        // A modal window hands the keys back to the window that asked, however it ends
        // (a button, Escape, the window manager).
        platform::CPlatformWindow* asked =
            mRootView && mRootView->getAttrBool("is-modal-window") ? mNativeWindow->window().parentWindow() : nullptr;
        mNativeWindow->window().close(); // also leaves its parent window
        if (asked && asked->isVisible())
            asked->makeKeyWindow();
        // Closing may run inside a callback of this very content view: the objects go
        // with the renderer.
        mClosedNativeWindow = std::move(mNativeWindow);
    } else if (mHostedView) {
        // Out of the host's view at once; the object goes with the renderer, as above.
        mHostedView->removeFromHostView();
        mClosedHostedView = std::move(mHostedView);
    }
    isWindowOpen = false;
    mResizePending = false;
    mPaintCount = 0;
    mContentView = nullptr;
}

// ---- stored positions -----------------------------------------------------------------------

namespace {

// The renderer of the view that owns the window's root view, or null.
CWindowRenderer* parentWindowOf(CView* rootView)
{
    auto* ownerView = rootView ? dynamic_cast<CView*>(rootView->owner()) : nullptr;
    return ownerView ? ownerView->getWindowRenderer() : nullptr;
}

CAppData& positionStore(bool global)
{
    return global ? static_cast<CAppData&>(CAppDataGlobal::global()) : static_cast<CAppData&>(CAppDataLocal::global());
}

// "winpos-" [parent id "-"] own id.
CString positionItemName(CView* rootView, CWindowRenderer* parent)
{
    CString name("winpos-");
    if (parent && parent->rootView())
        name = name + parent->rootView()->getAttrString("window-position-id") + CString("-");
    return name + rootView->getAttrString("window-position-id");
}

// Points relative to the parent window <-> design units of the parent's layout.
double parentUnitsPerPoint(CWindowRenderer* parent)
{
    CView* root = parent->rootView();
    const double systemScale = root && root->area() ? root->area()->scaleRecord().systemScale : 1.0;
    return systemScale / CWindowRenderer::topLayoutScale(root);
}

} // namespace

void CWindowRenderer::storeWindowPosition()
{
    if (!mIsWindowPositionStored || !mMouseMoved || !mRootView)
        return;
    CWindowRenderer* parent = parentWindowOf(mRootView);
    const CString name = positionItemName(mRootView, parent);
    CErrorList::printAndRelease(updateActualPos(true));
    CPointD p = mActualPosition;
    if (parent) {
        const CPointD origin = parent->getActualPos();
        const double units = parentUnitsPerPoint(parent);
        p = {(p.x - origin.x) * units, (p.y - origin.y) * units};
    }
    const CString value = CString::fromInt(roundToInt32(p.x)) + CString(" ") + CString::fromInt(roundToInt32(p.y));
    CAppData::writeString(positionStore(mIsWindowPositionStoredGlobally), name, value, nullptr);
}

CErrorList* CWindowRenderer::restoreWindowPosition()
{
    if (!mIsWindowPositionStored || !mRootView || !mRootView->area() ||
        !mRootView->getAttrBool("is-window-position-storing-enabled"))
        return nullptr;
    CWindowRenderer* parent = parentWindowOf(mRootView);
    if (parent && parent->rootView() && parent->rootView()->getAttrString("window-position-id").isEmpty()) {
        printViewLine(CString("Parent window position ID is empty."), getFullName());
        return nullptr;
    }
    if (mRootView->getAttrString("window-position-id").isEmpty())
        return ZEK_ERROR_OBJECT(getFullName(),
                                "@zekstr_CWindowRenderer_restoreWindowPosition_NoWinPosId Window position ID is empty.");
    const CString value = CAppData::readString(positionStore(mIsWindowPositionStoredGlobally),
                                               positionItemName(mRootView, parent), CString());
    if (value.isEmpty())
        return nullptr;

    CRectD screen;
    CPointD origin;
    if (parent) {
        origin = parent->getActualPos();
        if (!getScreenRect(origin, screen))
            return nullptr;
    }
    CStringArray parts;
    value.split(parts, ' ', true, true);
    if (parts.count() != 2)
        return nullptr;
    CPointD p{double(parts[0].toInt()), double(parts[1].toInt())};
    if (parent) {
        const double pointsPerUnit = 1.0 / parentUnitsPerPoint(parent);
        p = {p.x * pointsPerUnit + origin.x, p.y * pointsPerUnit + origin.y};
    } else if (!getScreenRect(p, screen)) {
        return nullptr;
    }

    const double inverse = mRootView->area()->scaleRecord().invSystemScale;
    const double width = rootWidth() * inverse;
    const double height = rootHeight() * inverse;
    const double x = std::max(screen.x, std::min(p.x, screen.x + screen.width - width));
    const double y = std::max(screen.y, std::min(p.y, screen.y + screen.height - height));
    if (CErrorList* error = setAttrChecked(CString("x"), x, false))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    if (CErrorList* error = setAttrChecked(CString("y"), y, true))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

// ---- screen rectangles ----------------------------------------------------------------------

bool CWindowRenderer::getScreenRect(const CPointD& point, CRectD& rect)
{
    platform::CWindowSystem& system = platform::windowSystem();
    // Half-open in the point's own (top-left) space: a window at the top edge of the
    // screen lies on it.
    for (const platform::CScreenInfo& screen : system.screens()) {
        const CRectD f = flipped(screen.frame);
        if (point.x >= f.x && point.x < f.x + f.width && point.y >= f.y && point.y < f.y + f.height) {
            rect = flipped(screen.visibleFrame);
            return true;
        }
    }
    return false;
}

bool CWindowRenderer::getScreenRects(CRectD& screen, CRectD& content)
{
    if (!mContentView)
        return false;
    platform::CWindowSystem& system = platform::windowSystem();
    platform::CPlatformView* view = mContentView->platformView();
    const platform::CRectF bounds = view->bounds();
    const bool placed = view->window() || view->isHosted();
    const platform::CRectF frame = view->screenFrame();
    content = flipped({frame.x, frame.y, bounds.width, bounds.height});

    // The window's screen: the one it overlaps most; none when it lies off every screen.
    screen = {};
    double best = 0.0;
    for (const platform::CScreenInfo& info : system.screens()) {
        const double overlapW = std::min(frame.x + frame.width, info.frame.x + info.frame.width) - std::max(frame.x, info.frame.x);
        const double overlapH =
            std::min(frame.y + frame.height, info.frame.y + info.frame.height) - std::max(frame.y, info.frame.y);
        if (placed && overlapW > 0.0 && overlapH > 0.0 && overlapW * overlapH > best) {
            best = overlapW * overlapH;
            screen = flipped(info.visibleFrame);
        }
    }
    return true;
}

void CWindowRenderer::getMainScreenRect(CRectD& rect)
{
    const std::vector<platform::CScreenInfo> screens = platform::windowSystem().screens();
    rect = screens.empty() ? CRectD{} : flipped(screens.front().visibleFrame);
}

// ---- popups -----------------------------------------------------------------------------------

CErrorList* CWindowRenderer::onPopupChanged(CVariantMap& arguments)
{
    const CString& openerPath = arguments.getString("opener");
    CObject* opener = openerPath.isEmpty() ? nullptr : findObject(openerPath);
    CWindowRenderer* popup = nullptr;
    const CString& popupPath = arguments.getString("popup");
    if (!popupPath.isEmpty())
        if (CObject* popupView = findObject(popupPath))
            popup = dynamic_cast<CWindowRenderer*>(findObject(popupView->getAttrString("window")));
    if (CWindowSharedData* shared = mSharedData.resolve())
        shared->setPopupWindow(opener, popup);
    return nullptr;
}

CErrorList* CWindowRenderer::onPopupClosed()
{
    CWindowSharedData* shared = mSharedData.resolve();
    if (CWindowRenderer* popup = shared ? shared->getPopupWindow() : nullptr)
        if (CErrorList* error = popup->runEvent(CString("close-window")))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CWindowRenderer::onPopupPositionTimer()
{
    CWindowSharedData* shared = mSharedData.resolve();
    CObject* anchor = nullptr;
    if (mIsPopupWindow)
        anchor = shared && !shared->popupOpener().isEmpty() ? findObject(shared->popupOpener()) : nullptr;
    else if (mIsHelperWindow && mRootView)
        anchor = mRootView->owner();
    auto* anchorView = dynamic_cast<CView*>(anchor);
    CWindowRenderer* window = anchorView ? anchorView->getWindowRenderer() : nullptr;
    if (!window || !window->isWindowOpen || !window->mContentView)
        return nullptr;
    // A window of its own where it is; a view in the host's view where it is and where the
    // host's window that holds it is (a host moves its window, the view moves with it).
    const platform::CPlatformView* view = window->mContentView->platformView();
    const platform::CPlatformWindow* native = view->window();
    if (!native && !view->isHosted())
        return nullptr;
    const CPointD a = topLeftOf(native ? native->frame() : view->screenFrame());
    const CPointD host = native ? a : topLeftOf(view->hostWindowFrame());
    if (!mPopupAnchored) {
        mPopupAnchored = true;
        mPopupAnchor = a;
        mPopupHostAnchor = host;
    }
    if (a.x == mPopupAnchor.x && a.y == mPopupAnchor.y && host.x == mPopupHostAnchor.x && host.y == mPopupHostAnchor.y)
        return nullptr;
    // The anchor window moved. The anchor is never updated: every later tick closes
    // again until the window is gone.
    if (mIsHelperWindow)
        if (CErrorList* error = window->runEvent(CString("focus-lost")))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    if (CErrorList* error = runEvent(CString("close-window")))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

// ---- closing ------------------------------------------------------------------------------------

CErrorList* CWindowRenderer::onPerformCloseWindow()
{
    CWindowSharedData* shared = mSharedData.resolve();
    // A name box on its way for this window ends as a press would (what was typed names
    // its entry; a box opened for it ends below), and later keys go where they would go.
    if (CView* list = shared && shared->pendingEdit.isOn() ? shared->resolveView(shared->pendingEdit.list()) : nullptr;
        list && list->getWindowRenderer() == this)
        if (CErrorList* error = shared->pendingEdit.endByPress(*this))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    // An edit open in this window ends as leaving it does: what was typed is kept.
    if (CView* editing = shared ? shared->resolveView(shared->keyFocusView()) : nullptr;
        editing && editing->getWindowRenderer() == this)
        if (CErrorList* error = endEdit(*shared))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    if (isWindowOpen && !mEmbedded && mNativeWindow)
        mNativeWindow->window().orderOut();
    if (shared && shared->isInEventPump()) {
        // Never torn down from inside an event it is dispatching: again, outside the pump.
        mCloseRequested = true;
        CVariantMap none;
        postBridgedEvent(getFullName(), CString("perform-close-window"), none);
        return nullptr;
    }
    if (mIsPopupWindow && shared) {
        if (CObject* opener = shared->popupOpener().isEmpty() ? nullptr : findObject(shared->popupOpener()))
            if (CErrorList* error = opener->runEvent(CString("popup-closed")))
                return ZEK_PASS_ON_OBJECT(error, getFullName());
        shared->setPopupWindow(nullptr, nullptr);
    }
    closeNativeWindow(true);
    if (mRootView)
        mRootView->releaseChildBridged();
    return nullptr;
}

void CWindowRenderer::notifyOwner()
{
    storeWindowPosition();
    // The window leaves the outermost window's map of popups open by tag (unless the
    // tag names another window by now).
    const CString tag = mRootView ? mRootView->getAttrString("window-tag") : CString();
    CWindowRenderer* outermost = tag.isEmpty() ? nullptr : getRootWindowRenderer(this);
    if (CView* main = outermost ? outermost->rootView() : nullptr) {
        auto* entry = main->popupWindows().find(tag);
        if (entry && entry->value == mRootView->getAttrString("window"))
            main->popupWindows().remove(tag);
    }
    if (CWindowSharedData* shared = mSharedData.resolve())
        CErrorList::printAndRelease(shared->unregisterWindow(this));
    closeNativeWindow(false);
    releaseNativeWindow();
    CObject::notifyOwner();
}

// ---- small window events -------------------------------------------------------------------

CErrorList* CWindowRenderer::onResetAutoClick()
{
    CWindowSharedData* shared = mSharedData.resolve();
    const double timeout = mRootView ? mRootView->getAttrDouble("auto-click-timeout") : 0.0;
    mNextAutoClickTime = (shared ? shared->frameTime : 0.0) + timeout;
    return nullptr;
}

CErrorList* CWindowRenderer::onUpdateWindowScale(CVariantMap& arguments)
{
    int32_t mode = 0;
    CVariant* value = arguments.findValue("mode");
    if (!value || !value->readInt(mode) || (mode != 1 && mode != 2))
        return ZEK_ERROR_OBJECT(getFullName(), "@zekstr_CWindowRenderer_onUpdateWindowScale_InvalidMode Invalid mode.");
    if (mode == 1) {
        storeWindowPosition();
        return nullptr;
    }
    if (mEmbedded)
        if (CHostViewSizer* sizer = hostViewSizerOf(root())) {
            mHostScalePending = true;
            sizer->requestHostViewResize();
            return nullptr;
        }
    if (CErrorList* error = updateVisualScale(false))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CWindowRenderer::applyHostScale()
{
    mHostScalePending = false;
    if (CErrorList* error = updateVisualScale(false))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CWindowRenderer::onHostViewHidden()
{
    if (CWindowSharedData* shared = mSharedData.resolve())
        if (CErrorList* error = shared->cancelFilePanels())
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CWindowRenderer::onHostViewShown()
{
    if (!mHostScalePending)
        return nullptr;
    if (CErrorList* error = applyHostScale())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

bool CWindowRenderer::wrapAroundTarget(const CPointD& pointer, const CRectD& screen, CPointD& target)
{
    target = {wrapCoordinate(pointer.x, screen.x, screen.width), wrapCoordinate(pointer.y, screen.y, screen.height)};
    const bool inside = screen.x + kWrapMargin <= pointer.x && pointer.x <= screen.x + screen.width - kWrapMargin &&
                        screen.y + kWrapMargin <= pointer.y && pointer.y <= screen.y + screen.height - kWrapMargin;
    return !inside;
}

CErrorList* CWindowRenderer::onWrapAroundMouseCursor()
{
    CWindowSharedData* shared = mSharedData.resolve();
    if (!shared)
        return nullptr;
    const CPointD pointer{shared->hidInfo.pointerX, shared->hidInfo.pointerY};
    CRectD screen;
    CPointD target;
    if (!getScreenRect(pointer, screen) || !wrapAroundTarget(pointer, screen, target))
        return nullptr;
    CVariantMap arguments;
    arguments.get("x")->value.setDouble(target.x);
    arguments.get("y")->value.setDouble(target.y);
    arguments.get("is-skip-update")->value.setInt(1);
    arguments.get("is-wrap-around")->value.setInt(1);
    if (CErrorList* error = runEvent(CString("move-mouse-cursor"), arguments))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

// ---- class ------------------------------------------------------------------------------------

void CWindowRenderer::registerGeometryEvents(CClassInfo* info)
{
    info->setEventHandler("perform-close-window", &eventHandler<CWindowRenderer, &CWindowRenderer::onPerformCloseWindow>);
    info->setEventHandlerWithArgs("popup-changed",
                                  &eventHandlerWithArgs<CWindowRenderer, &CWindowRenderer::onPopupChanged>);
    info->setEventHandler("popup-closed", &eventHandler<CWindowRenderer, &CWindowRenderer::onPopupClosed>);
    // The name a view raises after a popup's result (CView::onPopupResult).
    info->setEventHandler("popup-close", &eventHandler<CWindowRenderer, &CWindowRenderer::onPopupClosed>);
    info->setEventHandler("popup-position-timer",
                          &eventHandler<CWindowRenderer, &CWindowRenderer::onPopupPositionTimer>);
    info->setEventHandler("reset-auto-click", &eventHandler<CWindowRenderer, &CWindowRenderer::onResetAutoClick>);
    info->setEventHandlerWithArgs("update-window-scale",
                                  &eventHandlerWithArgs<CWindowRenderer, &CWindowRenderer::onUpdateWindowScale>);
    info->setEventHandler("host-view-hidden", &eventHandler<CWindowRenderer, &CWindowRenderer::onHostViewHidden>);
    info->setEventHandler("host-view-shown", &eventHandler<CWindowRenderer, &CWindowRenderer::onHostViewShown>);
    info->setEventHandler("wrap-around-mouse-cursor",
                          &eventHandler<CWindowRenderer, &CWindowRenderer::onWrapAroundMouseCursor>);
}

} // namespace zek
