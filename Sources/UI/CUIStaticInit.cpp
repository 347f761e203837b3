/*
 * Hands the core pairs of build and release functions for the user interface's process-wide
 * objects, a reset function for the file dialogs and a list of class table sources. install calls
 * none of these functions itself; it only passes them on, so it must run before the start-up that
 * uses them.
 */
#include "UI/CUIStaticInit.h"

#include "Core/CApplication.h"
#include "Core/CStaticInit.h"
#include "UI/CAppFocus.h"
#include "UI/CFileDialogManager.h"
#include "UI/CStdEventBridge.h"
#include "UI/CValueListItems.h"
#include "UI/CWindowRegistry.h"
#include "UI/Colors/ColorsClassTable.h"
#include "UI/Controls/ControlsClassTable.h"
#include "UI/Controls/ParamControlsClassTable.h"
#include "UI/Parameters/UIParamClassTable.h"
#include "UI/Presets/PresetsClassTable.h"
#include "UI/Text/TextClassTable.h"
#include "UI/Views/CView.h"
#include "UI/Window/CWindowClassTable.h"

namespace zek {

namespace {

// The class tables of the user interface, registered by the application's start-up
// after the core's own, in this order.
constexpr CApplication::ClassTableSource kUIClassTables[] = {
    CStdEventBridge::classTable,
    CView::classTable,
    windowClassTable,
    uiParamClassTable,
    colorsClassTable,
    presetsClassTable,
    controlsClassTable,
    paramControlsClassTable,
    textClassTable,
};

} // namespace

void CUIStaticInit::install()
{
    // Both functions of a pair must work on the same storage: the release function ends the object
    // that the build function placed there.
    setStaticSlot(CStaticSlot::focusHolder, CAppFocus::constructGlobal, CAppFocus::releaseGlobal);
    setStaticSlot(CStaticSlot::windowRegistry, CWindowRegistry::constructGlobal, CWindowRegistry::releaseGlobal);
    setStaticSlot(CStaticSlot::unavailableItemPrefix, CValueListItems::constructUnavailablePrefix,
                  CValueListItems::releaseUnavailablePrefix);
    setStaticSlot(CStaticSlot::separatorItem, CValueListItems::constructSeparatorItem,
                  CValueListItems::releaseSeparatorItem);
    setStaticSlot(CStaticSlot::fileDialogState, CFileDialogManager::constructGlobal,
                  CFileDialogManager::releaseGlobal);
    CApplication::setFileDialogInit(CFileDialogManager::initGlobal);
    // The loop keeps the array's order, so the place of a new entry in kUIClassTables decides when
    // its classes are registered.
    for (CApplication::ClassTableSource source : kUIClassTables)
        CApplication::addClassTable(source);
}

} // namespace zek
