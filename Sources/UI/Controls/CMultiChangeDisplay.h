#pragma once
// CMultiChangeDisplay ("ui:multichange-display"): the small framed pop-over a knob or
// slider shows while one gesture changes the same element in several parameter groups:
// one line per active group with the group's name and the element's value there.
//
// It belongs to one gesture engine ("ui-param-controller-path"): showing it turns the
// controller's multiGroupEdit on, so that the controller mirrors each change into the
// groups of the value list "active-audio-groups" (items "name;number", numbers counted
// from 1); hiding it turns the flag off. Showing sets the view state "show", hiding
// unsets it; showing twice or hiding twice does nothing.
//
// update rebuilds the lines under the child view "items": one view per group made from
// the run-time template "multichange-item-tag" (named "item"), given "group-name" and
// "value"; surplus lines are hidden and released, the last first. The display is then
// placed over its owner ("owner-path"): centred, kept inside the window (the right edge
// wins when it is wider than the window), "offset-y" markup pixels below the owner's top
// (negative: above). "offset-y" is the display's own number, not the view's offset.
// "element": the element whose values the lines show.
//
// A missing owner or controller is not an error: the operation does nothing. Other
// failures come back framed with UI/Controls/CMultiChangeDisplay and leave the display as
// far as it got; setShown keeps both flags when the state cannot be changed.
//
// Threads: the UI thread.

#include "Core/CStringArray.h"
#include "Core/CTarget.h"
#include "UI/Controls/CFrame.h"
#include "UI/Controls/CUIParamController.h"

#include <cstdint>

namespace zek {

class CClassInfo;
class CErrorList;

class CMultiChangeDisplay : public CFrame
{
public:
    static constexpr const char* kShowState = "show";

    CMultiChangeDisplay();
    ~CMultiChangeDisplay() override;

    static CObject* create();
    static void registerClass(CClassInfo* classInfo);

    // CFrame::init, "element", "offset-y", the owner and controller targets; hidden.
    [[nodiscard]] CErrorList* init() override;
    // Stores the number (0.0 when it does not convert); the view's offset stays.
    [[nodiscard]] CErrorList* attrOffsetY(CVariant& value) override;
    // Stores the number (0 when it does not convert).
    [[nodiscard]] virtual CErrorList* attrElement(CVariant& value);

    [[nodiscard]] CErrorList* setShown(bool shown);
    // Rebuilds the lines and places the display; nothing unless shown with an owner.
    [[nodiscard]] CErrorList* update();
    // The names and value texts of the active groups (both empty without a controller
    // or its UI parameter).
    [[nodiscard]] CErrorList* collectGroupValues(CStringArray& names, CStringArray& values);

    bool isShown() const { return mShown; }
    int32_t element() const { return mElement; }
    double offsetY() const { return mOffsetY; }

protected:
    ZEK_VIEW_TABLE_FORWARDERS(CMultiChangeDisplay)

private:
    [[nodiscard]] CErrorList* updateLines(const CStringArray& names, const CStringArray& values);
    void place();

    int32_t mElement = 0;
    bool mShown = false;
    double mOffsetY = 0.0;
    CTarget<CView*> mOwnerView;
    CTarget<CUIParamController*> mController;
};

} // namespace zek
