/*
 * Connects a drop-down button of percentages to a stored scale factor and tells the open windows
 * when that factor changes. Changes of the bound attributes only repaint the button through
 * updateDropdown, while a picked item or the user attribute goes on to applyScale. applyScale runs
 * in a fixed order: validate, resolve both settings, announce, store, update the root, announce
 * again. The three targets are bound in initChilds, so that pass has to run before any of the
 * handlers can find the button or the settings.
 */
#include "UI/Controls/CSelectorScale.h"

#include "Core/CClassInfo.h"
#include "Core/CStringArray.h"
#include "Core/Rounding.h"
#include "UI/Controls/WindowEventCalls.h"
#include "UI/Parameters/CValueList.h"
#include "UI/Window/CWindowRenderer.h"
#include "UI/Window/CWindowSharedData.h"

#include <cmath>

namespace zek {

CSelectorScale::CSelectorScale() = default;

// Releases the targets in the reverse of the order in which initChilds binds them.
CSelectorScale::~CSelectorScale()
{
    mSharedAttribute2.release();
    mSharedAttribute.release();
    mDropdownButton.release();
}

CObject* CSelectorScale::create()
{
    return new CSelectorScale();
}

CErrorList* CSelectorScale::initChilds()
{
    if (CErrorList* error = CView::initChilds())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    mDropdownButton.init(this, CString(), CString(), this, "dropdown-button-path");
    mSharedAttribute.init(this, CString(), CString(), this, "shared-attribute");
    mSharedAttribute2.init(this, CString(), CString(), this, "shared-attribute2");
    if (CErrorList* error = updateDropdown())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

CErrorList* CSelectorScale::updateDropdown()
{
    CView* button = mDropdownButton.resolve();
    if (!button)
        return nullptr;
    // The title is built exactly as the list items spell theirs, because the match below is a
    // plain text comparison: 1.25 x 100 gives "125%", and 1.3333 gives "133%".
    const CString title = CString::fromInt64(roundToInt64(getAttrDouble("scale") * 100.0)) + "%";
    if (CErrorList* error = button->setAttribute(CString("title"), title, true))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    auto* list = dynamic_cast<CValueList*>(findObject(CString(".ui-scale-titles")));
    if (!list)
        return nullptr;
    const CStringArray& items = list->fullValues();
    for (int32_t i = 0; i < items.count(); ++i) {
        const int32_t at = items[i].findReverse(CString(";"));
        // For "125%;1.25" the last separator is at 4, so the first four characters, "125%", are
        // compared. An item without a separator gives -1 and is skipped.
        if (at >= 0 && items[i].mid(0, at) == title) {
            if (CErrorList* error = button->setAttrChecked(CString("selected-item"), i, true))
                return ZEK_PASS_ON_OBJECT(error, getFullName());
            break;
        }
    }
    return nullptr;
}

CErrorList* CSelectorScale::onScale(CVariant&)
{
    return updateDropdown();
}

CErrorList* CSelectorScale::onScale2(CVariant&)
{
    return updateDropdown();
}

CErrorList* CSelectorScale::onScaleUser(CVariant&)
{
    if (CErrorList* error = updateDropdown())
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return applyScale(getAttrDouble("scale"));
}

CErrorList* CSelectorScale::onSelectScale(CVariantMap& arguments)
{
    // "125%;1.25" yields two parts and passes 1.25 on; the percentage part is not used for the
    // calculation.
    CStringArray parts;
    arguments.getString("text").split(parts, ';', false, true);
    if (parts.count() != 2)
        return nullptr;
    return applyScale(parts[1].toDouble());
}

CErrorList* CSelectorScale::notifyWindows(int32_t mode)
{
    CWindowSharedData* shared = windowSharedData();
    if (!shared)
        return nullptr;
    // Copied: a window event may open or close windows.
    const CStringArray windows = shared->registeredWindows();
    // Each path is looked up when its turn comes, so a window that an earlier event removed is
    // skipped, and one opened during the loop is not visited in this pass.
    for (int32_t i = 0; i < windows.count(); ++i) {
        auto* window = dynamic_cast<CWindowRenderer*>(findObject(windows[i]));
        if (!window || window->isCloseRequested())
            continue;
        if (CErrorList* error = updateWindowScale(window, mode))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    }
    return nullptr;
}

CErrorList* CSelectorScale::applyScale(double factor)
{
    // A zero or negative scale would collapse every window: keep the one in effect.
    if (!(factor > 0.0) || !std::isfinite(factor))
        return nullptr;
    // Both settings are checked before the first notification, so a missing one ends the call
    // before any window has heard mode 1.
    CSharedAttribute* shared = mSharedAttribute.resolve();
    if (!shared || !mSharedAttribute2.resolve())
        return nullptr;
    if (CErrorList* error = notifyWindows(1))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    // Four decimals are kept as a whole number: 1.25 becomes 12500 and is stored as "1.2500".
    if (CErrorList* error = shared->storeValue(CString::fromFixedPoint(roundToInt64(factor * 10000.0), 4)))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    // The scale the binding gave the tree when it opened the editor is the editor's scale
    // no more: every window takes the new one, the main window with its host's view.
    if (root() && root()->getAttrDouble("VisualScale") != 0.0)
        if (CErrorList* error = root()->setAttrChecked(CString("VisualScale"), factor, true))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    if (CErrorList* error = notifyWindows(2))
        return ZEK_PASS_ON_OBJECT(error, getFullName());
    return nullptr;
}

void CSelectorScale::registerClass(CClassInfo* info)
{
    CView::registerClass(info);
    info->setAttrHandler("scale", &forwardAttr<&CSelectorScale::onScale>);
    info->setAttrHandler("scale2", &forwardAttr<&CSelectorScale::onScale2>);
    info->setAttrHandler("scale-usesr", &forwardAttr<&CSelectorScale::onScaleUser>);
    info->setEventHandlerWithArgs("select-scale", &forwardEventArgs<&CSelectorScale::onSelectScale>);
}

} // namespace zek
