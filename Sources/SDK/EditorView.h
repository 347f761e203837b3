#pragma once
// CPluginView and EditorView: the base of a plug-in's editor view (IPlugView). The view
// keeps its rectangle, the host's native parent while attached and the host's frame; its
// default answers are the SDK's:
//   isPlatformTypeSupported  kNotImplemented (a subclass names its types)
//   attached                 keeps the parent, then attachedToParent; kResultOk
//   removed                  forgets the parent, then removedFromParent; kResultOk
//   onWheel, onKeyDown, onKeyUp, onFocus, canResize, checkSizeConstraint  kResultFalse
//   getSize                  the stored rectangle; kInvalidArgument for null
//   onSize                   stores the rectangle; kInvalidArgument for null
//   setFrame                 keeps the frame with a reference (null drops it); kResultOk
// EditorView adds the edit controller the view belongs to, held with a reference, so
// that the controller outlives every view it made; while the view is attached, the
// controller's notifications may go from the run loop of its frame (IRunLoop). The view
// takes that loop back from them when it is removed, and when it goes without being
// removed: nothing of the notifications stays on a loop the host may free with its frame.
//
// Every host call here that may change the plug-in opens a HostCallScope.
//
// Threads: the host's UI thread, like every IPlugView call.

#include "SDK/EditController.h"
#include "SDK/FObject.h"
#include "SDK/PlugView.h"

namespace Steinberg {

class CPluginView : public FObject, public IPlugView
{
public:
    // rect: the initial rectangle (null: all zeros).
    explicit CPluginView(const ViewRect* rect = nullptr);
    ~CPluginView() override;

    OBJ_METHODS(CPluginView, FObject)
    REFCOUNT_METHODS(FObject)

    tresult isPlatformTypeSupported(FIDString type) override;
    tresult attached(void* parent, FIDString type) override;
    tresult removed() override;
    tresult onWheel(float distance) override;
    tresult onKeyDown(char16 key, int16 keyCode, int16 modifiers) override;
    tresult onKeyUp(char16 key, int16 keyCode, int16 modifiers) override;
    tresult getSize(ViewRect* size) override;
    tresult onSize(ViewRect* newSize) override;
    tresult onFocus(TBool state) override;
    tresult setFrame(IPlugFrame* frame) override;
    tresult canResize() override;
    tresult checkSizeConstraint(ViewRect* rect) override;

    const ViewRect& getRect() const { return rect; }
    void setRect(const ViewRect& r) { rect = r; }
    bool isAttached() const { return systemWindow != nullptr; }
    IPlugFrame* getFrame() const { return plugFrame.get(); }

    // Hooks of a subclass, after attached and removed changed the parent.
    virtual void attachedToParent() {}
    virtual void removedFromParent() {}

protected:
    // Answers IPlugView, then FObject's.
    void* findInterface(const TUID iid) override;

    ViewRect rect;
    void* systemWindow = nullptr;
    IPtr<IPlugFrame> plugFrame;
};

namespace Vst {

class EditorView : public CPluginView
{
public:
    // Keeps the controller with a reference until the view goes.
    explicit EditorView(EditController* controller, const ViewRect* size = nullptr);
    ~EditorView() override;

    OBJ_METHODS(EditorView, CPluginView)

    EditController* getController() const { return controller.get(); }

    // The frame's run loop to the controller's notifications, and back.
    void attachedToParent() override;
    void removedFromParent() override;

protected:
    // The frame's loop, if the view gave it, leaves the controller's notifications (a
    // subclass calls it before a teardown that may throw). Idempotent.
    void takeFrameLoopBack();

    IPtr<EditController> controller;

private:
    IPtr<Linux::IRunLoop> mGivenLoop;
};

} // namespace Vst

} // namespace Steinberg
