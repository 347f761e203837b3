/*
 * Searches the object tree for views on behalf of the window layer: a cross-cast tells whether an
 * object is also a view, and the owner walk depends on it.
 */
#include "UI/Window/CWindowLayerView.h"

#include "Core/CObject.h"

namespace zek {

bool CWindowLayerView::hasHint()
{
    return !viewObject()->getAttrString("hint").isEmpty();
}

CWindowLayerView* CWindowLayerView::ownerView()
{
    for (CObject* owner = viewObject()->owner(); owner; owner = owner->owner())
        if (CWindowLayerView* view = fromObject(owner))
            return view;
    return nullptr;
}

CWindowLayerView* CWindowLayerView::fromObject(CObject* object)
{
    return dynamic_cast<CWindowLayerView*>(object);
}

} // namespace zek
