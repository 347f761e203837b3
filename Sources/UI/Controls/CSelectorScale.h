#pragma once
// CSelectorScale ("ui:selector-scale"): the controller of a drop-down button listing
// visual scales, items "title;factor" ("125%;1.25") of the value list ".ui-scale-titles".
// The button ("dropdown-button-path") shows the stored scale ("scale", bound to the
// setting) as a rounded percentage title and selects the item with that title; a choice
// ("select-scale" with the item's "text") is stored in "shared-attribute" as text with
// four decimals ("1.2500"). Every open window hears "update-window-scale" mode 1 before
// the store and mode 2 after it (UI/Controls/WindowEventCalls.h); with a scale the
// binding gave the tree (its root's "VisualScale" not 0), that attribute takes the new
// scale first, and the main window in a host's view follows the host's view
// (CWindowRenderer::onUpdateWindowScale).
// A scale is applied only when "shared-attribute" and "shared-attribute2" both resolve.
// A factor that is not above 0 (an empty or non-numeric item) is refused: the stored
// scale and the windows stay as they are.
//
// Markup: attributes "scale", "scale2" (refresh the button), "scale-usesr" (refresh,
// then apply "scale"); event "select-scale".
//
// Threads: the UI thread; the window events run synchronously, one window after another.

#include "Core/CSharedAttribute.h"
#include "Core/CTarget.h"
#include "UI/Views/CView.h"

namespace zek {

class CSelectorScale : public CView
{
public:
    CSelectorScale();
    ~CSelectorScale() override;

    // CView's child pass, the three references, then updateDropdown.
    [[nodiscard]] CErrorList* initChilds() override;

    // ---- own slots, in the order of the markup binding --------------------------------
    [[nodiscard]] virtual CErrorList* onScale(CVariant& value);
    [[nodiscard]] virtual CErrorList* onScale2(CVariant& value);
    [[nodiscard]] virtual CErrorList* onScaleUser(CVariant& value);
    // "text": "title;factor"; anything that does not split into exactly two parts at ";"
    // is ignored.
    [[nodiscard]] virtual CErrorList* onSelectScale(CVariantMap& arguments);

    // The button's "title" := round("scale" x 100) + "%", and its "selected-item" the
    // first item whose title (before the last ";") equals it; left as it was when none
    // does. Nothing without the button.
    [[nodiscard]] CErrorList* updateDropdown();
    // Stores the factor and rescales the open windows (see the file comment).
    [[nodiscard]] CErrorList* applyScale(double factor);

    static CObject* create();
    static void registerClass(CClassInfo* classInfo);

protected:
    ZEK_VIEW_TABLE_FORWARDERS(CSelectorScale)

private:
    // "update-window-scale" with the mode on every registered window not being closed;
    // the first failure ends it.
    [[nodiscard]] CErrorList* notifyWindows(int32_t mode);

    // "dropdown-button-path": the drop-down button, held as a view.
    CTarget<CView*> mDropdownButton;
    CTarget<CSharedAttribute*> mSharedAttribute;  // "shared-attribute"
    CTarget<CSharedAttribute*> mSharedAttribute2; // "shared-attribute2"
};

} // namespace zek
