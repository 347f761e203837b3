/*
 * Keeps the grid of sectors a window is painted in and tracks what has to be repainted. resize
 * lays the grid out and, on a rebuild, files the visible views into the sectors their clip
 * rectangles touch, grouped by z-index. invalidateRect, moveView and removeView turn a rectangle
 * into a sector range through getSectorRange, then grow the dirty rectangles, set sectors dirty
 * and drop cached prefixes; findViewAt reads the same lists to find the view at a point. The lists
 * hold plain pointers, so a view has to leave through removeView before it is destroyed, with the
 * rectangle and z-index it is registered under.
 */
#include "UI/Window/CSectorMap.h"

#include "Core/CErrorList.h"
#include "Core/CObject.h"
#include "Core/Rounding.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zek {

namespace {

constexpr double kEmptyExtent = 1e-5;

bool isEmptyRect(const CRectD& r)
{
    // The comparisons are negated so that a NaN side counts as empty too.
    return !(r.width >= kEmptyExtent) || !(r.height >= kEmptyExtent);
}

// floor and ceil as 32-bit integers, saturating (and 0 for NaN) so that no coordinate,
// however large, overflows the conversion.
int32_t floorToInt32(double x)
{
    return roundToInt32(std::floor(x));
}

int32_t ceilToInt32(double x)
{
    return roundToInt32(std::ceil(x));
}

// Needs a count of at least 1, since std::clamp requires its lower bound not to exceed the upper;
// getSectorRange returns early for an empty grid.
int32_t clampIndex(int32_t index, uint32_t count)
{
    return std::clamp(index, 0, int32_t(count) - 1);
}

int32_t sectorKey(const CSectorMap::CSector* sector)
{
    // The row sits in the high bits, so ascending keys run row by row: row 2, column 3 gives
    // 131075.
    return (sector->row << 16) | sector->column;
}

void removeFromList(CSectorMap::ViewList& list, CWindowLayerView* view)
{
    const int at = list.find(view);
    if (at >= 0)
        list.removeAt(at);
}

} // namespace

// ---- sectors ----------------------------------------------------------------------------

CSectorMap::CSector::~CSector()
{
    delete bitmap;
}

void CSectorMap::CSector::dropCacheFor(CWindowLayerView* view)
{
    // The prefix goes as a whole, wherever in it the view stands.
    if (cachedPrefix.find(view) >= 0)
        cachedPrefix.clear();
}

CSectorMap::ViewList* CSectorMap::CSector::listFor(int32_t zIndex)
{
    ZIndexLists::Node* node = zIndexLists.find(zIndex);
    return node ? &node->value : nullptr;
}

// ---- the map ----------------------------------------------------------------------------

CSectorMap::~CSectorMap()
{
    for (CSector* sector : mSectors)
        delete sector;
}

void CSectorMap::unite(CRectD& into, const CRectD& rect)
{
    if (isEmptyRect(rect))
        return;
    // An empty target is replaced, not extended: a cleared rectangle at (0, 0) would otherwise
    // stretch each union to the window's top left corner.
    if (isEmptyRect(into)) {
        into = rect;
        return;
    }
    const double x = std::min(into.x, rect.x);
    const double y = std::min(into.y, rect.y);
    const double right = std::max(into.x + into.width, rect.x + rect.width);
    const double bottom = std::max(into.y + into.height, rect.y + rect.height);
    into = {x, y, right - x, bottom - y};
}

CSectorMap::CSectorRange CSectorMap::getSectorRange(const CRectD& rect) const
{
    if (isEmptyRect(rect) || mColumns == 0 || mRows == 0)
        return {};
    // The right and bottom edges are exclusive: with 240 pixel columns, x = 200 and width 40 gives
    // last = 239 / 240 = 0, while width 41 gives 240 / 240 = 1. Clamping means a rectangle wholly
    // outside the grid still yields the nearest edge sectors, not the empty range, so callers may
    // use each sector of a range without a null check.
    return {clampIndex(floorToInt32(rect.x) / mSectorWidth, mColumns),
            clampIndex((ceilToInt32(rect.x + rect.width) - 1) / mSectorWidth, mColumns),
            clampIndex(floorToInt32(rect.y) / mSectorHeight, mRows),
            clampIndex((ceilToInt32(rect.y + rect.height) - 1) / mSectorHeight, mRows)};
}

CSectorMap::CSector* CSectorMap::sector(int32_t column, int32_t row)
{
    if (column < 0 || row < 0 || uint32_t(column) >= mColumns || uint32_t(row) >= mRows)
        return nullptr;
    return mSectors[int(uint32_t(row) * mColumns + uint32_t(column))];
}

void CSectorMap::setDirty(const CSector* sector)
{
    // The set holds a sector once however often it is marked. The key comes from the sector's
    // column and row, so these must be set before the call.
    mDirtySectors.findOrInsert(sectorKey(sector));
}

void CSectorMap::clearDirty()
{
    mTotalDirty = {};
    mDirtySectors.clear();
    for (CSector* sector : mSectors)
        sector->dirtyRect = {};
}

CSectorMap::IntRect CSectorMap::getDirtyPixelRect() const
{
    const double m = mScale;
    const CRectD& d = mTotalDirty;
    const IntRect& whole = mWholeWindow.windowRect();
    // Works in whole points and scales back: at scale 2, x = 5 and width 4 become left =
    // floor(2.5) * 2 = 4 and right = ceil(4.5) * 2 = 10, so the result is 6 pixels wide.
    const int32_t left = std::max(roundToInt32(std::floor(d.x / m) * m), 0);
    const int32_t top = std::max(roundToInt32(std::floor(d.y / m) * m), 0);
    const int32_t right = std::min(roundToInt32(std::ceil((d.x + d.width) / m) * m), whole.width);
    const int32_t bottom = std::min(roundToInt32(std::ceil((d.y + d.height) / m) * m), whole.height);
    if (right <= left || bottom <= top)
        return {};
    return {left, top, right - left, bottom - top};
}

CSectorMap::CSector* CSectorMap::makeSector(CErrorList*& firstError)
{
    CSector* sector = new CSector();
    sector->bitmap = new CLinearBitmapDC();
    // On failure the sector is still returned, so the grid never has a hole. Only the first error
    // is kept for the caller; later ones are released here.
    if (CErrorList* error = sector->bitmap->setSize(uint32_t(mSectorWidth), uint32_t(mSectorHeight), false)) {
        if (firstError)
            CErrorList::release(error);
        else
            firstError = error;
    }
    return sector;
}

void CSectorMap::adjustEdges(int32_t width, int32_t height)
{
    const int32_t lastWidth = width - mSectorWidth * int32_t(mColumns - 1);
    const int32_t lastHeight = height - mSectorHeight * int32_t(mRows - 1);
    for (uint32_t row = 0; row < mRows; ++row) {
        CSector* edge = sector(int32_t(mColumns - 1), int32_t(row));
        // The sectors of the last column share one width, so if the first already has it, none
        // needs changing. The same holds for the height of the last row below.
        if (edge->localRect.width == lastWidth)
            break;
        edge->localRect.width = lastWidth;
        edge->cachedPrefix.clear();
        if (lastWidth >= 1 && edge->localRect.height >= 1)
            unite(mTotalDirty, {double(edge->windowRect.x), double(edge->windowRect.y), double(lastWidth),
                                double(edge->localRect.height)});
        setDirty(edge);
    }
    // The corner sector is visited by both loops; by now its width is already the new one, so the
    // area added here is right for both sides.
    for (uint32_t column = 0; column < mColumns; ++column) {
        CSector* edge = sector(int32_t(column), int32_t(mRows - 1));
        if (edge->localRect.height == lastHeight)
            break;
        edge->localRect.height = lastHeight;
        edge->cachedPrefix.clear();
        if (lastHeight >= 1 && edge->localRect.width >= 1)
            unite(mTotalDirty, {double(edge->windowRect.x), double(edge->windowRect.y),
                                double(edge->localRect.width), double(lastHeight)});
        setDirty(edge);
    }
}

void CSectorMap::resize(CWindowLayerView* rootView, double width, double height, double scale)
{
    // 1. Scale and granularity.
    mScale = scale;
    const int32_t percent = roundToInt32(100.0 * scale);
    // A scale of 2.0 gives 200 and g = 2, 1.5 gives 150 and g = 15, 1.25 gives 125 and g = 125.
    // The lower bound of 1 keeps the divisions by g below valid when the percentage rounds to 0.
    const int32_t g = std::max(1, percent % 100 == 0 ? percent / 100 : percent % 10 == 0 ? percent / 10 : percent);

    // 2. Sector size, each side a multiple of g.
    const bool tall = height > width;
    const int32_t baseWidth = tall ? 144 : 240;
    const int32_t baseHeight = tall ? 240 : 144;
    // Rounds up to a multiple of g: with g = 125 the base 240 becomes 364 / 125 * 125 = 250.
    const int32_t sectorWidth = (baseWidth + g - 1) / g * g;
    const int32_t sectorHeight = (baseHeight + g - 1) / g * g;

    // 3. Grid and the whole-window context.
    const int32_t w = std::max(1, roundToInt32(width));
    const int32_t h = std::max(1, roundToInt32(height));
    // Division rounding up: a window 500 wide with 240 pixel sectors gives 739 / 240 = 3 columns,
    // the last showing 20 pixels.
    const uint32_t columns = uint32_t((sectorWidth + w - 1) / sectorWidth);
    const uint32_t rows = uint32_t((sectorHeight + h - 1) / sectorHeight);
    mWholeWindow.setScale(scale);
    mWholeWindow.setGranularity(g);
    mWholeWindow.setWindowRect({0, 0, (w + g - 1) / g * g, (h + g - 1) / g * g});

    // 4. Same sectors and grid: only the edges change.
    if (sectorWidth == mSectorWidth && sectorHeight == mSectorHeight && columns == mColumns && rows == mRows &&
        !mSectors.isEmpty()) {
        // The view lists stay as they are on this path; nothing is registered again.
        adjustEdges(w, h);
        CLinearBitmapDC* first = mSectors[0]->bitmap;
        // All sectors are given the same scale and granularity, so the first one answers for the
        // whole grid.
        if (first->scale() != scale || first->granularity() != g)
            for (CSector* s : mSectors) {
                s->bitmap->setScale(scale);
                s->bitmap->setGranularity(g);
            }
        return;
    }

    // 5. Rebuild: keep the old sectors for positions both grids have, when their size stays.
    const bool sizeChanged = sectorWidth != mSectorWidth || sectorHeight != mSectorHeight;
    // Copies the pointers, because mSectors is resized and refilled below. From here on, old owns
    // the sectors until each is either taken over or deleted.
    CArray<CSector*> old = mSectors;
    const uint32_t oldColumns = mColumns;
    const uint32_t oldRows = mRows;
    if (sizeChanged) {
        for (CSector* s : old)
            delete s;
        old.clear();
    }
    // The members must describe the new grid before step 7, because registerViewTree asks
    // getSectorRange, which reads them.
    mSectorWidth = sectorWidth;
    mSectorHeight = sectorHeight;
    mColumns = columns;
    mRows = rows;

    // 6.
    mTotalDirty = {0.0, 0.0, width, height};
    mDirtySectors.clear();
    mSectors.setCount(int(columns * rows));

    // 7. A sector whose bitmap cannot be had stays without pixels (painting skips it);
    // the first such failure is reported once.
    CErrorList* sizeError = nullptr;
    for (uint32_t row = 0; row < rows; ++row)
        for (uint32_t column = 0; column < columns; ++column) {
            CSector* s = nullptr;
            if (row < oldRows && column < oldColumns && !old.isEmpty()) {
                // The old index uses the old column count: going from 3 to 4 columns, row 1,
                // column 2 moves from index 5 to index 6. The slot is nulled so that the final
                // loop over old does not delete a sector that lives on.
                CSector*& kept = old[int(row * oldColumns + column)];
                s = kept;
                kept = nullptr;
            }
            if (!s)
                s = makeSector(sizeError);
            s->column = int32_t(column);
            s->row = int32_t(row);
            const int32_t fullWidth = sectorWidth;
            const int32_t fullHeight = sectorHeight;
            const int32_t sectorX = sectorWidth * int32_t(column);
            const int32_t sectorY = sectorHeight * int32_t(row);
            // The last column and row get only what the window leaves them, while windowRect and
            // the bitmap keep the full sector size.
            s->localRect = {0, 0, column + 1 == columns ? w - sectorX : fullWidth,
                            row + 1 == rows ? h - sectorY : fullHeight};
            s->windowRect = {sectorX, sectorY, fullWidth, fullHeight};
            s->bitmap->setScale(scale);
            s->bitmap->setGranularity(g);
            s->bitmap->setWindowRect(s->windowRect);
            s->x = sectorX;
            s->y = sectorY;
            s->width = fullWidth;
            s->height = fullHeight;
            s->cachedPrefix.clear();
            // A kept sector must start with empty lists: registerViewTree adds without looking for
            // duplicates, so views registered earlier would be listed twice.
            s->zIndexLists.clear();
            mSectors[int(row * columns + column)] = s;
            if (rootView)
                registerViewTree(s, rootView);
            setDirty(s);
        }
    // What remains are sectors at positions the new grid lacks; the slots taken over are null, and
    // deleting null does nothing.
    for (CSector* s : old)
        delete s;
    if (sizeError)
        CErrorList::printAndRelease(ZEK_PASS_ON(sizeError));
}

void CSectorMap::registerViewTree(CSector* sector, CWindowLayerView* view)
{
    // A view that is hidden or outside the sector is not listed, but its children are still
    // visited. The parent is added before its children, so within one z-index findViewAt, which
    // walks backwards, meets the children first.
    if (view->isAreaEffectivelyVisible() && getSectorRange(view->areaClipRect()).holds(sector->column, sector->row))
        sector->listForInsert(view->zIndex()).add(view);
    CObject* object = view->viewObject();
    for (int i = 0; i < object->childCount(); ++i) {
        CWindowLayerView* child = CWindowLayerView::fromObject(object->childAt(i));
        // A child that is no view ends the descent, so views below it are not reached through it.
        if (child && child->hasParentView())
            registerViewTree(sector, child);
    }
}

void CSectorMap::invalidateRect(const CRectD& rect, CWindowLayerView* view)
{
    unite(mTotalDirty, rect);
    const CSectorRange range = getSectorRange(rect);
    for (int32_t row = range.firstRow; row <= range.lastRow; ++row)
        for (int32_t column = range.firstColumn; column <= range.lastColumn; ++column) {
            CSector* s = sector(column, row);
            // A dynamic view leaves the cached prefix alone here, unlike in invalidateSectors,
            // which drops it for whichever view is passed.
            if (view && !view->isDynamic())
                s->dropCacheFor(view);
            // The whole rectangle is added in window coordinates, not cut to the sector.
            unite(s->dirtyRect, rect);
            setDirty(s);
        }
}

void CSectorMap::invalidateSectors(const CRectD& rect, CWindowLayerView* view)
{
    const CSectorRange range = getSectorRange(rect);
    for (int32_t row = range.firstRow; row <= range.lastRow; ++row)
        for (int32_t column = range.firstColumn; column <= range.lastColumn; ++column) {
            CSector* s = sector(column, row);
            if (view)
                s->dropCacheFor(view);
            setDirty(s);
        }
}

void CSectorMap::dropCaches()
{
    for (CSector* s : mSectors)
        s->cachedPrefix.clear();
}

void CSectorMap::moveView(CWindowLayerView* view, const CRectD& oldRect, const CRectD& newRect)
{
    unite(mTotalDirty, oldRect);
    unite(mTotalDirty, newRect);
    const CSectorRange oldRange = getSectorRange(oldRect);
    const CSectorRange newRange = getSectorRange(newRect);
    const bool dynamic = view->isDynamic();
    // First pass: the view is listed in sectors it enters. It is skipped when the old range
    // already covers the new one, as no sector is entered then.
    if (!newRange.isEmpty() && !oldRange.contains(newRange))
        for (int32_t row = newRange.firstRow; row <= newRange.lastRow; ++row)
            for (int32_t column = newRange.firstColumn; column <= newRange.lastColumn; ++column) {
                if (oldRange.holds(column, row))
                    continue;
                CSector* s = sector(column, row);
                unite(s->dirtyRect, newRect);
                ViewList& list = s->listForInsert(view->zIndex());
                // Keeps a view from being listed twice, which matters because removeFromList takes
                // out a single entry.
                if (list.find(view) < 0)
                    list.add(view);
                setDirty(s);
            }
    if (oldRange.isEmpty())
        return;
    for (int32_t row = oldRange.firstRow; row <= oldRange.lastRow; ++row)
        for (int32_t column = oldRange.firstColumn; column <= oldRange.lastColumn; ++column) {
            CSector* s = sector(column, row);
            unite(s->dirtyRect, oldRect);
            setDirty(s);
            // Second pass: the view is taken out of sectors it has left. An empty new range holds
            // no sector, so the view then leaves all of its old ones.
            if (newRange.holds(column, row))
                continue;
            if (ViewList* list = s->listFor(view->zIndex())) {
                if (!dynamic)
                    s->dropCacheFor(view);
                removeFromList(*list, view);
            }
        }
}

void CSectorMap::removeView(CWindowLayerView* view, const CRectD& rect)
{
    unite(mTotalDirty, rect);
    const CSectorRange range = getSectorRange(rect);
    for (int32_t row = range.firstRow; row <= range.lastRow; ++row)
        for (int32_t column = range.firstColumn; column <= range.lastColumn; ++column) {
            CSector* s = sector(column, row);
            // The lookup uses the view's current z-index, so the view must be removed before that
            // value changes. A sector without such a list cannot hold the view and stays as it is.
            ViewList* list = s->listFor(view->zIndex());
            if (!list)
                continue;
            // Without its prefix the sector's next paint draws every view again, so the rectangle
            // is added only when the prefix stays.
            if (!view->isDynamic() && s->cachedPrefix.find(view) >= 0)
                s->cachedPrefix.clear();
            else
                unite(s->dirtyRect, rect);
            setDirty(s);
            removeFromList(*list, view);
        }
}

CWindowLayerView* CSectorMap::findViewAt(bool onlyHints, bool skipClickThrough, double x, double y)
{
    // The floor rule of the sector ranges: round(x) would send x = 239.6 to column 1,
    // which does not list a view that ends at 240.
    const int32_t left = floorToInt32(x);
    const int32_t top = floorToInt32(y);
    // Must come before the division, which truncates towards zero: -5 / 240 is 0 and would land in
    // the first column.
    if (left < 0 || top < 0)
        return nullptr;
    // Does not clamp as getSectorRange does, so a point beyond the last sector finds nothing.
    CSector* s = sector(left / mSectorWidth, top / mSectorHeight);
    if (!s)
        return nullptr;

    // Highest z-index first, and within one the last registered first.
    std::vector<ViewList*> lists;
    // The map is walked in ascending z-index, so the lists are collected first and then read from
    // the back.
    for (ZIndexLists::Node* node = s->zIndexLists.first(); node; node = ZIndexLists::next(node))
        lists.push_back(&node->value);
    for (auto list = lists.rbegin(); list != lists.rend(); ++list)
        for (int i = (*list)->count() - 1; i >= 0; --i) {
            CWindowLayerView* view = (**list)[i];
            if (!view->isAreaEffectivelyVisible() || view->effectiveOpacity() == 0.0)
                continue;
            // Decorative views let the point through, except in a hint search when they carry a
            // hint themselves.
            if (view->isDecorative() && !(onlyHints && view->hasHint()))
                continue;
            if (skipClickThrough && view->isClickThrough())
                continue;
            const CRectD clip = view->areaClipRect();
            // The left and top edges belong to the view, the right and bottom ones do not: a clip
            // from 0 to 240 does not contain x = 240.
            if (!(x >= clip.x && y >= clip.y && clip.x + clip.width > x && clip.y + clip.height > y))
                continue;
            if (!onlyHints)
                return view;
            // The hint may come from the view itself or from the nearest owner view that has one.
            // If none has, the search goes on with the views underneath.
            for (CWindowLayerView* holder = view; holder; holder = holder->ownerView())
                if (holder->hasHint())
                    return holder;
        }
    return nullptr;
}

} // namespace zek
