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
// Threads: the host's UI thread.

#include <cstdint>

extern "C" {

struct ZekHeadlessParent
{
    uint32_t structSize; // sizeof(ZekHeadlessParent): a record of another size is refused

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
};

} // extern "C"

namespace zek::platform {

// The platform type of a ZekHeadlessParent, as hosts name platform types.
inline constexpr const char* kHeadlessHostViewType = "ZekHeadlessParent";

} // namespace zek::platform
