#include "Audio/VST/CAudioWrapperVST3Editor.h"

#include "Audio/VST/CAudioWrapperVST3.h"
#include "Audio/VST/CAudioWrapperVST3RunLoop.h"
#include "Core/CApplication.h"
#include "Core/CErrorList.h"
#include "Core/CObject.h"
#include "Core/CSystem.h"
#include "Platform/WindowSystem.h"
#include "UI/Window/CWindowRenderer.h"

#include <cstring>
#include <optional>

namespace Steinberg::Vst {

namespace {

// The loop the editor's work runs on, installed as the thread's current loop for a host
// call (nothing when the thread's own loop serves).
class CLoopScope
{
public:
    explicit CLoopScope(CAudioWrapperVST3RunLoop* loop)
    {
        if (loop)
            mScope.emplace(*loop);
    }

private:
    std::optional<zek::platform::CCurrentRunLoopScope> mScope;
};

} // namespace

IPlugView* CAudioWrapperVST3Editor::create(CAudioWrapperVST3* wrapper, const char* name)
{
    if (!wrapper || !name || std::strcmp(name, "editor") != 0)
        return nullptr;
    wrapper->computeWindowSize();
    auto* view = new CAudioWrapperVST3Editor(wrapper);
    return static_cast<IPlugView*>(view);
}

CAudioWrapperVST3Editor::CAudioWrapperVST3Editor(CAudioWrapperVST3* wrapper)
    : EditorView(wrapper), mWrapper(wrapper), mBaseRoot(wrapper->root()), mVisualScale(wrapper->uiScale())
{
    rect = {0, 0, wrapper->windowWidth(), wrapper->windowHeight()};
}

CAudioWrapperVST3Editor::~CAudioWrapperVST3Editor()
{
    destroyTree();
    mRunLoop.reset();
}

void* CAudioWrapperVST3Editor::findInterface(const TUID iid)
{
    if (void* found = findListedInterface<IPlugViewContentScaleSupport>(this, iid))
        return found;
    return EditorView::findInterface(iid);
}

tresult CAudioWrapperVST3Editor::isPlatformTypeSupported(FIDString type)
{
    return zek::platform::windowSystem().acceptsHostViewType(type) ? kResultTrue : kResultFalse;
}

tresult CAudioWrapperVST3Editor::attached(void* parent, FIDString type)
{
    if (mUIRoot)
        return kResultFalse;
    // The parent means what its type says: only a type the window system takes is
    // handed on to it.
    if (!parent || isPlatformTypeSupported(type) != kResultTrue ||
        !zek::platform::windowSystem().canHostView(parent))
        return kResultFalse;
    if (!zek::platform::CRunLoop::current()) {
        mRunLoop = CAudioWrapperVST3RunLoop::fromFrame(getFrame());
        if (!mRunLoop)
            return kResultFalse;
    }
    const tresult base = EditorView::attached(parent, type);
    if (base != kResultOk) {
        mRunLoop.reset();
        return base;
    }
    if (!buildTree(parent)) {
        EditorView::removed();
        mRunLoop.reset();
        return kResultFalse;
    }
    return kResultOk;
}

bool CAudioWrapperVST3Editor::buildTree(void* parent)
{
    using zek::CString;
    CLoopScope scope(mRunLoop.get());
    zek::CObject* root = nullptr;
    zek::CApplication* application = zek::CApplication::instance();
    zek::CErrorList* error = application ? application->initRootObject(root, CString::emptyString())
                                         : ZEK_ERROR("No application.");
    if (error) {
        zek::CSystem::showErrorMessage(error);
        return false;
    }
    mUIRoot = root;
    zek::CErrorList::printAndRelease(root->setAttrChecked(CString("IsVST3"), int32_t(1), true));
    zek::CErrorList::printAndRelease(
        root->setAttrChecked(CString("BaseConnectorRootPtr"), static_cast<void*>(mBaseRoot), true));
    zek::CErrorList::printAndRelease(root->setAttrChecked(CString("ParentWindow"), parent, true));
    zek::CErrorList::printAndRelease(root->setAttrChecked(CString("VisualScale"), mVisualScale, true));
    zek::CErrorList::printAndRelease(
        root->setAttribute(CString("plugin-tech"), CString("VST3 PlugIn Technology by Steinberg"), true));
    if (zek::CErrorList* loadError = root->loadXMLData(CString("UserInterface.xml"), false)) {
        zek::CSystem::showErrorMessage(loadError);
        destroyTree();
        return false;
    }
    mWindowRenderer = dynamic_cast<zek::CWindowRenderer*>(root->findObject(CString("ui.main-window.window-renderer")));
    if (!mWindowRenderer) {
        destroyTree();
        return false;
    }
    return true;
}

void CAudioWrapperVST3Editor::destroyTree()
{
    if (!mUIRoot)
        return;
    CLoopScope scope(mRunLoop.get());
    zek::CObject::destroy(mUIRoot);
    mUIRoot = nullptr;
    mWindowRenderer = nullptr;
}

tresult CAudioWrapperVST3Editor::removed()
{
    destroyTree();
    mRunLoop.reset();
    return EditorView::removed();
}

tresult CAudioWrapperVST3Editor::onWheel(float distance)
{
    if (mWindowRenderer) {
        CLoopScope scope(mRunLoop.get());
        mWindowRenderer->runMouseWheel(distance < 0.0f);
    }
    return kResultOk;
}

tresult CAudioWrapperVST3Editor::onSize(ViewRect* newSize)
{
    if (!newSize)
        return kInvalidArgument;
    CLoopScope scope(mRunLoop.get());
    mWrapper->setWindowSize(newSize->getWidth(), newSize->getHeight());
    return EditorView::onSize(newSize);
}

tresult CAudioWrapperVST3Editor::canResize()
{
    return mWrapper->usesWindowResizing() ? kResultTrue : kResultFalse;
}

tresult CAudioWrapperVST3Editor::checkSizeConstraint(ViewRect* r)
{
    if (!r)
        return kInvalidArgument;
    int32_t minWidth = 0;
    int32_t minHeight = 0;
    if (!mWrapper->getMinWindowSize(minWidth, minHeight))
        return kResultFalse;
    if (r->getWidth() < minWidth)
        r->right = r->left + minWidth;
    if (r->getHeight() < minHeight)
        r->bottom = r->top + minHeight;
    return kResultOk;
}

tresult CAudioWrapperVST3Editor::setContentScaleFactor(ScaleFactor)
{
    return kResultFalse;
}

} // namespace Steinberg::Vst
