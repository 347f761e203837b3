#pragma once
// The basic controls whose markup binding adds nothing to their base's:
// CSpotlightBase ("ui:spotlight-base"), CPicture ("ui:picture") and CMouseMoveNotifier
// ("ui:mouse-move-notifier") have CView's, CStatusLineController
// ("ui:status-line-controller") has CFrame's. This file holds their constructed state;
// their drawing and input come with each class.
//
// Threads: the UI thread.

#include "Core/CTarget.h"
#include "UI/Controls/CFrame.h"
#include "UI/Views/CView.h"

namespace zek {

class CPicture : public CView
{
public:
    static CObject* create();

private:
    CTarget<CView*> mAlignmentTarget; // "pic-alignment-target"
};

} // namespace zek
