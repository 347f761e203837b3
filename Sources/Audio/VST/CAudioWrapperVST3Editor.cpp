#include "Audio/VST/CAudioWrapperVST3Editor.h"

#include "Audio/VST/CAudioWrapperVST3.h"
#include "Audio/VST/CAudioWrapperVST3RunLoop.h"
#include "Core/CApplication.h"
#include "Core/CErrorList.h"
#include "Core/CObject.h"
#include "Core/CSystem.h"
#include "Core/FaultLines.h"
#include "Platform/WindowSystem.h"
#include "SDK/HostCallGuard.h"
#include "SDK/HostNotifications.h"
#include "UI/Window/CWindowRenderer.h"
#include "UI/Window/CWindowSharedData.h"

#include <cstring>
#include <utility>

namespace Steinberg::Vst {

namespace {

// The loop the editor's work runs on, installed as the thread's current loop for a host
// call with the editor's own window system (nothing when the thread's own loop serves).
using CLoopScope = CAudioWrapperVST3RunLoop::CScope;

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
    // A host that never called removed(): the frame's loop leaves the notifications and
    // the tree goes here, and nothing may leave a destructor (the host would end).
    takeFrameLoopBack();
    zek::runLoggedStep("destroying the editor's tree, left unfinished", [this] { destroyTree(); });
    mRunLoop.reset();
    mHostWindowSystem.reset();
}

void* CAudioWrapperVST3Editor::findInterface(const TUID iid)
{
    if (void* found = findListedInterface<IPlugViewContentScaleSupport>(this, iid))
        return found;
    return EditorView::findInterface(iid);
}

tresult CAudioWrapperVST3Editor::isPlatformTypeSupported(FIDString type)
try {
    return zek::platform::isHostViewTypeSupported(type) ? kResultTrue : kResultFalse;
}
ZEK_HOST_CALL_CATCH(kInternalError)

tresult CAudioWrapperVST3Editor::attached(void* parent, FIDString type)
try {
    HostCallScope hostCall;
    if (mUIRoot)
        return kResultFalse;
    if (!parent || isPlatformTypeSupported(type) != kResultTrue)
        return kResultFalse;
    // A type the window system in use does not take gets a back-end of its own (an X11
    // window: a connection to the display), which lives while the view is attached.
    mHostWindowSystem = zek::platform::openHostViewWindowSystem(type);
    zek::platform::CWindowSystem& system =
        mHostWindowSystem ? *mHostWindowSystem : zek::platform::windowSystem();
    // The parent means what its type says: only a type the window system takes is
    // handed on to it.
    if (!system.acceptsHostViewType(type) || !system.canHostView(parent)) {
        detachFailed();
        return kResultFalse;
    }
    // A back-end of its own needs the host's loop, which watches its descriptor.
    if (mHostWindowSystem || !zek::platform::CRunLoop::current()) {
        mRunLoop = CAudioWrapperVST3RunLoop::fromFrame(getFrame());
        if (!mRunLoop || !mRunLoop->setWindowSystem(mHostWindowSystem.get())) {
            detachFailed();
            return kResultFalse;
        }
    }
    const tresult base = EditorView::attached(parent, type);
    if (base != kResultOk) {
        detachFailed();
        return base;
    }
    if (!buildTree(parent)) {
        EditorView::removed();
        detachFailed();
        return kResultFalse;
    }
    return kResultOk;
}
ZEK_HOST_CALL_CATCH(kInternalError)

void CAudioWrapperVST3Editor::detachFailed()
{
    mRunLoop.reset();
    mHostWindowSystem.reset();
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
        root->setAttrChecked(CString("HostViewSizer"), static_cast<void*>(static_cast<zek::CHostViewSizer*>(this)), true));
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
    // Taken from the view first: a teardown that throws leaves what it did not finish
    // behind, and nothing (the destructor, a second removed) destroys it a second time.
    // An edit in progress ends as leaving it does, while its windows are whole: what was
    // typed into a name box or a read-out, or for a name box on its way, is kept.
    if (zek::CWindowSharedData* shared = mWindowRenderer ? mWindowRenderer->sharedData() : nullptr) {
        zek::CErrorList::printAndRelease(shared->pendingEdit.endByPress(*mWindowRenderer));
        zek::CErrorList::printAndRelease(mWindowRenderer->endEdit(*shared));
    }
    zek::CObject* root = std::exchange(mUIRoot, nullptr);
    mWindowRenderer = nullptr;
    zek::CObject::destroy(root);
}

void CAudioWrapperVST3Editor::requestHostViewResize()
{
    // Never from inside the call under way (the host may hold a lock of its own there):
    // from the host's loop, which drops what is queued when the view leaves it.
    if (zek::platform::CRunLoop* loop = zek::platform::CRunLoop::current())
        loop->post([this] { resizeToStoredScale(); });
}

void CAudioWrapperVST3Editor::resizeToStoredScale()
{
    if (!mWindowRenderer)
        return;
    mWrapper->computeWindowSize();
    mVisualScale = mWrapper->uiScale();
    ViewRect wanted{0, 0, mWrapper->windowWidth(), mWrapper->windowHeight()};
    IPlugFrame* frame = getFrame();
    if (!frame || frame->resizeView(this, &wanted) != kResultTrue || !mWindowRenderer)
        return;
    // A host that took the size tells it with onSize (the SDK's editorhost, Ardour), or
    // not at all.
    rect = wanted;
    zek::CErrorList::printAndRelease(mWindowRenderer->applyHostScale());
}

tresult CAudioWrapperVST3Editor::removed()
try {
    HostCallScope hostCall;
    // First, so that nothing of the notifications stays on the frame's loop even when the
    // teardown throws.
    takeFrameLoopBack();
    // The tree's views go on their window system, which goes after the loop that serves it.
    destroyTree();
    mRunLoop.reset();
    mHostWindowSystem.reset();
    return EditorView::removed();
}
ZEK_HOST_CALL_CATCH(kInternalError)

tresult CAudioWrapperVST3Editor::onWheel(float distance)
try {
    HostCallScope hostCall;
    if (mWindowRenderer) {
        CLoopScope scope(mRunLoop.get());
        mWindowRenderer->runMouseWheel(distance < 0.0f);
    }
    return kResultOk;
}
ZEK_HOST_CALL_CATCH(kInternalError)

tresult CAudioWrapperVST3Editor::onSize(ViewRect* newSize)
try {
    HostCallScope hostCall;
    if (!newSize)
        return kInvalidArgument;
    CLoopScope scope(mRunLoop.get());
    mWrapper->setWindowSize(newSize->getWidth(), newSize->getHeight());
    return EditorView::onSize(newSize);
}
ZEK_HOST_CALL_CATCH(kInternalError)

tresult CAudioWrapperVST3Editor::canResize()
try {
    return mWrapper->usesWindowResizing() ? kResultTrue : kResultFalse;
}
ZEK_HOST_CALL_CATCH(kInternalError)

tresult CAudioWrapperVST3Editor::checkSizeConstraint(ViewRect* r)
try {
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
ZEK_HOST_CALL_CATCH(kInternalError)

tresult CAudioWrapperVST3Editor::setContentScaleFactor(ScaleFactor)
try {
    return kResultFalse;
}
ZEK_HOST_CALL_CATCH(kInternalError)

} // namespace Steinberg::Vst
