#pragma once
// The text views' type tags for the application's start-up: "ui:textview" and its
// markup children "ui:textview-p" (a paragraph) and "ui:textview-br" (a line break),
// which only carry content for the view to collect.

namespace zek {

struct CClassTableEntry;

const CClassTableEntry* textClassTable();

} // namespace zek
