#pragma once
// The class table of the colour schemes: "ui:dynamic-palette", "ui:dynamic-color",
// "ui:color-swatch" and "ui:style", ending with a null entry. Registered by the user
// interface's start-up (UI/CUIStaticInit.cpp).

namespace zek {

struct CClassTableEntry;

const CClassTableEntry* colorsClassTable();

} // namespace zek
