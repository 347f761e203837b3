/*
 * Wraps a platform window as its delegate and gives it a content view. initZekWindow creates the
 * platform view, bindContentView attaches the client that serves the renderer, and content finds
 * that client again through the window.
 */
#include "UI/Window/CNativeWindow.h"

#include "Core/CObject.h"
#include "UI/Window/CWindowContentView.h"

namespace zek {

CNativeWindow::CNativeWindow(std::unique_ptr<platform::CPlatformWindow> window) : mWindow(std::move(window))
{
    mWindow->setDelegate(this);
}

CNativeWindow::~CNativeWindow()
{
    // Detached first, so that destroying the window cannot call back into this object during its
    // destructor.
    mWindow->setDelegate(nullptr);
    mWindow.reset();
}

void CNativeWindow::initZekWindow(CObject* renderer, bool isPopupWindow, bool isMainWindow)
{
    mIsPopupWindow = isPopupWindow;
    mIsMainWindow = isMainWindow;
    if (mWindow->displaysWhenScreenProfileChanges())
        mWindow->setDisplaysWhenScreenProfileChanges(false);
    mWindow->setHasShadow(true);

    const platform::CRectF bounds = mWindow->contentView() ? mWindow->contentView()->bounds() : platform::CRectF{};
    std::unique_ptr<platform::CPlatformView> view = platform::windowSystem().createView(bounds);
    bindContentView(*view, renderer);
    // Kept as a raw pointer because the move below empties view, and the first responder is set
    // after that.
    platform::CPlatformView* installed = view.get();
    mWindow->setContentView(std::move(view));
    mWindow->makeFirstResponder(installed);
}

CWindowContentView* CNativeWindow::bindContentView(platform::CPlatformView& view, CObject* renderer)
{
    std::unique_ptr<CWindowContentView> content;
    if (renderer && renderer->getAttrBool("is-drop-files-enabled"))
        content = std::make_unique<CWindowContentViewDropFiles>(&view);
    else
        content = std::make_unique<CWindowContentView>(&view);
    content->initZekWindow(renderer);
    CWindowContentView* bound = content.get();
    view.setClient(std::move(content));
    return bound;
}

CWindowContentView* CNativeWindow::content() const
{
    platform::CPlatformView* view = mWindow->contentView();
    // The cast also gives null when the view's client is of another kind.
    return view ? dynamic_cast<CWindowContentView*>(view->client()) : nullptr;
}

} // namespace zek
