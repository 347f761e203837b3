#include "SDK/EditorView.h"

namespace Steinberg {

CPluginView::CPluginView(const ViewRect* r)
{
    if (r)
        rect = *r;
}

CPluginView::~CPluginView() = default;

tresult CPluginView::isPlatformTypeSupported(FIDString)
{
    return kNotImplemented;
}

tresult CPluginView::attached(void* parent, FIDString)
{
    systemWindow = parent;
    attachedToParent();
    return kResultOk;
}

tresult CPluginView::removed()
{
    systemWindow = nullptr;
    removedFromParent();
    return kResultOk;
}

tresult CPluginView::onWheel(float)
{
    return kResultFalse;
}

tresult CPluginView::onKeyDown(char16, int16, int16)
{
    return kResultFalse;
}

tresult CPluginView::onKeyUp(char16, int16, int16)
{
    return kResultFalse;
}

tresult CPluginView::getSize(ViewRect* size)
{
    if (!size)
        return kInvalidArgument;
    *size = rect;
    return kResultOk;
}

tresult CPluginView::onSize(ViewRect* newSize)
{
    if (!newSize)
        return kInvalidArgument;
    rect = *newSize;
    return kResultOk;
}

tresult CPluginView::onFocus(TBool)
{
    return kResultFalse;
}

tresult CPluginView::setFrame(IPlugFrame* frame)
{
    plugFrame = frame;
    return kResultOk;
}

tresult CPluginView::canResize()
{
    return kResultFalse;
}

tresult CPluginView::checkSizeConstraint(ViewRect*)
{
    return kResultFalse;
}

void* CPluginView::findInterface(const TUID iid)
{
    if (void* found = findListedInterface<IPlugView>(this, iid))
        return found;
    return FObject::findInterface(iid);
}

namespace Vst {

EditorView::EditorView(EditController* c, const ViewRect* size) : CPluginView(size), controller(c) {}

EditorView::~EditorView() = default;

} // namespace Vst

} // namespace Steinberg
