#pragma once
// CColorSwatch ("ui:color-swatch"): numbers a set of colours for controls that carry a
// colour index ("color-index") instead of a colour. Its entries are children whose
// "is-color" is true: "index" (0 when absent) is the key, "color" the colour text
// (normally a palette colour name; empty when absent). A later entry with an index
// already used replaces the earlier text. Filled once, when the swatch initialises its
// children; read only after.
//
// Errors: only those of the base pass, framed with UI/CColorSwatch.
// Threads: the UI thread.

#include "Core/CMap.h"
#include "Core/CObject.h"
#include "Core/CString.h"

#include <cstdint>

namespace zek {

class CColorSwatch : public CObject
{
public:
    static CObject* create();

    [[nodiscard]] CErrorList* initChilds() override;

    // The colour text of each index.
    const CMap<int32_t, CString>& colorByIndex() const { return mColorByIndex; }
    // The colour text of an index, or the empty text when it has none.
    const CString& colorAt(int32_t index) const;

private:
    CMap<int32_t, CString> mColorByIndex;
};

} // namespace zek
