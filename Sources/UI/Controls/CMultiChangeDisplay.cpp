/*
 * Lists one element's value in each active parameter group and floats that list over an owner
 * view. Showing or hiding changes the view state and the controller's multi-group flag together;
 * an update, which works only while shown, collects names and values, fits the child lines to
 * them, recomputes the area and then sets the position. The owner and the controller are looked up
 * at each use, so either may be absent without causing an error. Names and values travel as two
 * parallel arrays, matched by index.
 */
#include "UI/Controls/CMultiChangeDisplay.h"

#include "Core/CClassInfo.h"
#include "Core/CErrorList.h"
#include "UI/Controls/CUIParamController.h"
#include "UI/Layout/CViewArea.h"
#include "UI/Parameters/CUIParam.h"
#include "UI/Parameters/CValueList.h"
#include "UI/Parameters/FramedHandlers.h"

#include <algorithm>

namespace zek {

namespace {

// A named array rather than a literal, because it is passed as a template argument and C++ does
// not accept string literals there.
constexpr char kDisplaySource[] = "UI/Controls/CMultiChangeDisplay";

CErrorList* framedDisplay(CErrorList* error, CObject* object, int32_t line)
{
    return framedBy<kDisplaySource>(error, object, line);
}

} // namespace

CMultiChangeDisplay::CMultiChangeDisplay() = default;

CMultiChangeDisplay::~CMultiChangeDisplay()
{
    mOwnerView.release();
    mController.release();
}

CObject* CMultiChangeDisplay::create()
{
    return new CMultiChangeDisplay();
}

void CMultiChangeDisplay::registerClass(CClassInfo* classInfo)
{
    CFrame::registerClass(classInfo);
    using C = CMultiChangeDisplay;
    classInfo->setAttrHandler("offset-y", &framedAttrHandler<C, kDisplaySource, &C::attrOffsetY>);
    classInfo->setAttrHandler("element", &framedAttrHandler<C, kDisplaySource, &C::attrElement>);
}

CErrorList* CMultiChangeDisplay::init()
{
    if (CErrorList* error = CFrame::init())
        return framedDisplay(error, this, __LINE__);
    mElement = getAttrInt("element");
    mShown = false;
    mOffsetY = getAttrDouble("offset-y", 0.0);
    mOwnerView.init(this, CString(), CString(), this, CString("owner-path"));
    mOwnerView.setRequired(true);
    mController.init(this, CString(), CString(), this, CString("ui-param-controller-path"));
    mController.setRequired(true);
    return nullptr;
}

CErrorList* CMultiChangeDisplay::attrOffsetY(CVariant& value)
{
    // Text that is not a number resets the offset instead of keeping the previous one.
    if (!value.readDouble(mOffsetY))
        mOffsetY = 0.0;
    return nullptr;
}

CErrorList* CMultiChangeDisplay::attrElement(CVariant& value)
{
    if (!value.readInt(mElement))
        mElement = 0;
    return nullptr;
}

// The view state changes first and the two flags follow only on success, so mShown and
// multiGroupEdit cannot disagree after a failed state change. Without a controller nothing
// changes, not even the view state.
CErrorList* CMultiChangeDisplay::setShown(bool shown)
{
    CUIParamController* controller = mController.resolve();
    if (!controller || shown == mShown)
        return nullptr;
    const CString state(kShowState);
    if (CErrorList* error = shown ? setStates(state, false) : unsetStates(state, false))
        return framedDisplay(error, this, __LINE__);
    controller->multiGroupEdit = shown;
    mShown = shown;
    return nullptr;
}

CErrorList* CMultiChangeDisplay::collectGroupValues(CStringArray& names, CStringArray& values)
{
    // Cleared before the first early return, so a caller reusing its arrays gets empty lists and
    // not those of the last call.
    names.clear();
    values.clear();
    CUIParamController* controller = mController.resolve();
    CUIParam* param = controller ? controller->resolveUIParam() : nullptr;
    if (!param)
        return nullptr;
    CValueList* list = nullptr;
    if (CErrorList* error = findObjectByAttr(list, CString("active-audio-groups"), true))
        return framedDisplay(error, this, __LINE__);
    CArray<int32_t> groups;
    CUIParamController::readActiveGroups(*list, &names, groups);
    // Exactly one text is added per group, in group order, since updateLines reads values[i] for
    // each names[i].
    for (int32_t group : groups) {
        CString text;
        param->getValueText(mElement, text, 0, group, 0);
        values.add(text);
    }
    return nullptr;
}

CErrorList* CMultiChangeDisplay::update()
{
    if (!mShown || !mOwnerView.resolve())
        return nullptr;
    CStringArray names;
    CStringArray values;
    if (CErrorList* error = collectGroupValues(names, values))
        return framedDisplay(error, this, __LINE__);
    if (CErrorList* error = updateLines(names, values))
        return framedDisplay(error, this, __LINE__);
    // The area has to be brought up to date after the lines change and before place, which centres
    // by the display's own width.
    if (CErrorList* error = updateArea())
        return framedDisplay(error, this, __LINE__);
    place();
    return nullptr;
}

CErrorList* CMultiChangeDisplay::updateLines(const CStringArray& names, const CStringArray& values)
{
    CView* items = nullptr;
    if (CErrorList* error = findObjectChecked(items, CString(".items")))
        return error;
    const int32_t n = names.count();
    while (items->childCount() < n) {
        CView* line = nullptr;
        if (CErrorList* error = items->createChild(line, getAttrString("multichange-item-tag"), CString("item"), true,
                                                   nullptr, nullptr))
            return error;
    }
    // Counting down keeps the lower indexes valid while children are removed from the end.
    for (int32_t i = items->childCount() - 1; i >= n; --i) {
        CObject* surplus = items->childAt(i);
        if (CErrorList* error = surplus->setAttribute(CString("is-hidden"), CString("1"), true))
            return error;
        surplus->releaseChildBridged();
    }
    for (int32_t i = 0; i < n; ++i) {
        CObject* line = items->childAt(i);
        if (CErrorList* error = line->setAttribute(CString("group-name"), names[i], true))
            return error;
        if (CErrorList* error = line->setAttribute(CString("value"), values[i], true))
            return error;
    }
    return nullptr;
}

void CMultiChangeDisplay::place()
{
    CView* ownerView = mOwnerView.resolve();
    CViewBasePlacement* root = rootView();
    // Without all three areas there is nothing to measure, so the borders stay as they were.
    if (!ownerView || !ownerView->area() || !area() || !root || !root->area())
        return;
    // x counts from the owner's left edge. Take an owner at 10 with width 40 and a display 100
    // wide: centring gives 20 - 50 = -30, and the left limit raises it to -10, the window's edge.
    // In a window 500 wide the right limit is 390 and changes nothing; in one 80 wide it is -30,
    // so the display ends at the right edge and sticks out on the left.
    const CViewAreaRect& w = ownerView->area()->totalRect();
    const CViewAreaRect& d = area()->totalRect();
    const CViewAreaRect& r = root->area()->totalRect();
    // Centred over the owner, but not past the window's left edge, nor its right edge,
    // which wins when the display is wider than the window.
    const double x = std::min(std::max(w.width / 2.0 - d.width / 2.0, -w.x), r.width - d.width - w.x);
    area()->setOuterBorderLeft(x);
    // The markup offset is scaled to window pixels, so -20 at scale 2 becomes -40. Unlike x, it is
    // not kept inside the window.
    area()->setOuterBorderTop(mOffsetY * windowScale());
}

} // namespace zek
