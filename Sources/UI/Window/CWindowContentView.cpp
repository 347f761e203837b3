/*
 * Translates the callbacks of a platform view into named events with argument maps and raises them
 * on the bound renderer object. initZekWindow has to bind that object first; until then events and
 * keys are dropped. Mouse, paint and window callbacks go straight to the renderer, while a key
 * press passes through a fixed series of tests that decides whether the framework or the host gets
 * it. The keys taken by the framework are remembered, so that each release goes the same way as
 * its press. A derived view adds file drops on top.
 */
#include "UI/Window/CWindowContentView.h"

#include "Core/CErrorList.h"
#include "Core/CObject.h"
#include "Core/CStringCodePoints.h"
#include "Core/CVariantMap.h"
#include "Platform/RecursiveMutex.h"
#include "UI/CAppFocus.h"
#include "UI/KeyCodes.h"
#include "UI/Window/CWindowRenderer.h"
#include "UI/Window/CWindowSharedData.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zek {

namespace {

// The bound content views, to reach the one of another renderer. UI thread.
std::vector<CWindowContentView*>& boundViews()
{
    // Built on the first call, so it does not depend on the order in which static objects are
    // constructed.
    static std::vector<CWindowContentView*> views;
    return views;
}

// Named keys and their framework key codes, searched in this order.
struct CKeyEntry
{
    platform::CVirtualKey key;
    uint32_t keyCode;
};

// Both Return and the keypad's Enter give kEnter, so handlers cannot tell them apart. A key that
// is not listed falls back to its character in frameworkKeyCode.
constexpr CKeyEntry kKeyTable[] = {
    {platform::CVirtualKey::Backspace, keycode::kBackspace},
    {platform::CVirtualKey::Tab, keycode::kTab},
    {platform::CVirtualKey::Return, keycode::kEnter},
    {platform::CVirtualKey::KeypadEnter, keycode::kEnter},
    {platform::CVirtualKey::Escape, keycode::kEscape},
    {platform::CVirtualKey::ForwardDelete, keycode::kDelete},
    {platform::CVirtualKey::Home, keycode::kHome},
    {platform::CVirtualKey::End, keycode::kEnd},
    {platform::CVirtualKey::PageUp, keycode::kPageUp},
    {platform::CVirtualKey::PageDown, keycode::kPageDown},
    {platform::CVirtualKey::LeftArrow, keycode::kLeft},
    {platform::CVirtualKey::RightArrow, keycode::kRight},
    {platform::CVirtualKey::UpArrow, keycode::kUp},
    {platform::CVirtualKey::DownArrow, keycode::kDown},
};

void setInt(CVariantMap& arguments, const char* name, int32_t value)
{
    arguments.get(name)->value.setInt(value);
}

void setDouble(CVariantMap& arguments, const char* name, double value)
{
    arguments.get(name)->value.setDouble(value);
}

// The pointer position and the modifiers of every mouse and drop event.
void addPointer(CVariantMap& arguments)
{
    // Read from the window system at the time of the call, not from the event being translated.
    const platform::CPointF pointer = platform::windowSystem().inputState().pointer;
    setDouble(arguments, "x", pointer.x);
    setDouble(arguments, "y", pointer.y);
}

void addModifiers(CVariantMap& arguments, uint32_t flags)
{
    // Option is reported as alt and Command as ctrl. The Control key is not reported here;
    // runZekMouseEvent uses it to turn a left press into a right one.
    setInt(arguments, "is-alt", (flags & platform::kModifierOption) ? 1 : 0);
    setInt(arguments, "is-ctrl", (flags & platform::kModifierCommand) ? 1 : 0);
    setInt(arguments, "is-shift", (flags & platform::kModifierShift) ? 1 : 0);
}

CObject* focusWindow()
{
    CAppFocus& focus = CAppFocus::global();
    // The lock covers only the read of the focus window; the events raised on the result run
    // without it.
    platform::CRecursiveMutexGuard lock(focus.mutex());
    return focus.focusWindow();
}

} // namespace

CWindowContentView::CWindowContentView(platform::CPlatformView* view) : mView(view) {}

CWindowContentView::~CWindowContentView()
{
    // The flag is cleared before the event, so that a second close cannot start from here. The
    // view leaves the list of bound views last, and forRenderer still finds it while
    // "close-window" is handled.
    if (mNeedDestroyZekWindow) {
        mNeedDestroyZekWindow = false;
        runZekEvent("close-window");
    }
    if (mTrackingArea)
        mView->removeTrackingArea(mTrackingArea);
    std::erase(boundViews(), this);
}

void CWindowContentView::initZekWindow(CObject* renderer)
{
    mNeedDestroyZekWindow = true;
    mTrackingArea = 0;
    mZekWindow = renderer;
    // Binding again must not add a second entry; forRenderer compares the current mZekWindow, so a
    // rebound view is found under its new renderer.
    if (std::find(boundViews().begin(), boundViews().end(), this) == boundViews().end())
        boundViews().push_back(this);
}

CWindowContentView* CWindowContentView::forRenderer(CObject* renderer)
{
    for (CWindowContentView* view : boundViews())
        if (view->mZekWindow == renderer)
            return view;
    return nullptr;
}

int32_t CWindowContentView::keyCodeFor(platform::CVirtualKey key)
{
    for (const CKeyEntry& entry : kKeyTable)
        if (entry.key == key)
            return int32_t(entry.keyCode);
    return 0;
}

CString CWindowContentView::stringFromUTF16(const std::u16string& text)
{
    return stringOfCodePoints(std::u32string(text.begin(), text.end()));
}

void CWindowContentView::runZekEvent(const char* name)
{
    if (!mZekWindow)
        return;
    // The callbacks that lead here return no error to the platform, so a failing handler is
    // printed and goes no further.
    CErrorList::printAndRelease(mZekWindow->runEvent(CString(name)));
}

void CWindowContentView::runZekEvent(const char* name, CVariantMap& arguments)
{
    if (!mZekWindow)
        return;
    CErrorList::printAndRelease(mZekWindow->runEvent(CString(name), arguments));
}

void CWindowContentView::drawRect(const platform::CRectF& rect)
{
    CVariantMap arguments;
    setDouble(arguments, "x", rect.x);
    // Turns a y measured from the bottom edge into one measured from the top: in a view 600 high,
    // a rectangle at y 100 with height 50 starts at 600 - 150 = 450.
    setDouble(arguments, "y", mView->bounds().height - (rect.y + rect.height));
    setDouble(arguments, "width", rect.width);
    setDouble(arguments, "height", rect.height);
    runZekEvent("paint", arguments);
}

void CWindowContentView::runZekMouseEvent(const platform::CMouseEvent& event, int32_t button, bool isDown,
                                          bool isMove, bool isWheel)
{
    const int32_t clicks = isWheel ? 0 : event.clickCount;
    const uint32_t flags = event.modifierFlags;
    CVariantMap arguments;
    // A left press with Control held becomes a right press. This has to come before "button" is
    // written below, so that the event carries the replaced button.
    if (button == kButtonLeft && isDown && (flags & platform::kModifierControl)) {
        setInt(arguments, "is-right-click-simulated", 1);
        button = kButtonRight;
    }
    if (isWheel) {
        // Only the direction is passed on: a deltaY of 3.5 gives 1 and one of -0.2 gives -1.
        setInt(arguments, "delta", event.deltaY > 0.0 ? 1 : -1);
    } else if (!isMove) {
        setInt(arguments, "button", button);
        setInt(arguments, "is-button-down", isDown ? 1 : 0);
        // An even click count marks a double click: counts of 1, 2, 3 and 4 give 0, 1, 0 and 1, so
        // four quick clicks make two double clicks.
        setInt(arguments, "is-double-click", clicks % 2 == 0 ? 1 : 0);
        // When the user pressed: a busy host may hand the press over much later.
        if (event.time > 0.0)
            arguments.get("time")->value.setDouble(event.time);
    }
    addPointer(arguments);
    // The buttons held now, from the platform's state: bit 0 is the left one and bit 1 the right
    // one. A move event carries no "button", so these two tell its handler what is being dragged
    // with.
    const uint32_t pressed = platform::windowSystem().inputState().pressedButtons;
    setInt(arguments, "is-button-l", (pressed & 1u) ? 1 : 0);
    setInt(arguments, "is-button-r", (pressed & 2u) ? 1 : 0);
    addModifiers(arguments, flags);

    const char* name = "mouse-button";
    // Button 4 is sent as xbutton 1 and button 3 as xbutton 2. Another extra button, such as 2,
    // stays a "mouse-button" event with its number.
    if (button == 4 || button == 3) {
        setInt(arguments, "xbutton", button == 4 ? 1 : 2);
        name = "mouse-xbutton";
    } else if (isWheel) {
        name = "mouse-wheel";
    } else if (isMove) {
        name = "mouse-move";
    }
    runZekEvent(name, arguments);
}

void CWindowContentView::mouseDown(const platform::CMouseEvent& e) { runZekMouseEvent(e, kButtonLeft, true, false, false); }
// A drag sets both isDown and isMove: isMove makes it a "mouse-move" without the button fields,
// and isDown keeps the Control test working while the button is held.
void CWindowContentView::mouseDragged(const platform::CMouseEvent& e) { runZekMouseEvent(e, kButtonLeft, true, true, false); }
void CWindowContentView::mouseUp(const platform::CMouseEvent& e) { runZekMouseEvent(e, kButtonLeft, false, false, false); }
void CWindowContentView::rightMouseDown(const platform::CMouseEvent& e) { runZekMouseEvent(e, kButtonRight, true, false, false); }
void CWindowContentView::rightMouseDragged(const platform::CMouseEvent& e) { runZekMouseEvent(e, kButtonRight, true, true, false); }
void CWindowContentView::rightMouseUp(const platform::CMouseEvent& e) { runZekMouseEvent(e, kButtonRight, false, false, false); }
void CWindowContentView::otherMouseDown(const platform::CMouseEvent& e) { runZekMouseEvent(e, e.buttonNumber, true, false, false); }
void CWindowContentView::otherMouseUp(const platform::CMouseEvent& e) { runZekMouseEvent(e, e.buttonNumber, false, false, false); }
void CWindowContentView::mouseMoved(const platform::CMouseEvent& e) { runZekMouseEvent(e, kButtonNone, false, true, false); }

void CWindowContentView::scrollWheel(const platform::CMouseEvent& event)
{
    // Without this limit a scroll event with no vertical part would be sent as a step of -1, since
    // any deltaY not above zero counts as downwards.
    if (std::fabs(event.deltaY) >= 0.01)
        runZekMouseEvent(event, kButtonNone, false, false, true);
}

void CWindowContentView::mouseEntered(const platform::CMouseEvent&)
{
    // Move events are switched on only while the pointer is inside the view; mouseExited switches
    // them off again. The view may be in no window, hence the test.
    if (platform::CPlatformWindow* window = mView->window())
        window->setAcceptsMouseMovedEvents(true);
}

void CWindowContentView::mouseExited(const platform::CMouseEvent&)
{
    if (platform::CPlatformWindow* window = mView->window())
        window->setAcceptsMouseMovedEvents(false);
    runZekEvent("mouse-exit");
}

void CWindowContentView::keyDown(const platform::CKeyEvent& event)
{
    if (!mZekWindow)
        return;
    // Escape closes the open popup before anything else hears it.
    if (event.keyCode == platform::CVirtualKey::Escape && hasOpenPopup()) {
        // Recorded before the event is raised, so that keyUp swallows the release of this Escape
        // and the host does not see half a key stroke.
        takeKey(keyIdentity(event));
        runZekEvent("popup-closed");
        mView->flushBufferedKeyEvents();
        return;
    }
    // Escape in a confirmation is its Cancel, wherever the keyboard focus is.
    if (event.keyCode == platform::CVirtualKey::Escape && isModalWindow()) {
        takeKey(keyIdentity(event));
        runZekEvent("close-window");
        mView->flushBufferedKeyEvents();
        return;
    }
    // A name box on its way takes the keys typed for it, however late it opens.
    if (takeKeyForPendingEdit(event)) {
        takeKey(keyIdentity(event));
        return;
    }
    // One route for every key in every window: to the view that uses it (an open popup
    // list its moves and Return, the list with the keys its moves and Return, a text
    // field its typing and editing), else to the host, at once, unchanged and once.
    CVariantMap arguments;
    addModifiers(arguments, event.modifierFlags);
    setInt(arguments, "keycode", int32_t(frameworkKeyCode(event)));
    CObject* user = keyUserWindow(arguments);
    // Nobody wants the key: it goes to the host and is not recorded, so keyUp passes the release
    // on too.
    if (!user) {
        mView->passKeyDownToNextResponder(event);
        return;
    }
    // The release of a key taken here is not the host's either, whatever the press did.
    takeKey(keyIdentity(event));
    CErrorList::printAndRelease(user->runEvent(CString("key-press"), arguments));
    mView->flushBufferedKeyEvents();
}

CObject* CWindowContentView::keyUserWindow(const CVariantMap& arguments) const
{
    // Asked of the window that has the focus (it may be another window of the editor than
    // the one the system handed the key to); with none, of this one (an open popup list).
    CObject* asked = focusWindow();
    if (!asked)
        asked = mZekWindow;
    // The handler answers by writing "key-user-window" into the map it is given. Working on a copy
    // keeps that entry out of the arguments later sent with "key-press".
    CVariantMap route = arguments;
    CErrorList::printAndRelease(asked->runEvent(CString("route-key"), route));
    const CString& user = route.getString("key-user-window");
    // An empty name means that no window uses the key. Otherwise the name is looked up from the
    // window that was asked, and a null result again sends the key to the host.
    return user.isEmpty() ? nullptr : asked->findObject(user);
}

bool CWindowContentView::takeKeyForPendingEdit(const platform::CKeyEvent& event)
{
    // A bound object that is not a CWindowRenderer, or one without shared data, has no pending
    // edit, so the key goes on to the normal route.
    auto* renderer = dynamic_cast<CWindowRenderer*>(mZekWindow);
    CWindowSharedData* shared = renderer ? renderer->sharedData() : nullptr;
    return shared && shared->pendingEdit.takeKey(frameworkKeyCode(event), event.modifierFlags, event.time);
}

uint32_t CWindowContentView::frameworkKeyCode(const platform::CKeyEvent& event)
{
    // The order matters: modifiers first, then the named keys, then the first UTF-16 unit of the
    // typed text. So Return gives kEnter, "a" gives 97 and "A" gives 65; a key with no text gives
    // 0.
    if (platform::isTypingModifier(event.keyCode))
        return keycode::kTypingModifier;
    if (const int32_t named = keyCodeFor(event.keyCode))
        return uint32_t(named);
    return event.characters.empty() ? 0u : uint32_t(event.characters[0]);
}

void CWindowContentView::keyUp(const platform::CKeyEvent& event)
{
    if (!mZekWindow)
        return;
    const auto taken = std::find(mTakenKeys.begin(), mTakenKeys.end(), keyIdentity(event));
    if (taken != mTakenKeys.end()) {
        // The entry is used up by one release, so that the next press of the same key is judged
        // afresh.
        mTakenKeys.erase(taken);
        return;
    }
    // The host had the press: the release is its too.
    mView->passKeyUpToNextResponder(event);
}

void CWindowContentView::takeKey(uint32_t identity)
{
    // A key held down repeats its press; a release may never come (the keyboard went to
    // another window meanwhile): one entry a key, and a short list.
    constexpr size_t kMaxTakenKeys = 16;
    // Auto-repeat calls keyDown many times for one release; a second entry would stay behind and
    // swallow a later release that belongs to the host.
    if (std::find(mTakenKeys.begin(), mTakenKeys.end(), identity) != mTakenKeys.end())
        return;
    // With 16 entries the oldest goes first, as it is the likeliest to have lost its release. If
    // that release does come after all, it is passed to the host.
    if (mTakenKeys.size() >= kMaxTakenKeys)
        mTakenKeys.erase(mTakenKeys.begin());
    mTakenKeys.push_back(identity);
}

uint32_t CWindowContentView::keyIdentity(const platform::CKeyEvent& event)
{
    // The added bit keeps key codes apart from characters, which end at 0xFFFF: key code 5 becomes
    // 0x10005, while the character with value 5 stays 5.
    if (event.keyCode != platform::CVirtualKey::Other || event.characters.empty())
        return 0x10000u | uint32_t(event.keyCode);
    // A letter's release may come with another case than its press (Shift let go first).
    const char16_t c = event.characters[0];
    // Folds A to Z only: a press of "A" and a release of "a" both give 97. Other characters are
    // compared as they come.
    return c >= u'A' && c <= u'Z' ? uint32_t(c - u'A' + u'a') : uint32_t(c);
}

bool CWindowContentView::hasOpenPopup() const
{
    // Without a renderer or its shared data there is no popup to close, and Escape goes on to the
    // next test in keyDown.
    auto* renderer = dynamic_cast<CWindowRenderer*>(mZekWindow);
    CWindowSharedData* shared = renderer ? renderer->sharedData() : nullptr;
    return shared && shared->getPopupWindow();
}

bool CWindowContentView::isModalWindow() const
{
    // A renderer's root view is its owner.
    CObject* root = mZekWindow ? mZekWindow->owner() : nullptr;
    // False when nothing is bound or the renderer has no owner, so Escape is then treated like
    // other keys.
    return root && root->getAttrBool("is-modal-window");
}

void CWindowContentView::windowDidBecomeKey()
{
    runZekEvent("activate-window");
}

void CWindowContentView::windowDidResignKey()
{
    runZekEvent("deactivate-window");
}

void CWindowContentView::windowShouldClose()
{
    // The same event that Escape raises in a modal window and that the destructor raises for a
    // view still bound.
    runZekEvent("close-window");
}

void CWindowContentView::hostViewDidHide()
{
    runZekEvent("host-view-hidden");
}

void CWindowContentView::hostViewDidShow()
{
    runZekEvent("host-view-shown");
}

void CWindowContentView::installTrackingArea()
{
    // The area covers the bounds as they are at this call, so a change of size needs a new one.
    // The old one is removed first; otherwise both would report the pointer entering and leaving.
    if (mTrackingArea)
        mView->removeTrackingArea(mTrackingArea);
    mTrackingArea = mView->addTrackingArea(mView->bounds(), platform::kTrackingAreaOptions);
}

void CWindowContentView::updateTrackingAreaSize()
{
    installTrackingArea();
}

void CWindowContentView::viewDidMoveToWindow()
{
    // The window is null when the view has been taken out of one; there is nothing to track then.
    if (mView->window())
        installTrackingArea();
}

void CWindowContentView::viewDidChangeBackingProperties()
{
    runZekEvent("update-pixel-size");
}

// ---- dropped files ----------------------------------------------------------------------

void CWindowContentViewDropFiles::initZekWindow(CObject* renderer)
{
    // The renderer is bound before drops are registered, so that the first drop already has an
    // object to go to.
    CWindowContentView::initZekWindow(renderer);
    platformView()->registerForFileDrops();
}

int32_t CWindowContentViewDropFiles::draggingEntered(const platform::CDraggingInfo& info)
{
    // Both conditions are needed: a source that forbids copying, or a drag without file names, is
    // refused.
    return info.sourceAllowsCopy && info.hasFileNames ? platform::kDragOperationCopy : platform::kDragOperationNone;
}

bool CWindowContentViewDropFiles::performDragOperation(const platform::CDraggingInfo& info)
{
    CVariantMap arguments;
    int32_t index = 0;
    // The paths are stored under their position as text: two files give "0" and "1", with "count"
    // set to 2. A handler reads "count" first and then the keys below it.
    for (const std::u16string& path : info.fileNames)
        arguments.get(CString::fromInt(index++).c_str())->value.setFromString(stringFromUTF16(path));
    setInt(arguments, "count", index);
    addPointer(arguments);
    runZekEvent("drop-files", arguments);
    // Reports the drop as accepted even when the handler failed; runZekEvent has printed that
    // error by then.
    return true;
}

} // namespace zek
