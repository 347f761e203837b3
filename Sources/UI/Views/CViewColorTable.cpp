/*
 * Turns colour names into palette colours for each colour state. The setters store a value and
 * raise dirty; resolveColors later refills the colour arrays in one pass, building each path with
 * colorPath and looking it up at variantPosition. Entries lie state after state, so adding a name
 * moves them and readers must resolve before they index.
 */
#include "UI/Views/CViewColorTable.h"

#include "UI/Colors/CDynamicPalette.h"

#include "Core/CStaticInit.h"
#include "Platform/Clock.h"
#include "UI/Views/ViewConsole.h"

namespace zek {

CViewColorTable::CViewColorTable(const CString& ownerName) : name(ownerName)
{
    // The empty suffix takes index 0, so the initial stateIndex of 0 means the plain state.
    colorNames.add(CString());
    slotNames.add(CString());
    stateSuffixes.add(CString());
    disabledColorNames[0] = "Disabled";
    disabledColorNames[1] = "DisabledText";
}

void CViewColorTable::setPalette(CDynamicPalette* newPalette)
{
    if (palette != newPalette) {
        palette = newPalette;
        dirty = true;
    }
}

void CViewColorTable::setBasePath(const CString& path)
{
    if (basePath != path) {
        basePath = path;
        dirty = true;
    }
}

int32_t CViewColorTable::findStateIndex(const CString& suffix) const
{
    for (int32_t i = 0; i < stateSuffixes.count(); ++i)
        if (stateSuffixes[i] == suffix)
            return i;
    return -1;
}

int32_t CViewColorTable::stateIndexOf(const CString& suffix)
{
    const int32_t found = findStateIndex(suffix);
    if (found >= 0)
        return found;
    stateSuffixes.add(suffix);
    dirty = true;
    return stateSuffixes.count() - 1;
}

void CViewColorTable::setSlotName(int32_t index, const CString& slotName)
{
    // The gap is filled with empty names: index 3 on a fresh table adds slots 1 to 3. The index
    // must not be negative.
    while (slotNames.count() <= index) {
        slotNames.add(CString());
        dirty = true;
    }
    if (slotNames[index] != slotName) {
        slotNames[index] = slotName;
        dirty = true;
    }
}

CString CViewColorTable::colorPath(const CString& colorName, int32_t state) const
{
    const bool absolute = colorName.length() > 0 && colorName.charAt(0) == '/';
    // With basePath "Main/" and suffix "Hover", "Text" gives "Main/Text_Hover" and "/Text" gives
    // "Text_Hover".
    CString path = absolute ? colorName.mid(1) : basePath + colorName;
    if (state >= 0 && state < stateSuffixes.count() && !stateSuffixes[state].isEmpty())
        path = path + "_" + stateSuffixes[state];
    return path;
}

void CViewColorTable::resolveNames(CArray<CColor*>& out, const CStringArray& names, bool allowRaw)
{
    const int32_t count = names.count();
    // For 3 names and 2 states this makes 6 entries; name 1 in state 1 lies at 1 * 3 + 1 = 4.
    out.setCount(count * stateSuffixes.count());
    for (int32_t s = 0; s < stateSuffixes.count(); ++s)
        for (int32_t i = 0; i < count; ++i) {
            CColor*& entry = out[s * count + i];
            if (allowRaw && names[i] == "RAW")
                entry = i < rawColors.count() ? rawColors[i] : nullptr;
            else
                entry = findPaletteColor(palette, colorPath(names[i], s), variantPosition);
        }
}

void CViewColorTable::resolveColors()
{
    // This return leaves dirty set, so the work is done once root colours are there.
    if (!rootColors) {
        printViewLine("RootColors IS NULL", CString());
        return;
    }
    if (dirty)
        changeTime = double(platform::rawMonotonicNanoseconds() - processStartTime()) * 1e-9;
    else if (palette == rootColors->palette)
        return;
    // Lowered before the palette check, so a missing palette is not logged again on each call.
    dirty = false;
    // Replaces whatever setPalette stored.
    palette = rootColors->palette;
    if (!palette) {
        printViewLine("PALETTE IS NULL", CString());
        return;
    }
    if (stateSuffixes.count() > 0) {
        resolveNames(colors, colorNames, true);
        resolveNames(slotColors, slotNames, false);
    }
    for (int i = 0; i < 2; ++i)
        disabledColors[i] = findPaletteColor(palette, disabledColorNames[i], 0.0);
}

CColor* CViewColorTable::findPaletteColor(CDynamicPalette* palette, const CString& path, double position)
{
    return palette ? palette->findColor(path, position) : nullptr;
}

CColor* CViewColorTable::paletteFillerColor(CDynamicPalette* palette)
{
    return palette ? &palette->fillerColor() : nullptr;
}

} // namespace zek
