#pragma once
// The VST3 editor interfaces as C++ classes (see FUnknown.h for why their layout is
// travesty's): the plug-in's view (IPlugView) and its content scale
// (IPlugViewContentScaleSupport), the host's frame around it (IPlugFrame), and on Linux
// the host's run loop (Linux::IRunLoop) with the handlers a plug-in registers there.
// Methods in the published order; never reorder them.

#include "SDK/FUnknown.h"

#include <travesty/view.h>

namespace Steinberg {

using FIDString = const char*;

// The platform types a host names in attached and isPlatformTypeSupported.
inline constexpr FIDString kPlatformTypeHWND = V3_VIEW_PLATFORM_TYPE_HWND;
inline constexpr FIDString kPlatformTypeNSView = V3_VIEW_PLATFORM_TYPE_NSVIEW;
inline constexpr FIDString kPlatformTypeX11EmbedWindowID = V3_VIEW_PLATFORM_TYPE_X11;

// A view's rectangle in pixels: left and top inclusive, right and bottom exclusive.
struct ViewRect
{
    int32 left = 0;
    int32 top = 0;
    int32 right = 0;
    int32 bottom = 0;

    int32 getWidth() const { return right - left; }
    int32 getHeight() const { return bottom - top; }
};

class IPlugFrame;

class IPlugView : public FUnknown
{
public:
    virtual tresult isPlatformTypeSupported(FIDString type) = 0;
    // parent: the host's native view of that type (an X11 window id on Linux).
    virtual tresult attached(void* parent, FIDString type) = 0;
    virtual tresult removed() = 0;
    virtual tresult onWheel(float distance) = 0;
    virtual tresult onKeyDown(char16 key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult onKeyUp(char16 key, int16 keyCode, int16 modifiers) = 0;
    virtual tresult getSize(ViewRect* size) = 0;
    virtual tresult onSize(ViewRect* newSize) = 0;
    virtual tresult onFocus(TBool state) = 0;
    // The host's frame (null: none any more); the view may keep it with a reference.
    virtual tresult setFrame(IPlugFrame* frame) = 0;
    virtual tresult canResize() = 0;
    virtual tresult checkSizeConstraint(ViewRect* rect) = 0;

    static constexpr TUID iid = V3_ID_COPY(v3_plugin_view_iid);
};

class IPlugFrame : public FUnknown
{
public:
    virtual tresult resizeView(IPlugView* view, ViewRect* newSize) = 0;

    static constexpr TUID iid = V3_ID_COPY(v3_plugin_frame_iid);
};

class IPlugViewContentScaleSupport : public FUnknown
{
public:
    using ScaleFactor = float;
    virtual tresult setContentScaleFactor(ScaleFactor factor) = 0;

    static constexpr TUID iid = V3_ID_COPY(v3_plugin_view_content_scale_iid);
};

namespace Linux {

using FileDescriptor = int;
using TimerInterval = uint64; // milliseconds

class IEventHandler : public FUnknown
{
public:
    virtual void onFDIsSet(FileDescriptor fd) = 0;

    static constexpr TUID iid = V3_ID_COPY(v3_event_handler_iid);
};

class ITimerHandler : public FUnknown
{
public:
    virtual void onTimer() = 0;

    static constexpr TUID iid = V3_ID_COPY(v3_timer_handler_iid);
};

// Offered by the host's frame (queryInterface on IPlugFrame). Handlers are called on
// the host's UI thread; the host keeps a reference to each registered handler until it
// is unregistered.
class IRunLoop : public FUnknown
{
public:
    virtual tresult registerEventHandler(IEventHandler* handler, FileDescriptor fd) = 0;
    virtual tresult unregisterEventHandler(IEventHandler* handler) = 0;
    virtual tresult registerTimer(ITimerHandler* handler, TimerInterval milliseconds) = 0;
    virtual tresult unregisterTimer(ITimerHandler* handler) = 0;

    static constexpr TUID iid = V3_ID_COPY(v3_run_loop_iid);
};

} // namespace Linux

} // namespace Steinberg

namespace Steinberg::abi_check {
static_assert(sizeof(ViewRect) == sizeof(v3_view_rect) && offsetof(ViewRect, left) == offsetof(v3_view_rect, left) &&
                  offsetof(ViewRect, top) == offsetof(v3_view_rect, top) &&
                  offsetof(ViewRect, right) == offsetof(v3_view_rect, right) &&
                  offsetof(ViewRect, bottom) == offsetof(v3_view_rect, bottom),
              "ViewRect differs from v3_view_rect");
} // namespace Steinberg::abi_check
