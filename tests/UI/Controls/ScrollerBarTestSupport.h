#pragma once
// Scroller bars in a window without renderer: the controls' window (ControlsTestSupport.h)
// on a manual run-loop clock, with the update-timer group template, a scroll timer
// "ui.scroll-timer" (25 ms unless changed), an image set "ui.bars" with the ranges "HBar"
// (from 0) and "VBar" (from 10), and per bar a scrollable view "<name>-list" beside its
// scroller "<name>" (the bar's owner, "scrolled-view" naming the list) holding the bar.
// The pointer is the shared input record (window at 0,0, scale 1).
//
// The frames, horizontal (the vertical ones are the same turned, from 10), colour slot:
//   0 body 4 x 10 (slot 0), 1 end cap and 2 start cap 3 x 10 (slot 1),
//   3 end handle and 4 start handle 10 x 6 (slot 1, so centred across a 10-high bar).

#include "ControlsTestSupport.h"

#include "../../support/ManualClockRunLoop.h"
#include "../Window/UpdateTimerTestSupport.h"
#include "../Window/WindowTestSupport.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "Other/CImageSet.h"
#include "UI/Controls/CScrollerBar.h"
#include "UI/Parameters/CUIParam.h"
#include "UI/Parameters/UIParamClassTable.h"
#include "UI/Window/CUpdateTimer.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zek::test {

inline CImage* scrollerSolidFrame(int32_t slot, int32_t width, int32_t height)
{
    const std::vector<uint8_t> pixels(size_t(width * height), 255);
    auto* layer = new CImageLayer();
    layer->setup(slot, width, height, 0, 0, 0, 0, 0, 1, -1, pixels.data(), 8, 1.0, 0.0);
    auto* image = new CImage();
    image->addLayer(layer);
    return image;
}

inline void writeScrollerSet(const std::string& path)
{
    CImageSet set;
    struct Size { int32_t slot, length, across; };
    const Size frames[5] = {{0, 4, 10}, {1, 3, 10}, {1, 3, 10}, {1, 10, 6}, {1, 10, 6}};
    for (int32_t i = 0; i < 5; ++i) {
        set.setImage(i, scrollerSolidFrame(frames[i].slot, frames[i].length, frames[i].across));
        set.setImage(10 + i, scrollerSolidFrame(frames[i].slot, frames[i].across, frames[i].length));
    }
    set.findRangeEntry(CString("HBar")).first = 0;
    set.findRangeEntry(CString("VBar")).first = 10;
    ASSERT_EQ(takeMessage(set.save(CString(path.c_str()))), "");
}

class ScrollerBarTest : public ControlsWindowTest
{
protected:
    static constexpr uint64_t kMillisecond = 1000000;

    void SetUp() override
    {
        registerControlTestClasses();
        registerWindowTestClasses();
        registerClassTableOnce(uiParamClassTable());
        ControlsWindowTest::SetUp();
        documents.embed("UpdateTimerTemplates.xml", compileXml(kUpdateTimerTemplatesXml));
        ASSERT_EQ(takeMessage(ui->loadXMLData("UpdateTimerTemplates.xml", false)), "");
        writeScrollerSet(folder.file("bars.is"));
        CObject* sets = add(ui, "bars", "test:controls-imageset");
        ASSERT_EQ(set(sets, "file", folder.file("bars.is").c_str()), "");
        timer = static_cast<CUpdateTimer*>(add(ui, "scroll-timer", "ui:update-timer"));
        ASSERT_EQ(takeMessage(timer->setInterval(25)), "");
        main = rootView("300", "400");
        ASSERT_NE(main, nullptr);
        setRamp(body, 90, 110, 140);
        setRamp(edge, 40, 50, 70);
        setRamp(bodyHilite, 140, 170, 220);
        setRamp(edgeHilite, 60, 80, 120);
        setRamp(hover, 255, 160, 0);
        setRamp(hoverEdge, 255, 200, 80);
    }

    // A scrollable list 200 x 50 showing ratio and offset along the bar's axis, then its
    // scroller: a horizontal bar 200 x 10 or a vertical one 10 x 200, the editor's scroll
    // settings unless more says otherwise.
    CScrollerBar* makeBar(const char* name, bool vertical, double ratio, double offset, ViewAttributes more = {})
    {
        const std::string listName = std::string(name) + "-list";
        const std::string r = std::to_string(ratio);
        const std::string o = std::to_string(offset);
        const char* axisRatio = vertical ? "ratio-y" : "ratio-x";
        const char* axisOffset = vertical ? "offset-y" : "offset-x";
        list = view(main, listName.c_str(),
                    {{"placement", "top"}, {"width", "200"}, {"height", "50"}, {"is-scrollable", "true"},
                     {axisRatio, r.c_str()}, {axisOffset, o.c_str()}});
        EXPECT_EQ(takeMessage(main->updateArea()), "");
        const std::string listPath = "ui.main." + listName;
        scroller = view(main, name,
                        {{"placement", "top"}, {"width", vertical ? "10" : "200"}, {"height", vertical ? "200" : "10"},
                         {"scrolled-view", listPath.c_str()}});
        CVariantMap early;
        const std::vector<std::pair<const char*, const char*>> attributes = {
            {"placement", "top"},
            {"width", vertical ? "10" : "200"},
            {"height", vertical ? "200" : "10"},
            {"is-vertical", vertical ? "true" : "false"},
            {"image-set", "ui.bars"},
            {"image-set-range", vertical ? "VBar" : "HBar"},
            {"scroll-fast-fps", "8"},
            {"scroll-frame-size", "0.9"},
            {"scroll-hold-time", "0.2"},
            {"scroll-screens-per-second", "4"},
            {"scroll-step-size", "0.1"},
            {"scroll-timer", "ui.scroll-timer"},
        };
        for (const auto& [key, value] : attributes)
            early.get(key)->value.setFromCString(value);
        for (const auto& [key, value] : more)
            early.get(key)->value.setFromCString(value);
        CScrollerBar* made = nullptr;
        EXPECT_EQ(takeMessage(scroller->createChild(made, "ui:scroller-bar", "bar", false, nullptr, &early)), "");
        EXPECT_EQ(takeMessage(main->updateArea()), "");
        if (made) {
            // The list tells its scroller that its layout changed.
            EXPECT_EQ(takeMessage(list->updateScroller()), "");
            loop.pumpUntilIdle();
            giveBarColors(made);
        }
        return made;
    }

    // The colours of the three states, as the palette would give them for "ScrollerBar".
    void giveBarColors(CScrollerBar* bar)
    {
        CViewColorTable* table = bar->colorTable();
        const int32_t plain = table->stateIndexOf(CString());
        const int32_t hilite = table->stateIndexOf(CString("Hilite"));
        const int32_t hovered = table->stateIndexOf(CString("Hover"));
        table->resolveColors();
        const int32_t slots = table->slotNames.count();
        ASSERT_EQ(slots, 2);
        table->slotColors[plain * slots + 0] = &body;
        table->slotColors[plain * slots + 1] = &edge;
        table->slotColors[hilite * slots + 0] = &bodyHilite;
        table->slotColors[hilite * slots + 1] = &edgeHilite;
        table->slotColors[hovered * slots + 0] = &hover;
        table->slotColors[hovered * slots + 1] = &hoverEdge;
    }

    // Mouse arguments at (x, y) in the bar's own pixels; the pointer is put there too.
    CVariantMap mouseAt(CScrollerBar* bar, double x, double y, ViewAttributes more = {})
    {
        hid().dragX = bar->totalRect().x + x;
        hid().dragY = bar->totalRect().y + y;
        CVariantMap arguments;
        arguments.get("x")->value.setDouble(x);
        arguments.get("y")->value.setDouble(y);
        for (const auto& [key, value] : more)
            arguments.get(key)->value.setFromCString(value);
        return arguments;
    }
    std::string raise(CScrollerBar* bar, const char* event, CVariantMap arguments = {})
    {
        return takeMessage(bar->runEvent(CString(event), arguments));
    }
    std::string press(CScrollerBar* bar, double x, double y, ViewAttributes more = {})
    {
        return raise(bar, "mouse-press", mouseAt(bar, x, y, more));
    }
    std::string moveTo(CScrollerBar* bar, double x, double y, ViewAttributes more = {})
    {
        return raise(bar, "mouse-move", mouseAt(bar, x, y, more));
    }
    std::string release(CScrollerBar* bar, double x, double y)
    {
        return raise(bar, "mouse-release", mouseAt(bar, x, y));
    }

    // The virtual clock moves on; the scroll timer then ticks once.
    std::string tickAfter(uint64_t nanoseconds)
    {
        loop.clock().advance(nanoseconds);
        return takeMessage(timer->fireTick());
    }

    CHIDInfo& hid() { return main->windowSharedData()->hidInfo; }
    double listValue(const char* name) { return list->getAttrDouble(name); }

    CManualClockRunLoop loop; // before the window, whose bridge posts to it
    CTestDocuments documents;
    CTempFolder folder;
    CUpdateTimer* timer = nullptr;
    CView* main = nullptr;
    CView* list = nullptr;
    CView* scroller = nullptr;
    CColor body, edge, bodyHilite, edgeHilite, hover, hoverEdge;
};

} // namespace zek::test
