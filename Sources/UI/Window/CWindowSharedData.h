#pragma once
// CWindowSharedData: the data the windows of one editor share ("ui.window-shared-data").
// So far only what the view core reads: the frame time, the input record and the two
// hover services. Painting, popups, focus and the prepare threads join it with the
// window renderer.
//
// Threads: the UI thread.

#include "Core/CObject.h"
#include "UI/Window/CHIDInfo.h"

namespace zek {

class CWindowSharedData : public CObject
{
public:
    // Frame time in seconds, stamped by the render timer.
    double frameTime = 0.0;
    // The input record (pointer in screen points among others).
    CHIDInfo hidInfo;

    // Stamps the frame time: seconds since the process started.
    void updateTime();
    // Prepares the image layers the views queued for this paint, on the calling thread
    // and up to maxExtraThreads workers; nothing is queued yet.
    void prepareLayers(int32_t maxExtraThreads);

    // The view under the mouse in the renderer's window, or null. None until the window
    // renderer hit-tests.
    virtual CObject* findWindowAt(CObject* renderer, bool hintOnly, bool skipClickThrough);
    // Keeps the hover chain for a new top view; nothing until the window renderer routes
    // the mouse.
    [[nodiscard]] virtual CErrorList* updateTopView(CObject* view);

    static CObject* create();
};

} // namespace zek
