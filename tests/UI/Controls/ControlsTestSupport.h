#pragma once
// Drawing the basic controls without a window renderer: the controls' class table
// beside the view tests' classes, an image-set object tag of its own, and what the
// painter does for one view (prepare, prepare the queued layers, draw into a job
// clipped to the view).

#include "../../Core/EventTestSupport.h"
#include "../Views/DrawTestSupport.h"

#include "Core/CTarget.h"
#include "UI/Controls/ControlsClassTable.h"
#include "UI/Resources/CImageSetObject.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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

// Draws the prepared views into four quarter jobs of the whole job's window rectangle,
// one thread per quarter, all at once (a quarter job starts as a copy of the whole job's
// background, given by prepare), and counts the pixels that differ from the whole job
// drawn on this thread. Handler errors are reported as test failures.
inline int differingPixelsOfQuarters(std::initializer_list<CView*> views, CTestJob& whole,
                                     const std::function<void(CTestJob&)>& prepare)
{
    const std::vector<CView*> list(views);
    for (CView* view : list)
        EXPECT_EQ(drawSector(view, whole), "");
    const int32_t x0 = whole.job.x;
    const int32_t y0 = whole.job.y;
    const int32_t w1 = whole.job.width * 13 / 25; // uneven splits
    const int32_t h1 = whole.job.height * 11 / 23;
    const CLinearBitmap::CRect quarters[] = {{x0, y0, w1, h1},
                                             {x0 + w1, y0, whole.job.width - w1, h1},
                                             {x0, y0 + h1, w1, whole.job.height - h1},
                                             {x0 + w1, y0 + h1, whole.job.width - w1, whole.job.height - h1}};
    std::vector<std::unique_ptr<CTestJob>> jobs;
    for (const CLinearBitmap::CRect& q : quarters) {
        jobs.push_back(std::make_unique<CTestJob>(q.x, q.y, q.width, q.height));
        prepare(*jobs.back());
    }
    std::vector<std::string> errors(4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < 4; ++i)
        threads.emplace_back([&, i] {
            for (CView* view : list)
                errors[i] += drawSector(view, *jobs[i]);
        });
    for (std::thread& t : threads)
        t.join();
    int differing = 0;
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(errors[i], "");
        const CLinearBitmap::CRect& q = quarters[i];
        for (int32_t y = 0; y < q.height; ++y)
            for (int32_t x = 0; x < q.width; ++x)
                differing += jobs[i]->at(x, y) != whole.at(q.x - x0 + x, q.y - y0 + y) ? 1 : 0;
    }
    return differing;
}

// Counts the "title-changed" events of the view at kViewPath (a name for a test's own
// listener class: `using CTitleListener = CTitleChangeCounter<kPath>;`).
template <const char* kViewPath>
class CTitleChangeCounter : public CObject
{
public:
    CErrorList* init() override
    {
        if (CErrorList* error = CObject::init())
            return error;
        mView.init(this, CString(kViewPath), CString(), this, CString());
        mView.listen(CString("title-changed"), CString("heard"));
        return nullptr;
    }
    ~CTitleChangeCounter() override { mView.release(); }
    static CObject* create() { return new CTitleChangeCounter(); }
    static void registerClass(CClassInfo* info)
    {
        CObject::registerClass(info);
        info->setEventHandler("heard", [](CObject* self) -> CErrorList* {
            ++static_cast<CTitleChangeCounter*>(self)->heard;
            return nullptr;
        });
    }
    int heard = 0;

private:
    CTarget<CView*> mView;
};

} // namespace zek::test
