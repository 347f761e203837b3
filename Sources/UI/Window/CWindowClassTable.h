#pragma once
// The markup classes of the window layer ("ui:global-settings", "ui:interval-timer",
// "ui:update-timer", "ui:update-timer-group", "ui:window-closer", "ui:window-opener",
// "ui:window-renderer", "ui:window-shared-data"), for the application's start-up to register
// (UI/CUIStaticInit.cpp).

namespace zek {

struct CClassTableEntry;

const CClassTableEntry* windowClassTable();

} // namespace zek
