#pragma once
// Drawing a view without a window renderer: a render job over a drawing context of its
// own (a back-buffer bitmap that can be shown in a headless window), a
// view ("test:fill-view") whose draw fills its total rectangle with its colour 0 and
// notes what it was drawn with, and colours handed to a view's colour table as the
// palette would give them (the palette holds no colours yet, so resolving gives none).

#include "ViewTestSupport.h"

#include "Other/CColor.h"
#include "Other/CLinearBitmap.h"
#include "Other/CLinearBitmapDC.h"
#include "Platform/HeadlessWindowView.h"
#include "support/image/PngFile.h"
#include "UI/Views/CRenderJob.h"
#include "UI/Views/CViewColorTable.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace zek::test {

// A view that fills layer 1 with a shade of getSlotColor(0) and notes each draw.
class CFillView : public CView
{
public:
    struct Call
    {
        std::string range;
        int32_t stateIndex = 0;
        const CLinearBitmap* target = nullptr;
    };

    CErrorList* draw(CRenderJob* job) override
    {
        // The colour state the look-ups of this draw use: the job's, else the table's.
        const int32_t state = job->colorStateIndex >= 0 ? job->colorStateIndex : colorTable()->stateIndex;
        calls.push_back(Call{utf8(job->imageSetRange), state, job->target});
        fillRect(job, 1, getSlotColor(0), 255);
        if (failDraw)
            return ZEK_ERROR("Fill failed.");
        return nullptr;
    }

    static CObject* create() { return new CFillView(); }

    std::vector<Call> calls;
    bool failDraw = false;
};

inline void registerDrawTestClasses()
{
    registerViewTestClasses();
    static const CClassTableEntry table[] = {
        {"test:fill-view", CFillView::create, CView::registerClass},
        {nullptr, nullptr, nullptr},
    };
    registerClassTableOnce(table);
}

// A view of class T (type tag) across the root view, height design units tall, placed
// below the views made before it; the root is laid out again.
template <class T>
T* stackedView(CView* root, const char* tag, const char* name, const char* height, ViewAttributes more)
{
    CVariantMap early;
    early.get("placement")->value.setFromCString("top");
    early.get("width")->value.setFromCString("full-simple");
    early.get("height")->value.setFromCString(height);
    for (const auto& [key, value] : more)
        early.get(key)->value.setFromCString(value);
    T* made = nullptr;
    EXPECT_EQ(takeMessage(root->createChild(made, tag, name, false, nullptr, &early)), "");
    EXPECT_EQ(takeMessage(root->updateArea()), "");
    return made;
}

// A job over a drawing context of its own at (x, y) in the window, cleared to zero, its
// clip the whole context.
struct CTestJob
{
    CTestJob(int32_t x, int32_t y, int32_t width, int32_t height)
    {
        EXPECT_EQ(takeMessage(bitmap.setSize(uint32_t(width), uint32_t(height), true)), "");
        bitmap.setWindowRect(CLinearBitmap::CRect{x, y, width, height});
        job.x = x;
        job.y = y;
        job.width = width;
        job.height = height;
        job.clip = CLinearBitmap::CRect{0, 0, width, height};
        job.target = &bitmap;
    }
    // R, G, B and the fourth byte at a job pixel.
    std::array<int, 4> at(int32_t x, int32_t y) const
    {
        const uint8_t* p = bitmap.pixelAt(x, y);
        return {p[0], p[1], p[2], p[3]};
    }
    // The context shown in a headless window of its size, as the window has it.
    RgbImage shownInWindow()
    {
        const int32_t width = int32_t(bitmap.width());
        const int32_t height = int32_t(bitmap.height());
        platform::CHeadlessWindowView window(width, height);
        bitmap.setWindowRect(CLinearBitmap::CRect{0, 0, width, height});
        bitmap.drawToWindow(&window, CLinearBitmap::CRect{0, 0, width, height});
        return rgbFromPixels(window.surface(), width, height, window.surfaceStride());
    }

    CLinearBitmapDC bitmap;
    CRenderJob job;
};

// A colour whose shade i is round(i / 255 * channel): shade 255 is the colour itself.
inline void setRamp(CColor& color, int r, int g, int b)
{
    color.setLinearRamp(r, g, b);
}

// Resolves the view's colour table (after registering the colour states), then gives it
// colours: colour 0 per state in order, and the colour slots of state 0.
inline void giveColors(CView* view, std::initializer_list<const char*> states, std::initializer_list<CColor*> perState,
                       std::initializer_list<CColor*> slots = {})
{
    CViewColorTable* table = view->colorTable();
    for (const char* state : states)
        table->stateIndexOf(CString(state));
    int32_t i = 0;
    for (const char* slotName : {"a", "b", "c", "d"})
        if (i++ < int32_t(slots.size()))
            table->setSlotName(i - 1, CString(slotName));
    table->resolveColors();
    ASSERT_FALSE(table->dirty);
    i = 0;
    for (CColor* color : perState)
        table->colors[table->colorNames.count() * i++] = color;
    i = 0;
    for (CColor* color : slots)
        table->slotColors[i++] = color;
}

} // namespace zek::test
