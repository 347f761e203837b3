#pragma once
// CRenderJob: what a view draws into while its window is painted. Each sector of the
// window's sector map is one job: the painter points the current target at the sector's
// bitmap and the current clip at the part one view may touch, then has the view draw.
// A view that draws at reduced opacity renders into a scratch bitmap and blends it back.
//
// Coordinates: the target's pixel (0, 0) is the window pixel (originX, originY); the
// clip is in target pixels.
//
// Threads: one render thread at a time per job (the painter hands each job to one).

#include "Core/CString.h"
#include "Other/CLinearBitmap.h"

#include <cstdint>

namespace zek {

class CRenderJob
{
public:
    using IntRect = CLinearBitmap::CRect;

    int32_t originX = 0;
    int32_t originY = 0;
    // The rectangle the view being drawn may touch, target pixels.
    IntRect currentClip;
    // The bitmap views draw into: the sector bitmap, or a scratch bitmap while a view
    // blends.
    CLinearBitmap* currentTarget = nullptr;
    // The image-set range of the draw, read by controls.
    CString imageSetRange;
    CLinearBitmap scratchBitmaps[3];
};

} // namespace zek
