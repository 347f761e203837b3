/*
 * Opens one fixed-size top-level window on an X connection of its own, acts as XEmbed embedder for
 * the window that appears inside it, and reads the pixels back as RGB bytes or a PNG. open creates
 * the window unmapped, show maps it and blocks until that happened, and handleEvents then drains
 * the queued events each time it is called. They share one CState; its client, focus and closed
 * fields change only while handleEvents reads events. Once closed is set, the window id is dead:
 * resize then does nothing and the destructor leaves the window alone.
 */
#include "tools/vst3host/EditorWindow.h"

#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/Xutil.h>
#include <png.h>

#include <cstdio>
#include <ostream>

namespace zek::vst3host {

namespace {

// XEmbed's messages (freedesktop.org): {time, message, detail, data1, data2}.
enum : long
{
    kXEmbedEmbeddedNotify = 0,
    kXEmbedWindowActivate = 1,
    kXEmbedWindowDeactivate = 2,
    kXEmbedRequestFocus = 3,
    kXEmbedFocusIn = 4,
    kXEmbedFocusOut = 5,
};
// Detail of a focus-in message: the editor keeps the focus on whichever of its widgets had it,
// instead of moving to its first or last.
constexpr long kXEmbedFocusCurrent = 0;

// The editor's window belongs to the plug-in's connection and can be gone before the
// tool reads that it went (an editor closed right after it opened): a message sent to it
// then fails with BadWindow, which an embedder ignores. Any other error ends the tool,
// as Xlib's own handler does.
XErrorHandler gXlibErrorHandler = nullptr;

// Xlib has one error handler for the whole process, so errors of other connections arrive here too
// and are passed on. Both conditions must hold: a BadWindow from any request but XSendEvent still
// reaches the earlier handler.
int ignoreMessageToGoneWindow(Display* display, XErrorEvent* event)
{
    if (event->error_code == BadWindow && event->request_code == X_SendEvent)
        return 0;
    return gXlibErrorHandler ? gXlibErrorHandler(display, event) : 0;
}

} // namespace

// width and height are the size last asked for, not one read back from the server. focused is kept
// even without a client, so that embed can pass it on to an editor that appears later.
struct CEditorWindow::CState
{
    Display* display = nullptr;
    Window window = 0;
    Atom deleteWindow = 0;
    Atom xembed = 0;
    Window client = 0; // the embedded editor's window, once it appeared
    bool focused = false;
    int width = 0;
    int height = 0;
    bool closed = false;

    // Does nothing without a client. The fifth data word stays zero from the initialisation. The
    // message is only queued here; the next XPending that finds no event waiting flushes it.
    void send(long message, long detail = 0, long data1 = 0)
    {
        if (!client)
            return;
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = client;
        event.xclient.message_type = xembed;
        event.xclient.format = 32;
        event.xclient.data.l[0] = CurrentTime;
        event.xclient.data.l[1] = message;
        event.xclient.data.l[2] = detail;
        event.xclient.data.l[3] = data1;
        // With an empty event mask the server delivers the event to the connection that created
        // the window, here the plug-in's, whatever events that one selected.
        XSendEvent(display, client, False, NoEventMask, &event);
    }
    void sendActivation(std::ostream& log)
    {
        if (!client)
            return;
        send(focused ? kXEmbedWindowActivate : kXEmbedWindowDeactivate);
        send(focused ? kXEmbedFocusIn : kXEmbedFocusOut, kXEmbedFocusCurrent);
        log << (focused ? "embedder: activate" : "embedder: deactivate") << std::endl;
    }
    // One window can be reported by more than one event, and the comparison keeps it from being
    // greeted twice; a different child replaces the former client. The embedded notice goes first
    // and carries the embedder's window id, then the activation if the focus was already here.
    void embed(Window child, std::ostream& log)
    {
        if (child == client)
            return;
        client = child;
        send(kXEmbedEmbeddedNotify, 0, long(window));
        if (focused)
            sendActivation(log);
    }
};

namespace {

// A fixed size: the window follows the editor, the editor does not follow the window.
void setFixedSize(Display* display, Window window, int width, int height)
{
    XSizeHints hints{};
    hints.flags = PMinSize | PMaxSize;
    hints.min_width = hints.max_width = width;
    hints.min_height = hints.max_height = height;
    XSetWMNormalHints(display, window, &hints);
}

} // namespace

std::unique_ptr<CEditorWindow> CEditorWindow::open(int width, int height, const std::string& title,
                                                   std::string& error)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        error = "cannot open the X display (is DISPLAY set?)";
        return nullptr;
    }
    const XErrorHandler previous = XSetErrorHandler(&ignoreMessageToGoneWindow);
    // A second open gets this very function back as the previous handler; storing it would make
    // the handler call itself without end.
    if (previous != &ignoreMessageToGoneWindow)
        gXlibErrorHandler = previous;
    auto state = std::make_unique<CState>();
    state->display = display;
    state->width = width;
    state->height = height;
    const int screen = DefaultScreen(display);
    state->window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, unsigned(width),
                                        unsigned(height), 0, BlackPixel(display, screen), BlackPixel(display, screen));
    XStoreName(display, state->window, title.c_str());
    setFixedSize(display, state->window, width, height);
    state->deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    // With this protocol announced, the window manager asks by a ClientMessage, which handleEvents
    // reads, instead of cutting the connection.
    XSetWMProtocols(display, state->window, &state->deleteWindow, 1);
    // Its own changes, the focus, and the windows that appear in it (the editor's).
    XSelectInput(display, state->window, StructureNotifyMask | SubstructureNotifyMask | FocusChangeMask);
    state->xembed = XInternAtom(display, "_XEMBED", False);
    // The window id goes to code on another connection, so the server must have created the window
    // before open returns.
    XSync(display, False);
    return std::unique_ptr<CEditorWindow>(new CEditorWindow(std::move(state)));
}

CEditorWindow::CEditorWindow(std::unique_ptr<CState> state) : mState(std::move(state)) {}

void CEditorWindow::resize(int width, int height)
{
    // X refuses a window with a zero side, and an unchanged size needs no request.
    if (mState->closed || width < 1 || height < 1 || (width == mState->width && height == mState->height))
        return;
    mState->width = width;
    mState->height = height;
    // The hints go before the resize, otherwise a window manager could hold the window to the old
    // minimum and maximum.
    setFixedSize(mState->display, mState->window, width, height);
    XResizeWindow(mState->display, mState->window, unsigned(width), unsigned(height));
    XSync(mState->display, False);
}

int CEditorWindow::width() const
{
    return mState->width;
}

int CEditorWindow::height() const
{
    return mState->height;
}

CEditorWindow::~CEditorWindow()
{
    // A window already destroyed would raise BadWindow on this request, which the error handler
    // does not swallow.
    if (!mState->closed)
        XDestroyWindow(mState->display, mState->window);
    XCloseDisplay(mState->display);
}

uintptr_t CEditorWindow::windowId() const
{
    return uintptr_t(mState->window);
}

int CEditorWindow::descriptor() const
{
    return ConnectionNumber(mState->display);
}

void CEditorWindow::show()
{
    XMapRaised(mState->display, mState->window);
    for (;;) {
        XEvent event;
        // Takes only structure events out of the queue; focus changes and created children stay
        // there for handleEvents.
        XWindowEvent(mState->display, mState->window, StructureNotifyMask, &event);
        // A child's MapNotify is reported to this window as well, so the window that was mapped is
        // compared.
        if (event.type == MapNotify && event.xmap.window == mState->window)
            break;
    }
}

bool CEditorWindow::handleEvents(std::ostream& log)
{
    CState& s = *mState;
    while (XPending(s.display) > 0) {
        XEvent event;
        XNextEvent(s.display, &event);
        switch (event.type) {
        case CreateNotify:
            if (event.xcreatewindow.parent == s.window)
                s.embed(event.xcreatewindow.window, log);
            break;
        // An editor may create its window elsewhere and move it in. A client moved out to another
        // parent is forgotten, so nothing more is sent to it.
        case ReparentNotify:
            if (event.xreparent.parent == s.window)
                s.embed(event.xreparent.window, log);
            else if (event.xreparent.window == s.client)
                s.client = 0;
            break;
        case DestroyNotify:
            if (event.xdestroywindow.window == s.client)
                s.client = 0;
            break;
        case FocusIn:
        case FocusOut:
            // Moves of the focus inside the window are the editor's own.
            if (event.xfocus.window != s.window || event.xfocus.detail == NotifyInferior ||
                event.xfocus.detail == NotifyPointer)
                break;
            // When the focus moves from this window to the editor's child, the FocusOut has detail
            // NotifyInferior and was skipped above, so focused stays true.
            s.focused = event.type == FocusIn;
            s.sendActivation(log);
            break;
        case ClientMessage:
            // The message code is in the second data word, as send lays it out. The answer is sent
            // whether or not the window has the focus, and is not logged.
            if (event.xclient.message_type == s.xembed && event.xclient.data.l[1] == kXEmbedRequestFocus)
                s.send(kXEmbedFocusIn, kXEmbedFocusCurrent);
            break;
        default:
            break;
        }
        // An XEmbed message has a time in its first word, which could equal the atom's number, so
        // that type is excluded. A close request leaves closed unset: the window still exists, and
        // later events stay queued.
        if (event.type == ClientMessage && event.xclient.message_type != s.xembed &&
            Atom(event.xclient.data.l[0]) == s.deleteWindow)
            return true;
        if (event.type == DestroyNotify && event.xdestroywindow.window == mState->window) {
            mState->closed = true;
            return true;
        }
    }
    return mState->closed;
}

std::string CEditorWindow::capture(int& width, int& height)
{
    width = mState->width;
    height = mState->height;
    // The window must be mapped and lie within the screen, or the server answers BadMatch. Child
    // windows are part of the image.
    XImage* image = XGetImage(mState->display, mState->window, 0, 0, unsigned(width), unsigned(height), AllPlanes,
                              ZPixmap);
    if (!image)
        return {};
    std::string pixels(size_t(width) * size_t(height) * 3, '\0');
    // Shifts the mask down to its lowest set bit and scales the value to 0..255. With mask 0xf800
    // and pixel 0x8000 the shift is 11, the mask becomes 31, and 16 * 255 / 31 gives 131. An empty
    // mask gives 0.
    const auto channel = [](unsigned long pixel, unsigned long mask) {
        int shift = 0;
        while (mask && !(mask & 1)) {
            mask >>= 1;
            ++shift;
        }
        return char(((pixel >> shift) & mask) * 255 / (mask ? mask : 1));
    };
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            // Rows are packed without padding: at width 100, pixel (5, 2) starts at byte (200 + 5)
            // * 3 = 615.
            char* to = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 3];
            to[0] = channel(pixel, image->red_mask);
            to[1] = channel(pixel, image->green_mask);
            to[2] = channel(pixel, image->blue_mask);
        }
    }
    XDestroyImage(image);
    return pixels;
}

namespace {

// Writes 8-bit RGB rows as a PNG; libpng reports errors by longjmp, so nothing here has
// a destructor.
bool writeRgbPng(FILE* file, const unsigned char* pixels, int width, int height)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    // A libpng error in any call below comes back here with a nonzero value. png and info are not
    // changed after this point, so they are still valid to destroy.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, pixels + size_t(y) * size_t(width) * 3);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool CEditorWindow::saveScreenshot(const std::string& path, std::string& error)
{
    int width = 0;
    int height = 0;
    const std::string pixels = capture(width, height);
    if (pixels.empty()) {
        error = "cannot read the window's pixels";
        return false;
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        error = path + ": cannot write";
        return false;
    }
    bool written = writeRgbPng(file, reinterpret_cast<const unsigned char*>(pixels.data()), width, height);
    // Buffered data may reach the disk only on closing, so a full disk can show up here first.
    if (std::fclose(file) != 0)
        written = false;
    if (!written) {
        error = path + ": cannot write the PNG";
        // A half-written PNG is not left behind.
        std::remove(path.c_str());
    }
    return written;
}

} // namespace zek::vst3host
