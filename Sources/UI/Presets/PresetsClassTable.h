#pragma once
// The class table of the dynamic lists and the plug-in control: "ui:dynlist-value-list"
// (CDynListValueList), "ui:dynlist-presets" (CDynListPresets), "ui:plugin-control"
// (CPluginControl) and "ui:dynlist-whats-new" (CDynListWhatsNew),
// ending with a null entry. Registered by the user interface's start-up
// (UI/CUIStaticInit.cpp).

namespace zek {

struct CClassTableEntry;

const CClassTableEntry* presetsClassTable();

} // namespace zek
