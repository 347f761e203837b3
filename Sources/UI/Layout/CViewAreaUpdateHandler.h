#pragma once
// CViewAreaUpdateHandler: the owner of a view area, the interface through which the
// layout pass tells a view its rectangles and asks it for its compact size. Every view
// implements it; the area keeps a pointer to it.
//
// Threads: the UI thread only, inside a layout pass.

#include "Core/CString.h"

namespace zek {

class CErrorList;

// A rectangle in absolute window coordinates, device pixels.
struct CViewAreaRect
{
    double x = 0.0;
    double y = 0.0;
    double width = 0.0;
    double height = 0.0;

    // All four numbers equal under the value graph's change test.
    bool sameAs(const CViewAreaRect& other) const;
};

class CViewAreaUpdateHandler
{
public:
    CViewAreaUpdateHandler() = default;
    CViewAreaUpdateHandler(const CViewAreaUpdateHandler&) = delete;
    CViewAreaUpdateHandler& operator=(const CViewAreaUpdateHandler&) = delete;
    virtual ~CViewAreaUpdateHandler();

    // The area's total rectangle (its whole extent, widened by its spread) and its clip
    // rectangle (the part that may be drawn). The base writes the debug line
    //     handleViewAreaUpdate "<name>" Total=(x y; w x h) Clip=(...)|no
    // when the debug flag is set ("no" when the clip equals the total) and returns null.
    // Overrides call it first and pass its error on; an error stops the layout pass.
    virtual CErrorList* handleViewAreaUpdate(const CViewAreaRect& total, const CViewAreaRect& clip);
    // Recomputes the owner's compact size; the base does nothing and returns null.
    virtual CErrorList* updateCompactSize();

    // "(x y; w x h)", each number with exactly two decimals, rounded half away from zero.
    static CString formatRect(const CViewAreaRect& rect);

    // Set by the view core: the view's "debug" attribute and its full name.
    bool debug = false;
    CString name;
};

} // namespace zek
