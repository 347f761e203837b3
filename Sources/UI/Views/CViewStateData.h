#pragma once
// CViewStateData: a view's state record, owned by its CViewBaseState layer and made when
// the view first needs one (UI/Views/CViewBaseState.h says when and how it changes).
//
// It holds the states the view knows (states: name -> defining object) and those active
// now (activeStates, in CString::compare order), the commands bound to event names, the
// view's own values of every attribute some state sets (baseValues, with the default
// "duration" and "morph-duration"), and the two kinds of animation:
//   - the cross-fade of snapshots: the drawing (CView::beginDraw) draws fromSnapshot, and
//     while isStateMorphRunning also toSnapshot over it by morphFactor; nextSnapshot is
//     the latest request, queued behind the running fade;
//   - the eased morphs of "opacity", "width" and "height".
// Equal stateNames in fromSnapshot and toSnapshot mean that no cross-fade is in progress.
//
// Threads: the UI thread; the render threads read the snapshots and morphFactor while
// the UI thread waits for them.

#include "Core/CArray.h"
#include "Core/CMap.h"
#include "Core/CString.h"
#include "Core/CStringMapOrder.h"
#include "Core/CVariantMap.h"
#include "Core/CZekMemAllocator.h"

namespace zek {

class CObject;

// What the drawing needs to know of the states in effect.
struct CViewStateSnapshot
{
    CString stateNames;    // the active states in ascending order, blank-separated
    CString colorState;    // the colour-state suffix of the colour table
    CString imageSetRange; // the image-set range in effect
};

// One eased morph of a numeric attribute; times are frame times in seconds.
struct CViewMorph
{
    CString attrName;
    double currentValue = 0.0;
    bool isDone = true;
    bool isPercent = false; // written back as text with a trailing "%"
    double startValue = 0.0;
    double targetValue = 0.0;
    double startTime = 0.0;
    double endTime = 0.0;
};

class CViewStateData : public CZekMemAllocator
{
public:
    // Event name -> command objects in order of registration, each once (not owned).
    CMap<CString, CArray<CObject*>> commands;
    // The active states; the value is always true.
    CMap<CString, bool> activeStates;
    // The view's own colour state and range, with empty stateNames.
    CViewStateSnapshot baseSnapshot;
    // Attribute name -> the view's own text of it, for every attribute a state sets.
    CVariantMap baseValues;
    bool isStateMorphRunning = false;
    bool isAttrMorphRunning = false;
    CViewStateSnapshot fromSnapshot;
    // Position of the cross-fade, 0 (from) to 1 (to).
    double morphFactor = 0.0;
    CViewStateSnapshot toSnapshot;
    CViewStateSnapshot nextSnapshot;
    double stateMorphDuration = 0.0;
    double stateMorphStart = 0.0;
    double stateMorphEnd = 0.0;
    CViewMorph opacityMorph;
    CViewMorph widthMorph;
    CViewMorph heightMorph;
    // State name -> its defining object (normally a CViewState; not owned).
    CMap<CString, CObject*> states;
};

} // namespace zek
