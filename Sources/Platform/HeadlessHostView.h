#pragma once
// The host view of the headless back-end: what a host passes as the parent of an editor
// whose platform type is kHeadlessHostViewType. It is a plain C record, so that a host in
// another module (a test host loading the bundle) can make one, hand its address to
// IPlugView::attached and see what the editor drew, without sharing a C++ object with the
// plug-in (whose window system is its own copy).
//
// The host fills the first part and keeps the record alive and in place while a view is
// inside. The plug-in's headless back-end fills the second part when its view goes in
// and clears it when the view goes:
//   view            opaque, not null while a view is inside (one view at a time)
//   display(record) one display pass of the view, as an expose event asks: the invalid
//                   part is drawn through the view's client; then pixels are current
//   pixels          the view's surface after the last pass: pixelHeight rows from the
//                   top, pixelWidth pixels of R, G, B, A, stride bytes a row; valid until
//                   the next call into the plug-in
//
// The host may also say where its top-level window lies (the window that holds its
// view, as a desktop shows it): window* in the same space as x and y. A width or height
// of 0 says nothing: the host view is all there is. A record of the first size (up to
// stride, kZekHeadlessParentSizeWithoutWindow) is taken too, and says nothing of it.
//
// Threads: the host's UI thread.

#include <cstddef>
#include <cstdint>

extern "C" {

struct ZekHeadlessParent
{
    uint32_t structSize; // sizeof(ZekHeadlessParent) (or the size without the window, below):
                         // a record of another size is refused

    // Set by the host.
    double x;            // the host view's top-left corner in global points, from the top
    double y;            //   left of the main display, y down
    double backingScale; // device pixels per point; 0 counts as 1

    // Set by the plug-in.
    void* view;
    void (*display)(ZekHeadlessParent* record);
    const uint8_t* pixels;
    int32_t pixelWidth;
    int32_t pixelHeight;
    int32_t stride;

    // Set by the host: its top-level window's top-left corner (global points, from the
    // top left of the main display, y down) and size.
    double windowX;
    double windowY;
    double windowWidth;
    double windowHeight;
};

} // extern "C"

// The size of a record without the host's window.
inline constexpr uint32_t kZekHeadlessParentSizeWithoutWindow = offsetof(ZekHeadlessParent, windowX);

namespace zek::platform {

// The platform type of a ZekHeadlessParent, as hosts name platform types.
inline constexpr const char* kHeadlessHostViewType = "ZekHeadlessParent";

} // namespace zek::platform
