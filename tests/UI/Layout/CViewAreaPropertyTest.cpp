// The layout is a function of the attributes, not of their history: random attribute
// edits, each followed by a layout pass, end in the rectangles of a fresh tree built with
// the final attributes; and after every pass each owner holds what its area last
// computed, so no changed area went untold.
//
// The flags a placement leaves behind for good (the automatic compact width cleared by
// "full", the scroller-child flag) are part of the attributes. The edits avoid what
// has no single answer: placement "match" and none (they keep old
// positions by design) and inline children sized "fill" or "compact x factor" (their
// size and their parent's automatic compact size read each other).

#include "UI/Layout/CViewArea.h"

#include "LayoutTestSupport.h"
#include "support/RecordingConsole.h"
#include "support/TestText.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

using A = CViewArea;

struct Form
{
    int32_t kind;  // CViewArea::SizeKind
    double value;  // fixed size, percent fraction or compact factor
};

// The attributes of one area, as a view core would hold them.
struct Attrs
{
    int32_t placement = A::placementInline;
    int32_t alignH = 0, alignV = 0, inlineH = 0, inlineV = 0;
    bool vertical = false, newRow = false, visible = true;
    Form width{A::sizeFixed, 40}, height{A::sizeFixed, 20};
    double inner = 0, outer = 0, compactW = -1, compactH = -1, minW = 0, spread = 0;
    int32_t unclip = 0;
    double offsetX = 0, offsetY = 0, ratioX = 1, ratioY = 1, scrollerW = 0, scrollerH = 0;
    // "full" (and a compact width) clear the automatic compact width for good; a scroll
    // placement sets the scroller-child flag for good.
    bool autoCompactWidthCleared = false;
    bool scrollerChild = false;
};

struct Shape
{
    const char* name;
    int parent; // index into the shape, -1 for the root
    bool scrollable;
};

const Shape kShape[] = {
    {"root", -1, false}, {"a", 0, true},  {"a1", 1, false}, {"a2", 1, false}, {"a3", 1, false},
    {"b", 0, false},     {"b1", 5, false}, {"b2", 5, false}, {"b2x", 7, false}, {"b2y", 7, false},
    {"c", 0, true},      {"c1", 10, false}, {"d", 0, false},
};
constexpr int kAreas = int(sizeof kShape / sizeof kShape[0]);

enum Edit {
    editPlacement, editAlignH, editAlignV, editInlineH, editInlineV, editVertical, editNewRow, editVisible,
    editWidth, editHeight, editInner, editOuter, editCompactW, editCompactH, editMinW, editSpread, editUnclip,
    editScroll, editCount
};

void applyForm(A& area, const Form& form, bool width)
{
    switch (form.kind) {
    case A::sizeBalanced: width ? area.buildWidthBalanced() : area.buildHeightBalanced(); break;
    case A::sizeCompact: width ? area.buildWidthCompact() : area.buildHeightCompact(); break;
    case A::sizeCompactFactor:
        width ? area.buildWidthCompactParam(form.value) : area.buildHeightCompactParam(form.value);
        break;
    case A::sizeFill: width ? area.buildWidthFill() : area.buildHeightFill(); break;
    case A::sizePercent: width ? area.buildWidthPercent(form.value) : area.buildHeightPercent(form.value); break;
    default: width ? area.buildWidthFixed(form.value) : area.buildHeightFixed(form.value); break;
    }
}

// Applies one attribute as the view core's handler would.
void apply(A& area, const Attrs& a, Edit edit)
{
    switch (edit) {
    case editPlacement: area.setPlacement(a.placement); break;
    case editAlignH: area.setAlignmentH(a.alignH); break;
    case editAlignV: area.setAlignmentV(a.alignV); break;
    case editInlineH: area.setInlineAlignmentH(a.inlineH); break;
    case editInlineV: area.setInlineAlignmentV(a.inlineV); break;
    case editVertical: area.setInlineVertical(a.vertical); break;
    case editNewRow: area.setNewInlineRow(a.newRow); break;
    case editVisible:
        if (area.isVisible() != a.visible)
            area.setVisible(a.visible);
        break;
    case editWidth: applyForm(area, a.width, true); break;
    case editHeight: applyForm(area, a.height, false); break;
    case editInner:
        area.setInnerBorderLeft(a.inner);
        area.setInnerBorderTop(a.inner + 1);
        area.setInnerBorderRight(a.inner);
        area.setInnerBorderBottom(a.inner * 2);
        break;
    case editOuter:
        area.setOuterBorderLeft(a.outer);
        area.setOuterBorderTop(a.outer * 2);
        area.setOuterBorderRight(a.outer + 1);
        area.setOuterBorderBottom(a.outer);
        break;
    case editCompactW:
        if (a.compactW >= 0)
            area.setCompactWidth(a.compactW);
        break;
    case editCompactH:
        if (a.compactH >= 0)
            area.setCompactHeight(a.compactH);
        break;
    case editMinW: area.setMinWidth(a.minW); break;
    case editSpread:
        area.setSpreadLeft(a.spread);
        area.setSpreadTop(a.spread + 1);
        area.setSpreadRight(a.spread);
        area.setSpreadBottom(0);
        break;
    case editUnclip: area.setUnclipLevel(a.unclip); break;
    case editScroll:
        area.setScrollOffsetX(a.offsetX);
        area.setScrollOffsetY(a.offsetY);
        area.setRatioX(a.ratioX);
        area.setRatioY(a.ratioY);
        area.setScrollerWidth(a.scrollerW);
        area.setScrollerHeight(a.scrollerH);
        break;
    case editCount: break;
    }
}

bool sizedByItsParent(int32_t kind) { return kind == A::sizeCompactFactor || kind == A::sizeFill; }

class Model
{
public:
    // Areas that may be placed "full" have their automatic compact width cleared from
    // the start: clearing it later keeps the formula the last rebuild wrote, which a fresh
    // tree never had.
    explicit Model(uint32_t seed) : mRandom(seed)
    {
        mAttrs.resize(kAreas);
        for (int i = 1; i < kAreas; ++i)
            mAttrs[size_t(i)].autoCompactWidthCleared = pick(0, 2) == 0;
    }

    const std::vector<Attrs>& attrs() const { return mAttrs; }

    // Changes one attribute in the model; the area index and edit, or false when the
    // drawn change is one the model keeps out.
    bool draw(int& index, Edit& edit)
    {
        index = pick(0, kAreas - 1);
        edit = Edit(pick(0, editCount - 1));
        Attrs& a = mAttrs[size_t(index)];
        const bool root = index == 0;
        const bool parentScrolls = !root && kShape[kShape[index].parent].scrollable;
        switch (edit) {
        case editPlacement: {
            if (root)
                return false;
            const int32_t last = parentScrolls ? A::placementScrollerP : A::placementWindowOverlay;
            int32_t p = pick(A::placementInline, last);
            if (p == A::placementMatch)
                p = A::placementOverlay;
            if (p == A::placementInline && (sizedByItsParent(a.width.kind) || sizedByItsParent(a.height.kind)))
                return false;
            if (p == A::placementFull && !a.autoCompactWidthCleared)
                return false;
            a.placement = p;
            if (p >= A::placementScrollerH)
                a.scrollerChild = true;
            return true;
        }
        case editAlignH: a.alignH = pick(-1, 1); return true;
        case editAlignV: a.alignV = pick(-1, 1); return true;
        case editInlineH: a.inlineH = pick(-1, 1); return true;
        case editInlineV: a.inlineV = pick(-1, 1); return true;
        case editVertical: a.vertical = pick(0, 1) == 1; return true;
        case editNewRow: a.newRow = pick(0, 1) == 1; return true;
        case editVisible:
            if (root)
                return false;
            a.visible = pick(0, 3) != 0;
            return true;
        case editWidth:
        case editHeight: {
            const Form form = drawForm(root);
            if (a.placement == A::placementInline && sizedByItsParent(form.kind))
                return false;
            (edit == editWidth ? a.width : a.height) = form;
            return true;
        }
        case editInner: a.inner = pick(0, 5); return true;
        case editOuter: a.outer = pick(0, 5); return true;
        case editCompactW:
            a.compactW = pick(0, 120);
            a.autoCompactWidthCleared = true;
            return true;
        case editCompactH: a.compactH = pick(0, 120); return true;
        case editMinW: a.minW = pick(0, 30); return true;
        case editSpread: a.spread = pick(0, 3); return true;
        case editUnclip:
            if (root)
                return false; // the root clips by its own rectangle
            a.unclip = pick(-2, 2);
            return true;
        case editScroll:
            if (!kShape[index].scrollable)
                return false;
            a.offsetX = pick(0, 2) * 0.25;
            a.offsetY = pick(0, 2) * 0.25;
            a.ratioX = pick(1, 2) * 0.5;
            a.ratioY = pick(1, 2) * 0.5;
            a.scrollerW = pick(0, 2) * 5;
            a.scrollerH = pick(0, 2) * 5;
            return true;
        case editCount: break;
        }
        return false;
    }

private:
    int pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(mRandom); }
    Form drawForm(bool root)
    {
        if (root)
            return {A::sizeFixed, double(pick(300, 420))};
        switch (pick(1, 6)) {
        case 1: return {A::sizeBalanced, 0};
        case 2: return {A::sizeCompact, 0};
        case 3: return {A::sizeCompactFactor, pick(1, 2) * 0.5};
        case 4: return {A::sizeFill, 0};
        case 5: return {A::sizePercent, pick(1, 4) * 0.25};
        default: return {A::sizeFixed, double(pick(0, 120))};
        }
    }

    std::mt19937 mRandom;
    std::vector<Attrs> mAttrs;
};

// The shape's areas, in shape order, with owners that keep what they were told.
struct Tree
{
    CAreaTree areas;
    std::vector<A*> byIndex;

    Tree()
    {
        for (const Shape& s : kShape) {
            A& area = s.parent < 0 ? areas.root(s.name, s.scrollable) : areas.add(*byIndex[size_t(s.parent)], s.name, s.scrollable);
            CAreaTree::owner(area).debug = false;
            byIndex.push_back(&area);
        }
    }
    // Every attribute at once, in a fixed order, as a view's initialisation does.
    void applyAll(const std::vector<Attrs>& attrs)
    {
        for (int i = 0; i < kAreas; ++i) {
            A& area = *byIndex[size_t(i)];
            const Attrs& a = attrs[size_t(i)];
            if (a.autoCompactWidthCleared && a.compactW < 0 && i != 0)
                area.setPlacement(A::placementFull);
            if (a.scrollerChild)
                area.setPlacement(A::placementScrollerH);
            for (int e = 0; e < editCount; ++e)
                if (i != 0 || (e != editPlacement && e != editVisible))
                    apply(area, a, Edit(e));
        }
    }
    A& root() { return *byIndex[0]; }
};

::testing::AssertionResult near(const CViewAreaRect& a, const CViewAreaRect& b)
{
    const double tolerance = 1e-6;
    if (std::fabs(a.x - b.x) < tolerance && std::fabs(a.y - b.y) < tolerance &&
        std::fabs(a.width - b.width) < tolerance && std::fabs(a.height - b.height) < tolerance)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << utf8(CViewAreaUpdateHandler::formatRect(a)) << " vs "
                                         << utf8(CViewAreaUpdateHandler::formatRect(b));
}

// Each owner holds what its area last computed: the stored rectangles, or zeros when hidden.
::testing::AssertionResult ownersInSync(Tree& tree)
{
    for (int i = 0; i < kAreas; ++i) {
        const A& area = *tree.byIndex[size_t(i)];
        const CFakeAreaOwner& owner = CAreaTree::owner(area);
        const CViewAreaRect zero;
        const CViewAreaRect& total = area.isEffectivelyVisible() ? area.totalRect() : zero;
        const CViewAreaRect& clip = area.isEffectivelyVisible() ? area.clipRect() : zero;
        if (!near(owner.lastTotal, total) || !near(owner.lastClip, clip))
            return ::testing::AssertionFailure() << kShape[i].name << " was not told its rectangles";
    }
    return ::testing::AssertionSuccess();
}

} // namespace

TEST(AreaLayoutProperty, EditHistoryEndsInTheLayoutOfTheFinalAttributes)
{
    CRecordingConsole console; // "Invalid placement" lines are not the subject here
    constexpr int kRuns = 20;
    constexpr int kEditsPerRun = 200;
    int edits = 0;
    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        Model model(uint32_t(1000 + run));
        Tree edited;
        edited.applyAll(model.attrs());
        ASSERT_EQ(takeMessage(edited.root().update()), "");
        for (int step = 0; step < kEditsPerRun; ++step) {
            int index = 0;
            Edit edit = editCount;
            if (!model.draw(index, edit))
                continue;
            apply(*edited.byIndex[size_t(index)], model.attrs()[size_t(index)], edit);
            ASSERT_EQ(takeMessage(edited.root().update()), "");
            ASSERT_TRUE(ownersInSync(edited)) << "after edit " << step << " (" << int(edit) << " on "
                                              << kShape[index].name << ")";
            ++edits;
        }
        Tree fresh;
        fresh.applyAll(model.attrs());
        ASSERT_EQ(takeMessage(fresh.root().update()), "");
        for (int i = 0; i < kAreas; ++i) {
            SCOPED_TRACE(kShape[i].name);
            const CFakeAreaOwner& a = CAreaTree::owner(*edited.byIndex[size_t(i)]);
            const CFakeAreaOwner& b = CAreaTree::owner(*fresh.byIndex[size_t(i)]);
            EXPECT_TRUE(near(a.lastTotal, b.lastTotal));
            EXPECT_TRUE(near(a.lastClip, b.lastClip));
        }
    }
    EXPECT_GT(edits, 2000);
    // No formula chain ran into the recursion limit: the edits never build a cycle.
    for (const std::string& line : console.lines())
        EXPECT_EQ(line.find("Too many recursions"), std::string::npos) << line;
}
