#pragma once
// CViewColorSlot ("ui:view-color-slot"): names the palette colour of one colour slot of
// its parent view. At init it writes its name into slot "slot-index" of the view's
// colour table (the table grows to hold it; a shared table changes for every view that
// shares it): "color" as it stands, relative to the table's base path, or "/" + "color"
// (absolute) when "is-color-abs-path" is set. The table resolves it lazily; a released
// slot leaves its name in the table.
//
// Threads: the UI thread.

#include "Core/CObject.h"

namespace zek {

class CView;

class CViewColorSlot : public CObject
{
public:
    // The base init; the owner must be a view ("Parent object is not a view.").
    [[nodiscard]] CErrorList* init() override;

    CView* parentView() const { return mParentView; }

    static CObject* create();

private:
    CView* mParentView = nullptr; // not owned
};

} // namespace zek
