#pragma once
// CWindowSharedData: the data the windows of one editor share ("ui.window-shared-data").
// So far only what the view core reads: the frame time, the input record and the two
// hover services. Painting, popups, focus and the prepare threads join it with the
// window renderer.
//
// Threads: the UI thread.

#include "Core/CObject.h"
#include "Other/CLinearBitmap.h"
#include "UI/Window/CHIDInfo.h"

namespace zek {

class CColor;
class CImageLayer;

class CWindowSharedData : public CObject
{
public:
    // Frame time in seconds, stamped by the render timer.
    double frameTime = 0.0;
    // The input record (pointer in screen points among others).
    CHIDInfo hidInfo;

    // The view under the mouse in the renderer's window, or null. None until the window
    // renderer hit-tests.
    virtual CObject* findWindowAt(CObject* renderer, bool hintOnly, bool skipClickThrough);
    // Keeps the hover chain for a new top view; nothing until the window renderer routes
    // the mouse.
    [[nodiscard]] virtual CErrorList* updateTopView(CObject* view);

    // Has a view's draw record filled from the layer at the window's scale, with the
    // colour and opacity the view chose (CLinearBitmap::prepareLayerDraw). Until the
    // prepare threads exist the layer is resampled and the record filled at once.
    void queueLayerPrepare(CLinearBitmap::CLayerDraw* record, CImageLayer* layer, const CColor* color,
                           bool opacityAlone, double opacity, double scale);

    static CObject* create();
};

} // namespace zek
