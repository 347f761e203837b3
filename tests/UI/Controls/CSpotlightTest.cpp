// CSpotlightBase: centre and radius from units, percentages and the window's scale; the
// weight table against the rational e^-t formula computed here in long double; pixels at
// the centre and at the radius blended by hand; nothing drawn without a positive radius;
// the table kept until the intensity changes; four render threads at once.

#include "WindowControlsTestSupport.h"

#include "Other/CColor.h"
#include "UI/Colors/CDynamicPalette.h"
#include "UI/Controls/CSpotlight.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace zek;
using namespace zek::test;

namespace {

// The table's formula, from its constants: A (a - t) / (a + b i + (t^2 + c) t^2).
long double expectedFalloff(long double intensity, int i)
{
    // These constants define the curve that the table entries are checked against.
    const long double a = 11.768513091756L;
    // Each table entry is a step of 0.07 in t, so entry 14 stands for t = 0.98 and entry 100 for t
    // = 7.
    const long double t = 0.07L * i;
    // At i = 0 the ratio is a / a, so entry 0 is the intensity itself. At i = 100 it is about 4.77
    // / 2772.9 = 0.00172.
    return intensity * (a - t) / (a + 0.7445819484211781L * i + (t * t + 5.82967906616499L) * t * t);
}

// One byte blended towards c at weight w (of 32768), floor as the shift does.
int blend(int b, int c, long double w)
{
    // The weight loses its fraction before the multiplication, so 26214.4 blends as 26214.
    const long long weight = static_cast<long long>(w);
    // Floor matters when c is below b: from 255 towards 0 at weight 1 the step is -255 / 32768,
    // which floors to -1 and gives 254, where truncation would leave 255.
    return int(b + static_cast<long long>(std::floor((c - b) * static_cast<long double>(weight) / 32768.0L)));
}

// Gives each test a 600 x 400 root view and an opaque white palette colour that the lights refer
// to by name. Tests change that colour through the light pointer, and the views see the change.
class Spotlight : public WindowControlsTest
{
protected:
    void SetUp() override
    {
        WindowControlsTest::SetUp();
        main = rootView("600", "400");
        ASSERT_NE(main, nullptr);
        light = static_cast<CDynamicPalette*>(ui->findChild("palette"))->findColor(CString("SpotlightColor"), 0.0);
        // White makes a byte over black read directly as the weight: full weight gives 255. A test
        // that needs distinct channels sets its own ramp.
        setRamp(*light, 255, 255, 255);
    }
    void setWindowScale(double scale)
    {
        // The scale and its inverse are stored as a pair and must stay reciprocal. The layout is
        // then run again so that existing views take the new scale.
        main->area()->scaleRecord().layoutScale = scale;
        main->area()->scaleRecord().invLayoutScale = 1.0 / scale;
        main->area()->setScale(scale, 1.0);
        ASSERT_EQ(takeMessage(main->updateArea()), "");
    }
    // Runs the layout after creating the view, because the centre and radius read after
    // prepareDraw depend on a laid-out rectangle.
    CSpotlightBase* spotlight(CView* owner, const char* name, ViewAttributes attributes)
    {
        auto* made = make<CSpotlightBase>(owner, "ui:spotlight-base", name, attributes);
        EXPECT_EQ(takeMessage(main->updateArea()), "");
        return made;
    }

    // The editor's arrangement: the view 300 x 400 at x = 200 of a 600-wide window, its
    // centre 30 % of the window's width and 50 units down, moved by -75 % of the view's
    // x: the light's centre lies at window pixel (200 + 180 - 150, 50) = (230, 50).
    CSpotlightBase* windowLight(const char* brightness, const char* radius)
    {
        // The spacer takes the left 200 pixels, which pushes the light's view to x = 200. The -75%
        // offset is worked out from that position.
        EXPECT_NE(make<CView>(main, "ui:view", "spacer", {{"placement", "left"}, {"width", "200"}, {"height", "full-simple"}}),
                  nullptr);
        CSpotlightBase* s = spotlight(main, "light",
                                      {{"placement", "left"}, {"width", "300"}, {"height", "full-simple"},
                                       {"center-x", "30%"}, {"center-y", "50"}, {"offset-x", "-75%"},
                                       {"radius", radius}, {"brightness", brightness}, {"color", "SpotlightColor"},
                                       {"use-window-size-center", "true"}});
        // The function returns a value, so it can't use the ASSERT macros, which need a void
        // function. Hence the separate null check below.
        EXPECT_NE(s, nullptr);
        if (s) {
            EXPECT_DOUBLE_EQ(s->totalRect().x, 200.0);
            EXPECT_DOUBLE_EQ(s->totalRect().y, 0.0);
        }
        return s;
    }

    CView* main = nullptr;
    CColor* light = nullptr;
};

} // namespace

// The view's width equals the window's, so 30% is 180 either way; only y tells the two bases
// apart: 10% of the view's 100 is 10, of the window's 400 is 40. At scale 2, 10% of 200 is 20 and
// the -50% offset takes off 100, while 25 units become 50 and the radius 640.
TEST_F(Spotlight, GeometryFromUnitsPercentagesAndScale)
{
    struct Case
    {
        const char* name;
        double scale;
        const char* centerX;
        const char* offsetY;
        const char* radius;
        bool windowCenter;
        double expectX;
        double expectY; // centre-y is "10%" of the height, plus the offset
        double expectRadius;
    };
    // The view: 600 x 100 layout units, stacked below a 100-unit view (y = 100 x scale).
    const Case cases[] = {
        {"percent of the view", 1.0, "30%", "0", "320", false, 180.0, 10.0, 320.0},
        {"percent of the window", 1.0, "30%", "0", "50%", true, 180.0, 40.0, 300.0},
        {"units times the scale", 2.0, "25", "-50%", "320", false, 50.0, 20.0 - 100.0, 640.0},
        {"offset in units", 1.5, "10", "10", "10", false, 15.0, 15.0 + 15.0, 15.0},
        {"not a number counts as 0", 1.0, "abc%", "x", "", false, 0.0, 10.0, 0.0},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setWindowScale(c.scale);
        const std::string suffix = std::to_string(n++);
        // Keeps the light away from the window's top, so a centre measured from the window's
        // origin rather than the view's own would show up.
        ASSERT_NE(make<CView>(main, "ui:view", ("above" + suffix).c_str(),
                              {{"placement", "top"}, {"width", "full-simple"}, {"height", "100"}}),
                  nullptr);
        CSpotlightBase* s = spotlight(main, ("light" + suffix).c_str(),
                                      {{"placement", "top"}, {"width", "full-simple"}, {"height", "100"},
                                       {"center-x", c.centerX}, {"center-y", "10%"}, {"offset-y", c.offsetY},
                                       {"radius", c.radius}, {"brightness", "1"}, {"color", "SpotlightColor"},
                                       {"use-window-size-center", c.windowCenter ? "true" : "false"}});
        ASSERT_NE(s, nullptr);
        ASSERT_DOUBLE_EQ(s->totalRect().y, 100.0 * c.scale);
        // The centre and radius getters hold what the last prepareDraw worked out, so it has to
        // come first.
        s->prepareDraw();
        EXPECT_DOUBLE_EQ(s->centerX(), c.expectX);
        EXPECT_DOUBLE_EQ(s->centerY(), c.expectY);
        EXPECT_DOUBLE_EQ(s->radius(), c.expectRadius);
        // Both views go before the next case. Left in place, they would stack above the next light
        // and break the check that it starts at 100 x scale.
        CObject::destroy(s);
        CObject::destroy(main->findChild(CString(("above" + suffix).c_str())));
    }
}

TEST_F(Spotlight, TheCentreTakesTheColourAndTheRadiusAboutATenth)
{
    setRamp(*light, 250, 120, 30);
    CSpotlightBase* s = windowLight("1", "40");
    ASSERT_NE(s, nullptr);
    // The job covers the view's rectangle, so window pixel (230, 50) is job pixel (30, 50).
    CTestJob job(200, 0, 300, 400);
    ASSERT_TRUE(paintView(s, job));
    EXPECT_DOUBLE_EQ(s->centerX(), 30.0);
    EXPECT_DOUBLE_EQ(s->centerY(), 50.0);
    // The table against the formula (intensity 32768 for an opaque colour).
    for (int i = 0; i < CSpotlightBase::kFalloffSize - 1; ++i)
        ASSERT_NEAR(s->falloff(i), double(expectedFalloff(32768.0L, i)), 1e-9) << i;
    EXPECT_NEAR(s->falloff(100), 32768.0 * 0.0017196962734455372, 1e-12);
    EXPECT_NEAR(s->falloff(0), 32768.0, 1e-9);
    EXPECT_NEAR(s->falloff(14) / 32768.0, std::exp(-0.98), 0.002); // t = 0.98

    struct Case
    {
        const char* name;
        int x, y;            // window pixel
        long double steps;   // squared distance in table steps
    };
    // Distance is scaled so that the radius falls at 1.5, then squared and divided by 0.07: 2.25 x
    // 14.2857 = 32.14. The radius cancels out, so a light of another size would reach the same
    // entry.
    const long double atRadius = 40.0L * 40.0L * (1.5L / 40.0L) * (1.5L / 40.0L) * 14.285714285714285L;
    const Case cases[] = {
        {"the centre", 230, 50, 0.0L},
        {"at the radius", 270, 50, atRadius},
        {"at the radius, upwards", 230, 10, atRadius},
        {"far away: the last entry", 499, 99, 1e9L},
    };
    const int colour[3] = {250, 120, 30};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // From 100 steps on, the last entry applies without interpolation. Its weight is 56 of
        // 32768, so even the 250 channel gains only 0.43 and floors to 0.
        long double w = expectedFalloff(32768.0L, 100);
        if (c.steps < 100.0L) {
            const int i = int(c.steps);
            // Linear interpolation between neighbouring entries: 32.14 steps lie 0.14 of the way
            // from entry 32 to entry 33.
            w = expectedFalloff(32768.0L, i) +
                (expectedFalloff(32768.0L, i + 1) - expectedFalloff(32768.0L, i)) * (c.steps - i);
        }
        const auto pixel = job.at(c.x - 200, c.y);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(pixel[size_t(k)], blend(0, colour[k], w) & 0xFF) << k;
        EXPECT_EQ(pixel[3], 0); // the fourth byte is left alone
    }
    EXPECT_EQ(job.at(30, 50), (std::array<int, 4>{250, 120, 30, 0}));
    // About a tenth of the light at the radius: e^-(1.5^2) = 0.105.
    EXPECT_NEAR(job.at(70, 50)[0] / 250.0, std::exp(-2.25), 0.01);
}

// Half brightness gives weight 16384, and 255 x 16384 / 32768 = 127.5, which floors to 127.
TEST_F(Spotlight, HalfBrightnessOverBlackGives127)
{
    CSpotlightBase* s = windowLight("0.5", "40");
    ASSERT_NE(s, nullptr);
    CTestJob job(200, 0, 300, 400);
    ASSERT_TRUE(paintView(s, job));
    EXPECT_EQ(job.at(30, 50), (std::array<int, 4>{127, 127, 127, 0}));
}

TEST_F(Spotlight, WithoutAPositiveRadiusNothingIsDrawn)
{
    for (const char* radius : {"0", "-5", "none", "0%"}) {
        SCOPED_TRACE(radius);
        CSpotlightBase* s = spotlight(main, "light", {{"placement", "top"}, {"width", "full-simple"}, {"height", "100"},
                                                      {"center-x", "50"}, {"center-y", "50"}, {"radius", radius},
                                                      {"brightness", "1"}, {"color", "SpotlightColor"}});
        ASSERT_NE(s, nullptr);
        EXPECT_FALSE(s->prepareDraw());
        CTestJob job(0, 0, 600, 100);
        // Drawing after a refused preparation must still return no error and leave the bitmap as
        // it was.
        EXPECT_EQ(takeMessage(s->draw(&job.job)), "");
        // This is where the light's centre would be, the brightest spot, so a light drawn by
        // mistake would show here.
        EXPECT_EQ(job.at(50, 50), (std::array<int, 4>{0, 0, 0, 0}));
        CObject::destroy(s);
    }
}

TEST_F(Spotlight, TheTableIsRebuiltOnlyWhenTheIntensityChanges)
{
    CSpotlightBase* s = windowLight("1", "40");
    ASSERT_NE(s, nullptr);
    // Before the first preparation the stored intensity is -1, which no real intensity equals, so
    // the first one counts as a change.
    EXPECT_EQ(s->lastIntensity(), -1.0);
    ASSERT_TRUE(s->prepareDraw());
    EXPECT_EQ(s->lastIntensity(), 32768.0);
    ASSERT_TRUE(s->prepareDraw());
    EXPECT_EQ(s->falloff(0), 32768.0);
    // Opacity scales the intensity along with brightness: 0.25 x 1 x 32768 = 8192.
    light->setOpacity(0.25);
    ASSERT_TRUE(s->prepareDraw());
    EXPECT_EQ(s->lastIntensity(), 8192.0);
    EXPECT_NEAR(s->falloff(0), 8192.0, 1e-9);
    // A layout change moves the centre at the next preparation.
    EXPECT_EQ(set(s, "center-y", "60"), "");
    ASSERT_TRUE(s->prepareDraw());
    EXPECT_DOUBLE_EQ(s->centerY(), 50.0); // no layout result yet
    // The new width gives the layout a change to process; after updateArea the next preparation
    // picks up the centre of 60 set earlier.
    EXPECT_EQ(set(s, "width", "200"), "");
    ASSERT_EQ(takeMessage(main->updateArea()), "");
    ASSERT_TRUE(s->prepareDraw());
    EXPECT_DOUBLE_EQ(s->centerY(), 60.0);
}

TEST_F(Spotlight, FourRenderThreadsDrawWhatOneDoes)
{
    CSpotlightBase* s = windowLight("0.8", "60");
    ASSERT_NE(s, nullptr);
    CTestJob whole(200, 0, 300, 400);
    // Preparation happens once, ahead of the drawing that the threads share.
    prepareViews({s});
    // A background that varies with position makes each blend depend on its place, so a quarter
    // drawn with shifted coordinates would differ from the whole.
    const auto grey = [](CTestJob& job) {
        for (int32_t y = 0; y < job.job.height; ++y)
            for (int32_t x = 0; x < job.job.width; ++x) {
                uint8_t* p = job.bitmap.pixelAt(x, y);
                p[0] = uint8_t(x * 3);
                p[1] = uint8_t(y * 2);
                p[2] = 90;
                p[3] = 255;
            }
    };
    grey(whole);
    EXPECT_EQ(differingPixelsOfQuarters({s}, whole, [&](CTestJob& quarter) {
                  for (int32_t y = 0; y < quarter.job.height; ++y)
                      for (int32_t x = 0; x < quarter.job.width; ++x) {
                          uint8_t* p = quarter.bitmap.pixelAt(x, y);
                          // The quarter's origin is in window pixels, so 200 comes off to match
                          // the whole job's x. At window x 350 both give 150 x 3 = 450, stored as
                          // 194. The y needs no shift, as the whole job starts at 0.
                          p[0] = uint8_t((quarter.job.x - 200 + x) * 3);
                          p[1] = uint8_t((quarter.job.y + y) * 2);
                          p[2] = 90;
                          p[3] = 255;
                      }
              }),
              0);
    // Equal images would also result if nothing were drawn. The background is 90 here, and weight
    // 26214 towards 255 lifts it to 221.
    EXPECT_GT(whole.at(30, 50)[2], 150); // lit
}
