/*
 * Turns the style children of a font object into an array of owned fonts indexed by style.
 * initChilds sizes the array, matches each child's name against the style names and loads its file
 * into the matching entry.
 */
#include "UI/Resources/CFontObject.h"

#include "Core/CClassInfo.h"
#include "Core/CErrorList.h"
#include "Other/CFont.h"

namespace zek {

namespace {

// The order must follow EStyle, because an index found here is used as the style number: "italic"
// at index 2 is kStyleItalic.
constexpr const char* kStyleNames[CFontObject::kStyleCount] = {"bold", "bold-italic", "italic", "regular",
                                                               "superscript"};

} // namespace

const char* CFontObject::styleName(int32_t style)
{
    return style >= 0 && style < kStyleCount ? kStyleNames[style] : "";
}

CFontObject::~CFontObject()
{
    for (CFont* font : mFonts)
        delete font;
}

CObject* CFontObject::create()
{
    return new CFontObject();
}

void CFontObject::registerClass(CClassInfo* classInfo)
{
    CObject::registerClass(classInfo);
}

CErrorList* CFontObject::initChilds()
{
    if (CErrorList* error = CObject::initChilds())
        return ZEK_PASS_ON_OBJECT(error, getFullName());

    // The array holds bare pointers, so surplus fonts are deleted before setCount drops their
    // entries.
    for (int32_t i = kStyleCount; i < mFonts.count(); ++i)
        delete mFonts[i];
    mFonts.setCount(kStyleCount);

    for (int i = 0; i < childCount(); ++i) {
        CObject* child = childAt(i);
        if (!child->getAttrBool("is-font-style"))
            continue;
        const CString name = child->getName();
        int32_t style = 0;
        // Stops at the matching index, 4 for "superscript", or at 5 when no name matches.
        while (style < kStyleCount && name != kStyleNames[style])
            ++style;
        if (style == kStyleCount)
            return ZEK_ERROR_OBJECT(getFullName(), "@zekstr_CFontObject_initChilds_UnknownFontStyle Unknown font style '%1'.",
                                    name);
        CFont* font = new CFont();
        // The new font is stored before it is loaded, so the destructor frees it even when load
        // fails.
        delete mFonts[style];
        mFonts[style] = font;
        if (CErrorList* error = font->load(child->getAttrString("file")))
            return ZEK_PASS_ON_OBJECT(error, getFullName());
    }
    return nullptr;
}

} // namespace zek
