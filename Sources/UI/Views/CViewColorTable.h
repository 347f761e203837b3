#pragma once
// CViewColorTable: a view's colour names, slots and colour states, resolved through the
// palette into colours.
//
// A view has its own colour names (colorNames, relative to basePath unless they begin
// with "/"; "RAW" stands for a colour given directly in rawColors) and colour slots
// (slotNames, written by "color-slots" and "ui:view-color-slot"). Every name is looked
// up once per colour state: state s appends "_" and stateSuffixes[s] to the path unless
// the suffix is empty. colors holds entry s * colorNames.count() + i, slotColors entry
// s * slotNames.count() + i. The drawing chooses stateIndex from the view's snapshot.
//
// Resolution is lazy: resolveColors does work only when a name or state changed (dirty)
// or the root table's palette is another one than last time. The colours belong to the
// palette; the table only points at them, and a null colour draws nothing.
//
// Threads: the UI thread.

#include "Core/CArray.h"
#include "Core/CString.h"
#include "Core/CStringArray.h"
#include "Core/CZekMemAllocator.h"

#include <cstdint>

namespace zek {

class CColor;
class CDynamicPalette;

class CViewColorTable : public CZekMemAllocator
{
public:
    // One empty colour name, slot name and state suffix; the disabled colours named
    // "Disabled" and "DisabledText"; dirty.
    explicit CViewColorTable(const CString& ownerName);
    CViewColorTable(const CViewColorTable&) = delete;
    CViewColorTable& operator=(const CViewColorTable&) = delete;

    // Each setter marks the table dirty when it changes something.
    void setPalette(CDynamicPalette* newPalette);
    void setBasePath(const CString& path);
    // The index of the suffix, appended when missing.
    int32_t stateIndexOf(const CString& suffix);
    // The index of the suffix, or -1; changes nothing (render threads).
    int32_t findStateIndex(const CString& suffix) const;
    void setSlotName(int32_t index, const CString& slotName);

    // Looks every name up again when the table is dirty or the root table's palette
    // changed: colors and slotColors for every state, the two disabled colours without
    // state and at variant 0. Without root colours it logs "RootColors IS NULL", without
    // a palette "PALETTE IS NULL", and the colours stay as they were.
    void resolveColors();
    // The palette path of a name for a state: "/name" is absolute, else basePath + name;
    // "_" + suffix appended for a non-empty suffix.
    CString colorPath(const CString& name, int32_t state) const;

    // The palette's colour for a path at a variant position (0..1); its filler colour
    // for a name it lacks. Null without a palette.
    static CColor* findPaletteColor(CDynamicPalette* palette, const CString& path, double position);
    // The colour a palette gives for unknown names; null without a palette.
    static CColor* paletteFillerColor(CDynamicPalette* palette);

    CString name;
    CString basePath;
    CArray<CColor*> colors;
    CStringArray colorNames;
    CStringArray slotNames;
    CStringArray stateSuffixes;
    int32_t stateIndex = 0;
    // Index 0: disabledColor, 1: disabledTextColor, with their names.
    CColor* disabledColors[2] = {nullptr, nullptr};
    CString disabledColorNames[2];
    CDynamicPalette* palette = nullptr;
    double variantPosition = 0.0;
    double changeTime = 0.0;
    bool dirty = true;
    CArray<CColor*> rawColors;
    CViewColorTable* rootColors = nullptr;
    CArray<CColor*> slotColors;

    CColor* disabledColor() const { return disabledColors[0]; }
    CColor* disabledTextColor() const { return disabledColors[1]; }

private:
    // Sizes out to names x states and looks each up; RAW names take rawColors.
    void resolveNames(CArray<CColor*>& out, const CStringArray& names, bool allowRaw);
};

} // namespace zek
