#pragma once
// Drawing the basic controls without a window renderer: the controls' class table
// beside the view tests' classes, an image-set object tag of its own, and what the
// painter does for one view (prepare, prepare the queued layers, draw into a job
// clipped to the view).

#include "../../Core/EventTestSupport.h"
#include "../Views/DrawTestSupport.h"

#include "UI/Controls/ControlsClassTable.h"
#include "UI/Resources/CImageSetObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace zek::test {

inline void registerControlTestClasses()
{
    registerDrawTestClasses();
    static const CClassTableEntry table[] = {
        {"test:controls-imageset", CImageSetObject::create, CImageSetObject::registerClass},
        {nullptr, nullptr, nullptr},
    };
    registerClassTableOnce(table);
    registerClassTableOnce(controlsClassTable());
}

// The view tests' window with "ui" an event bridge on this thread, so that views hear
// the events of the views they listen to (a frame its caption's "title-changed").
class ControlsWindowTest : public ViewWindowTest
{
protected:
    void SetUp() override
    {
        registerControlTestClasses();
        registerEventTestClasses();
        registry = new CObjectListenerRegistry();
        root = CObject::create();
        root->initAsRoot(registry);
        ui = add(root, "ui", "test:bridge");
        add(ui, "window-shared-data", "test:window-shared-data");
        add(ui, "palette", "test:palette");
        renderer = static_cast<CWindowRenderer*>(add(ui, "window", "test:window-renderer"));
    }
};

// The painter's first steps for several views: each prepares, then the window prepares
// the layers they queued (records live until the next preparation).
inline void prepareViews(std::initializer_list<CView*> views)
{
    for (CView* view : views)
        view->setDrawPrepared(view->prepareDraw());
    if (views.size() > 0)
        (*views.begin())->windowSharedData()->prepareLayers(0);
}

// The painter's steps for one view: prepareDraw, the window's layer preparation, then
// beginDraw into the job with its clip cut to the view's visible rectangle. Whether the
// view was drawn.
inline bool paintView(CView* view, CTestJob& job)
{
    view->setDrawPrepared(view->prepareDraw());
    view->windowSharedData()->prepareLayers(0);
    if (!view->isDrawPrepared())
        return false;
    const CPixelRect& r = view->drawLayers()[1]->visibleRect;
    job.job.clip = CLinearBitmap::CRect{r.x - job.job.x, r.y - job.job.y, r.width, r.height};
    EXPECT_EQ(takeMessage(view->beginDraw(&job.job)), "");
    return true;
}

// What a render thread does for a prepared view in one sector: draw with the job's clip
// cut to the part of the view the job covers (nothing when they do not meet). The error
// text, empty on success.
inline std::string drawSector(CView* view, CTestJob& job)
{
    const CPixelRect& r = view->drawLayers()[1]->visibleRect;
    const int32_t left = std::max(r.x, job.job.x);
    const int32_t top = std::max(r.y, job.job.y);
    const int32_t right = std::min(r.x + r.width, job.job.x + job.job.width);
    const int32_t bottom = std::min(r.y + r.height, job.job.y + job.job.height);
    if (right <= left || bottom <= top)
        return {};
    job.job.clip = CLinearBitmap::CRect{left - job.job.x, top - job.job.y, right - left, bottom - top};
    return takeMessage(view->draw(&job.job));
}

} // namespace zek::test
