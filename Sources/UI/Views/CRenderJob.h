#pragma once
// CRenderJob: what the window's painter hands a view to draw into (CView::beginDraw): a
// bitmap covering one part of the window, the rectangle of it the view may touch, the
// bitmap being drawn into at the moment and three scratch bitmaps for the opacity layer
// and the two sides of a cross-fade. The painter owns the job and fills its fields; the
// view only moves the current target, the range text and the colour state while it
// draws.
//
// Coordinates: x, y, width and height place the job's bitmap in window pixels; the clip
// rectangle and everything drawn into the target are in the job bitmap's own pixels
// (window pixels minus x, y).
//
// Threads: one job is drawn by one thread at a time (the painter's render threads).

#include "Core/CString.h"
#include "Core/CZekMemAllocator.h"
#include "Other/CLinearBitmap.h"

#include <cstdint>

namespace zek {

class CRenderJob : public CZekMemAllocator
{
public:
    CRenderJob() = default;
    CRenderJob(const CRenderJob&) = delete;
    CRenderJob& operator=(const CRenderJob&) = delete;

    // The job bitmap's origin and size in window pixels.
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    // Job-bitmap pixels the view being drawn may touch.
    CLinearBitmap::CRect clip;
    // The bitmap drawing goes to now: the job bitmap, or a scratch bitmap while beginDraw
    // draws through a layer. Not owned.
    CLinearBitmap* target = nullptr;
    // The image-set range the view's state asks for during this draw (read by controls).
    CString imageSetRange;
    // The colour-table state the view's colours are looked up in during this draw (set
    // by beginDraw; -1: the table's own stateIndex).
    int32_t colorStateIndex = -1;
    // Opacity layer, cross-fade "from" and "to" layers; sized by beginDraw as needed.
    CLinearBitmap scratch[3];
};

} // namespace zek
