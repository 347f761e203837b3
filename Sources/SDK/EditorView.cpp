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

EditorView::~EditorView() = default;

void EditorView::attachedToParent()
{
    if (controller)
        controller->notifications().setEditorRunLoop(queryInterfacePtr<Linux::IRunLoop>(plugFrame.get()).get());
}

void EditorView::removedFromParent()
{
    if (controller)
        controller->notifications().setEditorRunLoop(nullptr);
}

} // namespace Vst

} // namespace Steinberg
