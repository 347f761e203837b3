#pragma once
// CAudioWrapperVST3Editor: the editor view a host gets from createView("editor"). It
// adapts the host's view protocol to the framework's editor: attaching builds the
// editor's tree from the compiled markup "UserInterface.xml" in a new root and keeps its
// main window's renderer, "ui.main-window.window-renderer", which owns the window, its
// drawing and its input from then on; the window opens inside the host's view, which the
// tree's root carries as "ParentWindow" (UI/Window/CWindowRenderer.h). Sizes come from the
// wrapper's window-size settings (Audio/CAudioWrapper.h).
//
// Host calls and what answers them:
//   isPlatformTypeSupported  kResultTrue for the types the window system in use can put a
//                     view into (the headless back-end: its own, "ZekHeadlessParent") and
//                     for "X11EmbedWindowID" (platform::isHostViewTypeSupported), else
//                     kResultFalse
//   attached          kResultFalse while a tree exists, for a null parent, a type not
//                     supported, an X11 display that cannot be opened, a parent the
//                     window system cannot use now (CWindowSystem::canHostView), and
//                     without a run loop (the host's, offered through the frame, or one
//                     the thread installed; an X11 window always needs the host's, which
//                     must take the connection's descriptor as an event handler); else the
//                     SDK's, then the tree: the root gets "IsVST3" 1,
//                     "BaseConnectorRootPtr" (the instance's audio-side root itself: the
//                     client connector reads the attribute as that object),
//                     "ParentWindow" (the host's parent), "VisualScale" and "plugin-tech"
//                     (a failing setter is printed), then loads "UserInterface.xml"; a
//                     failure to make or load the tree is shown as the application's error
//                     message and answered kResultFalse; a missing or mistyped renderer is
//                     answered kResultFalse without a message; nothing of the tree stays
//   (the editor's)    a new visual scale chosen in the editor (UI/Window/CHostViewSizer.h):
//                     from the host's loop, afterwards, the wrapper's window size is
//                     computed again at the stored scale and asked of the host with the
//                     frame's resizeView; when the host takes it, the main window takes
//                     the scale (else it waits for the host to show the window again)
//   removed           the frame's loop leaves the instance's host notifications
//                     (SDK/HostNotifications.h), the tree goes, then the host's run loop,
//                     then the X11 connection, then the SDK's removed; the tree leaves the
//                     view before it is destroyed, so a teardown that throws (answered
//                     kInternalError) leaves no tree for the destructor to destroy again,
//                     and no timer of the notifications on the frame's loop
//
// An X11 window gets a window system of its own (platform::openHostViewWindowSystem):
// every host call and every callback of the host's loop runs with it installed, so the
// tree's windows and views are X11 ones; the connection closes when the view leaves.
//   onWheel           one wheel step through the renderer (-1 below 0, else +1), when
//                     attached; kResultOk always
//   onKeyDown, onKeyUp, onFocus, setContentScaleFactor  kResultFalse
//   getSize           the rectangle {0, 0, width, height} the wrapper computed at creation,
//                     or what onSize stored since
//   onSize            the wrapper's window size takes the new width and height, then the
//                     SDK's onSize; a null rectangle is kInvalidArgument
//   canResize         kResultTrue with the wrapper's "use-window-resizing"
//   checkSizeConstraint  with the wrapper's minimum (both minima at least 1, times the UI
//                     scale): a narrower or lower rectangle grows to it, kResultOk;
//                     without one kResultFalse and the rectangle stays; null is
//                     kInvalidArgument
//
// The view holds the wrapper (its controller) with a reference, so the instance outlives
// it; the destructor (a host may release the view without removed()) takes the frame's
// loop back from the notifications and destroys a tree that is still there.
//
// Threads: the host's UI thread.

#include "SDK/EditorView.h"
#include "UI/Window/CHostViewSizer.h"

#include <memory>

namespace zek {
class CObject;
class CWindowRenderer;
namespace platform {
class CWindowSystem;
}
} // namespace zek

namespace Steinberg::Vst {

class CAudioWrapperVST3;
class CAudioWrapperVST3RunLoop;

class CAudioWrapperVST3Editor : public EditorView, public IPlugViewContentScaleSupport, public zek::CHostViewSizer
{
public:
    // The view createView gives for name: null unless name is exactly "editor"; else a
    // new view with the wrapper's window size and UI scale computed afresh (one
    // reference, the caller's).
    static IPlugView* create(CAudioWrapperVST3* wrapper, const char* name);

    explicit CAudioWrapperVST3Editor(CAudioWrapperVST3* wrapper);
    ~CAudioWrapperVST3Editor() override;

    OBJ_METHODS(CAudioWrapperVST3Editor, EditorView)
    REFCOUNT_METHODS(EditorView)

    tresult isPlatformTypeSupported(FIDString type) override;
    tresult attached(void* parent, FIDString type) override;
    tresult removed() override;
    tresult onWheel(float distance) override;
    tresult onSize(ViewRect* newSize) override;
    tresult canResize() override;
    tresult checkSizeConstraint(ViewRect* rect) override;
    tresult setContentScaleFactor(ScaleFactor factor) override;

    // The main window's scale changed: a resize of the host's view, posted.
    void requestHostViewResize() override;

    // While attached; null otherwise.
    zek::CObject* uiRoot() const { return mUIRoot; }
    zek::CWindowRenderer* windowRenderer() const { return mWindowRenderer; }
    double visualScale() const { return mVisualScale; }

protected:
    // Answers IPlugViewContentScaleSupport, then the SDK's.
    void* findInterface(const TUID iid) override;

private:
    // The tree built and its renderer found; false (with the tree gone) otherwise.
    bool buildTree(void* parent);
    void destroyTree();
    // The host asked for the size at the stored scale, and the main window rescaled when
    // it took it.
    void resizeToStoredScale();
    // Undoes the loop and window system of an attach that failed.
    void detachFailed();

    CAudioWrapperVST3* mWrapper;
    zek::CObject* mBaseRoot = nullptr;
    zek::CObject* mUIRoot = nullptr;
    zek::CWindowRenderer* mWindowRenderer = nullptr;
    double mVisualScale = 1.0;
    // The host's run loop while attached (none when the thread had one installed).
    std::unique_ptr<CAudioWrapperVST3RunLoop> mRunLoop;
    // The back-end of an X11 parent while attached (null: the one in use serves).
    std::unique_ptr<zek::platform::CWindowSystem> mHostWindowSystem;
};

} // namespace Steinberg::Vst
