#pragma once
// CFontObject: the markup object "font". It loads one font (Other/CFont.h) for each of
// up to five styles, each named by a child object:
//
//   <font name="...">
//     <core:object name="regular" is-font-style="true" file="../../../Gfx/Fonts/base.fnt"/>
//     <core:object name="bold" is-font-style="true" file="../../../Gfx/Fonts/base_b.fnt"/>
//   </font>
//
// A child counts when its "is-font-style" is true; its own name (the last part of its
// full name, compared exactly) chooses the style and its "file" the font. Text code
// indexes fonts() by the fixed style numbers below and uses the regular font for a
// style whose entry is empty.
//
// Threads: the thread that owns the tree. Nothing is locked; render threads read the
// fonts while they draw, and nobody replaces them while they do.

#include "Core/CArray.h"
#include "Core/CClassRegistry.h"
#include "Core/CObject.h"

namespace zek {

class CClassInfo;
class CFont;

class CFontObject : public CObject
{
public:
    enum EStyle : int32_t
    {
        kStyleBold = 0,
        kStyleBoldItalic = 1,
        kStyleItalic = 2,
        kStyleRegular = 3,
        kStyleSuperscript = 4,
        kStyleCount = 5,
    };
    // The style names by index: "bold", "bold-italic", "italic", "regular",
    // "superscript".
    static const char* styleName(int32_t style);

    CFontObject() noexcept = default;
    // Deletes every held font.
    ~CFontObject() override;

    // The create and register functions of "font" (the plain object's events only).
    static CObject* create();
    static void registerClass(CClassInfo* classInfo);

    // The third pass: CObject::initChilds, then exactly kStyleCount entries (new ones
    // empty), then for each style child in child order a new font in its style's entry
    // (deleting the one held there), loaded with CDataSet::load from the child's "file".
    // Fails, with the fonts of earlier children kept:
    //  - "Unknown font style '%1'." for a style child whose name is none of the five;
    //  - with CDataSet::load's error and a frame (the failed font stays in its entry,
    //    loaded as far as the error);
    //  - with CObject::initChilds' error and a frame, before any font is loaded.
    // A style named by two children ends with the later child's font.
    [[nodiscard]] CErrorList* initChilds() override;

    // One font per style index, or null; kStyleCount entries once initChilds has run.
    const CArray<CFont*>& fonts() const { return mFonts; }
    CFont* font(int32_t style) const { return style >= 0 && style < mFonts.count() ? mFonts[style] : nullptr; }

private:
    CArray<CFont*> mFonts;  // owned, by style index
};

} // namespace zek
