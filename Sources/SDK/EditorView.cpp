/*
 * Gives a plug-in view its default answers and lends the run loop of the host's frame to the
 * controller's notifications while the view is attached. The base class records the new parent
 * first and then calls a virtual hook, in which EditorView hands the loop over or takes it back.
 * The loop is looked up through the stored frame during attached, so a frame set later is not
 * asked for one until the next attach.
 */
#include "SDK/EditorView.h"

#include "SDK/HostCallGuard.h"
#include "SDK/HostNotifications.h"

namespace Steinberg {

CPluginView::CPluginView(const ViewRect* r)
{
    if (r)
        rect = *r;
}

CPluginView::~CPluginView() = default;

tresult CPluginView::isPlatformTypeSupported(FIDString)
try {
    return kNotImplemented;
}
ZEK_HOST_CALL_CATCH(kInternalError)

tresult CPluginView::attached(void* parent, FIDString)
try {
    Vst::HostCallScope hostCall;
    systemWindow = parent;
    attachedToParent();
    return kResultOk;
}
ZEK_HOST_CALL_CATCH(kInternalError)

tresult CPluginView::removed()
try {
    Vst::HostCallScope hostCall;
    // Cleared before the hook runs, so isAttached() is already false inside removedFromParent;
    // plugFrame stays set.
    systemWindow = nullptr;
    removedFromParent();
    return kResultOk;
}
ZEK_HOST_CALL_CATCH(kInternalError)

tresult CPluginView::onWheel(float)
try {
    Vst::HostCallScope hostCall;
    return kResultFalse;
}
ZEK_HOST_CALL_CATCH(kInternalError)

tresult CPluginView::onKeyDown(char16, int16, int16)
try {
    Vst::HostCallScope hostCall;
    return kResultFalse;
}
ZEK_HOST_CALL_CATCH(kInternalError)

tresult CPluginView::onKeyUp(char16, int16, int16)
try {
    Vst::HostCallScope hostCall;
    return kResultFalse;
}
ZEK_HOST_CALL_CATCH(kInternalError)

tresult CPluginView::getSize(ViewRect* size)
try {
    if (!size)
        return kInvalidArgument;
    *size = rect;
    return kResultOk;
}
ZEK_HOST_CALL_CATCH(kInternalError)

tresult CPluginView::onSize(ViewRect* newSize)
try {
    Vst::HostCallScope hostCall;
    if (!newSize)
        return kInvalidArgument;
    rect = *newSize;
    return kResultOk;
}
ZEK_HOST_CALL_CATCH(kInternalError)

tresult CPluginView::onFocus(TBool)
try {
    Vst::HostCallScope hostCall;
    return kResultFalse;
}
ZEK_HOST_CALL_CATCH(kInternalError)

tresult CPluginView::setFrame(IPlugFrame* frame)
try {
    Vst::HostCallScope hostCall;
    // The assignment references the new frame before releasing the old one, so setting the same
    // frame again cannot drop its last reference.
    plugFrame = frame;
    return kResultOk;
}
ZEK_HOST_CALL_CATCH(kInternalError)

tresult CPluginView::canResize()
try {
    return kResultFalse;
}
ZEK_HOST_CALL_CATCH(kInternalError)

tresult CPluginView::checkSizeConstraint(ViewRect*)
try {
    return kResultFalse;
}
ZEK_HOST_CALL_CATCH(kInternalError)

void* CPluginView::findInterface(const TUID iid)
{
    if (void* found = findListedInterface<IPlugView>(this, iid))
        return found;
    return FObject::findInterface(iid);
}

namespace Vst {

EditorView::EditorView(EditController* c, const ViewRect* size) : CPluginView(size), controller(c) {}

// A host may release the view without removed().
EditorView::~EditorView()
{
    takeFrameLoopBack();
}

void EditorView::attachedToParent()
{
    // A second attached without removed in between must withdraw the earlier loop before
    // mGivenLoop is overwritten.
    takeFrameLoopBack();
    if (!controller)
        return;
    // Empty when there is no frame or it lacks IRunLoop; setEditorRunLoop then receives null.
    mGivenLoop = queryInterfacePtr<Linux::IRunLoop>(plugFrame.get());
    controller->notifications().setEditorRunLoop(mGivenLoop.get());
}

void EditorView::removedFromParent()
{
    takeFrameLoopBack();
}

void EditorView::takeFrameLoopBack()
{
    // Moving the member out empties it, so a later call, such as the destructor's after removed,
    // does nothing. The local keeps the loop referenced until forgetEditorRunLoop has returned.
    IPtr<Linux::IRunLoop> given = std::move(mGivenLoop);
    if (given && controller)
        controller->notifications().forgetEditorRunLoop(given.get());
}

} // namespace Vst

} // namespace Steinberg
