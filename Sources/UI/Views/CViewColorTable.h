#pragma once
// CViewColorTable: a view's colour names, slots and states, resolved through the palette.
// So far the part that view initialisation fills (name, palette, disabled colour names,
// root colours, base path, state suffixes and index, slot names); resolving and drawing
// arrive with the per-view draw.
//
// Threads: the UI thread.

#include "Core/CString.h"
#include "Core/CStringArray.h"
#include "Core/CZekMemAllocator.h"

#include <cstdint>

namespace zek {

class CDynamicPalette;

class CViewColorTable : public CZekMemAllocator
{
public:
    explicit CViewColorTable(const CString& ownerName) : name(ownerName) {}
    CViewColorTable(const CViewColorTable&) = delete;
    CViewColorTable& operator=(const CViewColorTable&) = delete;

    // Each setter marks the table dirty when it changes something.
    void setPalette(CDynamicPalette* newPalette);
    void setBasePath(const CString& path);
    // The index of the suffix, appended when missing.
    int32_t stateIndexOf(const CString& suffix);
    void setSlotName(int32_t index, const CString& slotName);

    CString name;
    CDynamicPalette* palette = nullptr;
    CString disabledColorNames[2];
    CViewColorTable* rootColors = nullptr;
    CString basePath;
    CStringArray stateSuffixes;
    int32_t stateIndex = 0;
    CStringArray slotNames;
    bool dirty = false;
};

} // namespace zek
