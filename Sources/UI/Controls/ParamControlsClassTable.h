#pragma once
// The class table of the parameter controls: "ui:ui-param-controller",
// "ui:param-group-controller" and "ui:multichange-display", ending with a null entry.
// Registered by the user interface's start-up (UI/CUIStaticInit.cpp).

namespace zek {

struct CClassTableEntry;

const CClassTableEntry* paramControlsClassTable();

} // namespace zek
