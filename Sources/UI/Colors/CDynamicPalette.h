#pragma once
// CDynamicPalette ("ui:dynamic-palette", the editor's "ui.palette"): the colour scheme in
// effect. Its children are the dynamic colours (UI/Colors/CDynamicColor.h), titled
// "core:object" group headers of the colour picker's list, and the UI parameter
// ".ui-param-palette" whose raw data (element 0) holds the stored scheme.
//
// What it does:
//  - owns the colour data of every colour name and finds colours for drawing by name and
//    gradient position (findColor; never null: an unknown name gives the grey filler);
//  - keeps computed colours in the local app-data item "ui-palette-cache" (type "adat"),
//    read at init and written when the palette leaves its owner, only when something
//    changed, so that a start-up does not recompute unchanged colours;
//  - applies the stored scheme to its colours whenever the UI parameter's raw data
//    changes (rebuild), and stores the whole scheme as one mergeable gesture when an
//    editable colour changes (storeSettings);
//  - builds the texts of the colour picker's list (colorListItems);
//  - raises "dynamic-palette-updated" after every rebuild and every stored change, and
//    "palette-updated-from-param" after every update of its UI parameter.
//
// Stored scheme (little-endian, strings as stream strings): u32 version 1; for each
// registered name, in name order, whose colour has a letter b, c, o or t: the name, f64
// brightness, contrast, opacity, u32 tone, tone2, tone3; then the empty string.
// Cache: u32 version 2; u32 count; count times a name and a colour-data record
// (UI/Colors/CDynamicColorData.h), in name order.
//
// A damaged cache, scheme or record is refused before anything changes (the cache is
// then only dropped and written anew: it saves recomputing, nothing more): a count that
// cannot fit in the bytes present is an error, and a failed scheme read leaves the
// palette rebuilt-not-pending (the colours keep their last colours and stay usable).
// A name defined twice with another shape: the later definition replaces the earlier
// (one console line); the earlier colour's data is kept alive until the palette dies.
//
// Errors come back framed with UI/CDynamicPalette and the palette's full name.
// Threads: the UI thread; no lock.

#include "Core/CArray.h"
#include "Core/CMap.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "Core/CStringArray.h"
#include "Core/CStringMapOrder.h"
#include "Other/CColor.h"
#include "UI/Parameters/CUIParamUpdateHandler.h"

#include <cstdint>

namespace zek {

class CDynamicColor;
class CDynamicColorData;
class CUIParam;

class CDynamicPalette : public CObject, public CUIParamUpdateHandler
{
public:
    static constexpr const char* kDynamicPaletteUpdated = "dynamic-palette-updated";
    static constexpr const char* kPaletteUpdatedFromParam = "palette-updated-from-param";
    static constexpr uint32_t kSchemeVersion = 1;
    static constexpr uint32_t kCacheVersion = 2;

    CDynamicPalette() noexcept = default;
    // Frees the filler's shades and every colour data (the colours are children).
    ~CDynamicPalette() override;

    static CObject* create();
    static void registerClass(CClassInfo* classInfo);

    // Reads the cache (a damaged one is dropped with one console line, nothing taken from
    // it, and rewritten when the palette goes), registers
    // ".ui-param-palette" (required), prints "Dynamic palette init time 1: ..." and
    // computes the filler colour (69, 69, 69).
    [[nodiscard]] CErrorList* init() override;
    // The first rebuild, the colour list, "Dynamic palette init time 2: ...".
    [[nodiscard]] CErrorList* initChilds() override;
    // Writes the cache when dirty, then leaves the owner.
    void notifyOwner() override;

    // ---- what the colours use ----------------------------------------------------------

    // The colour data of a name, made anew (the old one replaced) when absent or of
    // another gradient size or hover presence; an entry of the same shape is returned as
    // it is, computed colours included.
    CDynamicColorData* getColorData(const CString& name, int32_t gradientSize, bool hoverable);
    // Finds the colour under name, and under hoverName when that is not empty.
    void registerColor(CDynamicColor* color, const CString& name, const CString& hoverName);
    // Takes back what registerColor entered under the two names, as long as they still
    // lead to that colour (a later definition of a name stays). A colour calls it when it
    // goes, so that no name leads to a colour that is gone.
    void unregisterColor(CDynamicColor* color, const CString& name, const CString& hoverName);
    // The colours of a colour changed: marks the cache dirty; once the palette is
    // complete and not rebuilding, stores the scheme and raises "dynamic-palette-updated".
    [[nodiscard]] CErrorList* onColorChanged();

    // ---- what drawing code uses ----------------------------------------------------------

    // The colour of a name at a gradient position 0..1 (the colour round((n - 1) *
    // position), colour 0 when that is out of range); of a hover name, the hover colour
    // (the gradient colour when there is none); else one console line "Color not found:
    // '<name>'" and the filler. A colour never computed gets grey shades (64, 64, 64).
    // Never null.
    CColor* findColor(const CString& name, double position);

    // ---- steps, public for the colour picker and checks ------------------------------------

    // Applies the stored scheme to every registered colour and raises
    // "dynamic-palette-updated"; nothing (no event) without an active UI parameter
    // holding bytes.
    [[nodiscard]] CErrorList* rebuild();
    // Stores the settings of every editable colour into the UI parameter as one gesture.
    [[nodiscard]] CErrorList* storeSettings();
    // Writes the cache when dirty; errors are printed.
    void writeCache();
    // Fills the colour picker's list (the value list named by "color-list", required)
    // with the texts made from the children.
    [[nodiscard]] CErrorList* buildColorList();
    const CStringArray& colorListItems() const { return mColorListItems; }
    static CString colorToHex(uint32_t tone);

    bool isCacheDirty() const { return mCacheDirty; }
    bool isRebuilding() const { return mRebuilding; }
    int32_t uiParamId() const { return mUIParamId; }
    const CColor& fillerColor() const { return mFillerColor; }
    CColor& fillerColor() { return mFillerColor; }
    // Registered colours by name (a copy's name maps to its parent), name order.
    const CMap<CString, CDynamicColor*>& colorsByName() const { return mColorByName; }
    const CMap<CString, CDynamicColorData*>& colorDataByName() const { return mColorDataByName; }

protected:
    [[nodiscard]] CErrorList* onUIParamIdUpdate(const CUIParamUpdateRecord& record) override;

private:
    [[nodiscard]] CErrorList* readCache();
    // The bound, active UI parameter of the registration, or null.
    CUIParam* boundUIParam();
    [[nodiscard]] CErrorList* applyStoredScheme(const uint8_t* bytes, uint32_t size);
    [[nodiscard]] CErrorList* applyDefaults(CDynamicColor* color);
    void retireColorData(const CString& name, CDynamicColorData* data);
    void printLine(const CString& text);

    CMap<CString, CDynamicColorData*> mColorDataByName; // values owned
    CMap<CString, CDynamicColor*> mColorByName;
    CMap<CString, CDynamicColor*> mColorByHoverName;
    CColor mFillerColor;
    bool mCacheDirty = false;
    int32_t mUIParamId = -1;
    bool mRebuilding = false;
    // Replaced entries a colour may still point to; freed with the palette.
    CArray<CDynamicColorData*> mRetiredColorData;
    CStringArray mColorListItems;
};

} // namespace zek
