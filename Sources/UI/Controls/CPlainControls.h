#pragma once
// The basic controls whose markup binding adds nothing to their base's:
// CSpotlightBase ("ui:spotlight-base") and CMouseMoveNotifier ("ui:mouse-move-notifier")
// have CView's, CStatusLineController
// ("ui:status-line-controller") has CFrame's. This file holds their constructed state;
// their drawing and input come with each class.
//
// Threads: the UI thread.

#include "Core/CTarget.h"
#include "UI/Controls/CFrame.h"
#include "UI/Views/CView.h"

namespace zek {

class CSpotlightBase : public CView
{
public:
    static CObject* create();
};

class CStatusLineController : public CFrame
{
public:
    static CObject* create();
};

class CMouseMoveNotifier : public CView
{
public:
    // The fifteen mouse events a notifier can pass on, in the order of its texts.
    static constexpr int32_t kMouseEventCount = 15;
    static const char* const kMouseEventAttributes[kMouseEventCount];

    CMouseMoveNotifier();

    static CObject* create();

private:
    CString mEventTexts[kMouseEventCount]; // filled from the attributes at initialisation
    CTarget<CView*> mTargetView;            // "target-view"
};

} // namespace zek
