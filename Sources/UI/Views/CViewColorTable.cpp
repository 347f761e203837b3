#include "UI/Views/CViewColorTable.h"

namespace zek {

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

int32_t CViewColorTable::stateIndexOf(const CString& suffix)
{
    for (int32_t i = 0; i < stateSuffixes.count(); ++i)
        if (stateSuffixes[i] == suffix)
            return i;
    stateSuffixes.add(suffix);
    dirty = true;
    return stateSuffixes.count() - 1;
}

void CViewColorTable::setSlotName(int32_t index, const CString& slotName)
{
    while (slotNames.count() <= index) {
        slotNames.add(CString());
        dirty = true;
    }
    if (slotNames[index] != slotName) {
        slotNames[index] = slotName;
        dirty = true;
    }
}

} // namespace zek
