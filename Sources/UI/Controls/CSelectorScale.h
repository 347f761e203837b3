#pragma once
// CSelectorScale ("ui:selector-scale"): chooses the window's visual scale through a
// drop-down button and two shared attributes. This file holds the class's markup binding
// and constructed state; the choice itself comes with the selector, so every handler
// here accepts its name and does nothing yet.
//
// Threads: the UI thread.

#include "Core/CSharedAttribute.h"
#include "Core/CTarget.h"
#include "UI/Views/CView.h"

namespace zek {

class CSelectorScale : public CView
{
public:
    CSelectorScale();

    // ---- own slots, in the order of the markup binding --------------------------------
    [[nodiscard]] virtual CErrorList* attrScale(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrScale2(CVariant& value);
    [[nodiscard]] virtual CErrorList* attrScaleUsesr(CVariant& value);
    [[nodiscard]] virtual CErrorList* onSelectScale(CVariantMap& arguments);

    static CObject* create();
    static void registerClass(CClassInfo* classInfo);

protected:
    ZEK_VIEW_TABLE_FORWARDERS(CSelectorScale)

private:
    // "dropdown-button-path": a button (held as a view until the button class exists).
    CTarget<CView*> mDropdownButton;
    CTarget<CSharedAttribute*> mSharedAttribute;  // "shared-attribute"
    CTarget<CSharedAttribute*> mSharedAttribute2; // "shared-attribute2"
};

} // namespace zek
