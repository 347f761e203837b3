#pragma once
// The class table of the dynamic lists: "ui:dynlist-value-list" (CDynListValueList),
// ending with a null entry. Registered by the user interface's start-up
// (UI/CUIStaticInit.cpp).

namespace zek {

struct CClassTableEntry;

const CClassTableEntry* presetsClassTable();

} // namespace zek
