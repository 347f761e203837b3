// A knob and a simple slider driving the multi-change display named by their markup, on
// the real audio side: alt at the press shows it (raised over the knob's labels), every
// move lists each active group with its value, and the release hides it again.

#include "KnobTestSupport.h"

#include "Core/CVariantMap.h"
#include "UI/Controls/CMultiChangeDisplay.h"
#include "UI/Controls/CSimpleSlider.h"
#include "UI/Parameters/CParamGroupSelector.h"
#include "UI/Parameters/CUIParam.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zek::test {
namespace {

// The product's knob centre (37, 33.5) in its 74 x 74 view.
constexpr double kMcKnobX = 37.0;
constexpr double kMcKnobY = 74.0 * 0.4527027027027027;

// A slider that keeps the real cursor where it is.
class CStillCursorSlider : public CSimpleSlider
{
public:
    static CObject* create() { return new CStillCursorSlider(); }
    void moveMouseCursorInView(CPointD) override {}
};

// The display every control below carries as its child "display" and names in
// "multichange-display": it belongs to the control and its controller and lists the
// groups of "ui.editor.holder.groups".
const char* const kDisplayXml =
    "<ui:multichange-display name='display' placement='overlay' width='40' height='30' has-borders='false'"
    " has-view-states='true' owner-path='^' ui-param-controller-path='^.ui-param-controller'"
    " active-audio-groups='ui.editor.holder.groups' multichange-item-tag='test:mc-gesture-line'>"
    "<ui:view name='items' placement='top' width='100%' height='100%'/></ui:multichange-display>";

const char* const kControllerXml = "<ui:ui-param-controller name='ui-param-controller' sensitivity='1'"
                                   " ui-param='^.ui-param' interface-client='ui.editor.client'"
                                   " active-audio-groups='ui.editor.holder.groups' is-vertical='0'/>";

class MultiChangeGesture : public KnobTest
{
protected:
    void SetUp() override
    {
        KnobTest::SetUp();
        static const CClassTableEntry table[] = {
            {"mc-test:slider", CStillCursorSlider::create, CSimpleSlider::registerClass},
            {nullptr, nullptr, nullptr},
        };
        registerClassTableOnce(table);
        std::string xml = "<template name='test:mc-gesture-line' class='ui:view' placement='top' width='100%'"
                          " height='10'/>";
        // Knobs on "width" (four groups) and "single" (one value set for all groups),
        // following the group selector (group 1); the controller's axis is horizontal.
        for (const char* param : {"width", "single"})
            xml += std::string("<template name='test:mc-knob-") + param +
                   "' class='ui:knob' placement='top' width='74' height='74' center-x='0.5'"
                   " center-y='0.4527027027027027' inner-radius='0.27' outer-radius='0.44'"
                   " color-swatch='ui.swatch' color-index='1' multichange-display='.display'>"
                   "<ui:ui-param name='ui-param' bridge='ui.editor." +
                   param + "' group-selector='ui.editor.selector'/>" + kControllerXml + kDisplayXml +
                   "</template>";
        // 120 x 20 sliders in group 1: thumb 20 x 10, track pieces 4, 1, 4.
        for (const char* param : {"width", "single"})
            xml += std::string("<template name='test:mc-slider-") + param +
                   "' class='mc-test:slider' placement='top' width='120' height='20' image-set='ui.mcsl'"
                   " multichange-display='.display'><ui:ui-param name='ui-param' bridge='ui.editor." +
                   param + "' group-selector='1'/>" + kControllerXml + kDisplayXml + "</template>";
        buildKnobWindow({"width", "single"}, xml);
        selector = addChild<CParamGroupSelector>(editor.holder, "selector", "ui:param-group-selector",
                                                 {{"interface-client", "^client"}, {"group-index", "1"}});
        ASSERT_NE(selector, nullptr);
        groups = addChild<CValueList>(holder, "groups", "ui:value-list-manual", {});
        ASSERT_NE(groups, nullptr);
        CStringArray items;
        for (const char* item : {"Main;1", "Side;2", "Aux;3"})
            items.add(CString(item));
        ASSERT_EQ(takeMessage(groups->setValues(items)), "");
        addSliderImageSet("mcsl", folder.file("mcsl.is"));
    }

    // A control from the template, below the earlier views of the main view.
    template <class T>
    T* make(const std::string& templateName, const std::string& name)
    {
        T* made = nullptr;
        EXPECT_EQ(takeMessage(mainView->createChild(made, CString(templateName.c_str()), CString(name.c_str()), true,
                                                    nullptr, nullptr)),
                  "");
        EXPECT_EQ(takeMessage(mainView->updateArea()), "");
        return made;
    }

    static CMultiChangeDisplay* displayOf(CView* control)
    {
        return dynamic_cast<CMultiChangeDisplay*>(control->findChild(CString("display")));
    }

    // "group-name=value" of each line that is not hidden.
    static Strings lines(CMultiChangeDisplay* display)
    {
        Strings out;
        CObject* list = display->findChild(CString("items"));
        for (int32_t i = 0; list && i < list->childCount(); ++i) {
            CObject* line = list->childAt(i);
            if (line->getAttrInt("is-hidden") != 1)
                out.push_back(utf8(line->getAttrString("group-name")) + "=" + utf8(line->getAttrString("value")));
        }
        return out;
    }

    // Width 500 in group 0, 200 in group 1, its default 50 in group 2.
    void setWidths(CUIParam* param)
    {
        const double plain[3] = {500, 200, 50};
        for (int32_t group = 0; group < 3; ++group) {
            CUIParamValue value;
            value[0] = plain[group];
            param->setValue(0, group, value);
        }
        tick();
        commands();
    }

    static std::string send(CView* control, const char* event, CVariantMap map)
    {
        return takeMessage(control->runEvent(CString(event), map));
    }

    CTempFolder folder;
    CParamGroupSelector* selector = nullptr;
    CValueList* groups = nullptr;
};

// What the display shows, and what the gesture writes, for each way of pressing a knob.
// A drag is 50 pixels right: +50 in the width's display units.
TEST_F(MultiChangeGesture, AKnobShowsEveryGroupItsAltDragMoves)
{
    const Strings atStart{"Main=500.00", "Side=200.00", "Aux=50.00"};
    const Strings moved{"Main=550.00", "Side=250.00", "Aux=100.00"};
    struct Case
    {
        const char* name;
        const char* param;
        bool alt;
        bool knobLabels;  // the global setting
        double pressX;
        bool shown;
        double offsetY;
        Strings afterPress;     // lines while shown
        Strings afterMove;
        std::vector<double> widths;  // per group after the release; empty: not checked
    };
    const Case cases[] = {
        {"alt, labels shown", "width", true, true, kMcKnobX, true, -62, atStart, moved, {550, 250, 100}},
        {"alt, labels off", "width", true, false, kMcKnobX, true, -50, atStart, moved, {550, 250, 100}},
        {"no alt", "width", false, true, kMcKnobX, false, 0, {}, {}, {500, 250, 50}},
        // Outside the disc nothing is dragged, but alt still shows the display.
        {"alt outside the disc", "width", true, true, kMcKnobX - 36, true, -62, atStart, atStart, {500, 200, 50}},
        // One value set for every group: alt has no other group to move.
        {"alt on a single-group parameter", "single", true, true, kMcKnobX, false, 0, {}, {}, {}},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings->showKnobLabels = c.knobLabels;
        auto* k = make<CKnob>(std::string("test:mc-knob-") + c.param, "k" + std::to_string(index++));
        ASSERT_NE(k, nullptr);
        CMultiChangeDisplay* display = displayOf(k);
        ASSERT_NE(display, nullptr);
        CUIParamController* control = k->controller();
        ASSERT_NE(control, nullptr);
        if (std::string(c.param) == "width")
            setWidths(k->uiParam());

        pointAt(100, 50);
        EXPECT_EQ(send(k, "mouse-press", args({{"x", c.pressX}, {"y", kMcKnobY}, {"is-alt", c.alt ? 1 : 0}})), "");
        EXPECT_EQ(display->isShown(), c.shown);
        EXPECT_EQ(display->isStateActive(CString(CMultiChangeDisplay::kShowState)), c.shown);
        EXPECT_EQ(control->multiGroupEdit, c.shown);
        EXPECT_DOUBLE_EQ(display->offsetY(), c.offsetY);
        EXPECT_EQ(lines(display), c.afterPress);

        pointAt(150, 50);
        EXPECT_EQ(send(k, "mouse-move", args({{"x", c.pressX}, {"y", kMcKnobY}, {"button", 'L'}})), "");
        EXPECT_EQ(lines(display), c.afterMove);

        EXPECT_EQ(send(k, "mouse-release", args({})), "");
        EXPECT_FALSE(display->isShown());
        EXPECT_FALSE(display->isStateActive(CString(CMultiChangeDisplay::kShowState)));
        EXPECT_FALSE(control->multiGroupEdit);
        tick();
        for (int32_t group = 0; group < int32_t(c.widths.size()); ++group) {
            SCOPED_TRACE(group);
            EXPECT_DOUBLE_EQ(audioValue("width", group), c.widths[size_t(group)]);
        }
    }
}

// A knob disabled after an alt press still hides its display at the release, so the
// controller stops mirroring into the other groups; a press outside the disc starts no
// drag but shows the display all the same.
TEST_F(MultiChangeGesture, AKnobDisabledAfterThePressStillHidesItsDisplay)
{
    struct Case
    {
        const char* name;
        double pressX;
        const char* release;
    };
    const Case cases[] = {
        {"mid-drag", kMcKnobX, "mouse-release"},
        {"pressed outside the disc", kMcKnobX - 36, "mouse-release"},
        {"right button outside the disc", kMcKnobX - 36, "mouse-release-r"},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* k = make<CKnob>("test:mc-knob-width", "k" + std::to_string(index++));
        ASSERT_NE(k, nullptr);
        CMultiChangeDisplay* display = displayOf(k);
        ASSERT_NE(display, nullptr);
        EXPECT_EQ(send(k, "mouse-press", args({{"x", c.pressX}, {"y", kMcKnobY}, {"is-alt", 1}})), "");
        ASSERT_TRUE(display->isShown());
        ASSERT_EQ(takeMessage(k->setDisabled(true)), "");
        EXPECT_EQ(send(k, c.release, args({})), "");
        EXPECT_FALSE(display->isShown());
        EXPECT_FALSE(k->controller()->multiGroupEdit);
        EXPECT_FALSE(k->controller()->isActive());
    }
}

// A linked knob shows its own display while it follows a knob whose display is shown,
// and hides it when ctrl lets it go or the drag ends.
TEST_F(MultiChangeGesture, ALinkedKnobShowsItsDisplayWhileItFollowsAShownOne)
{
    CKnob* knobs[2] = {nullptr, nullptr};
    const char* const containers[2] = {"a", "b"};
    for (int i = 0; i < 2; ++i) {
        CView* box = addChild<CView>(mainView, containers[i], "ui:view", {{"placement", "top"}});
        ASSERT_NE(box, nullptr);
        CVariantMap late;
        if (i == 0)
            late.get("linked-knob")->value.setFromString(CString("ui.main.b"));
        EXPECT_EQ(takeMessage(box->createChild(knobs[i], CString(i == 0 ? "test:mc-knob-width" : "test:mc-knob-single"),
                                               CString("knob-base"), true, &late, nullptr)),
                  "");
        ASSERT_NE(knobs[i], nullptr);
    }
    ASSERT_EQ(takeMessage(mainView->updateArea()), "");
    CKnob* master = knobs[0];
    CMultiChangeDisplay* own = displayOf(master);
    CMultiChangeDisplay* linked = displayOf(knobs[1]);
    ASSERT_NE(own, nullptr);
    ASSERT_NE(linked, nullptr);
    settings->showKnobLabels = false;

    struct Step
    {
        const char* name;
        const char* event;
        bool alt;
        bool ctrl;
        bool ownShown;
        bool linkedShown;
    };
    const Step steps[] = {
        {"press without alt", "mouse-press", false, false, false, false},
        {"ctrl-drag without alt", "mouse-move", false, true, false, false},
        {"release", "mouse-release", false, false, false, false},
        {"press with alt", "mouse-press", true, false, true, false},
        {"drag alone", "mouse-move", false, false, true, false},
        {"ctrl picks the linked knob up", "mouse-move", false, true, true, true},
        {"ctrl let go", "mouse-move", false, false, true, false},
        {"ctrl again", "mouse-move", false, true, true, true},
        {"release", "mouse-release", false, false, false, false},
    };
    double x = 100;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        pointAt(x += 10, 50);
        EXPECT_EQ(send(master, step.event,
                       args({{"x", kMcKnobX}, {"y", kMcKnobY}, {"button", 'L'}, {"is-alt", step.alt ? 1 : 0},
                             {"is-ctrl", step.ctrl ? 1 : 0}})),
                  "");
        EXPECT_EQ(own->isShown(), step.ownShown);
        EXPECT_EQ(linked->isShown(), step.linkedShown);
        EXPECT_EQ(knobs[1]->controller()->multiGroupEdit, step.linkedShown);
        if (step.linkedShown) {
            EXPECT_DOUBLE_EQ(linked->offsetY(), -50);
            // One line per active group, each with the single value every group shares.
            EXPECT_EQ(lines(linked).size(), 3u);
        }
    }
}

// The slider: alt on the thumb shows the display for the drag, which then moves every
// group; a press the slider does not take as a drag shows nothing. The drag is 25 points
// right at 2 x 0.001 per point: +50 in the width's display units.
TEST_F(MultiChangeGesture, ASliderShowsEveryGroupItsAltDragMoves)
{
    const Strings atStart{"Main=500.00", "Side=200.00", "Aux=50.00"};
    struct Case
    {
        const char* name;
        const char* param;
        bool alt;
        double pressX;  // the thumb's centre is at 30 for the value 0.2
        bool doubleClick;
        bool shown;
        Strings afterPress;
        Strings afterMove;
        std::vector<double> widths;
    };
    const Case cases[] = {
        {"alt on the thumb", "width", true, 30, false, true, atStart, {"Main=550.00", "Side=250.00", "Aux=100.00"},
         {550, 250, 100}},
        {"no alt", "width", false, 30, false, false, {}, {}, {500, 250, 50}},
        {"alt beside the thumb", "width", true, 60, false, false, {}, {}, {500, 200, 50}},
        // A double-click resets group 1 to its default and does nothing else.
        {"alt double-click", "width", true, 30, true, false, {}, {}, {500, 50, 50}},
        // One value set for every group: alt has no other group to move (7 of 0 .. 100
        // puts the thumb's centre at 17).
        {"alt on a single-group parameter", "single", true, 17, false, false, {}, {}, {}},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* s = make<CSimpleSlider>(std::string("test:mc-slider-") + c.param, "s" + std::to_string(index++));
        ASSERT_NE(s, nullptr);
        CMultiChangeDisplay* display = displayOf(s);
        ASSERT_NE(display, nullptr);
        auto* param = dynamic_cast<CUIParam*>(s->findChild(CString("ui-param")));
        ASSERT_NE(param, nullptr);
        if (std::string(c.param) == "width")
            setWidths(param);
        s->prepareDraw();

        pointAt(100, 50);
        EXPECT_EQ(send(s, "mouse-press",
                       args({{"x", c.pressX}, {"y", 10}, {"is-alt", c.alt ? 1 : 0}, {"is-double-click", c.doubleClick ? 1 : 0}})),
                  "");
        EXPECT_EQ(display->isShown(), c.shown);
        EXPECT_EQ(s->controller()->multiGroupEdit, c.shown);
        EXPECT_EQ(lines(display), c.afterPress);

        pointAt(125, 50);
        EXPECT_EQ(send(s, "mouse-move", args({{"x", c.pressX + 25}, {"y", 10}})), "");
        EXPECT_EQ(lines(display), c.afterMove);

        EXPECT_EQ(send(s, "mouse-release", args({})), "");
        EXPECT_FALSE(display->isShown());
        EXPECT_FALSE(display->isStateActive(CString(CMultiChangeDisplay::kShowState)));
        EXPECT_FALSE(s->controller()->multiGroupEdit);
        tick();
        for (int32_t group = 0; group < int32_t(c.widths.size()); ++group) {
            SCOPED_TRACE(group);
            EXPECT_DOUBLE_EQ(audioValue("width", group), c.widths[size_t(group)]);
        }
    }
}

} // namespace
} // namespace zek::test
