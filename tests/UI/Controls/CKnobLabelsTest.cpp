// CKnobLabels: labels spread over the fixed arc around the parent's centre, positions
// snapped twice, labels reused when the list changes length, small circles, and a list
// of one or none. The labels have no font, so their measured size is 0 x 0 and a label's
// top left is its point on the arc.

#include "KnobTestSupport.h"

#include "UI/Controls/CCaption.h"
#include "UI/Controls/CKnobLabels.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Parameters/CValueList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace zek::test {
namespace {

const std::string kLabelTemplates =
    "<template name='test:label' class='ui:caption' placement='overlay'/>"
    "<template name='test:knob-labels' class='ui:knob-labels' placement='overlay' label-radius='38.5'"
    " label-tag='test:label'><ui:value-list-manual name='scale'/></template>";

// Half away from zero, in long double: the independent reference of the snapping.
long double roundAway(long double v)
{
    return v < 0 ? -std::floor(0.5L - v) : std::floor(v + 0.5L);
}

class KnobLabels : public KnobTest
{
protected:
    // A 74 x 74 parent with the product's centre, and its labels view.
    void makeLabels(Attributes more = {})
    {
        buildKnobWindow({}, kLabelTemplates);
        CVariantMap early;
        for (const auto& [key, value] : Attributes{{"placement", "top"}, {"width", "74"}, {"height", "74"},
                                                   {"center-x", "0.5"}, {"center-y", "0.4527027027027027"}})
            early.get(key.c_str())->value.setFromString(value.c_str());
        ASSERT_EQ(takeMessage(mainView->createChild(parent, "ui:view", "dial", false, nullptr, &early)), "");
        CVariantMap late;
        for (const auto& [key, value] : more)
            late.get(key.c_str())->value.setFromString(value.c_str());
        ASSERT_EQ(takeMessage(parent->createChild(labels, "test:knob-labels", "knob-labels", true, &late, nullptr)),
                  "");
        ASSERT_NE(labels, nullptr);
        ASSERT_EQ(takeMessage(mainView->updateArea()), "");
        scale = dynamic_cast<CValueList*>(labels->findChild("scale"));
        ASSERT_NE(scale, nullptr);
    }
    // New texts for the list; the labels follow once the event is delivered.
    void setTexts(std::initializer_list<const char*> texts)
    {
        CStringArray list;
        for (const char* text : texts)
            list.add(CString(text));
        ASSERT_EQ(takeMessage(scale->setValues(list)), "");
        tick();
        ASSERT_EQ(takeMessage(mainView->updateArea()), "");
    }
    static double left(CCaption* label) { return label->area()->nodeValue(CViewArea::slotOuterBorderLeft); }
    static double top(CCaption* label) { return label->area()->nodeValue(CViewArea::slotOuterBorderTop); }
    // The centre as the labels compute it, relative to the labels view.
    void centre(long double& cx, long double& cy)
    {
        const CViewAreaRect& p = parent->totalRect();
        const CViewAreaRect& o = labels->totalRect();
        cx = roundAway(roundAway((p.x - o.x + p.width * 0.5L) * 128) / 128);
        cy = roundAway(roundAway((p.y - o.y + p.height * 0.4527027027027027L) * 128) / 128);
    }

    CView* parent = nullptr;
    CKnobLabels* labels = nullptr;
    CValueList* scale = nullptr;
};

TEST(KnobLabelsSnap, TwoRoundings)
{
    struct Case { const char* name; double v; double snapped; };
    const Case cases[] = {
        {"37.49: 4798.72 -> 4799, 37.4921875 -> 37", 37.49,  37.0},
        {"37.497: 4799.616 -> 4800, 37.5 -> 38",     37.497, 38.0},
        {"-2.5 away from zero",                       -2.5,   -3.0},
        {"-2.49",                                     -2.49,  -2.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CKnobLabels::snapPosition(c.v), c.snapped);
    }
}

TEST_F(KnobLabels, SevenLabelsFrom54To306Degrees)
{
    makeLabels();
    setTexts({"-12", "-8", "-4", "0", "4", "8", "12"});
    ASSERT_EQ(labels->labels().count(), 7);
    long double cx = 0;
    long double cy = 0;
    centre(cx, cy);
    const long double pi = 3.141592653589793238462643383279L;
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        CCaption* label = labels->labels()[i];
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(utf8(label->getAttrString("title")), std::to_string(-12 + 4 * i));
        // b degrees clockwise from straight down: the point (cx - R sin b, cy + R cos b).
        const long double b = (54.0L + 42.0L * i) * pi / 180.0L;
        const long double r = 38.5L;
        EXPECT_EQ(left(label), double(cx - roundAway(roundAway(r * std::sin(b) * 128) / 128)));
        EXPECT_EQ(top(label), double(cy + roundAway(roundAway(r * std::cos(b) * 128) / 128)));
    }
    // The middle value sits straight above the centre, 38.5 rounded to 39.
    EXPECT_EQ(left(labels->labels()[3]), double(cx));
    EXPECT_EQ(top(labels->labels()[3]), double(cy - 39));
}

TEST_F(KnobLabels, ShorterAndLongerListsReuseTheLabels)
{
    makeLabels();
    setTexts({"a", "b", "c", "d", "e", "f", "g"});
    const std::vector<CCaption*> first(labels->labels().begin(), labels->labels().end());
    setTexts({"1", "2", "3", "4", "5"});
    ASSERT_EQ(labels->labels().count(), 5);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(labels->labels()[i], first[size_t(i)]) << i;
        EXPECT_EQ(utf8(labels->labels()[i]->getAttrString("title")), std::to_string(i + 1));
    }
    // The two released labels are gone once their release was delivered: the last
    // child named "label" is the fifth.
    EXPECT_EQ(labels->findChild("label#"), static_cast<CObject*>(first[4]));
    setTexts({"a", "b", "c", "d", "e", "f", "g"});
    ASSERT_EQ(labels->labels().count(), 7);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(labels->labels()[i], first[size_t(i)]) << i;
    EXPECT_NE(labels->labels()[5], nullptr);
    EXPECT_EQ(utf8(labels->labels()[6]->getAttrString("title")), "g");
}

TEST_F(KnobLabels, SmallCirclesLabelEveryThirdPosition)
{
    makeLabels({{"use-small-circles", "true"}});
    EXPECT_TRUE(labels->usesSmallCircles());
    setTexts({"a", "b", "c", "d", "e", "f", "g"});
    ASSERT_EQ(labels->labels().count(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(labels->labels()[i] != nullptr, i % 3 == 0) << i;
    EXPECT_EQ(utf8(labels->labels()[6]->getAttrString("title")), "g");
    // Shrinking skips the empty positions; growing continues the pattern.
    setTexts({"a", "b", "c", "d", "e"});
    setTexts({"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"});
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(labels->labels()[i] != nullptr, i % 3 == 0) << i;
}

TEST_F(KnobLabels, AMissingLabelTemplateFails)
{
    makeLabels({{"label-tag", "test:nothing"}});
    CStringArray list;
    list.add(CString("a"));
    // The list's event reaches the labels at once, and so does their error.
    const std::string raised = takeMessage(scale->setValues(list));
    EXPECT_NE(raised.find("Run-time template 'test:nothing' does not exist."), std::string::npos) << raised;
    const std::string again = takeMessage(labels->onScaleValuesChange());
    EXPECT_NE(again.find("Run-time template 'test:nothing' does not exist."), std::string::npos) << again;
    EXPECT_EQ(labels->labels().count(), 0);
}

TEST_F(KnobLabels, OneTextSitsOnTopAndNoneReleasesAll)
{
    makeLabels();
    setTexts({"only"});
    ASSERT_EQ(labels->labels().count(), 1);
    long double cx = 0;
    long double cy = 0;
    centre(cx, cy);
    EXPECT_EQ(left(labels->labels()[0]), double(cx));
    EXPECT_EQ(top(labels->labels()[0]), double(cy - 39));
    setTexts({});
    EXPECT_EQ(labels->labels().count(), 0);
    EXPECT_EQ(labels->findChild("label"), nullptr);
}

} // namespace
} // namespace zek::test
