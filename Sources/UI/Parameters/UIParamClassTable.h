#pragma once
// The class table of the UI parameters: "ui:param-bridge" (CParamBridge) and
// "ui:ui-param" (CUIParam), ending with a null entry. Registered by the user interface's
// start-up (UI/CUIStaticInit.cpp).

namespace zek {

struct CClassTableEntry;

const CClassTableEntry* uiParamClassTable();

} // namespace zek
