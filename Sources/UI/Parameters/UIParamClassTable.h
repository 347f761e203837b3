#pragma once
// The class table of the UI parameters: "ui:param-bridge" (CParamBridge), "ui:ui-param"
// (CUIParam), "ui:value-list-manual" (CValueList), "ui:value-list" (CValueListAudio) and
// "ui:param-group-selector" (CParamGroupSelector), ending with a null entry. Registered
// by the user interface's start-up (UI/CUIStaticInit.cpp).

namespace zek {

struct CClassTableEntry;

const CClassTableEntry* uiParamClassTable();

} // namespace zek
