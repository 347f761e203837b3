#pragma once
// CWindowContentView: the content view of an editor window. It turns every callback of
// the window system (drawing, mouse, wheel, keys, tracking, backing changes, its own
// end) into a named event with an argument map, run on the window renderer that owns it.
// CWindowContentViewDropFiles also takes dropped files.
//
// A content view is the client of one platform view (Platform/WindowSystem.h), which
// owns it: it ends with its window. It is bound once to its renderer (initZekWindow) and
// raises nothing before; while bound, its end raises "close-window" unless the renderer
// closed the window itself first (setDontNeedDestroyZekWindow). The renderer is never
// owned, and errors its handlers return are printed and dropped.
//
// Mouse arguments: "x", "y" (doubles: the pointer in global points from the top left of
// the main display), "is-button-l", "is-button-r" (the buttons held), "is-alt" (Option),
// "is-ctrl" (Command), "is-shift"; presses and releases add "button" (76 left, 82 right,
// the button number for others), "is-button-down", "is-double-click" (1 for an even
// click count) and, where the window system knows it, "time" (when the user pressed, in
// the window system's clock of input, CMouseEvent::time); a left press or drag with
// Control held is a right one with "is-right-click-simulated" 1. Events: "mouse-button",
// "mouse-move", "mouse-wheel" ("delta" 1 or -1; deltas under 0.01 raise nothing), and
// "mouse-xbutton" for buttons 3 ("xbutton" 2) and 4 ("xbutton" 1); "mouse-exit" when the
// pointer leaves.
//
// Activation: the window system's "became key" raises "activate-window", "resigned key"
// "deactivate-window" (a deactivated popup closes at its deactivate timer's next tick).
//
// Escape while a popup of the editor is open raises "popup-closed" (the popup closes) and
// goes no further; otherwise, in a modal window (a confirmation), it raises
// "close-window", as the window's Cancel does, and goes no further. Other keys go first
// to a name box on its way (the window shared data's pending edit), which keeps those
// typed for it. Then one route, whichever window of the editor the system handed the key
// to: "route-key" with the key's arguments asks the renderer of the window holding the
// keyboard focus (CAppFocus), else this view's own, which renderer's view uses the key
// (its answer in "key-user-window", a full name; CWindowRenderer::keyUser); that renderer
// gets "key-press" with "keycode" (the key table's value for the named keys, else the
// first UTF-16 unit typed) and the modifiers ("is-alt", "is-ctrl", "is-shift"). A key
// no view uses passes to the next responder (inside a host: the host's window), once and
// unchanged. Key releases raise nothing; the release of a key whose press was taken
// here is dropped, any other goes to the next responder.
//
// Threads: the UI thread.

#include "Core/CString.h"
#include "Platform/WindowSystem.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zek {

class CObject;
class CVariantMap;

class CWindowContentView : public platform::CContentViewClient
{
public:
    // Button codes of the mouse arguments.
    static constexpr int32_t kButtonLeft = 'L';
    static constexpr int32_t kButtonRight = 'R';
    static constexpr int32_t kButtonNone = '?';

    // Not bound yet; view is the platform view that will own this client.
    explicit CWindowContentView(platform::CPlatformView* view);
    // Raises "close-window" while bound and still asked to, then removes the tracking area.
    ~CWindowContentView() override;
    CWindowContentView(const CWindowContentView&) = delete;
    CWindowContentView& operator=(const CWindowContentView&) = delete;

    // Binds the view to its renderer (not owned); sent once, right after creation.
    virtual void initZekWindow(CObject* renderer);
    // The renderer closes the window itself: the view's end raises nothing.
    void setDontNeedDestroyZekWindow() { mNeedDestroyZekWindow = false; }

    bool acceptsFirstMouse() const { return true; }
    bool acceptsFirstResponder() const { return true; }
    bool isOpaque() const { return true; }
    bool mouseDownCanMoveWindow() const { return false; }

    // ---- window-system callbacks ------------------------------------------------------
    // "paint" with the rectangle moved to a top-left origin (view points).
    void drawRect(const platform::CRectF& rect) override;
    void mouseDown(const platform::CMouseEvent& event) override;
    void mouseDragged(const platform::CMouseEvent& event) override;
    void mouseUp(const platform::CMouseEvent& event) override;
    void rightMouseDown(const platform::CMouseEvent& event) override;
    void rightMouseDragged(const platform::CMouseEvent& event) override;
    void rightMouseUp(const platform::CMouseEvent& event) override;
    void otherMouseDown(const platform::CMouseEvent& event) override;
    void otherMouseUp(const platform::CMouseEvent& event) override;
    void mouseMoved(const platform::CMouseEvent& event) override;
    void scrollWheel(const platform::CMouseEvent& event) override;
    void mouseEntered(const platform::CMouseEvent& event) override;
    void mouseExited(const platform::CMouseEvent& event) override;
    void keyDown(const platform::CKeyEvent& event) override;
    void keyUp(const platform::CKeyEvent& event) override;
    void windowDidBecomeKey() override;
    void windowDidResignKey() override;
    // "close-window": the window manager's close is the window's own.
    void windowShouldClose() override;
    // "host-view-hidden", "host-view-shown": the host hid the window of the hosted view,
    // or showed it again.
    void hostViewDidHide() override;
    void hostViewDidShow() override;
    void viewDidMoveToWindow() override;
    // "update-pixel-size".
    void viewDidChangeBackingProperties() override;

    // Builds the mouse arguments and raises the mouse event.
    void runZekMouseEvent(const platform::CMouseEvent& event, int32_t button, bool isDown, bool isMove,
                          bool isWheel);
    // Raise the named event on the renderer, without or with arguments; nothing unbound.
    void runZekEvent(const char* name);
    void runZekEvent(const char* name, CVariantMap& arguments);
    // A new tracking area over the view's bounds (after the renderer applied a new size).
    void updateTrackingAreaSize();

    CObject* renderer() const { return mZekWindow; }
    bool needDestroyZekWindow() const { return mNeedDestroyZekWindow; }
    platform::CPlatformView* platformView() const { return mView; }

    // The bound content view of a renderer, or null.
    static CWindowContentView* forRenderer(CObject* renderer);
    // The framework's key code for a named key, or 0 for a text key.
    static int32_t keyCodeFor(platform::CVirtualKey key);
    // UTF-16 units as characters: narrow while every unit is below 256, wide from the
    // first one that is not (surrogate pairs stay two characters).
    static CString stringFromUTF16(const std::u16string& text);

private:
    void installTrackingArea();
    // The renderer's window tree has a popup open.
    bool hasOpenPopup() const;
    // This view's renderer's root view has "is-modal-window".
    bool isModalWindow() const;
    // What matches a key's release to its press.
    static uint32_t keyIdentity(const platform::CKeyEvent& event);
    // Remembers a key whose release is ours too.
    void takeKey(uint32_t identity);
    // Offers the key to the name box on its way (the shared data's pending edit); true
    // when it kept the key.
    bool takeKeyForPendingEdit(const platform::CKeyEvent& event);
    // The key table's value for a named key, else the first UTF-16 unit typed (0: none).
    static uint32_t frameworkKeyCode(const platform::CKeyEvent& event);
    // The renderer of the view that uses a key press {"is-alt", "is-ctrl", "is-shift",
    // "keycode"}, as "route-key" answers it; null: it is the host's.
    CObject* keyUserWindow(const CVariantMap& arguments) const;

    platform::CPlatformView* mView; // owns this client
    CObject* mZekWindow = nullptr;
    bool mNeedDestroyZekWindow = false;
    int32_t mTrackingArea = 0; // 0: none
    std::vector<uint32_t> mTakenKeys; // pressed keys taken here, released not yet (at most 16)
};

// The content view of a window that takes dropped files: "drop-files" with "count", the
// paths under "0", "1", ... and the pointer's "x" and "y".
class CWindowContentViewDropFiles final : public CWindowContentView
{
public:
    using CWindowContentView::CWindowContentView;

    // Binds, then registers the view for dropped files.
    void initZekWindow(CObject* renderer) override;
    // Copy when the source allows copying and offers file names, else none.
    int32_t draggingEntered(const platform::CDraggingInfo& info) override;
    // Raises "drop-files"; always taken.
    bool performDragOperation(const platform::CDraggingInfo& info) override;
};

} // namespace zek
