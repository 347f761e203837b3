#include "tools/vst3host/EditorWindow.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <cstdio>

namespace zek::vst3host {

struct CEditorWindow::CState
{
    Display* display = nullptr;
    Window window = 0;
    Atom deleteWindow = 0;
    int width = 0;
    int height = 0;
    bool closed = false;
};

std::unique_ptr<CEditorWindow> CEditorWindow::open(int width, int height, const std::string& title,
                                                   std::string& error)
{
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        error = "cannot open the X display (is DISPLAY set?)";
        return nullptr;
    }
    auto state = std::make_unique<CState>();
    state->display = display;
    state->width = width;
    state->height = height;
    const int screen = DefaultScreen(display);
    state->window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, unsigned(width),
                                        unsigned(height), 0, BlackPixel(display, screen), BlackPixel(display, screen));
    XStoreName(display, state->window, title.c_str());
    // A fixed size: the editor does not follow the window.
    XSizeHints hints{};
    hints.flags = PMinSize | PMaxSize;
    hints.min_width = hints.max_width = width;
    hints.min_height = hints.max_height = height;
    XSetWMNormalHints(display, state->window, &hints);
    state->deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, state->window, &state->deleteWindow, 1);
    XSelectInput(display, state->window, StructureNotifyMask);
    XSync(display, False);
    return std::unique_ptr<CEditorWindow>(new CEditorWindow(std::move(state)));
}

CEditorWindow::CEditorWindow(std::unique_ptr<CState> state) : mState(std::move(state)) {}

CEditorWindow::~CEditorWindow()
{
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
        XWindowEvent(mState->display, mState->window, StructureNotifyMask, &event);
        if (event.type == MapNotify)
            break;
    }
}

bool CEditorWindow::handleEvents()
{
    while (XPending(mState->display) > 0) {
        XEvent event;
        XNextEvent(mState->display, &event);
        if (event.type == ClientMessage && Atom(event.xclient.data.l[0]) == mState->deleteWindow)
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
    XImage* image = XGetImage(mState->display, mState->window, 0, 0, unsigned(width), unsigned(height), AllPlanes,
                              ZPixmap);
    if (!image)
        return {};
    std::string pixels(size_t(width) * size_t(height) * 3, '\0');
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
    if (std::fclose(file) != 0)
        written = false;
    if (!written) {
        error = path + ": cannot write the PNG";
        std::remove(path.c_str());
    }
    return written;
}

} // namespace zek::vst3host
