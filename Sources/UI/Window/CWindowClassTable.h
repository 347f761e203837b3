#pragma once
// The markup classes of the window layer ("ui:global-settings", "ui:interval-timer",
// "ui:window-renderer"), for the application's start-up to register
// (UI/CUIStaticInit.cpp).

namespace zek {

struct CClassTableEntry;

const CClassTableEntry* windowClassTable();

} // namespace zek
