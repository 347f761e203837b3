// The placement layer: z-index forms, dynamic and unclip inheritance, opacity, redraw
// requests, and the grammars of the placement, border, width and height attributes with
// every error text.

#include "ViewTestSupport.h"

#include "support/RecordingConsole.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

// Counts "mouse-exit" and the disabled-state notices it gets.
class CDisableRecorder : public CView
{
public:
    // Leaves out the base handler, so an exit is only counted; nullptr means no error.
    CErrorList* onMouseExit() override
    {
        ++exits;
        return nullptr;
    }
    // Counts first and then hands on to CView, so the normal handling of the change still runs.
    CErrorList* onDisabledChanged() override
    {
        ++notices;
        return CView::onDisabledChanged();
    }
    int exits = 0;
    int notices = 0;
    // The factory that the class table calls; the new object is handed to the caller.
    static CObject* create() { return new CDisableRecorder(); }
};

// Registers the recorder class beside the standard ones and keeps the root view in main. Tests
// build their views below main, so a scale set on its area is the one those views work with.
class ViewPlacement : public ViewWindowTest
{
protected:
    void SetUp() override
    {
        ViewWindowTest::SetUp();
        // Static storage keeps the table valid after SetUp returns, since the registration
        // outlives a single test. The recorder reuses CView::registerClass and so takes the same
        // attributes as a plain view; the row of nulls closes the table.
        static const CClassTableEntry table[] = {
            {"test:disable-recorder", CDisableRecorder::create, CView::registerClass},
            {nullptr, nullptr, nullptr},
        };
        registerClassTableOnce(table);
        main = rootView();
        ASSERT_NE(main, nullptr);
    }
    // Creates a recorder through the class table, as markup would, and returns it through the
    // typed reference. The check is an EXPECT because ASSERT macros need a void function; on
    // failure the caller may get null.
    CDisableRecorder* recorder(CObject* owner, const char* name)
    {
        CDisableRecorder* made = nullptr;
        EXPECT_EQ(takeMessage(owner->createChild(made, "test:disable-recorder", name, false, nullptr, nullptr)), "");
        return made;
    }
    // Sets the window scale as the window renderer will.
    void setWindowScale(double scale)
    {
        // The factor and its inverse are stored separately and must be changed together: scale 2
        // needs 2 and 0.5. A scale of zero has no valid inverse. setScale then passes the factor
        // to the area itself.
        main->area()->scaleRecord().layoutScale = scale;
        main->area()->scaleRecord().invLayoutScale = 1.0 / scale;
        main->area()->setScale(scale, 1.0);
    }

    CView* main = nullptr;
};

} // namespace

TEST_F(ViewPlacement, RootViewLinksItself)
{
    EXPECT_EQ(main->rootView(), main);
    EXPECT_EQ(main->parentView(), nullptr);
    EXPECT_EQ(main->zIndex(), 0);
    EXPECT_FALSE(main->isDynamic());
    EXPECT_EQ(main->area()->parent(), nullptr);
    // A root view gets the full placement without any attribute asking for it.
    EXPECT_EQ(main->area()->placement(), CViewArea::placementFull);
    // "placement" on a root view is ignored, whatever the text.
    EXPECT_EQ(set(main, "placement", "nonsense"), "");
    EXPECT_EQ(main->area()->placement(), CViewArea::placementFull);
}

TEST_F(ViewPlacement, InitFailures)
{
    // A view under a plain object has no parent view; a window without shared data fails
    // the look-up.
    std::string error;
    // The helper hands the creation error back through the last argument, so a failure can be
    // compared as text. This case runs while the shared data still exists, which leaves the
    // missing parent view as the only cause.
    view(ui, "stray", {}, &error);
    EXPECT_EQ(error, "Unable to locate parent view.");
    // Removing the object makes the look-up fail for the next view, although main is a valid
    // parent for it.
    CObject::destroy(ui->findChild("window-shared-data"));
    view(main, "orphan", {}, &error);
    EXPECT_EQ(error, "Unable to find object 'ui.window-shared-data' ('ui.window-shared-data') at ui.main.orphan.");
}

// A view's z-index is a base of 1000, or 1500 when dynamic, plus its position among its siblings,
// plus its parent's z-index, plus its own number. Below the root the band takes the place of the
// parent's part: "dyn" is the sixth child with "2", so 1500 + 6 + 2 + 600000 = 601508, and its
// child "kid" gets 1500 + 601508 + 1.
TEST_F(ViewPlacement, ZIndexFormsAndInheritance)
{
    CRecordingConsole console;
    struct Case
    {
        const char* name;
        const char* parent; // below main; "" for main itself
        // "z-index-static-childs" replaces the parent's z-index for static children only: under
        // "panel" (701007) the static "a" gets 1000 + 40 + 1, while the dynamic "b" still gets
        // 1500 + 701007 + 2.
        ViewAttributes attributes;
        // "topmost 3" drops base and position and gives 900000000 + 3 * 100000. For "topmost
        // 99999" the sum is 10899900000, which less 3 * 4294967296 leaves -1985001888. The bare
        // word "topmost" has no number and counts as no z-index at all.
        int32_t zIndex;
        // A child of a dynamic view is dynamic too, unless "is-force-non-dynamic" takes it back to
        // the static base, as in "forced".
        bool dynamic;
        // Without an attribute of its own, a child of a view with a positive level gets one more
        // (2 gives 3), while 0 and -1 are handed down unchanged. An explicit level wins over both.
        int32_t unclipLevel;
    };
    // Children of the root view get the band count x 100000; count includes the view.
    const Case cases[] = {
        {"target",   "",        {},                                                  1000 + 1 + 100000,             false, 0},
        {"top",      "",        {{"z-index", "topmost 3"}},                          3 * 100000 + 900000000,        false, 0},
        {"relative", "",        {{"z-index", "5 ui.main.target"}},                   101001 + 5,                    false, 0},
        {"missing",  "",        {{"z-index", "5 ui.nowhere"}},                       1000 + 4 + 5 + 400000,         false, 0},
        {"word",     "",        {{"z-index", "topmost"}},                            1000 + 5 + 500000,             false, 0},
        {"dyn",      "",        {{"is-dynamic", "true"}, {"z-index", "2"}},          1500 + 6 + 2 + 600000,         true,  0},
        {"panel",    "",        {{"z-index-static-childs", "40"}, {"unclip-level", "2"}}, 1000 + 7 + 700000,        false, 2},
        {"a",        "panel",   {},                                                  1000 + 40 + 1,                 false, 3},
        {"b",        "panel",   {{"is-dynamic", "true"}},                            1500 + 701007 + 2,             true,  3},
        {"kid",      "dyn",     {},                                                  1500 + 601508 + 1,             true,  0},
        {"forced",   "dyn",     {{"is-force-non-dynamic", "true"}},                  1000 + 601508 + 2,             false, 0},
        {"neg",      "",        {{"unclip-level", "-1"}},                            1000 + 8 + 800000,             false, -1},
        {"under",    "neg",     {},                                                  1000 + 801008 + 1,             false, -1},
        {"own",      "panel",   {{"unclip-level", "4"}},                             1000 + 40 + 3,                 false, 4},
        // The stored value wraps as 32-bit arithmetic does (computed by hand).
        {"wraps",    "panel",   {{"z-index", "topmost 99999"}},                      -1985001888,                   false, 3},
    };
    // The order of the rows matters: positions count the views made so far, and later rows name
    // earlier ones as parent or target. A row put in the middle shifts the expected numbers of
    // those after it.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The leading dot makes the path relative to main, so "panel" is looked up as a child of
        // main.
        CObject* parent = *c.parent ? main->findObject(CString(".") + c.parent) : main;
        ASSERT_NE(parent, nullptr);
        CView* v = view(parent, c.name, c.attributes);
        ASSERT_NE(v, nullptr);
        EXPECT_EQ(v->zIndex(), c.zIndex);
        EXPECT_EQ(v->isDynamic(), c.dynamic);
        EXPECT_EQ(v->area()->unclipLevel(), c.unclipLevel);
        EXPECT_EQ(v->rootView(), main);
    }
    // One line for the whole table: only "missing" logs. Its target is dropped but its number
    // still counts, which is why 5 is part of its expected value.
    EXPECT_EQ(console.lines(), std::vector<std::string>{"Z-index target not found: ui.nowhere // ui.main.missing"});
}

TEST_F(ViewPlacement, EffectiveOpacityFollowsTheAncestors)
{
    CView* parent = view(main, "parent", {{"opacity", "50%"}});
    CView* child = view(parent, "child", {{"opacity", "0.5"}});
    // The product along the chain: 0.5 * 0.5. The percent form and the plain fraction mean the
    // same.
    EXPECT_DOUBLE_EQ(child->effectiveOpacity(), 0.25);
    EXPECT_EQ(set(parent, "opacity", "1"), "");
    // Only the parent was changed, so the child's effective value must not be a stale copy from
    // the first call.
    EXPECT_DOUBLE_EQ(child->effectiveOpacity(), 0.5);

    struct Case { const char* text; double opacity; };
    // Results are held within 0 and 1: "150%" becomes 1 and "-2" becomes 0. Text that is no number
    // reads as 0.
    const Case cases[] = {{"50%", 0.5}, {"150%", 1.0}, {"abc", 0.0}, {"-2", 0.0}, {"0.25", 0.25}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(set(child, "opacity", c.text), "");
        EXPECT_DOUBLE_EQ(child->opacity(), c.opacity);
    }
    EXPECT_EQ(set(child, "draw-opacity", "x"), "");
    // Unlike "opacity", a draw opacity that is no number falls back to 1, so the view stays drawn.
    EXPECT_DOUBLE_EQ(child->drawOpacity(), 1.0);
    EXPECT_EQ(set(child, "draw-opacity", "0.4"), "");
    // The child's opacity is 0.25 at this point, left by the last case above. The result is 0.4
    // and not 0.1, so the plain opacity has no part in the effective draw opacity.
    EXPECT_DOUBLE_EQ(child->effectiveDrawOpacity(), 0.4);
}

TEST_F(ViewPlacement, RedrawRequests)
{
    CView* v = view(main, "v", {{"placement", "top"}, {"height", "20"}});
    // The layout pass comes first so that the view has a rectangle to offset by. The two lines
    // after it clear requests left by creation and layout, and the counts below start from zero.
    EXPECT_EQ(takeMessage(main->updateArea()), "");
    v->setWholeViewDirty(false);
    v->dirtyRects().clear();

    // A rectangle of practically no width (1e-6) is dropped and not queued.
    v->invalidateRect(CViewAreaRect{1, 2, 1e-6, 5});
    EXPECT_EQ(v->dirtyRects().count(), 0);
    v->invalidateRect(CViewAreaRect{1, 2, 3, 4});
    ASSERT_EQ(v->dirtyRects().count(), 1);
    // The rectangle is given relative to the view but stored with the origin of the view's total
    // rectangle added.
    EXPECT_DOUBLE_EQ(v->dirtyRects()[0].x, 1 + v->area()->totalRect().x);
    // A stamp of -1 blocks both kinds of request: the count stays at 1 and the whole-view flag
    // stays off.
    v->setRedrawStamp(-1);
    v->invalidateRect(CViewAreaRect{1, 2, 3, 4});
    v->invalidateArea();
    EXPECT_EQ(v->dirtyRects().count(), 1);
    EXPECT_FALSE(v->isWholeViewDirty());
    // With a stamp other than -1 the request goes through, and it also sets the stamp back to 0.
    v->setRedrawStamp(7);
    v->invalidateArea();
    EXPECT_TRUE(v->isWholeViewDirty());
    EXPECT_EQ(v->redrawStamp(), 0);
    v->invalidateRect(CViewAreaRect{1, 2, 3, 4}); // the whole view is dirty already
    // The rectangle queued earlier is kept, and no new one joins it while the whole view is dirty.
    EXPECT_EQ(v->dirtyRects().count(), 1);

    // A hidden view asks for nothing.
    CView* hidden = view(main, "hidden", {{"is-weak-hide", "true"}, {"is-hidden", "true"}});
    EXPECT_FALSE(hidden->area()->isVisible());
    hidden->invalidateArea();
    EXPECT_FALSE(hidden->isWholeViewDirty());
}

TEST_F(ViewPlacement, DisablingRunsMouseExitOnceAndTellsTheSubtree)
{
    CDisableRecorder* parent = recorder(main, "parent");
    CDisableRecorder* child = recorder(parent, "child");
    EXPECT_EQ(set(parent, "is-disabled", "true"), "");
    // Repeating the same value is no change, so the counts below stay at one.
    EXPECT_EQ(set(parent, "is-disabled", "true"), "");
    EXPECT_TRUE(parent->isDisabled());
    EXPECT_FALSE(child->isDisabled()); // the state is the view's own; the painter looks up
    EXPECT_EQ(parent->exits, 1);
    EXPECT_EQ(child->exits, 0);
    EXPECT_EQ(parent->notices, 1);
    EXPECT_EQ(child->notices, 1);
    EXPECT_EQ(set(parent, "is-disabled", "false"), "");
    // Enabling is a change as well and runs the exit handler again, on the changed view alone; the
    // child only gets its second notice.
    EXPECT_EQ(parent->exits, 2);
    EXPECT_EQ(child->notices, 2);
}

TEST_F(ViewPlacement, VisibilityAttributes)
{
    CView* v = view(main, "v", {});
    EXPECT_EQ(set(v, "is-visible", "false"), "");
    EXPECT_FALSE(v->area()->isVisible());
    // Both attributes share one state, kept under "is-hidden": writing "is-visible" stores the
    // opposite there.
    EXPECT_EQ(v->getAttrInt("is-hidden"), 1);
    EXPECT_EQ(set(v, "is-hidden", "true"), ""); // unchanged: nothing
    EXPECT_EQ(set(v, "is-visible", "true"), "");
    EXPECT_TRUE(v->area()->isVisible());
    EXPECT_EQ(v->getAttrInt("is-hidden"), 0);
}

TEST_F(ViewPlacement, AlignmentAndPlacementGrammar)
{
    CView* target = view(main, "target", {});
    CView* v = view(main, "v", {});
    struct Case
    {
        const char* attribute;
        const char* text;
        std::string error;
        // A plain function pointer is enough because the lambdas below capture nothing. It lets
        // one table check five different area values.
        int32_t (*read)(CViewArea&);
        int32_t expected; // read after the call (the old value stays on an error)
    };
    auto h = [](CViewArea& a) { return a.alignmentH(); };
    auto vv = [](CViewArea& a) { return a.alignmentV(); };
    auto ih = [](CViewArea& a) { return a.inlineAlignmentH(); };
    auto iv = [](CViewArea& a) { return a.inlineAlignmentV(); };
    auto p = [](CViewArea& a) { return a.placement(); };
    // The rows run in order on one view, so the value expected after an error is the one an
    // earlier row left: "Left" is refused after "right" and the alignment stays 1. Words are
    // matched exactly, with neither case folding nor trimming (" top" fails).
    const Case cases[] = {
        {"alignment-h",        "right",  "",                                  h,  1},
        {"alignment-h",        "Left",   "Invalid alignment-h 'Left'.",       h,  1},
        {"alignment-h",        "left",   "",                                  h,  -1},
        {"alignment-h",        "center", "",                                  h,  0},
        {"alignment-h",        "top",    "Invalid alignment-h 'top'.",        h,  0},
        {"alignment-v",        "bottom", "",                                  vv, 1},
        {"alignment-v",        " top",   "Invalid alignment-v ' top'.",       vv, 1},
        {"alignment-v",        "top",    "",                                  vv, -1},
        {"inline-alignment-h", "right",  "",                                  ih, 1},
        {"inline-alignment-h", "bottom", "Invalid inline-alignment-h 'bottom'.", ih, 1},
        {"inline-alignment-v", "center", "",                                  iv, 0},
        {"inline-alignment-v", "left",   "Invalid inline-alignment-v 'left'.", iv, 0},
        {"placement",          "inline",         "", p, 1},
        {"placement",          "full",           "", p, 2},
        {"placement",          "top",            "", p, 3},
        {"placement",          "bottom",         "", p, 4},
        {"placement",          "left",           "", p, 5},
        {"placement",          "right",          "", p, 6},
        {"placement",          "overlay",        "", p, 7},
        {"placement",          "window-overlay", "", p, 8},
        {"placement",          "Top",            "Invalid placement 'Top'.", p, 8},
        {"placement",          "",               "Invalid placement ''.",    p, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.attribute) + " " + c.text);
        EXPECT_EQ(set(v, c.attribute, c.text), c.error);
        EXPECT_EQ(c.read(*v->area()), c.expected);
    }

    // "match" takes the view named by "placement-match".
    EXPECT_EQ(set(v, "placement-match", "ui.main.nothing"), "");
    // Storing the name is accepted even when nothing has it; the look-up happens when "placement"
    // is set to "match". On failure the view keeps the window-overlay placement from the last good
    // row.
    EXPECT_EQ(set(v, "placement", "match"), "Invalid match 'ui.main.nothing'.");
    EXPECT_EQ(v->area()->placement(), CViewArea::placementWindowOverlay);
    EXPECT_EQ(set(v, "placement-match", "ui.main.target"), "");
    EXPECT_EQ(set(v, "placement", "match"), "");
    EXPECT_EQ(v->area()->placement(), CViewArea::placementMatch);
    EXPECT_EQ(v->area()->matchedArea(), target->area());
    // A view of another window cannot be matched: its area is in another layout.
    CVariantMap otherRoot;
    otherRoot.get("is-root-view")->value.setFromCString("true");
    // A root view with a window path of its own puts "other" outside main's layout.
    otherRoot.get("window")->value.setFromCString("ui.window");
    CView* other = nullptr;
    ASSERT_EQ(takeMessage(ui->createChild(other, "ui:view", "other", false, nullptr, &otherRoot)), "");
    EXPECT_EQ(set(v, "placement-match", "ui.other"), "");
    EXPECT_EQ(set(v, "placement", "match"), "Invalid match 'ui.other'.");
    // The refused match leaves the earlier one in force.
    EXPECT_EQ(v->area()->matchedArea(), target->area());
    // Width and height do not apply to a matched view: any text is accepted.
    EXPECT_EQ(set(v, "width", ""), "");
    EXPECT_EQ(set(v, "height", "nonsense"), "");

    // A scroll placement under a plain parent is the layout engine's to refuse.
    CRecordingConsole console;
    // The attribute itself accepts the word and reports no error. The area then falls back to
    // inline and logs the refusal, with 11 as the number of the refused placement.
    EXPECT_EQ(set(v, "placement", "scroller-v"), "");
    EXPECT_EQ(v->area()->placement(), CViewArea::placementInline);
    EXPECT_EQ(console.lines(), std::vector<std::string>{"Invalid placement 11, parent view does not support scrolling"});
}

// A border text is a list of terms split by blanks and applied from left to right. A bare number
// sets the four sides, letters before a number limit it to those sides, and "*" adds instead of
// replacing. So "5 *T-2" sets 5 all round and then makes the top 5 - 2 = 3, while letters without
// a number ("2 L") change nothing.
TEST_F(ViewPlacement, BorderGrammar)
{
    CView* v = view(main, "v", {});
    CRecordingConsole console;
    struct Case
    {
        const char* text;
        bool round;
        bool scale;
        // Scaling comes before rounding: 1.25 at scale 2 is 2.5 and rounds to 3, where rounding
        // first would give 2. Halves go away from zero, so -1.5 becomes -2.
        double windowScale;
        double left, top, right, bottom;
        // A malformed term is logged and has no effect, but the terms before it stay: "3 Lx" still
        // gives 3 on each side, and "B2 1e3" keeps the bottom at 2.
        bool malformed;
    };
    const Case cases[] = {
        {"4",         false, false, 1.0, 4, 4, 4, 4, false},
        {"4 T0",      false, false, 1.0, 4, 0, 4, 4, false},
        {"LR2 *B1",   false, false, 1.0, 2, 0, 2, 1, false},
        {"5 *T-2",    false, false, 1.0, 5, 3, 5, 5, false},
        {"  l1   r2 ", false, false, 1.0, 1, 0, 2, 0, false},
        {"tb+3",      false, false, 1.0, 0, 3, 0, 3, false},
        {"LT",        false, false, 1.0, 0, 0, 0, 0, false},
        {"L",         false, false, 1.0, 0, 0, 0, 0, false},
        {"2 L",       false, false, 1.0, 2, 2, 2, 2, false},
        {"*",         false, false, 1.0, 0, 0, 0, 0, false},
        {"1.5",       true,  true,  1.0, 2, 2, 2, 2, false},
        {"-1.5",      true,  false, 1.0, -2, -2, -2, -2, false},
        {"1.25",      false, true,  2.0, 2.5, 2.5, 2.5, 2.5, false},
        {"1.25",      true,  true,  2.0, 3, 3, 3, 3, false},
        {"3 Lx",      true,  true,  1.0, 3, 3, 3, 3, true},
        {"B2 1e3",    false, false, 1.0, 0, 0, 0, 2, true},
        {"",          false, false, 1.0, 0, 0, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("'") + c.text + "'");
        setWindowScale(c.windowScale);
        console.forget();
        // Calls the parser directly because the attributes fix the two flags themselves; here each
        // combination can be chosen. The scale was set on main, yet the child's parse must use it.
        const CViewBasePlacement::CBorder b = v->parseBorder(CString(c.text), c.round, c.scale);
        EXPECT_DOUBLE_EQ(b.left, c.left);
        EXPECT_DOUBLE_EQ(b.top, c.top);
        EXPECT_DOUBLE_EQ(b.right, c.right);
        EXPECT_DOUBLE_EQ(b.bottom, c.bottom);
        const std::vector<std::string> expected =
            c.malformed ? std::vector<std::string>{std::string("Invalid border syntax: '") + c.text + "' (2) // ui.main.v"}
                        : std::vector<std::string>{};
        // Also checks that well-formed texts log nothing, which needs the console to be emptied
        // before each case.
        EXPECT_EQ(console.lines(), expected);
    }
}

TEST_F(ViewPlacement, BorderAttributesReachTheArea)
{
    CView* v = view(main, "v", {{"placement", "top"}, {"height", "30"}});
    EXPECT_EQ(set(v, "inner-border", "2"), "");
    EXPECT_DOUBLE_EQ(v->area()->nodeValue(CViewArea::slotInnerBorderLeft), 2.0);
    EXPECT_DOUBLE_EQ(v->area()->nodeValue(CViewArea::slotInnerBorderBottom), 2.0);
    EXPECT_EQ(set(v, "outer-border", "1.5"), "");
    // This attribute rounds, so 1.5 arrives in the area as 2.
    EXPECT_DOUBLE_EQ(v->area()->nodeValue(CViewArea::slotOuterBorderTop), 2.0);
    EXPECT_DOUBLE_EQ(v->area()->nodeValue(CViewArea::slotOuterBorderRight), 2.0);
    EXPECT_EQ(set(v, "opaque-border", "1 T3"), "");
    // Setting an opaque border is what marks the area opaque, and the empty text takes the mark
    // away again.
    EXPECT_TRUE(v->area()->isOpaque());
    EXPECT_EQ(set(v, "opaque-border", ""), "");
    EXPECT_FALSE(v->area()->isOpaque());
    EXPECT_EQ(set(v, "spread", "L3"), "");
    EXPECT_DOUBLE_EQ(v->area()->getSpreadLeft(), 3.0);
    // Sides that the text doesn't name are 0, not left at a previous value.
    EXPECT_DOUBLE_EQ(v->area()->getSpreadRight(), 0.0);
    // Scroll attributes on an area that does not scroll change nothing; the ratios'
    // limits are the area's.
    EXPECT_EQ(set(v, "min-ratio-x", "0"), "");
    // The ratio is held between 0.0001 and 1, so a written 0 never becomes a real zero.
    EXPECT_DOUBLE_EQ(v->area()->minRatioX(), 0.0001);
    EXPECT_EQ(set(v, "min-ratio-x", "2"), "");
    EXPECT_DOUBLE_EQ(v->area()->minRatioX(), 1.0);
    EXPECT_EQ(set(v, "ratio-x", "0.5"), "");
    EXPECT_EQ(set(v, "offset-x", "0.5"), "");
    EXPECT_EQ(set(v, "scroller-width", "10"), "");
    // An area that does not scroll still has just its basic slots after the scroll attributes were
    // written.
    EXPECT_EQ(v->area()->slotCount(), CViewArea::kSlotCount);
}

TEST_F(ViewPlacement, WidthAndHeightGrammar)
{
    struct Case
    {
        const char* text;
        int32_t kind; // the formula's kind afterwards (unchanged on an error)
        const char* widthError;
        const char* heightError;
    };
    // The rows build on each other: after an error the kind is the one left by the last accepted
    // row, so "balance" still shows sizeBalanced. Keywords are case sensitive, and "Balanced",
    // like "abc", is taken as a fixed size without an error. "compact" may be followed only by a
    // percentage written without a blank.
    const Case cases[] = {
        {"120",           CViewArea::sizeFixed,         "", ""},
        {"",              CViewArea::sizeFixed,         "Width cannot be empty.", "Height cannot be empty."},
        {"balanced",      CViewArea::sizeBalanced,      "", ""},
        {"balance",       CViewArea::sizeBalanced,      "Invalid width syntax 'balance'.", "Invalid height syntax 'balance'."},
        {"Balanced",      CViewArea::sizeFixed,         "", ""},
        {"25%",           CViewArea::sizePercent,       "", ""},
        {"full",          CViewArea::sizePercent,       "Invalid width syntax 'full'.", "Invalid height syntax 'full'."},
        {"full-simple",   CViewArea::sizeFill,          "", ""},
        {"compact",       CViewArea::sizeCompact,       "", ""},
        {"compact 50%",   CViewArea::sizeCompactFactor, "", ""},
        {"compact 50 %",  CViewArea::sizeCompactFactor, "Invalid compact width syntax 'compact 50 %'.",
                                                        "Invalid compact height syntax 'compact 50 %'."},
        {"compactly",     CViewArea::sizeCompactFactor, "Invalid width syntax 'compactly'.", "Invalid height syntax 'compactly'."},
        {"compact 5",     CViewArea::sizeCompactFactor, "Invalid width syntax 'compact 5'.", "Invalid height syntax 'compact 5'."},
        {"abc",           CViewArea::sizeFixed,         "", ""},
    };
    for (int axis = 0; axis < 2; ++axis) {
        const bool height = axis == 1;
        // One view per axis, so the width rows cannot disturb the height rows. A "top" placement
        // is used because an inline view would be moved by some of these sizes.
        CView* v = view(main, height ? "h" : "w", {{"placement", "top"}});
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(height ? "height '" : "width '") + c.text + "'");
            EXPECT_EQ(set(v, height ? "height" : "width", c.text), height ? c.heightError : c.widthError);
            EXPECT_EQ(height ? v->area()->heightKind() : v->area()->widthKind(), c.kind);
        }
    }
}

// Filling or taking a share of the compact size does not go with the inline flow, so the view is
// docked: to the top when its width asks for it, to the left when its height does. A plain
// "compact" or "30%" leaves it inline.
TEST_F(ViewPlacement, FullSimpleAndCompactPercentMoveAnInlineView)
{
    struct Case { const char* attribute; const char* text; int32_t placement; const char* placementText; };
    const Case cases[] = {
        {"width",  "full-simple", CViewArea::placementTop,    "top"},
        {"height", "full-simple", CViewArea::placementLeft,   "left"},
        {"width",  "compact 50%", CViewArea::placementTop,    "top"},
        {"height", "compact 50%", CViewArea::placementLeft,   "left"},
        {"width",  "compact",     CViewArea::placementInline, "inline"},
        {"width",  "30%",         CViewArea::placementInline, "inline"},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.attribute) + " " + c.text);
        // A new view for each case, since a view that was moved is no longer inline for the next
        // one.
        CView* v = view(main, ("v" + std::to_string(n++)).c_str(), {{"placement", "inline"}});
        EXPECT_EQ(set(v, c.attribute, c.text), "");
        EXPECT_EQ(v->area()->placement(), c.placement);
        // The attribute is rewritten together with the area, so reading "placement" back gives the
        // new word and not the "inline" from creation.
        EXPECT_EQ(utf8(v->getAttrString("placement")), c.placementText);
    }
}

TEST_F(ViewPlacement, SizesFollowTheWindowScale)
{
    setWindowScale(2.0);
    CView* v = view(main, "v", {{"placement", "left"}, {"width", "120"}});
    EXPECT_EQ(takeMessage(main->updateArea()), "");
    // 120 design units at scale 2 are 240 pixels.
    EXPECT_DOUBLE_EQ(v->area()->totalRect().width, 240.0);
    // The area keeps design units: back at scale 1 the width is 120 without setting it again.
    setWindowScale(1.0);
    // The new scale reaches the rectangles only through another layout pass.
    EXPECT_EQ(takeMessage(main->updateArea()), "");
    EXPECT_DOUBLE_EQ(v->area()->totalRect().width, 120.0);

    // Limits and compact sizes.
    EXPECT_EQ(set(v, "min-width", "compact"), "");
    EXPECT_EQ(v->area()->minWidthMode(), CViewArea::sizeCompact);
    EXPECT_EQ(set(v, "min-width", "balanced"), "");
    // A minimum takes the keywords "compact" and "balanced" as well as percentages.
    EXPECT_EQ(v->area()->minWidthMode(), CViewArea::sizeBalanced);
    EXPECT_EQ(set(v, "min-height", "10%"), "");
    EXPECT_EQ(v->area()->minHeightMode(), CViewArea::sizePercent);
    EXPECT_EQ(set(v, "max-width", "compact"), "");
    // A maximum does not know "compact": the word reads as a fixed size of 0, without an error.
    EXPECT_EQ(v->area()->maxWidthMode(), CViewArea::sizeFixed);
    EXPECT_DOUBLE_EQ(v->area()->nodeValue(CViewArea::slotMaxWidth), 0.0);
    EXPECT_EQ(set(v, "max-height", "50%"), "");
    EXPECT_EQ(v->area()->maxHeightMode(), CViewArea::sizePercent);
    EXPECT_EQ(set(v, "compact-width", "40"), "");
    // A number switches the automatic compact width off.
    EXPECT_FALSE(v->area()->isAutoCompactWidth());
    EXPECT_EQ(set(v, "compact-width", "auto"), "");
    // Going back to "auto" does not clear the number; the slot still holds 40, and no layout pass
    // has run since.
    EXPECT_DOUBLE_EQ(v->area()->nodeValue(CViewArea::slotCompactWidth), 40.0);
    EXPECT_TRUE(v->area()->isAutoCompactHeight());
}
