// CColorFill and CGradientBase: the fill's colour choice and its alpha threshold, the
// gradient's stop table in RGB mode, its fixed-point multipliers against values worked
// out by hand, draw opacity 0, and the gradient drawn in four sectors on four threads
// against one whole draw.

#include "ControlsTestSupport.h"

#include "UI/Controls/CColorFill.h"
#include "UI/Controls/CGradientBase.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace zek;
using namespace zek::test;

namespace {

using Pixel = std::array<int, 4>;
using Rect = CLinearBitmap::CRect;

// Each test sets main with rootView when it needs views, stacks its controls under it with make,
// then paints them into jobs from backgroundJob and reads single pixels back.
class FillGradient : public ControlsWindowTest
{
protected:
    void SetUp() override
    {
        registerControlTestClasses();
        ControlsWindowTest::SetUp();
        setRamp(background, 200, 100, 40);
    }
    // Parents the new view to main, so main must be set first. Views stack downwards in the order
    // they are made, which is what fixes the rows the tests sample.
    template <class T>
    T* make(const char* tag, const char* name, const char* height, ViewAttributes more)
    {
        return stackedView<T>(main, tag, name, height, more);
    }
    // A job over the window, filled with the background colour.
    std::unique_ptr<CTestJob> backgroundJob(int32_t x, int32_t y, int32_t width, int32_t height)
    {
        auto job = std::make_unique<CTestJob>(x, y, width, height);
        // The rectangle is in the bitmap's own coordinates, so it starts at 0, 0 even when the job
        // sits at another x, y. A pixel no control touches later reads (200, 100, 40, 255).
        job->bitmap.fillRect(Rect{0, 0, width, height}, background, 255, 1.0);
        return job;
    }

    CView* main = nullptr;
    // The three channels differ, so a swapped channel or a wrong multiplier shows up in the
    // result.
    CColor background;
};

} // namespace

TEST_F(FillGradient, ColorFillChoosesItsColour)
{
    // Four fills of height 10 fill the 40 rows: 0-9, 10-19, 20-29 and 30-39. The table below
    // samples near the middle of each band.
    main = rootView("10", "40");
    CColorFill* unset = make<CColorFill>("ui:color-fill", "unset", "10", {});
    CColorFill* own = make<CColorFill>("ui:color-fill", "own", "10", {});
    CColorFill* named = make<CColorFill>("ui:color-fill", "named", "10", {{"color", "Panel"}});
    CColorFill* faint = make<CColorFill>("ui:color-fill", "faint", "10", {});
    own->fillColor().setLinearRamp(10, 20, 30);
    CColor panel;
    setRamp(panel, 40, 50, 60);
    own->fillColor().setLinearRamp(10, 20, 30);
    giveColors(named, {}, {&panel});
    named->fillColor().setLinearRamp(10, 20, 30); // "color" wins over the colour set by code
    faint->setDrawOpacity(0.003);                 // alpha round(98.3) is below 129

    auto job = backgroundJob(0, 0, 10, 40);
    for (CView* v : {static_cast<CView*>(unset), static_cast<CView*>(own), static_cast<CView*>(named),
                     static_cast<CView*>(faint)})
        paintView(v, *job);
    struct Case { const char* name; int32_t y; Pixel expected; };
    const Case cases[] = {
        {"never set: white",              5,  {255, 255, 255, 255}},
        {"set by code",                   15, {10, 20, 30, 255}},
        {"named by \"color\"",           25, {40, 50, 60, 255}},
        {"alpha below 129: nothing",      35, {200, 100, 40, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(job->at(4, c.y), c.expected);
    }
}

TEST_F(FillGradient, RgbStopTable)
{
    main = rootView("4", "100");
    // The colours are decimal 0xRRGGBB integers: 16711680 is 0xFF0000, 65280 is 0x00FF00 and 255
    // is 0x0000FF.
    CGradientBase* g = make<CGradientBase>("ui:gradient-base", "g", "100",
        {{"is-rgb-mode", "true"}, {"color-top", "16711680"}, {"color-center", "65280"}, {"color-bottom", "255"}});
    auto job = backgroundJob(0, 0, 4, 100);
    paintView(g, *job);
    struct Case { const char* name; int32_t row; Pixel expected; };
    // With t = row / 100, u runs from 0 to 1 within each half: 2t above the centre, 2t - 1 below
    // it. At row 99 green is 255 * 0.02 = 5.1, giving 5, and blue is 255 * 0.98 = 249.9, giving
    // 250, so the last row stops just short of the bottom colour.
    const Case cases[] = {
        {"row 0: red",                          0,  {255, 0, 0, 255}},
        {"row 25: halfway, 127.5 rounds up",    25, {128, 128, 0, 255}},
        {"row 50: green",                       50, {0, 255, 0, 255}},
        {"row 75: halfway to blue",             75, {0, 128, 128, 255}},
        {"row 99: t 0.99, u 0.98",              99, {0, 5, 250, 255}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(job->at(0, c.row), c.expected);
        // Columns 0 and 3 are the two edges of the view; the colour must depend on the row alone.
        EXPECT_EQ(job->at(3, c.row), c.expected);
    }
    // Higher bits of a colour integer are ignored.
    EXPECT_EQ(CGradientBase::rgbOf(0x7F123456).r, 0x12);
}

TEST_F(FillGradient, MultiplierTable)
{
    // The background's bytes (200, 100, 40) times factor >> 16, capped at 255.
    struct Case
    {
        const char* name;
        const char* top;
        const char* centre;
        const char* bottom;
        double drawOpacity;
        int32_t row;
        Pixel expected;
    };
    // At op 1 the factor is m * 65536, with m interpolated between the stops: row 75 lies halfway
    // from 0.5 to 1, so m is 0.75 and 200 becomes 150. With m 2, red would be 400 and is capped at
    // 255, while green and blue still fit.
    const Case cases[] = {
        {"m 1 keeps the pixels",              "1",   "0.5", "1",   1.0, 0,  {200, 100, 40, 255}},
        {"m 0.5 halves (factor 32768)",       "1",   "0.5", "1",   1.0, 50, {100, 50, 20, 255}},
        {"m 0.75 (factor 49152)",             "1",   "0.5", "1",   1.0, 75, {150, 75, 30, 255}},
        {"absent: black at op 1",             "",    "",    "",    1.0, 30, {0, 0, 0, 255}},
        {"absent at op 0.5: halved",          "",    "",    "",    0.5, 30, {100, 50, 20, 255}},
        {"m 2 saturates",                     "2",   "2",   "2",   1.0, 10, {255, 200, 80, 255}},
        {"op 0 draws nothing",                "0",   "0",   "0",   0.0, 10, {200, 100, 40, 255}},
    };
    // Seven gradients of height 100 are stacked in this one root, so it needs at least 700 rows.
    main = rootView("2", "800");
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ViewAttributes more = {{"mult-top", c.top}, {"mult-center", c.centre}, {"mult-bottom", c.bottom}};
        // An empty top multiplier means the view gets no multiplier attributes at all, not empty
        // ones. The counter gives every view its own name.
        CGradientBase* g = make<CGradientBase>("ui:gradient-base", ("g" + std::to_string(n++)).c_str(), "100",
                                               *c.top ? more : ViewAttributes{});
        g->setDrawOpacity(c.drawOpacity);
        // Each gradient sits below the previous ones; rows are relative to its top.
        const int32_t top = CView::toPixelRect(g->totalRect()).y;
        // The job starts at the gradient's top, so bitmap row 0 is the gradient's row 0 wherever
        // it landed in the stack.
        auto shifted = backgroundJob(0, top, 2, 100);
        paintView(g, *shifted);
        EXPECT_EQ(shifted->at(1, c.row), c.expected);
    }
}

TEST_F(FillGradient, FactorFormula)
{
    struct Case { const char* name; double m, op; int32_t factor; };
    // The expected factors fit (1 - op + m * op) * 65536: opacity blends the multiplier towards 1,
    // which leaves pixels unchanged. For m 0 at op 0.5 that is 0.5 * 65536 = 32768.
    const Case cases[] = {
        {"m 1",                 1.0,  1.0, 65536},
        {"m 0.5",               0.5,  1.0, 32768},
        {"m 0 at op 0.5",       0.0,  0.5, 32768},
        {"m 2",                 2.0,  1.0, 131072},
        {"truncated toward 0",  0.3,  1.0, 19660},   // 19660.8
        {"negative truncated",  -0.5, 1.0, -32768},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CGradientBase::multiplierFactor(c.m, c.op), c.factor);
    }
}

TEST_F(FillGradient, DrawOpacityZeroOnAnAncestor)
{
    main = rootView("4", "20");
    CGradientBase* g = make<CGradientBase>("ui:gradient-base", "g", "20", {{"is-rgb-mode", "true"}});
    // Set on the parent after the gradient exists, so the gradient has to take its ancestor's
    // current opacity into account.
    main->setDrawOpacity(0.0);
    EXPECT_EQ(g->effectiveDrawOpacity(), 0.0);
    auto job = backgroundJob(0, 0, 4, 20);
    paintView(g, *job);
    EXPECT_EQ(job->at(1, 10), (Pixel{200, 100, 40, 255}));
}

TEST_F(FillGradient, FourSectorsOnThreadsMatchOneDraw)
{
    // Both modes, 30 x 40 each, drawn whole, then in four quarters on four threads at once.
    main = rootView("30", "100");
    // This spacer moves rgb to rows 20-59 and mult to rows 60-99. Cutting the 100 rows in half at
    // row 50 therefore splits rgb, and its ramp must still be measured from the view's top, not
    // the sector's.
    make<CView>("ui:view", "above", "20", {});
    CGradientBase* rgb = make<CGradientBase>("ui:gradient-base", "rgb", "40",
        {{"is-rgb-mode", "true"}, {"color-top", "16711680"}, {"color-center", "65280"}, {"color-bottom", "255"}});
    // At op 0.7 the centre factor is 0.3 + 1.7 * 0.7 = 1.49, which takes red from 200 to 298, so
    // the comparison covers capped pixels too.
    CGradientBase* mult = make<CGradientBase>("ui:gradient-base", "mult", "40",
        {{"mult-top", "0.2"}, {"mult-center", "1.7"}, {"mult-bottom", "0.9"}});
    mult->setDrawOpacity(0.7);
    prepareViews({rgb, mult});
    auto whole = backgroundJob(0, 0, 30, 100);
    // Multiplier mode scales the pixels already there, so each job must start from the same
    // background for the results to be comparable. The size comes from the job passed in, so one
    // lambda serves jobs of any size.
    const auto fillBackground = [this](CTestJob& job) {
        job.bitmap.fillRect(Rect{0, 0, job.job.width, job.job.height}, background, 255, 1.0);
    };
    EXPECT_EQ(differingPixelsOfQuarters({rgb, mult}, *whole, fillBackground), 0);
    // Zero differences would also result if neither draw painted anything. Row 20 is the first row
    // of rgb, so pure red there shows that the whole draw took place.
    EXPECT_EQ(whole->at(0, 20), (Pixel{255, 0, 0, 255}));
}
