#pragma once
// The host's top-level X11 window an editor is attached to (zek_vst3host --editor), on a
// connection of the host's own to the display named by DISPLAY: made at the editor's
// size, titled, mapped; the window manager's close button asks to close it.
//
// An XEmbed embedder, as GTK hosts are: the editor's window that appears in it hears
// XEMBED_EMBEDDED_NOTIFY; as the top-level window gains and loses the focus (whatever
// the focus event's mode, grabs included, as such hosts answer) the editor hears
// WINDOW_ACTIVATE and FOCUS_IN, or WINDOW_DEACTIVATE and FOCUS_OUT; its REQUEST_FOCUS is
// answered with FOCUS_IN. Each message sent is logged ("embedder: activate",
// "embedder: deactivate") on the log stream given to handleEvents.
//
// Threads: the main thread.

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>

namespace zek::vst3host {

class CEditorWindow
{
public:
    // Null with error set when the display cannot be opened.
    static std::unique_ptr<CEditorWindow> open(int width, int height, const std::string& title, std::string& error);
    ~CEditorWindow();
    CEditorWindow(const CEditorWindow&) = delete;
    CEditorWindow& operator=(const CEditorWindow&) = delete;

    // The window's id, as the editor's parent of type "X11EmbedWindowID".
    uintptr_t windowId() const;
    // The connection's descriptor, for the run loop to watch.
    int descriptor() const;
    // Maps the window and waits until the server shows it.
    void show();
    // Gives the window a new fixed size (the editor's, after it changed).
    void resize(int width, int height);
    int width() const;
    int height() const;
    // Handles the host connection's events (the XEmbed side included); true once the
    // window was asked to close or is gone.
    bool handleEvents(std::ostream& log);
    // What the window shows now (the editor's child window included) as an 8-bit RGB
    // PNG; false with error set on failure.
    bool saveScreenshot(const std::string& path, std::string& error);
    // The window's pixels as R, G, B bytes, rows from the top; empty on failure.
    std::string capture(int& width, int& height);

private:
    struct CState;
    explicit CEditorWindow(std::unique_ptr<CState> state);
    std::unique_ptr<CState> mState;
};

} // namespace zek::vst3host
