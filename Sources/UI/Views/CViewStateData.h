#pragma once
// CViewStateData: a view's state record, owned by its CViewBaseState layer and made when
// the view first needs one. So far what the drawing reads: the snapshots of the states
// in effect and the cross-fade between two of them (CView::beginDraw draws the "from"
// snapshot, and while a cross-fade runs the "to" snapshot over it by morphFactor). The
// states, commands and morphs that fill it arrive with the view states.
//
// Threads: the UI thread.

#include "Core/CString.h"
#include "Core/CZekMemAllocator.h"

namespace zek {

// What the drawing needs to know of the states in effect.
struct CViewStateSnapshot
{
    CString stateNames;    // the active states in ascending order, blank-separated
    CString colorState;    // the colour-state suffix of the colour table
    CString imageSetRange; // the image-set range in effect
};

class CViewStateData : public CZekMemAllocator
{
public:
    // A cross-fade from fromSnapshot to toSnapshot is in progress.
    bool isStateMorphRunning = false;
    CViewStateSnapshot fromSnapshot;
    // Position of the cross-fade, 0 (from) to 1 (to).
    double morphFactor = 0.0;
    CViewStateSnapshot toSnapshot;
};

} // namespace zek
