#pragma once
// Whether a control takes mouse input: neither it nor any view above it is disabled.

#include "UI/Views/CView.h"

namespace zek {

inline bool isEnabledInViewTree(CObject* control)
{
    for (CObject* object = control; object; object = object->owner()) {
        auto* view = dynamic_cast<CView*>(object);
        if (!view)
            break;
        if (view->isDisabled())
            return false;
    }
    return true;
}

} // namespace zek
