#pragma once
// The class table of the basic controls: "ui:frame-base" and "ui:shadow" (one class),
// "ui:color-fill", "ui:caption", "ui:gradient-base" and the further basic controls' tags, ending with a
// null entry. Registered by the user interface's start-up (UI/CUIStaticInit.cpp).

namespace zek {

struct CClassTableEntry;

const CClassTableEntry* controlsClassTable();

} // namespace zek
