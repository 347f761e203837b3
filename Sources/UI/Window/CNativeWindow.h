#pragma once
// CNativeWindow: an editor window or popup on the window system. It owns its platform
// window (created by the renderer with its frame and style), carries the popup and
// main-window flags, and installs the content view bound to the renderer: one that takes
// dropped files when the renderer's "is-drop-files-enabled" is true, a plain one
// otherwise. A popup never becomes the key window. The content view comes from the window
// system in use (Platform/WindowSystem.h, windowSystem()), which made the window too.
//
// Threads: the UI thread.

#include "Platform/WindowSystem.h"

#include <memory>

namespace zek {

class CObject;
class CWindowContentView;

class CNativeWindow final : public platform::CPlatformWindowDelegate
{
public:
    // Takes the window and becomes its delegate.
    explicit CNativeWindow(std::unique_ptr<platform::CPlatformWindow> window);
    // Destroys the window, its content view with it.
    ~CNativeWindow() override;
    CNativeWindow(const CNativeWindow&) = delete;
    CNativeWindow& operator=(const CNativeWindow&) = delete;

    // Stores the flags; turns redrawing on screen-profile changes off; gives the window a
    // shadow; replaces its content view by a new content view of the same bounds bound to
    // the renderer, which becomes the first responder.
    void initZekWindow(CObject* renderer, bool isPopupWindow, bool isMainWindow);

    // Binds a platform view to the renderer as its content view (the drop-files kind when
    // the renderer's "is-drop-files-enabled" is true); the view owns the new client,
    // which it returns. For a native window's view and a view in a host's view alike.
    static CWindowContentView* bindContentView(platform::CPlatformView& view, CObject* renderer);

    bool canBecomeKeyWindow() const override { return !mIsPopupWindow; }

    bool isPopupWindow() const { return mIsPopupWindow; }
    bool isMainWindow() const { return mIsMainWindow; }
    platform::CPlatformWindow& window() { return *mWindow; }
    // The bound content view, or null before initZekWindow.
    CWindowContentView* content() const;

private:
    std::unique_ptr<platform::CPlatformWindow> mWindow;
    bool mIsPopupWindow = false;
    bool mIsMainWindow = false;
};

} // namespace zek
