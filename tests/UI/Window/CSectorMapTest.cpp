// The sector map: grid and granularity from window size and scale, sector ranges at the
// edges, registration of the view tree, invalidation, moves and removals, and finding the
// view at a point (edges, z order, decorative and click-through views, hints).

#include "WindowTestSupport.h"

#include "UI/Window/CSectorMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace zek;
using namespace zek::test;

namespace {

// Checks how a CSectorMap divides a window into sectors, files views in them and answers range,
// dirty and hit queries. The tests share one small tree, a plain root object owning a 624 by 163
// root view, to which each adds the views it needs. Calling resize builds the grid and files the
// tree, so views are added first; later changes go through moveView, removeView or the invalidate
// calls. Results are read back from the sector lists, the dirty rectangles and the dirty keys.
// Tests that check what one call dirties clear the dirty state before it, because the first resize
// dirties the whole grid.
class SectorMap : public testing::Test
{
protected:
    void SetUp() override
    {
        registerWindowTestClasses();
        root = CObject::create();
        root->initAsRoot(nullptr);
        rootView = makeView(root, "window", {0, 0, 624, 163});
        rootView->parentView = false;
    }
    void TearDown() override { CObject::destroy(root); }

    // Sets clip and z straight on the view without telling any map, so a view added after resize
    // would not be filed. Clips are in window coordinates, whatever the owner's clip is.
    CTestView* makeView(CObject* owner, const char* name, CRectD clip, int32_t z = 0)
    {
        CObject* made = nullptr;
        EXPECT_EQ(takeMessage(owner->createChild(made, "test:view", name, false)), "");
        auto* view = static_cast<CTestView*>(made);
        view->clip = clip;
        view->z = z;
        return view;
    }
    CTestView* add(const char* name, CRectD clip, int32_t z = 0) { return makeView(rootView, name, clip, z); }

    // The sectors (as "c,r") whose lists hold the view.
    std::vector<std::string> sectorsOf(CWindowLayerView* view)
    {
        std::vector<std::string> out;
        for (uint32_t r = 0; r < map.rows(); ++r)
            for (uint32_t c = 0; c < map.columns(); ++c) {
                // Lists are kept per z index and one may be missing, hence the null check. Only
                // the list of the view's current z is searched, so an entry left under another z
                // would not show.
                CSectorMap::ViewList* list = map.sector(int32_t(c), int32_t(r))->listFor(view->zIndex());
                if (list && list->find(view) >= 0)
                    out.push_back(std::to_string(c) + "," + std::to_string(r));
            }
        return out;
    }
    // Keys are (row << 16) | column, so column 2 of row 1 is 65538. They come out in the map's own
    // iteration order, and the expected vectors are ascending and compared in that order.
    std::vector<int32_t> dirtyKeys()
    {
        std::vector<int32_t> keys;
        for (const auto* node = map.dirtySectors().first(); node; node = CMap<int32_t, uint8_t>::next(node))
            keys.push_back(node->key);
        return keys;
    }

    CObject* root = nullptr;
    CTestView* rootView = nullptr;
    CSectorMap map;
};

} // namespace

TEST_F(SectorMap, GridFollowsSizeAndScale)
{
    struct Case
    {
        const char* name;
        double width, height, scale;
        int32_t sectorWidth, sectorHeight;
        uint32_t columns, rows;
        int32_t lastWidth, lastHeight;
        int32_t granularity, roundedWidth, roundedHeight;
    };
    // Sector sizes start from 240 by 144, with the long side along the window's longer side, and
    // round up to a multiple of the granularity. At scale 1.5 that is 15, so 144 becomes 150 and
    // the last row keeps 163 - 150 = 13. At 1.25 it is 125: both sides become 250 and a single row
    // covers 163. The whole-window size rounds up the same way, 624 to 625. An exact multiple such
    // as 480 by 288 gets no empty extra column or row.
    const Case cases[] = {
        {"wide at scale 1",   624, 163, 1.0,  240, 144, 3, 2, 144, 19,  1,   624, 163},
        {"tall window",       200, 500, 1.0,  144, 240, 2, 3, 56,  20,  1,   200, 500},
        {"scale 2",           624, 163, 2.0,  240, 144, 3, 2, 144, 19,  2,   624, 164},
        {"scale 1.5",         624, 163, 1.5,  240, 150, 3, 2, 144, 13,  15,  630, 165},
        {"scale 1.25",        624, 163, 1.25, 250, 250, 3, 1, 124, 163, 125, 625, 250},
        {"exact multiple",    480, 288, 1.0,  240, 144, 2, 2, 240, 144, 1,   480, 288},
        {"rounded size",      239.5, 0.6, 1.0, 240, 144, 1, 1, 240, 1,  1,   240, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSectorMap fresh;
        EXPECT_EQ(fresh.columns(), 0u);
        EXPECT_EQ(fresh.sectorWidth(), 256);
        fresh.resize(rootView, c.width, c.height, c.scale);
        EXPECT_EQ(fresh.sectorWidth(), c.sectorWidth);
        EXPECT_EQ(fresh.sectorHeight(), c.sectorHeight);
        // A wrong grid has to stop the test here, because the next lines use these counts to pick
        // the last sector and dereference it.
        ASSERT_EQ(fresh.columns(), c.columns);
        ASSERT_EQ(fresh.rows(), c.rows);
        const CSectorMap::CSector* last = fresh.sector(int32_t(c.columns - 1), int32_t(c.rows - 1));
        EXPECT_EQ(last->localRect.width, c.lastWidth);
        EXPECT_EQ(last->localRect.height, c.lastHeight);
        // windowRect keeps the full sector size even where the sector sticks out of the window;
        // localRect above is the part inside. For 624 wide, the last column starts at 480 and is
        // 240 wide, of which 144 are used.
        EXPECT_EQ(last->windowRect.x, c.sectorWidth * int32_t(c.columns - 1));
        EXPECT_EQ(last->windowRect.width, c.sectorWidth);
        EXPECT_EQ(last->bitmap->width(), uint32_t(c.sectorWidth));
        EXPECT_EQ(last->bitmap->granularity(), c.granularity);
        EXPECT_EQ(fresh.wholeWindow().granularity(), c.granularity);
        EXPECT_EQ(fresh.wholeWindow().windowRect().width, c.roundedWidth);
        EXPECT_EQ(fresh.wholeWindow().windowRect().height, c.roundedHeight);
        EXPECT_EQ(fresh.dirtySectors().count(), int(c.columns * c.rows));
        // The dirty rectangle keeps the size as given, 239.5 by 0.6 in the last case, although the
        // sectors use 240 by 1.
        EXPECT_EQ(fresh.totalDirtyRect(), (CRectD{0, 0, c.width, c.height}));
    }
}

TEST_F(SectorMap, RangesAtTheEdges)
{
    map.resize(rootView, 624, 163, 1.0);
    struct Case
    {
        const char* name;
        CRectD rect;
        int32_t firstColumn, lastColumn, firstRow, lastRow;
    };
    // The first index is the floor of the start and the last is the ceiling of the end minus one,
    // both clamped to the grid. An end at 240 gives 240 / 240 - 1 = 0, while 240.5 gives 1.
    // Clamping means a rectangle wholly left of the window still yields column 0, not an empty
    // range. A rectangle that is too narrow empties both axes, even though its height is 50.
    const Case cases[] = {
        {"left of the window",      {-10, 0, 5, 5},       0, 0, 0, 0},
        {"right edge on a boundary", {0, 0, 240, 144},    0, 0, 0, 0},
        {"one pixel over",          {0, 0, 240.5, 144.5}, 0, 1, 0, 1},
        {"fraction at the start",   {239.9, 143.9, 1, 1}, 0, 1, 0, 1},
        {"past the far edges",      {600, 150, 1000, 1000}, 2, 2, 1, 1},
        {"all",                     {-1e12, -1e12, 2e12, 2e12}, 0, 2, 0, 1},
        {"too narrow",              {10, 10, 0.000001, 50}, 0, -1, 0, -1},
        {"not a number lands at 0", {NAN, 10, 5, 5},      0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CSectorMap::CSectorRange r = map.getSectorRange(c.rect);
        EXPECT_EQ(r.firstColumn, c.firstColumn);
        EXPECT_EQ(r.lastColumn, c.lastColumn);
        EXPECT_EQ(r.firstRow, c.firstRow);
        EXPECT_EQ(r.lastRow, c.lastRow);
    }
    // A map that was never resized has no sectors to clamp to, so its answer must be an empty
    // range.
    CSectorMap empty;
    EXPECT_TRUE(empty.getSectorRange({0, 0, 10, 10}).isEmpty());
}

TEST_F(SectorMap, ResizeToTheSameGridMovesOnlyTheEdges)
{
    map.resize(rootView, 624, 163, 1.0);
    map.clearDirty();
    map.resize(rootView, 620, 163, 1.0);
    EXPECT_EQ(map.sector(2, 0)->localRect.width, 140);
    EXPECT_EQ(map.sector(2, 1)->localRect.width, 140);
    // 620 still needs three columns, so only column 2 changes, from 144 to 140 wide, and just its
    // two sectors become dirty.
    EXPECT_EQ(dirtyKeys(), (std::vector<int32_t>{2, (1 << 16) | 2}));
    EXPECT_EQ(map.totalDirtyRect(), (CRectD{480, 0, 140, 163}));

    map.clearDirty();
    map.resize(rootView, 620, 170, 1.0);
    EXPECT_EQ(dirtyKeys(), (std::vector<int32_t>{(1 << 16) | 0, (1 << 16) | 1, (1 << 16) | 2}));
    EXPECT_EQ(map.sector(1, 1)->localRect.height, 26);

    // A new scale with the same grid only retunes the bitmaps.
    map.clearDirty();
    // Scale 2 has granularity 2, which divides both 240 and 144, so the sector size and the grid
    // stay as they are.
    map.resize(rootView, 620, 170, 2.0);
    EXPECT_TRUE(dirtyKeys().empty());
    EXPECT_EQ(map.sector(0, 0)->bitmap->scale(), 2.0);
    EXPECT_EQ(map.sector(2, 1)->bitmap->granularity(), 2);
}

TEST_F(SectorMap, RebuildKeepsSectorsBothGridsHave)
{
    map.resize(rootView, 624, 163, 1.0);
    CSectorMap::CSector* kept = map.sector(1, 1);
    map.resize(rootView, 800, 163, 1.0);
    EXPECT_EQ(map.columns(), 4u);
    // Compared by address: the sector object itself survives the rebuild, so pointers to it stay
    // valid when its column and row exist in both grids.
    EXPECT_EQ(map.sector(1, 1), kept);
    EXPECT_EQ(map.sector(3, 1)->windowRect.x, 720);
    // The new grid is 4 by 2 because 800 / 240 rounds up to 4, and a rebuild leaves all of it
    // dirty, kept sectors included.
    EXPECT_EQ(dirtyKeys().size(), 8u);
}

TEST_F(SectorMap, RegistersTheTreeWhereItsViewsLie)
{
    CTestView* a = add("a", {230, 10, 20, 20});
    CTestView* hidden = add("hidden", {10, 10, 20, 20});
    hidden->visible = false;
    // Lies far outside its owner's clip, so the sector it lands in can only come from its own
    // rectangle: 500 / 240 gives column 2 and 150 / 144 gives row 1.
    CTestView* child = makeView(hidden, "child", {500, 150, 10, 10}, 3);
    CTestView* loose = add("loose", {10, 10, 20, 20});
    // Keeps a child out of the lists. The root view has the same flag cleared but is filed all the
    // same, as it is the view handed to resize.
    loose->parentView = false;
    map.resize(rootView, 624, 163, 1.0);
    EXPECT_EQ(sectorsOf(rootView), (std::vector<std::string>{"0,0", "1,0", "2,0", "0,1", "1,1", "2,1"}));
    EXPECT_EQ(sectorsOf(a), (std::vector<std::string>{"0,0", "1,0"}));
    EXPECT_TRUE(sectorsOf(hidden).empty());
    EXPECT_EQ(sectorsOf(child), (std::vector<std::string>{"2,1"})) << "children of a hidden view still register";
    EXPECT_TRUE(sectorsOf(loose).empty());
    // Pre-order: the root first, then its children in order.
    const CSectorMap::ViewList* list = map.sector(0, 0)->listFor(0);
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ((*list)[0], rootView);
    EXPECT_EQ((*list)[1], a);
}

TEST_F(SectorMap, FindViewAtEdgesOrderAndFlags)
{
    CTestView* low = add("low", {100, 50, 100, 50});
    CTestView* later = add("later", {150, 50, 50, 50});
    CTestView* top = add("top", {180, 60, 10, 10}, 5);
    CTestView* faded = add("faded", {10, 10, 20, 20}, 9);
    faded->opacity = 0.0;
    CTestView* decoration = add("decoration", {300, 10, 20, 20}, 2);
    decoration->decorative = true;
    CTestView* through = add("through", {400, 10, 20, 20}, 2);
    through->clickThrough = true;
    map.resize(rootView, 624, 163, 1.0);
    struct Case
    {
        const char* name;
        bool onlyHints, skipClickThrough;
        double x, y;
        CWindowLayerView* expected;
    };
    // Edges are half open: "low" covers x from 100 up to but not including 200. A view that is
    // passed over lets the search go on to what lies beneath, here the root view. With hints only,
    // the decorative case gives null because neither the view nor an owner has a hint. The x of
    // 700 still divides to column 2, which spans 480 to 720, but it is past the root view's edge
    // at 624, so no view holds it.
    const Case cases[] = {
        {"left edge hits",          false, false, 100, 60, low},
        {"top edge hits",           false, false, 120, 50, low},
        {"right edge misses",       false, false, 200, 60, rootView},
        {"bottom edge misses",      false, false, 120, 100, rootView},
        {"later of one z wins",     false, false, 160, 60, later},
        {"higher z wins",           false, false, 185, 65, top},
        {"opacity 0 never hit",     false, false, 15, 15, rootView},
        {"decorative not pressed",  false, false, 305, 15, rootView},
        {"decorative without hint", true,  false, 305, 15, nullptr},
        {"click-through pressed",   false, false, 405, 15, through},
        {"click-through skipped",   false, true,  405, 15, rootView},
        {"outside the grid",        false, false, 700, 15, nullptr},
        {"negative",                false, false, -0.5, 15, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(map.findViewAt(c.onlyHints, c.skipClickThrough, c.x, c.y), c.expected);
    }
    // A hidden view is never hit.
    later->visible = false;
    // The map is not told of the change and the view is still filed, so visibility has to be
    // tested at lookup time.
    EXPECT_EQ(map.findViewAt(false, false, 160, 60), low);
}

TEST_F(SectorMap, FindViewAtUsesTheRangesFloorRule)
{
    // The view lies only in column 0 and row 0; a point inside it near their far edges
    // must find it (rounding would look in column 1 or row 1).
    CTestView* view = add("edge", {200, 100, 40, 44}, 1);
    map.resize(rootView, 624, 163, 1.0);
    EXPECT_EQ(sectorsOf(view), std::vector<std::string>{"0,0"});
    // Rounded to 240, this x would select column 1, whose list holds the root view but not this
    // one, and the answer would be the root view. The same goes for 143.6 and row 1.
    EXPECT_EQ(map.findViewAt(false, false, 239.6, 120), view);
    EXPECT_EQ(map.findViewAt(false, false, 220, 143.6), view);
}

TEST_F(SectorMap, HintSearchClimbsTheOwners)
{
    CTestView* panel = add("panel", {0, 0, 200, 100}, 1);
    CTestView* knob = makeView(panel, "knob", {10, 10, 30, 30}, 2);
    CTestView* label = add("label", {300, 10, 40, 20}, 1);
    label->decorative = true;
    EXPECT_EQ(takeMessage(label->setAttribute("hint", CString("Output gain"), true)), "");
    map.resize(rootView, 624, 163, 1.0);

    EXPECT_EQ(map.findViewAt(true, false, 20, 20), nullptr) << "nobody has a hint yet";
    // Set after resize, so the hint is read during the search and needs no new registration.
    EXPECT_EQ(takeMessage(panel->setAttribute("hint", CString("Tube section"), true)), "");
    EXPECT_EQ(map.findViewAt(true, false, 20, 20), panel) << "the knob's owner has one";
    EXPECT_EQ(map.findViewAt(false, false, 20, 20), knob);
    EXPECT_EQ(map.findViewAt(true, false, 310, 15), label) << "a decorative view with a hint";
}

TEST_F(SectorMap, MovesAndRemovals)
{
    CTestView* view = add("view", {10, 10, 20, 20}, 4);
    map.resize(rootView, 624, 163, 1.0);
    map.clearDirty();

    // Inside one sector: registered once, only the old rectangle reaches the sector.
    map.moveView(view, {10, 10, 20, 20}, {40, 10, 20, 20});
    // moveView works from the two rectangles it is given; the test keeps the clip in step itself.
    view->clip = {40, 10, 20, 20};
    EXPECT_EQ(sectorsOf(view), std::vector<std::string>{"0,0"});
    EXPECT_EQ(map.sector(0, 0)->dirtyRect, (CRectD{10, 10, 20, 20}));
    // The window total covers both places: x from 10 to 60 gives the width of 50.
    EXPECT_EQ(map.totalDirtyRect(), (CRectD{10, 10, 50, 20}));

    // Across a boundary: added where it arrives, removed where it left.
    map.clearDirty();
    // Old and new rectangles share no sector. The one the view enters is dirtied with the new
    // rectangle, the one it leaves with the old.
    map.moveView(view, {40, 10, 20, 20}, {250, 150, 20, 10});
    EXPECT_EQ(sectorsOf(view), std::vector<std::string>{"1,1"});
    EXPECT_EQ(map.sector(1, 1)->dirtyRect, (CRectD{250, 150, 20, 10}));
    EXPECT_EQ(map.sector(0, 0)->dirtyRect, (CRectD{40, 10, 20, 20}));
    EXPECT_EQ(dirtyKeys(), (std::vector<int32_t>{0, (1 << 16) | 1}));

    // Removal: out of the lists; a sector that cached it drops the cache instead of
    // growing its dirty rectangle.
    map.clearDirty();
    // Nothing is painted here, so the cache entry is planted by hand.
    map.sector(1, 1)->cachedPrefix.add(view);
    // The rectangle is the one the last move filed the view under. The view's clip still holds the
    // earlier place in sector 0,0.
    map.removeView(view, {250, 150, 20, 10});
    EXPECT_TRUE(sectorsOf(view).empty());
    EXPECT_TRUE(map.sector(1, 1)->cachedPrefix.isEmpty());
    EXPECT_EQ(map.sector(1, 1)->dirtyRect, CRectD{});
    // The key is recorded even though the rectangle stays empty, so an empty dirtyRect alone does
    // not mean that a sector is unchanged.
    EXPECT_EQ(dirtyKeys(), std::vector<int32_t>{(1 << 16) | 1});
}

TEST_F(SectorMap, Invalidation)
{
    CTestView* view = add("view", {10, 10, 300, 20});
    map.resize(rootView, 624, 163, 1.0);
    map.clearDirty();
    map.sector(0, 0)->cachedPrefix.add(view);
    map.sector(1, 0)->cachedPrefix.add(rootView);

    // Spans x 100 to 300, so columns 0 and 1. This call marks sectors by key and drops caches
    // holding the view, but adds no area to the sector or window rectangles.
    map.invalidateSectors({100, 10, 200, 20}, view);
    EXPECT_TRUE(map.sector(0, 0)->cachedPrefix.isEmpty());
    EXPECT_FALSE(map.sector(1, 0)->cachedPrefix.isEmpty()) << "only the view's cache goes";
    EXPECT_EQ(dirtyKeys(), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(map.sector(0, 0)->dirtyRect, CRectD{});
    EXPECT_EQ(map.totalDirtyRect(), CRectD{});

    map.clearDirty();
    map.invalidateRect({230, 20, 20, 5}, rootView);
    EXPECT_TRUE(map.sector(1, 0)->cachedPrefix.isEmpty());
    // Both sectors store the whole rectangle, not cut at the boundary at 240.
    EXPECT_EQ(map.sector(0, 0)->dirtyRect, (CRectD{230, 20, 20, 5}));
    EXPECT_EQ(map.sector(1, 0)->dirtyRect, (CRectD{230, 20, 20, 5}));
    map.invalidateRect({0, 0, 1, 1}, rootView);
    // Dirty areas merge into one bounding box: {0, 0, 1, 1} joined with {230, 20, 20, 5} reaches x
    // 250 and y 25, which is wider than the sector itself.
    EXPECT_EQ(map.sector(0, 0)->dirtyRect, (CRectD{0, 0, 250, 25}));
    EXPECT_EQ(map.totalDirtyRect(), (CRectD{0, 0, 250, 25}));
    // An empty rectangle adds nothing.
    map.invalidateRect({500, 100, 0, 10}, rootView);
    // Its start lies in column 2, so key 2 would appear here if the zero width were not caught.
    EXPECT_EQ(dirtyKeys(), (std::vector<int32_t>{0, 1}));
}
