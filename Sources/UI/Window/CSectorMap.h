#pragma once
// CSectorMap: the grid of drawing sectors of one window. Each sector keeps a bitmap (the
// sectors' bitmaps together are the window's back buffer), the views that can appear in
// it grouped by z-index, a cached prefix of its drawing and a dirty rectangle; the map
// keeps the union of everything invalidated and the set of dirty sectors. It answers
// which sectors a rectangle touches, which view lies at a point and which sectors must
// be repainted. Owned by the window's root view; the window renderer calls resize with
// the root area's size in pixels and the window's system scale.
//
// Coordinates are device pixels of the back buffer, x right, y down. A sector range is
// first column = floor(x) / sector width, last = (ceil(x + w) - 1) / sector width (rows
// alike), with truncating integer division, each clamped into the grid; a rectangle
// narrower or lower than 1e-5, or an empty grid, gives the empty range (0 to -1).
// findViewAt picks its sector with the same floor rule, so a point always lands in a
// sector whose range holds the views that cover it.
//
// resize(width, height, scale): granularity g is the percent p = round(100 x scale)
// divided by 100 or 10 when it divides evenly, else p itself; sectors are 240 x 144
// (144 x 240 when the window is taller than wide), each side rounded up to a multiple
// of g; the last column and row take what is left of the rounded window size. A resize
// to the same sector size and grid only adjusts the last column and row; anything else
// rebuilds the grid (reusing the sectors of positions both grids have when only the
// counts changed), registers the view tree in every sector and sets all of them dirty.
//
// Between paints the dirty rectangles and the dirty-sector set only grow; painting
// takes and clears them.
//
// Painting (UI/Window/CWindowRenderer.h) keeps its render job queue here: the jobs (the
// dirty sectors that have something to draw, in the order queued) and the work counters.
// Each sector is a render job (UI/Views/CRenderJob.h) with its repaint rectangle and
// draw list.
//
// Threads: the UI thread only, except that during a paint the render threads take jobs
// under the job lock, each then writing only its own sector.

#include "Core/CArray.h"
#include "Core/CMap.h"
#include "Core/CZekMemAllocator.h"
#include "Other/CLinearBitmapDC.h"
#include "Platform/SpinLock.h"
#include "UI/Views/CRenderJob.h"
#include "UI/Window/CWindowLayerView.h"

#include <cstdint>

namespace zek {

class CSectorMap
{
public:
    using IntRect = CLinearBitmap::CRect;
    using ViewList = CArray<CWindowLayerView*>; // 8 inline slots
    using ZIndexLists = CMap<int32_t, ViewList>;

    // One view to draw in a paint: the part of its draw layer inside the repaint
    // rectangle, and what it covers completely (all zeros: nothing), sector pixels.
    struct CDrawEntry
    {
        CWindowLayerView* view = nullptr;
        IntRect clip;
        IntRect opaque;
    };

    struct CSector : CRenderJob
    {
        int32_t column = 0;
        int32_t row = 0;
        IntRect localRect;   // (0, 0, width, height): the extent on the window
        IntRect windowRect;  // (x, y, full width, full height)
        IntRect repaintRect; // relative to the sector; painting's
        CLinearBitmapDC* bitmap = nullptr; // owned
        CArray<CDrawEntry> drawList;       // painting's, in drawing order
        CArray<IntRect> pieces[2];         // painting's occlusion work lists
        ZIndexLists zIndexLists;
        CLinearBitmap snapshot;
        ViewList cachedPrefix;
        CRectD dirtyRect;

        CSector() = default;
        ~CSector();
        // False when the bitmap could not be sized (a sector too large for memory):
        // nothing may be drawn into it.
        bool hasPixels() const { return bitmap && bitmap->pixels(); }
        CSector(const CSector&) = delete;
        CSector& operator=(const CSector&) = delete;
        // Empties the cached prefix when the view is in it.
        void dropCacheFor(CWindowLayerView* view);
        // The list for a z-index, or null.
        ViewList* listFor(int32_t zIndex);
        ViewList& listForInsert(int32_t zIndex) { return zIndexLists.findOrInsert(zIndex)->value; }
    };

    struct CSectorRange
    {
        int32_t firstColumn = 0;
        int32_t lastColumn = -1;
        int32_t firstRow = 0;
        int32_t lastRow = -1;

        bool isEmpty() const { return lastColumn < firstColumn || lastRow < firstRow; }
        bool holds(int32_t column, int32_t row) const
        {
            return column >= firstColumn && column <= lastColumn && row >= firstRow && row <= lastRow;
        }
        bool contains(const CSectorRange& other) const
        {
            return other.firstColumn >= firstColumn && other.lastColumn <= lastColumn && other.firstRow >= firstRow &&
                   other.lastRow <= lastRow;
        }
    };

    // An empty grid: sectors 256 x 128, scale 1.0, nothing dirty.
    CSectorMap() noexcept = default;
    // Destroys every sector.
    ~CSectorMap();
    CSectorMap(const CSectorMap&) = delete;
    CSectorMap& operator=(const CSectorMap&) = delete;

    // Lays the grid out for a window of this pixel size (at least 1 each) and system
    // scale (at least 0.005) and registers the views below the root view.
    void resize(CWindowLayerView* rootView, double width, double height, double scale);
    CSectorRange getSectorRange(const CRectD& rect) const;
    // The view asks for the rectangle to be repainted.
    void invalidateRect(const CRectD& rect, CWindowLayerView* view);
    // Sets the sectors under the rectangle dirty, growing no dirty rectangle.
    void invalidateSectors(const CRectD& rect, CWindowLayerView* view);
    // Every sector forgets its cached prefix: its next paint draws every view again.
    void dropCaches();
    // The view's clip rectangle moved from oldRect to newRect.
    void moveView(CWindowLayerView* view, const CRectD& oldRect, const CRectD& newRect);
    // The view goes away; rect is its clip rectangle.
    void removeView(CWindowLayerView* view, const CRectD& rect);
    // The topmost view at the point that takes input (see the file comment), or null.
    CWindowLayerView* findViewAt(bool onlyHints, bool skipClickThrough, double x, double y);
    // Adds the view and its descendants to one sector (used by resize).
    void registerViewTree(CSector* sector, CWindowLayerView* view);

    double scale() const { return mScale; }
    int32_t sectorWidth() const { return mSectorWidth; }
    int32_t sectorHeight() const { return mSectorHeight; }
    uint32_t columns() const { return mColumns; }
    uint32_t rows() const { return mRows; }
    // The sector at (column, row), or null outside the grid.
    CSector* sector(int32_t column, int32_t row);
    const CLinearBitmapDC& wholeWindow() const { return mWholeWindow; }
    const CRectD& totalDirtyRect() const { return mTotalDirty; }
    // Keys row << 16 | column, ascending.
    const CMap<int32_t, uint8_t>& dirtySectors() const { return mDirtySectors; }

    // Painting's: forget what was invalidated.
    void clearDirty();
    // The total dirty rectangle snapped outwards to whole points (multiples of the
    // scale) and clipped to the whole-window context; width and height 0 when empty.
    IntRect getDirtyPixelRect() const;
    // Painting's: the dirty-sector set emptied (the sectors keep their rectangles).
    void clearDirtySectors() { mDirtySectors.clear(); }
    // Painting's: the total dirty rectangle emptied.
    void clearTotalDirty() { mTotalDirty = {}; }

    // ---- painting's render job queue ---------------------------------------------------
    // Guards jobs while render threads take them.
    platform::CSpinLock jobLock;
    CArray<CSector*> jobs;
    // Pixels of every queued draw entry (later: plus 400 a view), and the entries.
    uint64_t pixelWork = 0;
    uint32_t viewWork = 0;

    // The union rule of dirty rectangles: empty sides give the other.
    static void unite(CRectD& into, const CRectD& rect);

private:
    void setDirty(const CSector* sector);
    void adjustEdges(int32_t width, int32_t height);
    // A new sector with its bitmap sized; a sizing failure leaves it without pixels and
    // goes to firstError unless that holds one already (then it is released).
    CSector* makeSector(CErrorList*& firstError);

    double mScale = 1.0;
    int32_t mSectorWidth = 256;
    int32_t mSectorHeight = 128;
    uint32_t mColumns = 0;
    uint32_t mRows = 0;
    CLinearBitmapDC mWholeWindow;
    CArray<CSector*> mSectors; // row-major, owned
    CRectD mTotalDirty;
    CMap<int32_t, uint8_t> mDirtySectors;
};

} // namespace zek
